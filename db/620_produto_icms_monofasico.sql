-- The ad rem rates (reais per unit of the product's measure) of a fuel whose ICMS is charged once
-- at the source: the rate of the operation (situations 02, 15 and 53; for 61 the rate retained
-- before) and the rate retained by the operation (15). Entered in the product register; the note
-- takes them for an item whose own row of PEDIDO_ITENS_MONOFASICO does not give them. A table of
-- its own beside PRODUTOS, keyed by the product, so that no product's record digest changes.

CREATE TABLE PRODUTO_MONOFASICO (
  ID_PRODUTO INTEGER NOT NULL,
  ADREM NUMERIC(18,4),
  ADREM_RETENCAO NUMERIC(18,4),
  CONSTRAINT PK_PRODUTO_MONOFASICO PRIMARY KEY (ID_PRODUTO),
  CONSTRAINT FK_PRODUTO_MONOFASICO FOREIGN KEY (ID_PRODUTO) REFERENCES PRODUTOS (ID)
    ON DELETE CASCADE
);
