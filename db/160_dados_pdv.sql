-- The point-of-sale terminals that share the database: one row per cash register, with the
-- identification of its fiscal printer and whether it holds the latest registers ("S") or
-- must take them again ("N").

CREATE TABLE DADOS_PDV (
  CAIXA VARCHAR(3) NOT NULL,
  DESCRICAO VARCHAR(50),
  SERIAL_ECF VARCHAR(20),
  ATIVO CHAR(1) NOT NULL,
  SINCRONIZADO CHAR(1),
  LETRA_ADD CHAR(1),
  MODELO_ECF VARCHAR(20),
  TIPO_ECF VARCHAR(7),
  MARCA_ECF VARCHAR(20),
  VERSAO_ECF VARCHAR(10),
  DATA_SB DATE,
  HORA_SB TIME,
  IDEMPRESA INTEGER,
  CONSTRAINT PK_DADOS_PDV PRIMARY KEY (CAIXA)
);
