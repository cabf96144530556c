-- The version of the program that applied each definition: a program older than the one that
-- wrote the definitions of a database refuses to upgrade it (naming the version to install)
-- instead of putting its own texts back; rows from before this step have none (older).
ALTER TABLE SCHEMA_DEFINICAO ADD VERSAO_PROGRAMA VARCHAR(20);
