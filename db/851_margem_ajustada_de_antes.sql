-- Before step 783 an ST sale to another state took the product's own margin as it stood, with no
-- adjustment: a shop that kept there the adjusted margin its destination's law gives (the only
-- margin field there was) charged exactly that. Step 783 carried that margin to every row as the
-- original one, which the item rule now adjusts again (Convênio ICMS 142/2018): MG's 50,24 %
-- became 61,24 % and an order of 3.360,00 went from 524,65 to 591,12 of ST.
--
-- So each row of another state than every company's that has ST (situations 10, 30, 70 and 90;
-- CSOSN 201, 202, 203 and 900) and a margin but no adjusted margin gets that margin as its
-- adjusted one: an order made after the upgrade gives the note an order made before gave. A row
-- whose margin is the original one gets its adjusted margin cleared by the shop (product's
-- register, tab "Aliquotas para NFe", "MVA ajustada %"), and the program works it out again.
--
-- Only where 783 runs in this same upgrade (this step runs in its transaction, right after it):
-- a database that ran 783 before has charged the adjusted margin since, and its rows stay as they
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
        AND NOT EXISTS (SELECT 1 FROM EMPRESA E
                        WHERE UPPER(TRIM(E.UF)) = UPPER(TRIM(A.UF)));
END^
SET TERM ; ^
