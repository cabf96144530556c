-- Defaults for rows that the import and the stock routines insert with a column list that leaves
-- a required column out: a company's first stock row starts with a stock of the day of 0, and an
-- imported product is not a component.
ALTER TABLE ESTOQUE ALTER COLUMN ESTOQUE_DIA SET DEFAULT 0;
ALTER TABLE PRODUTOS ALTER COLUMN PROD_COMPONENTE SET DEFAULT 'N';
