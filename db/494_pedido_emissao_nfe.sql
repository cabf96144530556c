-- The emission date and time of an order's own NF-e or NFC-e (the note's dhEmi, as the issuer's
-- clock read it, "YYYY-MM-DD HH:MM:SS"), which places the note in the fiscal files' periods: the
-- authorisation, a later query or an event rewrite the order's delivery date, never this.
-- Kept as text so that an order without a note adds nothing to its record digest.

ALTER TABLE PEDIDO ADD DATA_EMISSAO_NFE VARCHAR(19);

SET TERM ^ ;
-- The emission moment of the note `CHAVE` (its 44 digits, with or without the "NFe" prefix):
-- the dhEmi (dEmi of an old layout) of its stored XML; without a readable one, `ANTERIOR` (what
-- the order held for the same key), or else `RESERVA` brought into the year and month the key
-- carries. Null for a text that is no key.
CREATE OR ALTER FUNCTION NFE_DATA_EMISSAO (CHAVE VARCHAR(100), ANTERIOR VARCHAR(19),
  RESERVA TIMESTAMP)
RETURNS VARCHAR(19)
AS
  DECLARE DIGITOS VARCHAR(100);
  DECLARE XML BLOB SUB_TYPE TEXT;
  DECLARE P INTEGER;
  DECLARE TEXTO VARCHAR(19);
  DECLARE MOMENTO TIMESTAMP;
  DECLARE INICIO DATE;
  DECLARE FIM DATE;
BEGIN
  DIGITOS = TRIM(COALESCE(CHAVE, ''));
  IF (DIGITOS STARTING WITH 'NFe') THEN DIGITOS = SUBSTRING(DIGITOS FROM 4);
  IF (CHAR_LENGTH(DIGITOS) <> 44 OR DIGITOS SIMILAR TO '%[^0-9]%') THEN RETURN NULL;

  XML = NULL;
  SELECT FIRST 1 X.ARQUIVO_XML FROM NFE_XML X WHERE X.CHAVE_NFE = 'NFe' || :DIGITOS INTO :XML;
  IF (XML IS NOT NULL) THEN
  BEGIN
    P = POSITION('<dhEmi>' IN XML);
    IF (P > 0) THEN
      TEXTO = SUBSTRING(XML FROM P + 7 FOR 19);
    ELSE
    BEGIN
      P = POSITION('<dEmi>' IN XML);
      IF (P > 0) THEN TEXTO = SUBSTRING(XML FROM P + 6 FOR 10) || ' 00:00:00';
    END
    IF (P > 0) THEN
    BEGIN
      TEXTO = REPLACE(TEXTO, 'T', ' ');
      BEGIN
        MOMENTO = CAST(TEXTO AS TIMESTAMP);
        -- The key carries the emission's year and month: a date that disagrees is no dhEmi.
        IF (EXTRACT(YEAR FROM MOMENTO) - 2000 = CAST(SUBSTRING(DIGITOS FROM 3 FOR 2) AS INTEGER)
            AND EXTRACT(MONTH FROM MOMENTO) = CAST(SUBSTRING(DIGITOS FROM 5 FOR 2) AS INTEGER)) THEN
          RETURN TEXTO;
        WHEN ANY DO
          MOMENTO = NULL;
      END
    END
  END

  IF (ANTERIOR IS NOT NULL) THEN RETURN ANTERIOR;
  IF (RESERVA IS NULL) THEN RETURN NULL;
  BEGIN
    INICIO = CAST('20' || SUBSTRING(DIGITOS FROM 3 FOR 2) || '-' || SUBSTRING(DIGITOS FROM 5 FOR 2)
                  || '-01' AS DATE);
    WHEN ANY DO
      RETURN NULL;
  END
  FIM = DATEADD(1 MONTH TO INICIO);
  MOMENTO = RESERVA;
  IF (MOMENTO < INICIO) THEN MOMENTO = INICIO;
  IF (MOMENTO >= FIM) THEN MOMENTO = DATEADD(-1 DAY TO FIM);
  RETURN SUBSTRING(CAST(MOMENTO AS VARCHAR(30)) FROM 1 FOR 19);
END^
SET TERM ; ^
