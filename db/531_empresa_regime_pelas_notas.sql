-- A company written from its company file before step 499 kept the note's regime code, so a
-- Simples Nacional company (the note's 1) has a stored 1, which the row reads as "Simples Nacional
-- over the revenue sub-limit". A stored 1 is decided from the company's own notes (the <CRT> of
-- the stored XML of its orders' notes): when every one that says it says the same code, the row
-- takes that regime (the note's 1, 2, 3 as the row's 0, 1, 2); when none says it or they
-- disagree, the regime is left as it is and marked to be confirmed by the operator.

SET TERM ^ ;
EXECUTE BLOCK
AS
  DECLARE ID_EMPRESA INTEGER;
  DECLARE XML BLOB SUB_TYPE TEXT;
  DECLARE P INTEGER;
  DECLARE CODIGO VARCHAR(2);
  DECLARE ACHADO VARCHAR(2);
  DECLARE DIVERGEM SMALLINT;
BEGIN
  FOR SELECT E.ID FROM EMPRESA E WHERE E.CRT = 1 INTO :ID_EMPRESA DO
  BEGIN
    ACHADO = NULL;
    DIVERGEM = 0;
    FOR SELECT X.ARQUIVO_XML FROM PEDIDO PD
        JOIN NFE_XML X ON X.CHAVE_NFE = 'NFe' || IIF(TRIM(PD.CHAVE_NFE) STARTING WITH 'NFe',
          SUBSTRING(TRIM(PD.CHAVE_NFE) FROM 4), TRIM(PD.CHAVE_NFE))
        WHERE PD.IDEMPRESA = :ID_EMPRESA AND PD.CHAVE_NFE IS NOT NULL
        INTO :XML DO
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
        IF (ACHADO IS NULL) THEN
          ACHADO = CODIGO;
        ELSE IF (ACHADO <> CODIGO) THEN
          DIVERGEM = 1;
      END
    END
    IF (DIVERGEM = 0 AND ACHADO IN ('1', '2', '3')) THEN
      UPDATE EMPRESA SET CRT = CAST(:ACHADO AS INTEGER) - 1 WHERE ID = :ID_EMPRESA;
    ELSE
      UPDATE EMPRESA SET CRT_A_CONFIRMAR = 'S' WHERE ID = :ID_EMPRESA;
  END
END^
SET TERM ; ^
