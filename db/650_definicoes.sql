-- From here on the procedures, functions, triggers and views of the database come from
-- db/definicoes/: one file per object, named after it, holding its current text as one
-- CREATE OR ALTER statement, applied by the start after the numbered steps whenever that text
-- changes or its object is missing. The steps before this one that create them are their history:
-- the definitions, applied after every step, have the last word. A numbered step never creates or
-- alters such an object again; a step that needs one during a data migration declares it locally
-- in its EXECUTE BLOCK.
-- SCHEMA_DEFINICAO holds each definition applied with the digest (SHA-256) of its file.
CREATE TABLE SCHEMA_DEFINICAO (
  NOME VARCHAR(31) NOT NULL PRIMARY KEY,
  DIGESTO CHAR(64) NOT NULL
);
