-- An order keeps its customer's document as the customer register holds it: a document of a
-- customer abroad has up to 20 characters. Widening keeps every stored value as it is.

ALTER TABLE PEDIDO ALTER COLUMN CNPJCPF TYPE VARCHAR(20);
