-- The import items whose declaration is still to be read from their note's XML, looked up at
-- every start: an index over that condition, written as the query writes it. Created only when no
-- index of that name exists yet.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_COMPRAS_ITENS_DI_A_LER')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_COMPRAS_ITENS_DI_A_LER ON COMPRAS_ITENS '
      || 'COMPUTED BY (IIF(NUMERO_DI IS NULL AND CFOP STARTING WITH ''3'', 1, 0))';
END^
SET TERM ; ^
