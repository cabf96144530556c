-- The version of the definitions each one was applied with: the program's version and the digest
-- of every definition it carries ("4.0.0.0+1a2b3c4d5e6f"). Two builds of one program version with
-- other definitions carry other versions: the second keeps the first's definitions (and says so)
-- instead of putting its own back at every start; rows from before this step have none (older).
ALTER TABLE SCHEMA_DEFINICAO ADD VERSAO_DEFINICOES VARCHAR(40);
