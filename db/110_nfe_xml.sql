-- The signed XML of every NF-e, keyed by "NFe" followed by its 44-digit access key.

CREATE TABLE NFE_XML (
  CHAVE_NFE VARCHAR(47) NOT NULL,
  ARQUIVO_XML BLOB SUB_TYPE TEXT,
  CONSTRAINT PK_NFE_XML PRIMARY KEY (CHAVE_NFE)
);
