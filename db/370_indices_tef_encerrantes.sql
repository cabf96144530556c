-- The dial TEF asks whether the card payment of a network and NSU was confirmed, and the fuel
-- station's fuelling file reads the fuellings of a period by their date: payments looked up by
-- NSU and network, fuellings by date. Each created only when no index of that name exists yet.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PEDIDO_FORMAPAG_NSU_REDE')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_PEDIDO_FORMAPAG_NSU_REDE ON PEDIDO_FORMAPAG (NSU_DOC, NOME_REDE)';
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_ABASTECIMENTOS_DATA')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_ABASTECIMENTOS_DATA ON ABASTECIMENTOS (DATA)';
END^
SET TERM ; ^
