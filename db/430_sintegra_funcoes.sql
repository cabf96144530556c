-- What the Sintegra procedures share: the digits of a document or registration, and the tax
-- situation of a product as the Sintegra records write it (I, F, N or the rate in four digits;
-- null for a situation outside 0-4, which the program refuses naming the product). The coupon
-- items of a day are looked up by their order's date.

SET TERM ^ ;
CREATE OR ALTER FUNCTION SINTEGRA_DIGITOS (TEXTO VARCHAR(100))
RETURNS VARCHAR(100)
AS
  DECLARE I INTEGER = 1;
  DECLARE C VARCHAR(1);
  DECLARE R VARCHAR(100) = '';
BEGIN
  IF (TEXTO IS NULL) THEN RETURN '';
  WHILE (I <= CHAR_LENGTH(TEXTO)) DO
  BEGIN
    C = SUBSTRING(TEXTO FROM I FOR 1);
    IF (C BETWEEN '0' AND '9') THEN R = R || C;
    I = I + 1;
  END
  RETURN R;
END^

CREATE OR ALTER FUNCTION SINTEGRA_SITUACAO (TRIBUTACAO INTEGER, ALIQUOTA DOUBLE PRECISION)
RETURNS VARCHAR(10)
AS
BEGIN
  IF (TRIBUTACAO = 0) THEN RETURN 'I';
  IF (TRIBUTACAO = 1) THEN RETURN 'F';
  IF (TRIBUTACAO = 3) THEN RETURN 'N';
  IF (TRIBUTACAO IN (2, 4)) THEN
    RETURN LPAD(CAST(CAST(ROUND(COALESCE(ALIQUOTA, 0) * 100, 0) AS BIGINT) AS VARCHAR(10)), 4,
                '0');
  RETURN NULL;
END^

-- The access key's model (its characters 21 and 22), or the order's own when it has no key.
CREATE OR ALTER FUNCTION SINTEGRA_MODELO (CHAVE VARCHAR(100), MODELO VARCHAR(10))
RETURNS VARCHAR(10)
AS
BEGIN
  IF (CHAR_LENGTH(TRIM(COALESCE(CHAVE, ''))) = 44) THEN RETURN SUBSTRING(TRIM(CHAVE) FROM 21 FOR 2);
  RETURN TRIM(COALESCE(MODELO, ''));
END^

-- Created only when no index of that name exists yet.
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PEDIDO_DATA_PEDIDO')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_PEDIDO_DATA_PEDIDO ON PEDIDO (DATA_PEDIDO)';
END^
SET TERM ; ^
