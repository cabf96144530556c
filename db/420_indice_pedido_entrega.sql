-- The service orders of every company in a period (the EFD-Contribuições block A asks whether
-- there are any): orders looked up by their delivery date alone. Created only when no index of
-- that name exists yet.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PEDIDO_ENTREGA')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_PEDIDO_ENTREGA ON PEDIDO (DATA_ENTREGA)';
END^
SET TERM ; ^
