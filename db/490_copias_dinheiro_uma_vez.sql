-- Mends what step 452 did to the copies of an imported document, so that each sale's money and
-- each Reducao Z's totals are counted once; a database that has not run 451 and 452 yet runs them
-- first and then this step, and ends the same. Before a copy goes or stays aside, what it is
-- decides: the same fact twice (identical: one reading) or two facts (different values: kept
-- aside and named for the operator, never added).
-- - The totalizers of one code in one Reducao Z that 452 added into the row kept: the row kept
--   gets its own reading back. A copy of the same value is that reading twice; a copy of another
--   value stays aside, named so the operator checks it against the printer. The schema runner
--   stamps the record digest of the row kept again where it agreed with the row before.
-- - The receivables of a copy that 452 set aside because the order kept had its own, taken one
--   instalment (SERIE) at a time: what was received on the copy is never dropped in favour of an
--   open receivable. Received on the copy alone: the copy's receivables come back to the order
--   kept and its open ones go aside. Received on both the same amount on the same day: one
--   receipt, the copy stays aside. Received on both otherwise: two receipts; the copy's settles
--   the open rest of the order kept (the rest of it left open, as a partial settlement does) and
--   the copy stays aside, named with what passed. An instalment the order kept does not have stays
--   aside, named when something was received on it.
-- - The cash movements and cheques of an order that had copies: one that repeats the same money
--   of another (a cash movement of the same kind and amount from another cash session, or the
--   same in every column; a cheque of the same bank, branch, account, number and amount) goes
--   aside, naming the one kept.
-- - An order set aside as a copy that carries another authorised note is another sale: named for
--   the operator as such.
-- Every row set aside here, or aside before and now with another reason, carries this step's
-- number, so the runner names it.

SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE VARIABLE MANTIDO INTEGER;
  DECLARE VARIABLE COPIA INTEGER;
  DECLARE VARIABLE SEPARADO INTEGER;
  DECLARE VARIABLE REGISTRO INTEGER;
  DECLARE VARIABLE CONTEUDO BLOB SUB_TYPE TEXT;
  DECLARE VARIABLE CODIGO VARCHAR(20);
  DECLARE VARIABLE REDUCAO INTEGER;
  DECLARE VARIABLE ATUAL DOUBLE PRECISION;
  DECLARE VARIABLE SOMA DOUBLE PRECISION;
  DECLARE VARIABLE PROPRIO DOUBLE PRECISION;
  DECLARE VARIABLE VALOR VARCHAR(1000);
  DECLARE VARIABLE LEITURA DOUBLE PRECISION;
  DECLARE VARIABLE SERIE INTEGER;
  DECLARE VARIABLE PAGO_COPIA NUMERIC(18,4);
  DECLARE VARIABLE QUITADA_COPIA TIMESTAMP;
  DECLARE VARIABLE PAGO_MANTIDO NUMERIC(18,4);
  DECLARE VARIABLE QUITADA_MANTIDO TIMESTAMP;
  DECLARE VARIABLE PARCELAS INTEGER;
  DECLARE VARIABLE ABERTA INTEGER;
  DECLARE VARIABLE DEVIDO NUMERIC(18,4);
  DECLARE VARIABLE PARTE NUMERIC(18,4);
  DECLARE VARIABLE MOTIVO VARCHAR(300);
  DECLARE VARIABLE REPETIDO INTEGER;
  DECLARE VARIABLE CHAVE VARCHAR(1000);

  -- The value of one column in a set-aside row of TABELA (NULL where the row had none).
  DECLARE FUNCTION VALOR_DE (TABELA VARCHAR(31), CONTEUDO BLOB SUB_TYPE TEXT, NOME VARCHAR(31))
    RETURNS VARCHAR(1000)
  AS
    DECLARE VARIABLE COLUNA VARCHAR(31);
    DECLARE VARIABLE VALOR BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE CALCULADA SMALLINT;
  BEGIN
    FOR SELECT COLUNA, VALOR, CALCULADA FROM CAMPOS_SEPARADOS(:TABELA, :CONTEUDO)
        INTO :COLUNA, :VALOR, :CALCULADA
    DO
      IF (COLUNA = NOME) THEN RETURN CAST(VALOR AS VARCHAR(1000));
    RETURN NULL;
  END

  -- An amount as the operator reads it.
  DECLARE FUNCTION QUANTIA (VALOR NUMERIC(18,4)) RETURNS VARCHAR(30)
  AS
  BEGIN
    RETURN REPLACE(CAST(CAST(VALOR AS NUMERIC(18,2)) AS VARCHAR(30)), '.', ',');
  END

  -- What was received on a receivable: nothing when open; VALOR_QUITATO, or the whole account
  -- where a settled one does not say.
  DECLARE FUNCTION RECEBIDO (DATA_QUIT TIMESTAMP, VALOR_QUITATO NUMERIC(18,4), STATUS INTEGER,
    VALOR_CONTA NUMERIC(18,4)) RETURNS NUMERIC(18,4)
  AS
  BEGIN
    IF (DATA_QUIT IS NULL AND COALESCE(VALOR_QUITATO, 0) = 0 AND COALESCE(STATUS, 0) = 0) THEN
      RETURN 0;
    IF (COALESCE(VALOR_QUITATO, 0) > 0) THEN RETURN VALOR_QUITATO;
    RETURN COALESCE(VALOR_CONTA, 0);
  END

  -- The receivables of the order COPIA that 452 set aside because the order MANTIDO had its own.
  DECLARE PROCEDURE CONTAS_DA_COPIA (COPIA INTEGER, MANTIDO INTEGER)
    RETURNS (SEPARADO INTEGER, SERIE INTEGER, PAGO NUMERIC(18,4), QUITADA TIMESTAMP)
  AS
    DECLARE VARIABLE CONTEUDO BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE COLUNA VARCHAR(31);
    DECLARE VARIABLE VALOR BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE CALCULADA SMALLINT;
    DECLARE VARIABLE QUITADO NUMERIC(18,4);
    DECLARE VARIABLE SITUACAO INTEGER;
    DECLARE VARIABLE CONTA NUMERIC(18,4);
  BEGIN
    FOR SELECT S.ID, S.CONTEUDO FROM REGISTRO_SEPARADO S
        WHERE S.PASSO = 452 AND S.TABELA = 'CONTAS'
          AND S.MOTIVO = 'conta do pedido ' || :COPIA || ', posta de lado com ele: o pedido '
                         || :MANTIDO || ' tem as suas'
        ORDER BY S.ID_REGISTRO
        INTO :SEPARADO, :CONTEUDO
    DO
    BEGIN
      SERIE = NULL;
      QUITADA = NULL;
      QUITADO = NULL;
      SITUACAO = NULL;
      CONTA = NULL;
      FOR SELECT COLUNA, VALOR, CALCULADA FROM CAMPOS_SEPARADOS('CONTAS', :CONTEUDO)
          INTO :COLUNA, :VALOR, :CALCULADA
      DO
      BEGIN
        IF (COLUNA = 'SERIE') THEN SERIE = CAST(VALOR AS VARCHAR(20));
        IF (COLUNA = 'DATA_QUIT') THEN QUITADA = CAST(VALOR AS VARCHAR(40));
        IF (COLUNA = 'VALOR_QUITATO') THEN QUITADO = CAST(VALOR AS VARCHAR(40));
        IF (COLUNA = 'STATUS') THEN SITUACAO = CAST(VALOR AS VARCHAR(20));
        IF (COLUNA = 'VALOR_CONTA') THEN CONTA = CAST(VALOR AS VARCHAR(40));
      END
      -- As RECEBIDO reads a receivable.
      PAGO = IIF(QUITADA IS NULL AND COALESCE(QUITADO, 0) = 0 AND COALESCE(SITUACAO, 0) = 0, 0,
                 IIF(COALESCE(QUITADO, 0) > 0, QUITADO, COALESCE(CONTA, 0)));
      SUSPEND;
    END
  END

  -- Puts the row of the set-aside record SEPARADO back into its table as it was, and drops the
  -- record; answers the row's ID. The row back, written again as it was set aside, must be the
  -- record's text.
  DECLARE PROCEDURE RESTAURA (SEPARADO INTEGER) RETURNS (REGISTRO INTEGER)
  AS
    DECLARE VARIABLE TABELA VARCHAR(31);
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
        COLUNAS = COLUNAS || IIF(COLUNAS = '', '', ', ') || '"' || COLUNA || '"';
        VALORES = VALORES || IIF(VALORES = '', '', ', ')
          || IIF(VALOR IS NULL, 'NULL', '''' || REPLACE(VALOR, '''', '''''') || '''');
      END
    EXECUTE STATEMENT 'INSERT INTO "' || TABELA || '" (' || COLUNAS || ') VALUES (' || VALORES
      || ')';
    EXECUTE STATEMENT ('SELECT RDB$DB_KEY FROM "' || TABELA || '" WHERE ID = ?') (:REGISTRO)
      INTO :LINHA;
    IF (TEXTO_REGISTRO(TABELA, LINHA) IS DISTINCT FROM CONTEUDO) THEN
      EXCEPTION E_REGISTRO_SEPARADO 'O registro posto de lado ' || SEPARADO || ' (' || TABELA
        || ' ' || REGISTRO || ') não volta como era';
    DELETE FROM REGISTRO_SEPARADO WHERE ID = :SEPARADO;
    SUSPEND;
  END
BEGIN
  -- The totalizers 452 added into the row kept: its own reading back, each copy named by what it
  -- is. Idempotent: the copies leave the "added" reason behind.
  FOR SELECT S.ID_MANTIDO FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 452 AND S.TABELA = 'REGISTRO60A' AND S.ID_MANTIDO IS NOT NULL
        AND S.MOTIVO LIKE '% repetido: somado ao totalizador %'
      GROUP BY S.ID_MANTIDO ORDER BY S.ID_MANTIDO
      INTO :MANTIDO
  DO
    IF (EXISTS (SELECT 1 FROM REGISTRO60A A WHERE A.ID = :MANTIDO)) THEN
    BEGIN
      SELECT A.ALIQUOTA_TRIB, A.ID_REG60M, A.TOTALIZADOR FROM REGISTRO60A A
        WHERE A.ID = :MANTIDO INTO :CODIGO, :REDUCAO, :ATUAL;
      SOMA = NULL;
      FOR SELECT S.CONTEUDO FROM REGISTRO_SEPARADO S
          WHERE S.PASSO = 452 AND S.TABELA = 'REGISTRO60A' AND S.ID_MANTIDO = :MANTIDO
            AND S.MOTIVO LIKE '% repetido: somado ao totalizador %'
          INTO :CONTEUDO
      DO
      BEGIN
        VALOR = VALOR_DE('REGISTRO60A', CONTEUDO, 'TOTALIZADOR');
        IF (VALOR IS NOT NULL) THEN SOMA = COALESCE(SOMA, 0) + CAST(VALOR AS DOUBLE PRECISION);
      END
      -- 452 added only the copies that had an amount; rounded back to the printer's reading.
      PROPRIO = IIF(SOMA IS NULL, ATUAL, ROUND(ATUAL - SOMA, 6));
      FOR SELECT S.ID, S.CONTEUDO FROM REGISTRO_SEPARADO S
          WHERE S.PASSO = 452 AND S.TABELA = 'REGISTRO60A' AND S.ID_MANTIDO = :MANTIDO
            AND S.MOTIVO LIKE '% repetido: somado ao totalizador %'
          ORDER BY S.ID_REGISTRO
          INTO :SEPARADO, :CONTEUDO
      DO
      BEGIN
        LEITURA = CAST(VALOR_DE('REGISTRO60A', CONTEUDO, 'TOTALIZADOR') AS DOUBLE PRECISION);
        MOTIVO = COALESCE('totalizador ' || :CODIGO, 'totalizador sem código') || ' da Redução Z '
          || COALESCE(CAST(:REDUCAO AS VARCHAR(11)), '');
        IF (LEITURA IS NOT DISTINCT FROM PROPRIO
            OR (LEITURA IS NOT NULL AND PROPRIO IS NOT NULL AND ABS(LEITURA - PROPRIO) < 0.000001))
        THEN
          MOTIVO = MOTIVO || ' repetido com o mesmo valor: fica o totalizador ' || MANTIDO;
        ELSE
          MOTIVO = MOTIVO || ' repetido com outro valor ('
            || COALESCE(QUANTIA(LEITURA), 'sem valor') || ' contra '
            || COALESCE(QUANTIA(PROPRIO), 'sem valor') || ' do totalizador ' || MANTIDO
            || '): não somado, confira com a Redução Z do ECF';
        UPDATE REGISTRO_SEPARADO SET PASSO = 490, MOTIVO = :MOTIVO WHERE ID = :SEPARADO;
      END
      IF (PROPRIO IS DISTINCT FROM ATUAL) THEN
        UPDATE REGISTRO60A SET TOTALIZADOR = :PROPRIO WHERE ID = :MANTIDO;
    END

  -- The receivables of each copy that 452 set aside in favour of those of the order kept, one
  -- instalment at a time.
  FOR SELECT S.ID_REGISTRO, MAX(S.ID_MANTIDO) FROM REGISTRO_SEPARADO S
      WHERE S.PASSO IN (451, 452) AND S.TABELA = 'PEDIDO' AND S.ID_MANTIDO IS NOT NULL
      GROUP BY S.ID_REGISTRO ORDER BY S.ID_REGISTRO
      INTO :COPIA, :MANTIDO
  DO
    IF (EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID = :MANTIDO)) THEN
      FOR SELECT C.SERIE, SUM(C.PAGO), MAX(C.QUITADA) FROM CONTAS_DA_COPIA(:COPIA, :MANTIDO) C
          GROUP BY C.SERIE HAVING SUM(C.PAGO) > 0
          INTO :SERIE, :PAGO_COPIA, :QUITADA_COPIA
      DO
      BEGIN
        SELECT COUNT(*), COALESCE(SUM(RECEBIDO(C.DATA_QUIT, C.VALOR_QUITATO, C.STATUS,
                                               C.VALOR_CONTA)), 0),
               MAX(C.DATA_QUIT)
          FROM CONTAS C WHERE C.IDPEDIDO = :MANTIDO AND C.SERIE IS NOT DISTINCT FROM :SERIE
          INTO :PARCELAS, :PAGO_MANTIDO, :QUITADA_MANTIDO;
        IF (PARCELAS = 0) THEN
        BEGIN
          -- An instalment the order kept does not have: the operator decides.
          FOR SELECT C.SEPARADO FROM CONTAS_DA_COPIA(:COPIA, :MANTIDO) C
              WHERE C.SERIE IS NOT DISTINCT FROM :SERIE INTO :SEPARADO
          DO
            UPDATE REGISTRO_SEPARADO SET PASSO = 490,
              MOTIVO = 'conta do pedido ' || :COPIA || ', posta de lado com ele, com '
                || QUANTIA(:PAGO_COPIA) || ' recebidos na parcela '
                || COALESCE(CAST(:SERIE AS VARCHAR(11)), 'sem número') || ', que o pedido '
                || :MANTIDO || ' não tem: confira'
              WHERE ID = :SEPARADO;
        END
        ELSE IF (PAGO_MANTIDO = 0) THEN
        BEGIN
          -- Received on the copy alone: its receivables are the sale's, the open ones of the
          -- order kept go aside.
          FOR SELECT C.ID FROM CONTAS C
              WHERE C.IDPEDIDO = :MANTIDO AND C.SERIE IS NOT DISTINCT FROM :SERIE ORDER BY C.ID
              INTO :REGISTRO
          DO
            EXECUTE PROCEDURE SEPARA_REGISTRO('CONTAS', :REGISTRO, NULL,
              'conta em aberto do pedido ' || :MANTIDO || ', posta de lado: a parcela '
                || COALESCE(CAST(:SERIE AS VARCHAR(11)), 'sem número') || ' foi recebida ('
                || QUANTIA(:PAGO_COPIA) || ') no pedido ' || :COPIA
                || ', cujas contas voltam no seu lugar', 490);
          FOR SELECT C.SEPARADO FROM CONTAS_DA_COPIA(:COPIA, :MANTIDO) C
              WHERE C.SERIE IS NOT DISTINCT FROM :SERIE ORDER BY C.SEPARADO INTO :SEPARADO
          DO
          BEGIN
            SELECT R.REGISTRO FROM RESTAURA(:SEPARADO) R INTO :REGISTRO;
            UPDATE CONTAS SET IDPEDIDO = :MANTIDO WHERE ID = :REGISTRO;
          END
        END
        ELSE IF (PAGO_MANTIDO = PAGO_COPIA AND QUITADA_MANTIDO IS NOT DISTINCT FROM QUITADA_COPIA)
        THEN
          -- The same receipt recorded on both copies: one receipt. The copy stays aside as it is.
          PARTE = 0;
        ELSE
        BEGIN
          -- Two receipts of one instalment: the copy's settles the open rest of the order kept.
          ABERTA = NULL;
          SELECT FIRST 1 C.ID, C.VALOR_CONTA FROM CONTAS C
            WHERE C.IDPEDIDO = :MANTIDO AND C.SERIE IS NOT DISTINCT FROM :SERIE
              AND RECEBIDO(C.DATA_QUIT, C.VALOR_QUITATO, C.STATUS, C.VALOR_CONTA) = 0
            ORDER BY C.ID DESC
            INTO :ABERTA, :DEVIDO;
          IF (ABERTA IS NULL) THEN
            MOTIVO = ', com ' || QUANTIA(PAGO_COPIA) || ' recebidos na parcela '
              || COALESCE(CAST(SERIE AS VARCHAR(11)), 'sem número') || ', que o pedido '
              || MANTIDO || ' tem quitada: recebida duas vezes? confira';
          ELSE
          BEGIN
            PARTE = IIF(PAGO_COPIA < COALESCE(DEVIDO, 0), PAGO_COPIA, COALESCE(DEVIDO, 0));
            UPDATE CONTAS SET STATUS = 1, DATA_QUIT = :QUITADA_COPIA, VALOR_QUITATO = :PARTE
              WHERE ID = :ABERTA;
            IF (COALESCE(DEVIDO, 0) > PARTE) THEN
              INSERT INTO CONTAS (ID, IDCONTATO, DATA_LANC, ORIGEM, IDPEDIDO, TIPO, NUMCONTA, SERIE,
                  DATA_VENC, VALOR_CONTA, VALOR_DESCONTO, VALOR_ACRESCIMO, VALOR_QUITATO, STATUS,
                  CONTATO, DOC_CONTATO, JUROS, MULTA, IDOS, IDEMPRESA, IDCTAVINCULADA, PARCELAS,
                  IDFORMA_PAGTO)
                SELECT NEXT VALUE FOR CONTAS_ID, C.IDCONTATO, :QUITADA_COPIA, C.ORIGEM, C.IDPEDIDO,
                  C.TIPO, C.NUMCONTA, C.SERIE, C.DATA_VENC, :DEVIDO - :PARTE, 0, 0, 0, 0,
                  C.CONTATO, C.DOC_CONTATO, 0, 0, C.IDOS, C.IDEMPRESA, C.ID, C.PARCELAS,
                  C.IDFORMA_PAGTO
                FROM CONTAS C WHERE C.ID = :ABERTA;
            MOTIVO = ': os ' || QUANTIA(PARTE) || ' recebidos nela quitam a conta ' || ABERTA
              || ' do pedido ' || MANTIDO
              || IIF(PAGO_COPIA > PARTE, ', ' || QUANTIA(PAGO_COPIA - PARTE)
                     || ' recebidos além do devido: confira', '');
          END
          FOR SELECT C.SEPARADO FROM CONTAS_DA_COPIA(:COPIA, :MANTIDO) C
              WHERE C.SERIE IS NOT DISTINCT FROM :SERIE INTO :SEPARADO
          DO
            UPDATE REGISTRO_SEPARADO SET PASSO = 490,
              MOTIVO = 'conta do pedido ' || :COPIA || ', posta de lado com ele' || :MOTIVO
              WHERE ID = :SEPARADO;
        END
      END

  -- An order set aside as a copy that carries an authorised note of its own, another than the
  -- note of any order kept, is another sale, not a copy: named for the operator, who brings it
  -- back under a DAV number of its own.
  FOR SELECT S.ID, S.ID_MANTIDO, S.CONTEUDO FROM REGISTRO_SEPARADO S
      WHERE S.PASSO IN (451, 452) AND S.TABELA = 'PEDIDO' AND S.ID_MANTIDO IS NOT NULL
      ORDER BY S.ID_REGISTRO
      INTO :SEPARADO, :MANTIDO, :CONTEUDO
  DO
  BEGIN
    CHAVE = TRIM(COALESCE(VALOR_DE('PEDIDO', CONTEUDO, 'CHAVE_NFE'), ''));
    IF (CHAVE <> '' AND TRIM(COALESCE(VALOR_DE('PEDIDO', CONTEUDO, 'STATUS_NFE'), '')) = '100'
        AND NOT EXISTS (SELECT 1 FROM PEDIDO P WHERE P.CHAVE_NFE = :CHAVE)) THEN
      UPDATE REGISTRO_SEPARADO SET PASSO = 490,
        MOTIVO = 'pedido com a NF-e autorizada ' || :CHAVE || ', outra que a do pedido '
          || :MANTIDO || ': não é cópia, posto de lado só pela chave repetida; devolva-o com '
          || 'um DAV seu'
        WHERE ID = :SEPARADO;
  END

  -- The cash movements and cheques of an order that had copies that repeat the same money.
  FOR SELECT S.ID_MANTIDO FROM REGISTRO_SEPARADO S
      WHERE S.PASSO IN (451, 452) AND S.TABELA = 'PEDIDO' AND S.ID_MANTIDO IS NOT NULL
      GROUP BY S.ID_MANTIDO ORDER BY S.ID_MANTIDO
      INTO :MANTIDO
  DO
  BEGIN
    FOR SELECT M.ID, (SELECT MIN(O.ID) FROM CAIXA_MOV O
                      WHERE O.IDPEDIDO = M.IDPEDIDO AND O.ID < M.ID
                        AND O.DC IS NOT DISTINCT FROM M.DC
                        AND O.VALOR IS NOT DISTINCT FROM M.VALOR
                        AND (O.ID_CAIXA <> M.ID_CAIXA
                             OR (O.DATA_MOV IS NOT DISTINCT FROM M.DATA_MOV
                                 AND O.HISTORICO IS NOT DISTINCT FROM M.HISTORICO
                                 AND O.ORIGEM IS NOT DISTINCT FROM M.ORIGEM
                                 AND O.IDFUNC = M.IDFUNC)))
        FROM CAIXA_MOV M WHERE M.IDPEDIDO = :MANTIDO ORDER BY M.ID
        INTO :REGISTRO, :REPETIDO
    DO
      IF (REPETIDO IS NOT NULL) THEN
        EXECUTE PROCEDURE SEPARA_REGISTRO('CAIXA_MOV', :REGISTRO, :REPETIDO,
          'movimento de caixa do pedido ' || :MANTIDO || ' repetido de uma cópia: fica o '
            || 'movimento ' || :REPETIDO, 490);
    FOR SELECT Q.ID, (SELECT MIN(O.ID) FROM CHEQUES O
                      WHERE O.ID_PEDIDO = Q.ID_PEDIDO AND O.ID < Q.ID
                        AND O.VALOR IS NOT DISTINCT FROM Q.VALOR
                        AND O.COD_BANCO IS NOT DISTINCT FROM Q.COD_BANCO
                        AND O.AGENCIA IS NOT DISTINCT FROM Q.AGENCIA
                        AND O.NUM_CONTA IS NOT DISTINCT FROM Q.NUM_CONTA
                        AND O.NUM_CHEQUE IS NOT DISTINCT FROM Q.NUM_CHEQUE)
        FROM CHEQUES Q WHERE Q.ID_PEDIDO = :MANTIDO ORDER BY Q.ID
        INTO :REGISTRO, :REPETIDO
    DO
      IF (REPETIDO IS NOT NULL) THEN
        EXECUTE PROCEDURE SEPARA_REGISTRO('CHEQUES', :REGISTRO, :REPETIDO,
          'cheque do pedido ' || :MANTIDO || ' repetido de uma cópia: fica o cheque '
            || :REPETIDO, 490);
  END
END^
SET TERM ; ^
