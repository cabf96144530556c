-- The products looked up by their bar code (a Sintegra file names a product by its EAN13). Created
-- only when no index of that name exists yet.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PRODUTOS_EAN13')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_PRODUTOS_EAN13 ON PRODUTOS (EAN13)';
END^
SET TERM ; ^
