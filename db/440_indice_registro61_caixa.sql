-- The register-61 rows of one till in a period: looked up by till and date of issue. Created
-- only when no index of that name exists yet.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_REGISTRO61_CAIXA_EMISSAO')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_REGISTRO61_CAIXA_EMISSAO ON REGISTRO61 (CAIXA, DATA_EMISSAO)';
END^
SET TERM ; ^
