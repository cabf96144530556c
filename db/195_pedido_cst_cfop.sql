-- The tax situation and operation code of the whole order, written by the recomputation of the
-- order's taxes beside its tax totals (the items keep their own).

ALTER TABLE PEDIDO ADD CST VARCHAR(3);
ALTER TABLE PEDIDO ADD CFOP VARCHAR(4);
