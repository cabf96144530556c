-- The version of the definitions each one was applied with: the number kept beside them
-- (db/definicoes/VERSAO), raised with any change of theirs, and the digest of every definition
-- that build carried. A start keeps the definitions of a database that holds a higher number, or
-- the same number with another digest, instead of putting its own back; rows from before this
-- step have none (older).
ALTER TABLE SCHEMA_DEFINICAO ADD VERSAO_DEFINICOES INTEGER;
ALTER TABLE SCHEMA_DEFINICAO ADD DIGESTO_DEFINICOES VARCHAR(64);
