-- The items of a consumer note outside the fiscal printers (REGISTRO61) looked up by the note's
-- number and day, as block C of the EFD ICMS/IPI reads each note's. Created only when no index of
-- that name exists yet.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_REGISTRO61_DOCUMENTO')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_REGISTRO61_DOCUMENTO ON REGISTRO61 (NUM_ORDEM, DATA_EMISSAO)';
END^
SET TERM ; ^
