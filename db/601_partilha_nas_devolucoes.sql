-- The share of interstate sales to consumers who do not contribute ICMS (EC 87/2015) on the items
-- of a purchase, as the sale's items carry it: the company's entry note of a customer's return of
-- such a sale gives the share back (the poverty fund, the destination's and the origin's), and the
-- EFD ICMS/IPI counts it as the state's credit. Empty on every other purchase.

ALTER TABLE COMPRAS_ITENS ADD VALOR_FCP NUMERIC(18,4);
ALTER TABLE COMPRAS_ITENS ADD VALOR_ICMS_DEST NUMERIC(18,4);
ALTER TABLE COMPRAS_ITENS ADD VALOR_ICMS_INTERNO NUMERIC(18,4);
