-- Notes looked up by issuer, model, series and number, the digits 7 to 34 of their access keys:
-- before a range of numbers is voided, the orders and the send journal are asked whether one of
-- its numbers was used. Each index is created only when no index of that name exists yet.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PEDIDO_NUMERO_DA_CHAVE')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_PEDIDO_NUMERO_DA_CHAVE ON PEDIDO ' ||
                      'COMPUTED BY (SUBSTRING(CHAVE_NFE FROM 7 FOR 28))';
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_NFE_ENVIO_NUMERO_DA_CHAVE')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_NFE_ENVIO_NUMERO_DA_CHAVE ON NFE_ENVIO ' ||
                      'COMPUTED BY (SUBSTRING(CHAVE_NFE FROM 7 FOR 28))';
END^
SET TERM ; ^
