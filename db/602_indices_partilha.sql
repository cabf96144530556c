-- The items that carry the share of interstate sales to consumers who do not contribute ICMS, of
-- the sales and of the customers' returns, looked up by the EFD ICMS/IPI over every month before
-- the file's to work out the balances it carries: one index each over the item's share, all its
-- parts together, written as the queries write it.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PEDIDO_ITENS_PARTILHA')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_PEDIDO_ITENS_PARTILHA ON PEDIDO_ITENS COMPUTED BY '
                      || '(COALESCE(VALOR_ICMS_DEST, 0) + COALESCE(VALOR_ICMS_INTERNO, 0) '
                      || '+ COALESCE(VALOR_FCP, 0))';
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_COMPRAS_ITENS_PARTILHA')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_COMPRAS_ITENS_PARTILHA ON COMPRAS_ITENS COMPUTED BY '
                      || '(COALESCE(VALOR_ICMS_DEST, 0) + COALESCE(VALOR_ICMS_INTERNO, 0) '
                      || '+ COALESCE(VALOR_FCP, 0))';
END^
SET TERM ; ^
