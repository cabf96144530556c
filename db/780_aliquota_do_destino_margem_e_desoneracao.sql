-- The columns an item's rates need by the state it goes to.
--
-- The rate table of the destinations (PROD_IMP_DIFAL) gains the date a rate took effect (VIGENCIA)
-- and where the law gives it (FONTE). A row of origin '**' and interstate rate 0 is a state's
-- general internal rate, whatever the origin; the rows typed before (one origin, one interstate
-- rate, no date) keep answering for their own origin and rate before it.
--
-- The per-state row of a product (PRODUTO_ALIQUOTA) gains:
--   MVA            the margin of the ST in that state, in percent (step 783 carries the
--                  product's own margin to every row);
--   MVA_AJUSTADA   the adjusted margin the destination's law gives for a sale from another state,
--                  in percent; empty: worked out from MVA and the two rates;
--   MOT_DES_ICMS   the reason of the ICMS desoneration (the layout's motDesICMS), empty for none;
--   CBENEF         the state's benefit code (8 or 10 characters), empty for none.
--
-- The order item (PEDIDO_ITENS) gains what its note carries of them: the ICMS given up, its
-- reason and the benefit code. They are texts, which an item's record digest reads as nothing
-- while empty, so no item stored before this step changes its digest.

ALTER TABLE PROD_IMP_DIFAL ADD VIGENCIA DATE;
ALTER TABLE PROD_IMP_DIFAL ADD FONTE VARCHAR(200);

ALTER TABLE PRODUTO_ALIQUOTA ADD MVA DOUBLE PRECISION;
ALTER TABLE PRODUTO_ALIQUOTA ADD MVA_AJUSTADA DOUBLE PRECISION;
ALTER TABLE PRODUTO_ALIQUOTA ADD MOT_DES_ICMS VARCHAR(2);
ALTER TABLE PRODUTO_ALIQUOTA ADD CBENEF VARCHAR(10);

ALTER TABLE PEDIDO_ITENS ADD VALOR_ICMS_DESON VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD MOT_DES_ICMS VARCHAR(2);
ALTER TABLE PEDIDO_ITENS ADD CBENEF VARCHAR(10);
