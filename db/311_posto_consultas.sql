-- The lookups of the fuel routines in tables they share with the rest of the program: the order
-- items that carry a fuelling or a nozzle, the items of an order, the fuels among the products,
-- the orders with fuel, and a cash register's Reducao Z rows by kind and the newest of them.
-- Each index is created only when no index of that name exists yet (another step may make the
-- same one).

SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE nome VARCHAR(63);
  DECLARE definicao VARCHAR(200);
BEGIN
  FOR SELECT nome, definicao FROM (
        SELECT 'IX_PEDIDO_ITENS_ABASTECIMENTO' AS nome,
               'PEDIDO_ITENS (ID_ABASTECIMENTO)' AS definicao FROM RDB$DATABASE
        UNION ALL SELECT 'IX_PEDIDO_ITENS_BICO', 'PEDIDO_ITENS (ID_BICO)' FROM RDB$DATABASE
        UNION ALL SELECT 'IX_PEDIDO_ITENS_IDPEDIDO', 'PEDIDO_ITENS (IDPEDIDO)' FROM RDB$DATABASE
        UNION ALL SELECT 'IX_PRODUTOS_COMBUSTIVEL', 'PRODUTOS (COMBUSTIVEL)' FROM RDB$DATABASE
        UNION ALL SELECT 'IX_PEDIDO_ABASTECIMENTO', 'PEDIDO (ABASTECIMENTO)' FROM RDB$DATABASE
        UNION ALL SELECT 'IX_REGISTRO60M_CAIXA_AUTOMATICA', 'REGISTRO60M (CAIXA, AUTOMATICA)'
          FROM RDB$DATABASE)
      INTO :nome, :definicao
  DO
    IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :nome)) THEN
      EXECUTE STATEMENT 'CREATE INDEX ' || nome || ' ON ' || definicao;
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES
                   WHERE RDB$INDEX_NAME = 'IX_REGISTRO60M_ID_DESC')) THEN
    EXECUTE STATEMENT 'CREATE DESCENDING INDEX IX_REGISTRO60M_ID_DESC ON REGISTRO60M (ID)';
END^
SET TERM ; ^
