-- Whether an entry's note was issued by a third party (1) or by the company itself (0), as every
-- file declares it (the EFD ICMS/IPI and EFD-Contribuições C100 IND_EMIT, Sintegra's emitter):
-- an access key (44 digits whose check digit is right) tells it, the company's own when it
-- carries at its characters 7 to 20 the company's CNPJ `CNPJ` (or CPF, left-padded with zeros);
-- without such a key the entry's mark does: the company's own when it is marked as a return
-- ("S"), a third party's otherwise, unmarked (an earlier version's purchase) too.
-- Every writer asks this function, so the rule stands in one place.
CREATE OR ALTER FUNCTION ENTRADA_DE_TERCEIROS (CHAVE VARCHAR(100), CNPJ VARCHAR(100),
  DEVOLUCAO VARCHAR(10))
RETURNS SMALLINT
AS
  DECLARE K VARCHAR(100);
  DECLARE DOCUMENTO VARCHAR(100);
  DECLARE I INTEGER;
  DECLARE PESO INTEGER = 2;
  DECLARE SOMA INTEGER = 0;
  DECLARE DIGITO INTEGER;
BEGIN
  K = TRIM(COALESCE(CHAVE, ''));
  IF (CHAR_LENGTH(K) = 44 AND SINTEGRA_DIGITOS(K) = K) THEN
  BEGIN
    -- Module 11 over the first 43 digits, weights 2 to 9 from the right.
    I = 43;
    WHILE (I >= 1) DO
    BEGIN
      SOMA = SOMA + CAST(SUBSTRING(K FROM I FOR 1) AS INTEGER) * PESO;
      PESO = IIF(PESO = 9, 2, PESO + 1);
      I = I - 1;
    END
    DIGITO = 11 - MOD(SOMA, 11);
    IF (DIGITO >= 10) THEN DIGITO = 0;
    IF (DIGITO = CAST(SUBSTRING(K FROM 44 FOR 1) AS INTEGER)) THEN
    BEGIN
      DOCUMENTO = SINTEGRA_DIGITOS(CNPJ);
      IF (CHAR_LENGTH(DOCUMENTO) BETWEEN 1 AND 14
          AND SUBSTRING(K FROM 7 FOR 14) = LPAD(DOCUMENTO, 14, '0')) THEN RETURN 0;
      RETURN 1;
    END
  END
  IF (TRIM(COALESCE(DEVOLUCAO, '')) = 'S') THEN RETURN 0;
  RETURN 1;
END
