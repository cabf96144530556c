-- NUMERO_REPETIDO = 1 marks an order that repeats the DAV number or the coupon of another and is a
-- document of its own: set aside as a copy when the imports gained their keys, it carries a note
-- the authority holds under a key of its own, and stands beside the order kept. A SMALLINT, which
-- the record digest does not read, so that no order's digest changes.

ALTER TABLE PEDIDO ADD NUMERO_REPETIDO SMALLINT;
