-- Whether a customer buys as a final consumer (the note's indFinal): 'S' for a taxpayer that buys
-- for its own use or its fixed assets, 'N' for one that buys to resell or to make goods; empty,
-- as every customer and order before this step, by its registration (a buyer without a state
-- registration, or exempt from it, is a consumer). The order takes the customer's when the
-- customer is chosen and may change it for itself alone; no query looks either up.
ALTER TABLE CONTATO ADD CONSUMIDOR_FINAL CHAR(1);
ALTER TABLE PEDIDO ADD CONSUMIDOR_FINAL CHAR(1);
