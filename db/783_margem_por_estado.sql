-- The ST margin is kept on each per-state row of a product (step 780): every row gets the
-- product's own margin, so a shop with one margin for every state sees no change. The product's
-- field stays as the margin a new row starts with.
--
-- Only the per-state rows change: no stored order, item or note has its amounts touched.

UPDATE PRODUTO_ALIQUOTA A
  SET A.MVA = (SELECT P.MVA FROM PRODUTOS P WHERE P.ID = A.IDPRODUTO)
  WHERE A.MVA IS NULL;
