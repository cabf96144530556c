-- A service note's number is looked up among a company's service orders without the zeros it was
-- typed with ("0123" is note 123): orders looked up by that form of NUMERO_DOC. Created only when
-- no index of that name exists yet.

SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_PEDIDO_NOTA_SERVICO')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_PEDIDO_NOTA_SERVICO ON PEDIDO '
      || 'COMPUTED BY (TRIM(LEADING ''0'' FROM TRIM(NUMERO_DOC)))';
END^
SET TERM ; ^
