-- The import declaration (DI, DSI or DIRE) each item of an import came under, as the note's XML
-- names it (det/prod/DI/nDI): NULL while the note's stored XML has not been read for it, '' when
-- it names none. The PIS/COFINS paid on the import are the item's own VALOR_PIS and VALOR_COFINS.

ALTER TABLE COMPRAS_ITENS ADD NUMERO_DI VARCHAR(12);
