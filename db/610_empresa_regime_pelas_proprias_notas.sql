-- The regime step 531 took from a company's notes, taken again from the notes that tell it. This
-- program wrote a note's <CRT> as the stored row's code plus one, so the notes it made on a stored
-- 1 say 2 whatever the regime: a 2 is only the row read back and tells nothing. A note stored
-- with the company's orders tells its regime only when the company issued it (the key's 7th to
-- 20th digits are its CNPJ, or its CPF after three zeros), and only when it was issued before 531
-- ran: a later one reads back the row 531 left. Those notes decide the regime when every one that
-- says a code says the same 1 or 3 (the row's 0 or 2); a 2, a code no row holds or notes that
-- disagree leave it to the operator.
-- A company still to be confirmed takes the regime its notes decide. A company whose row holds
-- what 531 made of its notes (all of them, whoever issued them, the same 1, 2 or 3) when its own
-- notes do not decide that regime goes back to its stored 1, to be confirmed by the operator:
-- every note and fiscal file of it is refused until then.

SET TERM ^ ;
EXECUTE BLOCK
AS
  DECLARE ID_EMPRESA INTEGER;
  DECLARE GRAVADO INTEGER;
  DECLARE A_CONFIRMAR CHAR(1);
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
  DECLARE DECIDIDO VARCHAR(2);
  DECLARE DE_531 VARCHAR(2);
BEGIN
  -- When 531 ran, as the order's note emission is kept ("YYYY-MM-DD HH:MM:SS"); now when it runs
  -- in this same upgrade.
  PASSO_531 = NULL;
  SELECT SUBSTRING(CAST(S.APLICADO_EM AS VARCHAR(24)) FROM 1 FOR 19) FROM SCHEMA_PASSO S
    WHERE S.NUMERO = 531 INTO :PASSO_531;

  FOR SELECT E.ID, E.CRT, TRIM(COALESCE(E.CRT_A_CONFIRMAR, '')),
        LPAD(REPLACE(REPLACE(REPLACE(REPLACE(TRIM(COALESCE(E.CNPJ_CPF, '')), '.', ''), '/', ''),
          '-', ''), ' ', ''), 14, '0')
      FROM EMPRESA E WHERE E.CRT IN (0, 1, 2)
      INTO :ID_EMPRESA, :GRAVADO, :A_CONFIRMAR, :EMITENTE DO
  BEGIN
    TODAS = NULL;
    TODAS_DIVERGEM = 0;
    PROPRIAS = NULL;
    PROPRIAS_DIVERGEM = 0;
    FOR SELECT X.CHAVE_NFE, X.ARQUIVO_XML FROM PEDIDO PD
        JOIN NFE_XML X ON X.CHAVE_NFE = 'NFe' || IIF(TRIM(PD.CHAVE_NFE) STARTING WITH 'NFe',
          SUBSTRING(TRIM(PD.CHAVE_NFE) FROM 4), TRIM(PD.CHAVE_NFE))
        WHERE PD.IDEMPRESA = :ID_EMPRESA AND PD.CHAVE_NFE IS NOT NULL
          AND (:PASSO_531 IS NULL OR PD.DATA_EMISSAO_NFE IS NULL
            OR PD.DATA_EMISSAO_NFE < :PASSO_531)
        INTO :CHAVE, :XML DO
    BEGIN
      P = POSITION('<CRT>' IN XML);
      IF (P > 0) THEN
      BEGIN
        CODIGO = SUBSTRING(XML FROM P + 5 FOR 2);
        -- One digit closed by the element's end; anything else is a code no row holds.
        IF (SUBSTRING(CODIGO FROM 2 FOR 1) = '<') THEN
          CODIGO = SUBSTRING(CODIGO FROM 1 FOR 1);
        ELSE
          CODIGO = '?';
        -- What 531 read: every note of the company's orders.
        IF (TODAS IS NULL) THEN
          TODAS = CODIGO;
        ELSE IF (TODAS <> CODIGO) THEN
          TODAS_DIVERGEM = 1;
        -- What tells the regime: the company's own notes. The key is "NFe" and the 44 digits,
        -- the issuer from its 10th character on.
        IF (SUBSTRING(CHAVE FROM 10 FOR 14) = EMITENTE) THEN
        BEGIN
          IF (PROPRIAS IS NULL) THEN
            PROPRIAS = CODIGO;
          ELSE IF (PROPRIAS <> CODIGO) THEN
            PROPRIAS_DIVERGEM = 1;
        END
      END
    END
    DECIDIDO = IIF(PROPRIAS_DIVERGEM = 0 AND PROPRIAS IN ('1', '3'), PROPRIAS, NULL);
    DE_531 = IIF(TODAS_DIVERGEM = 0 AND TODAS IN ('1', '2', '3'), TODAS, NULL);
    IF (A_CONFIRMAR = 'S') THEN
    BEGIN
      IF (DECIDIDO IS NOT NULL) THEN
        UPDATE EMPRESA SET CRT = CAST(:DECIDIDO AS INTEGER) - 1, CRT_A_CONFIRMAR = NULL
          WHERE ID = :ID_EMPRESA;
    END
    ELSE IF (DE_531 IS NOT NULL AND GRAVADO = CAST(DE_531 AS INTEGER) - 1
             AND DECIDIDO IS DISTINCT FROM DE_531) THEN
      UPDATE EMPRESA SET CRT = 1, CRT_A_CONFIRMAR = 'S' WHERE ID = :ID_EMPRESA;
  END
END^
SET TERM ; ^
