-- The columns the EFD ICMS/IPI blocks C and 1 look rows up by: a company's orders of a day (the
-- fuel movement), a printer's coupons by their number, the items drawn from a tank or through a
-- nozzle. Each index is created only when the table has no index on those columns yet.

SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE nome VARCHAR(63);
  DECLARE tabela VARCHAR(63);
  DECLARE primeira VARCHAR(63);
  DECLARE segunda VARCHAR(63);
BEGIN
  FOR SELECT nome, tabela, primeira, segunda FROM (
        SELECT 'IX_PEDIDO_EMPRESA_PEDIDO' AS nome, 'PEDIDO' AS tabela,
               'IDEMPRESA' AS primeira, 'DATA_PEDIDO' AS segunda FROM RDB$DATABASE
        UNION ALL SELECT 'IX_PEDIDO_ECF_COO', 'PEDIDO', 'NUMSERIEECF', 'COO' FROM RDB$DATABASE
        UNION ALL SELECT 'IX_PEDIDO_ITENS_ID_TANQUE', 'PEDIDO_ITENS', 'ID_TANQUE', ''
          FROM RDB$DATABASE
        UNION ALL SELECT 'IX_PEDIDO_ITENS_ID_BICO', 'PEDIDO_ITENS', 'ID_BICO', ''
          FROM RDB$DATABASE)
      INTO :nome, :tabela, :primeira, :segunda
  DO
    IF (NOT EXISTS (
          SELECT 1 FROM RDB$INDICES I
          WHERE I.RDB$RELATION_NAME = :tabela
            AND I.RDB$SEGMENT_COUNT = IIF(:segunda = '', 1, 2)
            AND EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S
                        WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                          AND S.RDB$FIELD_POSITION = 0 AND S.RDB$FIELD_NAME = :primeira)
            AND (:segunda = '' OR EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S
                                          WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                                            AND S.RDB$FIELD_POSITION = 1
                                            AND S.RDB$FIELD_NAME = :segunda)))) THEN
      EXECUTE STATEMENT 'CREATE INDEX ' || TRIM(nome) || ' ON ' || TRIM(tabela) || ' ('
        || TRIM(primeira) || IIF(TRIM(segunda) = '', '', ', ' || TRIM(segunda)) || ')';
END^
SET TERM ; ^
