-- The number of the next NF-e of the company, model and environment, which becomes the row's
-- NUMERO_DOC: 1 on a new row, otherwise one more than the row holds, in a single update of the row,
-- so that callers on other connections wait for the row rather than share a number. A caller that
-- lost the race (the row changed or was created meanwhile) tries again at once, here on the server,
-- ahead of the winner's next request. Take the number in a short transaction of its own and commit
-- it with whatever records it.
CREATE OR ALTER PROCEDURE RETORNA_NUMERO_NFE (PIDEMPRESA INTEGER, PMODELO VARCHAR(2), PAMBIENTE INTEGER)
RETURNS (NUMERO_DOC INTEGER)
AS
  DECLARE VARIABLE V_TENTATIVA INTEGER = 0;
BEGIN
  NUMERO_DOC = NULL;
  WHILE (NUMERO_DOC IS NULL) DO
  BEGIN
    V_TENTATIVA = V_TENTATIVA + 1;
    BEGIN
      UPDATE NFE_NUMERO N SET N.NUMERO_DOC = COALESCE(N.NUMERO_DOC, 0) + 1
      WHERE N.IDEMPRESA = :PIDEMPRESA AND N.MODELO = :PMODELO AND N.AMBIENTE = :PAMBIENTE
      RETURNING N.NUMERO_DOC INTO :NUMERO_DOC;
      IF (ROW_COUNT = 0) THEN
      BEGIN
        INSERT INTO NFE_NUMERO (IDEMPRESA, MODELO, AMBIENTE, NUMERO_DOC)
        VALUES (:PIDEMPRESA, :PMODELO, :PAMBIENTE, 1);
        NUMERO_DOC = 1;
      END
      WHEN GDSCODE DEADLOCK, GDSCODE UPDATE_CONFLICT, GDSCODE LOCK_CONFLICT,
           GDSCODE UNIQUE_KEY_VIOLATION DO
      BEGIN
        NUMERO_DOC = NULL;
        IF (V_TENTATIVA >= 100) THEN
          EXCEPTION;
      END
    END
  END
  SUSPEND;
END
