-- Brings the order COPIA, of the set-aside record SEPARADO, back beside the order MANTIDO, with its
-- rows and its money; called as one statement, so that an error leaves nothing of it done.
CREATE OR ALTER PROCEDURE DEVOLVE_PEDIDO_REPETIDO (SEPARADO INTEGER, COPIA INTEGER,
  MANTIDO INTEGER)
AS
  DECLARE VARIABLE FILHO INTEGER;
  DECLARE VARIABLE MOTIVO VARCHAR(300);
  DECLARE VARIABLE SERIE INTEGER;
  DECLARE VARIABLE CONTA INTEGER;
  DECLARE VARIABLE RESTO INTEGER;
  DECLARE VARIABLE PAGO NUMERIC(18,4);
  DECLARE VARIABLE QUITADA TIMESTAMP;
  DECLARE VARIABLE PARTE NUMERIC(18,4);
  DECLARE VARIABLE DEVIDO NUMERIC(18,4);
  DECLARE VARIABLE INTACTA SMALLINT;
  DECLARE VARIABLE INICIO INTEGER;
  DECLARE VARIABLE FIM INTEGER;

  -- What was received on a receivable, as step 490 read it: nothing when open; VALOR_QUITATO, or
  -- the whole account where a settled one does not say.
  DECLARE FUNCTION RECEBIDO (DATA_QUIT TIMESTAMP, VALOR_QUITATO NUMERIC(18,4), STATUS INTEGER,
    VALOR_CONTA NUMERIC(18,4)) RETURNS NUMERIC(18,4)
  AS
  BEGIN
    IF (DATA_QUIT IS NULL AND COALESCE(VALOR_QUITATO, 0) = 0 AND COALESCE(STATUS, 0) = 0) THEN
      RETURN 0;
    IF (COALESCE(VALOR_QUITATO, 0) > 0) THEN RETURN VALOR_QUITATO;
    RETURN COALESCE(VALOR_CONTA, 0);
  END

  -- The receivables of the order COPIA still aside with it, in instalment SERIE: what was
  -- received on them and the last day of receipt.
  DECLARE PROCEDURE RECEBIDO_NA_COPIA (COPIA INTEGER, SERIE INTEGER)
    RETURNS (PAGO NUMERIC(18,4), QUITADA TIMESTAMP)
  AS
    DECLARE VARIABLE CONTEUDO BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE COLUNA VARCHAR(31);
    DECLARE VARIABLE VALOR BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE CALCULADA SMALLINT;
    DECLARE VARIABLE PARCELA INTEGER;
    DECLARE VARIABLE DATA_QUIT TIMESTAMP;
    DECLARE VARIABLE QUITADO NUMERIC(18,4);
    DECLARE VARIABLE SITUACAO INTEGER;
    DECLARE VARIABLE CONTA NUMERIC(18,4);
  BEGIN
    PAGO = 0;
    QUITADA = NULL;
    FOR SELECT S.CONTEUDO FROM REGISTRO_SEPARADO S
        WHERE S.PASSO IN (452, 490) AND S.TABELA = 'CONTAS'
          AND S.MOTIVO STARTING WITH 'conta do pedido ' || :COPIA || ', posta de lado com ele'
        INTO :CONTEUDO
    DO
    BEGIN
      PARCELA = NULL;
      DATA_QUIT = NULL;
      QUITADO = NULL;
      SITUACAO = NULL;
      CONTA = NULL;
      FOR SELECT COLUNA, VALOR, CALCULADA FROM CAMPOS_SEPARADOS('CONTAS', :CONTEUDO)
          INTO :COLUNA, :VALOR, :CALCULADA
      DO
      BEGIN
        IF (COLUNA = 'SERIE') THEN PARCELA = CAST(VALOR AS VARCHAR(20));
        IF (COLUNA = 'DATA_QUIT') THEN DATA_QUIT = CAST(VALOR AS VARCHAR(40));
        IF (COLUNA = 'VALOR_QUITATO') THEN QUITADO = CAST(VALOR AS VARCHAR(40));
        IF (COLUNA = 'STATUS') THEN SITUACAO = CAST(VALOR AS VARCHAR(20));
        IF (COLUNA = 'VALOR_CONTA') THEN CONTA = CAST(VALOR AS VARCHAR(40));
      END
      IF (PARCELA IS NOT DISTINCT FROM SERIE) THEN
      BEGIN
        PAGO = PAGO + IIF(DATA_QUIT IS NULL AND COALESCE(QUITADO, 0) = 0
                            AND COALESCE(SITUACAO, 0) = 0, 0,
                          IIF(COALESCE(QUITADO, 0) > 0, QUITADO, COALESCE(CONTA, 0)));
        IF (DATA_QUIT IS NOT NULL AND (QUITADA IS NULL OR DATA_QUIT > QUITADA)) THEN
          QUITADA = DATA_QUIT;
      END
    END
    SUSPEND;
  END

  -- Puts the row of the set-aside record SEPARADO back into its table as it was, with the column
  -- EXTRA set to VALOR_EXTRA where EXTRA is given, and drops the record. The row back, written
  -- again as it was set aside, must be the record's text (and EXTRA's line after it).
  DECLARE PROCEDURE RESTAURA (SEPARADO INTEGER, EXTRA VARCHAR(31), VALOR_EXTRA VARCHAR(20))
  AS
    DECLARE VARIABLE TABELA VARCHAR(31);
    DECLARE VARIABLE REGISTRO INTEGER;
    DECLARE VARIABLE CONTEUDO BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE COLUNAS BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE VALORES BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE LINHA CHAR(8) CHARACTER SET OCTETS;
    DECLARE VARIABLE COLUNA VARCHAR(31);
    DECLARE VARIABLE VALOR BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE CALCULADA SMALLINT;
  BEGIN
    SELECT TRIM(S.TABELA), S.ID_REGISTRO, S.CONTEUDO FROM REGISTRO_SEPARADO S
      WHERE S.ID = :SEPARADO INTO :TABELA, :REGISTRO, :CONTEUDO;
    COLUNAS = '';
    VALORES = '';
    FOR SELECT COLUNA, VALOR, CALCULADA FROM CAMPOS_SEPARADOS(:TABELA, :CONTEUDO)
        INTO :COLUNA, :VALOR, :CALCULADA
    DO
      IF (CALCULADA = 0) THEN
      BEGIN
        IF (COLUNA = EXTRA) THEN VALOR = VALOR_EXTRA;
        COLUNAS = COLUNAS || IIF(COLUNAS = '', '', ', ') || '"' || COLUNA || '"';
        VALORES = VALORES || IIF(VALORES = '', '', ', ')
          || IIF(VALOR IS NULL, 'NULL', '''' || REPLACE(VALOR, '''', '''''') || '''');
      END
    -- EXTRA, the table's last column, is the text's last line.
    IF (EXTRA IS NOT NULL) THEN
      CONTEUDO = CONTEUDO || EXTRA || '=' || VALOR_EXTRA || ASCII_CHAR(10);
    -- By the row's place, found also in a table without an ID.
    EXECUTE STATEMENT 'INSERT INTO "' || TABELA || '" (' || COLUNAS || ') VALUES (' || VALORES
      || ') RETURNING RDB$DB_KEY' INTO :LINHA;
    IF (TEXTO_REGISTRO(TABELA, LINHA) IS DISTINCT FROM CONTEUDO) THEN
      EXCEPTION E_REGISTRO_SEPARADO 'O registro posto de lado ' || SEPARADO || ' (' || TABELA
        || ' ' || REGISTRO || ') não volta como era';
    DELETE FROM REGISTRO_SEPARADO WHERE ID = :SEPARADO;
  END
BEGIN
  EXECUTE PROCEDURE RESTAURA(:SEPARADO, 'NUMERO_REPETIDO', '1');

  -- Its own rows, set aside with it.
  FOR SELECT S.ID FROM REGISTRO_SEPARADO S
      WHERE S.PASSO IN (451, 452)
        AND S.TABELA IN ('PEDIDO_ITENS', 'PEDIDO_FORMAPAG', 'PEDIDO_COMPOSICAO_ITEM',
                         'PEDIDO_NFE_VOLUMES', 'NFE_ENVIO', 'NFE_EVENTO_ENVIO', 'CAIXA_MOV',
                         'CHEQUES')
        AND S.MOTIVO LIKE '% do pedido ' || :COPIA || ', post_ de lado com ele'
      ORDER BY DECODE(S.TABELA, 'PEDIDO_ITENS', 0, 'PEDIDO_FORMAPAG', 1,
                      'PEDIDO_COMPOSICAO_ITEM', 2, 'PEDIDO_NFE_VOLUMES', 3, 'NFE_ENVIO', 4,
                      'NFE_EVENTO_ENVIO', 5, 6), S.ID
      INTO :FILHO
  DO
    EXECUTE PROCEDURE RESTAURA(:FILHO, NULL, NULL);

  -- The open receivables of the order kept that 490 set aside in favour of the copy's:
  -- first the copy's, passed to the order kept, go back, then the order kept's come back.
  FOR SELECT DISTINCT CAST(VALOR_SEPARADO('CONTAS', S.CONTEUDO, 'SERIE') AS INTEGER)
      FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 490 AND S.TABELA = 'CONTAS'
        AND S.MOTIVO STARTING WITH 'conta em aberto do pedido ' || :MANTIDO
                                   || ', posta de lado: a parcela '
        AND S.MOTIVO LIKE '% no pedido ' || :COPIA || ', cujas contas voltam no seu lugar'
      INTO :SERIE
  DO
    UPDATE CONTAS SET IDPEDIDO = :COPIA
      WHERE IDPEDIDO = :MANTIDO AND SERIE IS NOT DISTINCT FROM :SERIE;
  FOR SELECT S.ID FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 490 AND S.TABELA = 'CONTAS'
        AND S.MOTIVO STARTING WITH 'conta em aberto do pedido ' || :MANTIDO
                                   || ', posta de lado: a parcela '
        AND S.MOTIVO LIKE '% no pedido ' || :COPIA || ', cujas contas voltam no seu lugar'
      ORDER BY S.ID
      INTO :FILHO
  DO
    EXECUTE PROCEDURE RESTAURA(:FILHO, NULL, NULL);

  -- A receivable of the order kept that 490 settled with the copy's receipt, one
  -- instalment at a time: open again as it was, when it and its rest still stand as 490
  -- left them; otherwise the copy's receivables of that instalment stay aside, named.
  FOR SELECT MIN(S.MOTIVO), CAST(VALOR_SEPARADO('CONTAS', S.CONTEUDO, 'SERIE') AS INTEGER)
      FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 490 AND S.TABELA = 'CONTAS'
        AND S.MOTIVO STARTING WITH 'conta do pedido ' || :COPIA
                                   || ', posta de lado com ele: os '
        AND POSITION(' recebidos nela quitam a conta ', S.MOTIVO) > 0
      GROUP BY 2
      INTO :MOTIVO, :SERIE
  DO
  BEGIN
    INICIO = POSITION(' quitam a conta ', MOTIVO) + 16;
    FIM = POSITION(' do pedido ', MOTIVO, INICIO);
    CONTA = CAST(SUBSTRING(MOTIVO FROM INICIO FOR FIM - INICIO) AS INTEGER);
    SELECT R.PAGO, R.QUITADA FROM RECEBIDO_NA_COPIA(:COPIA, :SERIE) R
      INTO :PAGO, :QUITADA;
    INTACTA = 0;
    DEVIDO = NULL;
    SELECT C.VALOR_CONTA FROM CONTAS C
      WHERE C.ID = :CONTA AND C.IDPEDIDO = :MANTIDO AND C.STATUS = 1
        AND C.DATA_QUIT IS NOT DISTINCT FROM :QUITADA
      INTO :DEVIDO;
    IF (DEVIDO IS NOT NULL) THEN
    BEGIN
      PARTE = IIF(PAGO < DEVIDO, PAGO, DEVIDO);
      RESTO = NULL;
      IF (EXISTS (SELECT 1 FROM CONTAS C WHERE C.ID = :CONTA AND C.VALOR_QUITATO = :PARTE))
      THEN
      BEGIN
        IF (DEVIDO = PARTE) THEN
          INTACTA = IIF(EXISTS (SELECT 1 FROM CONTAS C WHERE C.IDCTAVINCULADA = :CONTA),
                        0, 1);
        ELSE IF ((SELECT COUNT(*) FROM CONTAS C WHERE C.IDCTAVINCULADA = :CONTA) = 1) THEN
        BEGIN
          SELECT C.ID FROM CONTAS C
            WHERE C.IDCTAVINCULADA = :CONTA AND C.IDPEDIDO = :MANTIDO
              AND C.VALOR_CONTA = :DEVIDO - :PARTE
              AND C.DATA_LANC IS NOT DISTINCT FROM :QUITADA
              AND RECEBIDO(C.DATA_QUIT, C.VALOR_QUITATO, C.STATUS, C.VALOR_CONTA) = 0
            INTO :RESTO;
          IF (RESTO IS NOT NULL
              AND NOT EXISTS (SELECT 1 FROM CONTAS C WHERE C.IDCTAVINCULADA = :RESTO)) THEN
            INTACTA = 1;
        END
      END
    END
    IF (INTACTA = 1) THEN
    BEGIN
      DELETE FROM CONTAS WHERE ID = :RESTO;
      UPDATE CONTAS SET STATUS = 0, DATA_QUIT = NULL, VALOR_QUITATO = 0 WHERE ID = :CONTA;
    END
    ELSE
      UPDATE REGISTRO_SEPARADO S SET S.PASSO = 512,
        S.MOTIVO = 'conta do pedido ' || :COPIA || ', que voltou com a sua NF-e: os '
          || REPLACE(CAST(CAST(:PAGO AS NUMERIC(18,2)) AS VARCHAR(30)), '.', ',')
          || ' recebidos nela quitaram a conta ' || :CONTA || ' do pedido ' || :MANTIDO
          || ', que mudou depois: confira'
        WHERE S.PASSO = 490 AND S.TABELA = 'CONTAS'
          AND S.MOTIVO STARTING WITH 'conta do pedido ' || :COPIA
                                     || ', posta de lado com ele: os '
          AND POSITION(' recebidos nela quitam a conta ', S.MOTIVO) > 0
          AND CAST(VALOR_SEPARADO('CONTAS', S.CONTEUDO, 'SERIE') AS INTEGER)
              IS NOT DISTINCT FROM :SERIE;
  END

  -- Its receivables aside, back; those 452 passed to the order kept, where their number
  -- names the copy.
  FOR SELECT S.ID FROM REGISTRO_SEPARADO S
      WHERE S.PASSO IN (452, 490) AND S.TABELA = 'CONTAS'
        AND S.MOTIVO STARTING WITH 'conta do pedido ' || :COPIA
                                   || ', posta de lado com ele'
      ORDER BY S.ID
      INTO :FILHO
  DO
    EXECUTE PROCEDURE RESTAURA(:FILHO, NULL, NULL);
  UPDATE CONTAS SET IDPEDIDO = :COPIA
    WHERE IDPEDIDO = :MANTIDO AND NUMCONTA = LPAD(CAST(:COPIA AS VARCHAR(11)), 10, '0');

  -- Cash and cheques 452 passed to the order kept: where the order kept holds the same money
  -- twice (as step 490 tells a repetition), the later of each pair is the copy's.
  FOR SELECT MAX(M.ID) FROM CAIXA_MOV O
      JOIN CAIXA_MOV M ON M.IDPEDIDO = O.IDPEDIDO AND M.ID > O.ID
        AND M.DC IS NOT DISTINCT FROM O.DC AND M.VALOR IS NOT DISTINCT FROM O.VALOR
        AND (M.ID_CAIXA <> O.ID_CAIXA
             OR (M.DATA_MOV IS NOT DISTINCT FROM O.DATA_MOV
                 AND M.HISTORICO IS NOT DISTINCT FROM O.HISTORICO
                 AND M.ORIGEM IS NOT DISTINCT FROM O.ORIGEM AND M.IDFUNC = O.IDFUNC))
      WHERE O.IDPEDIDO = :MANTIDO
        AND NOT EXISTS (SELECT 1 FROM CAIXA_MOV A
              WHERE A.IDPEDIDO = O.IDPEDIDO AND A.ID < O.ID
                AND A.DC IS NOT DISTINCT FROM O.DC AND A.VALOR IS NOT DISTINCT FROM O.VALOR
                AND (A.ID_CAIXA <> O.ID_CAIXA
                     OR (A.DATA_MOV IS NOT DISTINCT FROM O.DATA_MOV
                         AND A.HISTORICO IS NOT DISTINCT FROM O.HISTORICO
                         AND A.ORIGEM IS NOT DISTINCT FROM O.ORIGEM
                         AND A.IDFUNC = O.IDFUNC)))
      GROUP BY O.ID
      INTO :FILHO
  DO
    UPDATE CAIXA_MOV SET IDPEDIDO = :COPIA WHERE ID = :FILHO;
  FOR SELECT MAX(Q.ID) FROM CHEQUES O
      JOIN CHEQUES Q ON Q.ID_PEDIDO = O.ID_PEDIDO AND Q.ID > O.ID
        AND Q.VALOR IS NOT DISTINCT FROM O.VALOR
        AND Q.COD_BANCO IS NOT DISTINCT FROM O.COD_BANCO
        AND Q.AGENCIA IS NOT DISTINCT FROM O.AGENCIA
        AND Q.NUM_CONTA IS NOT DISTINCT FROM O.NUM_CONTA
        AND Q.NUM_CHEQUE IS NOT DISTINCT FROM O.NUM_CHEQUE
      WHERE O.ID_PEDIDO = :MANTIDO
        AND NOT EXISTS (SELECT 1 FROM CHEQUES A
              WHERE A.ID_PEDIDO = O.ID_PEDIDO AND A.ID < O.ID
                AND A.VALOR IS NOT DISTINCT FROM O.VALOR
                AND A.COD_BANCO IS NOT DISTINCT FROM O.COD_BANCO
                AND A.AGENCIA IS NOT DISTINCT FROM O.AGENCIA
                AND A.NUM_CONTA IS NOT DISTINCT FROM O.NUM_CONTA
                AND A.NUM_CHEQUE IS NOT DISTINCT FROM O.NUM_CHEQUE)
      GROUP BY O.ID
      INTO :FILHO
  DO
    UPDATE CHEQUES SET ID_PEDIDO = :COPIA WHERE ID = :FILHO;

  -- Those 490 set aside as repeating the order kept's (it had other copies) may be the
  -- copy's: named again.
  UPDATE REGISTRO_SEPARADO S SET S.PASSO = 512,
    S.MOTIVO = S.MOTIVO || '; o pedido ' || :COPIA || ', do mesmo número, voltou com a '
      || 'sua NF-e: se é dele, devolva-o a ele'
    WHERE S.PASSO = 490 AND S.TABELA IN ('CAIXA_MOV', 'CHEQUES')
      AND (S.MOTIVO STARTING WITH 'movimento de caixa do pedido ' || :MANTIDO
                                  || ' repetido de uma cópia:'
           OR S.MOTIVO STARTING WITH 'cheque do pedido ' || :MANTIDO
                                     || ' repetido de uma cópia:');
END
