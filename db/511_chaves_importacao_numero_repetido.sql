-- The keys of an imported order (its DAV number, its coupon) let an order marked NUMERO_REPETIDO
-- stand beside the order of the same number: its key carries its own ID after the company's
-- ("1#75/..."), which no other order's key ("1/...") can equal. A new import of that number is
-- refused as before.

DROP INDEX UX_PEDIDO_DAV;
DROP INDEX UX_PEDIDO_CUPOM;
CREATE UNIQUE INDEX UX_PEDIDO_DAV ON PEDIDO
  COMPUTED BY (IIF(NUMDAV = '', NULL,
                   IDEMPRESA || IIF(NUMERO_REPETIDO = 1, '#' || ID, '') || '/' || NUMDAV));
CREATE UNIQUE INDEX UX_PEDIDO_CUPOM ON PEDIDO
  COMPUTED BY (IIF(COO > 0, IDEMPRESA || IIF(NUMERO_REPETIDO = 1, '#' || ID, '') || '/' || COO
                              || '/' || COALESCE(NUMSERIEECF, ''), NULL));
