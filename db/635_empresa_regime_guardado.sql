-- A company's stored regime is never changed by an upgrade unless it was a 1, the one code an
-- earlier version wrote with another meaning. Step 531 decided only a stored 1, but step 610 took
-- as 531's decision any row that agreed with every note of the company's orders, and so turned a
-- stored 0 or 2 whose orders hold only notes that another issuer made into a 1 to be confirmed.
-- 531 wrote down nothing of the rows it decided, so a row is told by what the database held
-- before it:
-- - Where 531 runs in this same upgrade (this step runs in its transaction, after 610), the
--   company's row as the database held it before the upgrade, read in a transaction of its own,
--   tells it: a row that held 0 or 2 gets that code back, with nothing to confirm.
-- - Where 531 ran in an earlier upgrade, a 0 or 2 it left alone cannot be told from one it took
--   from the notes. A row that 610 turned into a 1 to be confirmed gets back the code it held
--   before 610 (read again from the notes as 610 read them: the code every note says, which the
--   company's own notes do not all say) and stays to be confirmed, so the operator says which it
--   is.

SET TERM ^ ;
EXECUTE BLOCK
AS
  DECLARE ID_EMPRESA INTEGER;
  DECLARE ANTES INTEGER;
  DECLARE PASSO_531_GRAVADO INTEGER;
  DECLARE EMITENTE VARCHAR(20);
  DECLARE PASSO_531 VARCHAR(19);
  DECLARE CHAVE VARCHAR(100);
  DECLARE XML BLOB SUB_TYPE TEXT;
  DECLARE P INTEGER;
  DECLARE CODIGO VARCHAR(2);
  DECLARE TODAS VARCHAR(2);
  DECLARE TODAS_DIVERGEM SMALLINT;
  DECLARE PROPRIAS VARCHAR(2);
  DECLARE PROPRIAS_DIVERGEM SMALLINT;
BEGIN
  -- Whether 531 was recorded before this upgrade began.
  IN AUTONOMOUS TRANSACTION DO
    SELECT COUNT(*) FROM SCHEMA_PASSO S WHERE S.NUMERO = 531 INTO :PASSO_531_GRAVADO;

  IF (PASSO_531_GRAVADO = 0) THEN
  BEGIN
    FOR SELECT E.ID FROM EMPRESA E ORDER BY E.ID INTO :ID_EMPRESA DO
    BEGIN
      ANTES = NULL;
      IN AUTONOMOUS TRANSACTION DO
        SELECT E.CRT FROM EMPRESA E WHERE E.ID = :ID_EMPRESA INTO :ANTES;
      IF (ANTES IN (0, 2)) THEN
        UPDATE EMPRESA SET CRT = :ANTES, CRT_A_CONFIRMAR = NULL
          WHERE ID = :ID_EMPRESA
            AND (CRT IS DISTINCT FROM :ANTES OR CRT_A_CONFIRMAR IS NOT NULL);
    END
  END
  ELSE
  BEGIN
    SELECT SUBSTRING(CAST(S.APLICADO_EM AS VARCHAR(24)) FROM 1 FOR 19) FROM SCHEMA_PASSO S
      WHERE S.NUMERO = 531 INTO :PASSO_531;
    FOR SELECT E.ID,
          LPAD(REPLACE(REPLACE(REPLACE(REPLACE(TRIM(COALESCE(E.CNPJ_CPF, '')), '.', ''), '/', ''),
            '-', ''), ' ', ''), 14, '0')
        FROM EMPRESA E WHERE E.CRT = 1 AND E.CRT_A_CONFIRMAR = 'S'
        INTO :ID_EMPRESA, :EMITENTE DO
    BEGIN
      -- The notes 610 read: those of the company's orders issued before 531 ran.
      TODAS = NULL;
      TODAS_DIVERGEM = 0;
      PROPRIAS = NULL;
      PROPRIAS_DIVERGEM = 0;
      FOR SELECT X.CHAVE_NFE, X.ARQUIVO_XML FROM PEDIDO PD
          JOIN NFE_XML X ON X.CHAVE_NFE = 'NFe' || IIF(TRIM(PD.CHAVE_NFE) STARTING WITH 'NFe',
            SUBSTRING(TRIM(PD.CHAVE_NFE) FROM 4), TRIM(PD.CHAVE_NFE))
          WHERE PD.IDEMPRESA = :ID_EMPRESA AND PD.CHAVE_NFE IS NOT NULL
            AND (PD.DATA_EMISSAO_NFE IS NULL OR PD.DATA_EMISSAO_NFE < :PASSO_531)
          INTO :CHAVE, :XML DO
      BEGIN
        P = POSITION('<CRT>' IN XML);
        IF (P > 0) THEN
        BEGIN
          CODIGO = SUBSTRING(XML FROM P + 5 FOR 2);
          IF (SUBSTRING(CODIGO FROM 2 FOR 1) = '<') THEN
            CODIGO = SUBSTRING(CODIGO FROM 1 FOR 1);
          ELSE
            CODIGO = '?';
          IF (TODAS IS NULL) THEN
            TODAS = CODIGO;
          ELSE IF (TODAS <> CODIGO) THEN
            TODAS_DIVERGEM = 1;
          IF (SUBSTRING(CHAVE FROM 10 FOR 14) = EMITENTE) THEN
          BEGIN
            IF (PROPRIAS IS NULL) THEN
              PROPRIAS = CODIGO;
            ELSE IF (PROPRIAS <> CODIGO) THEN
              PROPRIAS_DIVERGEM = 1;
          END
        END
      END
      -- 610 turned the row into a 1 when it held what every note says, 0 or 2, and the company's
      -- own notes did not say the same.
      IF (TODAS_DIVERGEM = 0 AND TODAS IN ('1', '3')
          AND (PROPRIAS IS NULL OR PROPRIAS_DIVERGEM = 1 OR PROPRIAS <> TODAS)) THEN
        UPDATE EMPRESA SET CRT = CAST(:TODAS AS INTEGER) - 1 WHERE ID = :ID_EMPRESA;
    END
  END
END^
SET TERM ; ^
