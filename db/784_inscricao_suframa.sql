-- The customer's registration at the SUFRAMA (Zona Franca de Manaus and the free trade areas),
-- which the note carries (dest/ISUF) so that a sale with the ICMS given up for the Zona Franca
-- (reason 7) is accepted. Nothing is looked up by it: no index. Rows stored before stay empty.

ALTER TABLE CONTATO ADD INSC_SUFRAMA VARCHAR(9);
