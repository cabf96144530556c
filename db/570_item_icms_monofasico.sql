-- The ICMS charged once at the source on fuels (situations 02, 15, 53 and 61 of table B since
-- 2023) of an order's item, as its note's group carries it: the ad rem rate (reais per unit) and
-- the tax of the operation (02, 15, 53; for 61 the rate and tax retained before), the rate and tax
-- retained by the operation (15) with the reduction of its rate and the reason (1 or 9), and the
-- deferred percentage (53). The quantity taxed is the item's quantity unless QUANT_BC says another.
-- A table of its own beside PEDIDO_ITENS, keyed by the item, so that no item's record digest
-- changes.

CREATE TABLE PEDIDO_ITENS_MONOFASICO (
  ID_ITEM INTEGER NOT NULL,
  QUANT_BC NUMERIC(18,4),
  ADREM NUMERIC(18,4),
  VALOR NUMERIC(18,4),
  ADREM_RETENCAO NUMERIC(18,4),
  VALOR_RETENCAO NUMERIC(18,4),
  PERC_REDUCAO_ADREM NUMERIC(18,4),
  MOTIVO_REDUCAO_ADREM SMALLINT,
  PERC_DIFERIMENTO NUMERIC(18,4),
  CONSTRAINT PK_PEDIDO_ITENS_MONOFASICO PRIMARY KEY (ID_ITEM),
  CONSTRAINT FK_PEDIDO_ITENS_MONOFASICO FOREIGN KEY (ID_ITEM) REFERENCES PEDIDO_ITENS (ID)
    ON DELETE CASCADE
);
