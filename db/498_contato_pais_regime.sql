-- What a contact's notes declare about it beyond its address: the country of one established
-- abroad (BACEN code, four digits, as the COD_PAIS table lists them; empty for Brazil) and the tax
-- regime code its own NF-e carry (CRT: 1 Simples Nacional, 2 Simples Nacional over the revenue
-- sub-limit, 3 normal regime, 4 MEI; empty when unknown). The fiscal files read them through the
-- contact's key.

ALTER TABLE CONTATO ADD COD_PAIS CHAR(4);
ALTER TABLE CONTATO ADD CRT SMALLINT;
