-- Step 851 kept the margin an ST sale to another state was charged at before step 783 only on
-- the rows of a state that is no company's own. With companies in more than one state (a shop
-- in SP and a branch in MG), the SP company's sales to MG were ST sales between states too, and
-- their rows were skipped: from SP at 12 % to MG at 18 %, 50,24 % was adjusted again to 61,23 %
-- and an order of 3.360,00 went from 505,45 to 571,92 of ST.
--
-- So each row with ST (situations 10, 30, 70 and 90; CSOSN 201, 202, 203 and 900), a margin and
-- no adjusted margin, of a state some company sells to between states (a company of another
-- state), gets that margin as its adjusted one. A sale inside the state never reads the adjusted
-- margin. A row whose margin is the original one gets its adjusted margin cleared by the shop
-- (product's register, tab "Aliquotas para NFe", "MVA ajustada %"), and the program works it out
-- again.
--
-- Only where 783 runs in this same upgrade (this step runs in its transaction, after 851): a
-- database that ran 783 before has charged the adjusted margin since, and its rows stay as they
-- are. Only the per-state rows change: no stored order, item or note has its amounts touched.

SET TERM ^ ;
EXECUTE BLOCK
AS
  DECLARE PASSO_783_GRAVADO INTEGER;
BEGIN
  -- Whether 783 was recorded before this upgrade began.
  IN AUTONOMOUS TRANSACTION DO
    SELECT COUNT(*) FROM SCHEMA_PASSO S WHERE S.NUMERO = 783 INTO :PASSO_783_GRAVADO;

  IF (PASSO_783_GRAVADO = 0) THEN
    UPDATE PRODUTO_ALIQUOTA A
      SET A.MVA_AJUSTADA = A.MVA
      WHERE COALESCE(A.MVA, 0) > 0
        AND COALESCE(A.MVA_AJUSTADA, 0) = 0
        AND (RIGHT(TRIM(A.CST), 2) IN ('10', '30', '70', '90')
             OR TRIM(A.CSOSN) IN ('201', '202', '203', '900'))
        AND EXISTS (SELECT 1 FROM EMPRESA E
                    WHERE UPPER(TRIM(COALESCE(E.UF, ''))) <> UPPER(TRIM(A.UF)));
END^
SET TERM ; ^
