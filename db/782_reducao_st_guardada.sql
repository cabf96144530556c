-- The ST base of a situation 70 item took, before step 730, the base reduction of its per-state
-- row; since 730 it is reduced only by the row's own ST reduction (REDUCAO_BASE_ST), which 730
-- left empty for every row. So a row of situation 70 (or 90 with ST: a margin on the product or
-- an ST rate on the row) that has a base reduction and no ST reduction gets its base reduction
-- as its ST reduction: an order made after the upgrade gives the note one made before gave
-- (product 60,00, reduction 20 %, margin 35 %: ST base 60,00 x 80 % x 1,35 = 64,80 either way).
-- The shop changes it on the product's register, tab of the per-state rates, "Redução BC ST".
--
-- Only the per-state rows change: no stored order, item or note has its amounts touched.

UPDATE PRODUTO_ALIQUOTA A
  SET A.REDUCAO_BASE_ST = A.REDUCAO_BASE
  WHERE COALESCE(A.REDUCAO_BASE, 0) > 0
    AND COALESCE(A.REDUCAO_BASE_ST, 0) = 0
    AND (RIGHT(TRIM(A.CST), 2) = '70'
         OR (RIGHT(TRIM(A.CST), 2) = '90'
             AND (COALESCE(A.ALIQUOTA_ST, 0) > 0
                  OR EXISTS (SELECT 1 FROM PRODUTOS P
                             WHERE P.ID = A.IDPRODUTO AND COALESCE(P.MVA, 0) > 0))));
