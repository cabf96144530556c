-- What a repeated payment is, and what steps 520 and 625 did against it to the money of the
-- orders that had copies. A database that has not run 512 runs it, 520, 625 and this step in one
-- transaction, so no start stops with an order's money half moved; one that ran them runs this
-- step alone, and ends the same.
-- - A repeated payment: a cash movement of the same kind (DC), amount and moment (DATA_MOV) as
--   another, or, without its moment, the same in every column; a cheque of the same amount, bank,
--   branch, account and number, all of them filled in. Two payments at two moments or tills, and
--   cheques without their details, are never one payment twice; two payers at one moment look
--   the same as a copy's repetition, which only the order's value tells apart. Every step that
--   asks calls MOVIMENTO_REPETIDO and CHEQUE_REPETIDO.
-- - An order without its value (VALOR_TOTAL) cannot be judged by it, and 520 brought back all
--   that 490 had set aside as repeating another of its payments. The copy's rows that repeat a
--   payment of the order go aside again; those 490 set aside that do not (the same kind and
--   amount at another till and moment, a cheque without its details) may be the order's or a
--   copy's, which cannot be told: they go aside as 490 left them, each naming why, for the
--   operator to bring back what is the order's. The order is named with what it holds, and no
--   money passes to it or from it by amount.
-- - What 625 set aside of an order the shop deleted as repeating another of its payments, but
--   that is none (another till at another moment, a cheque without its details), is a payment of
--   its own: back.
-- - An order brought back by 512 and the order of its number pass each other what one holds
--   beyond its value and the other lacks by an exact match of rows where there is one: the fewest
--   rows that add up to the amount, the latest of them (520 and 625 took the largest first and
--   missed a match of smaller rows). An order of such a pair without its value is named.
-- Every row set aside or named here carries this step's number, so the runner names it.

SET TERM ^ ;
-- Whether a cash movement given by its columns records the same payment as the movement OUTRO.
CREATE OR ALTER FUNCTION MOVIMENTO_REPETIDO (DC CHAR(1), VALOR NUMERIC(18,4),
  DATA_MOV TIMESTAMP, ID_CAIXA INTEGER, HISTORICO VARCHAR(50), ORIGEM VARCHAR(20),
  IDFUNC INTEGER, OUTRO INTEGER) RETURNS SMALLINT
AS
BEGIN
  IF (EXISTS (SELECT 1 FROM CAIXA_MOV O
        WHERE O.ID = :OUTRO AND O.DC IS NOT DISTINCT FROM :DC AND O.VALOR = :VALOR
          AND (O.DATA_MOV = :DATA_MOV
               OR (O.DATA_MOV IS NULL AND :DATA_MOV IS NULL
                   AND O.ID_CAIXA IS NOT DISTINCT FROM :ID_CAIXA
                   AND O.HISTORICO IS NOT DISTINCT FROM :HISTORICO
                   AND O.ORIGEM IS NOT DISTINCT FROM :ORIGEM
                   AND O.IDFUNC IS NOT DISTINCT FROM :IDFUNC)))) THEN
    RETURN 1;
  RETURN 0;
END^

-- Whether a cheque given by its columns is the cheque OUTRO: a cheque says which it is only with
-- its bank, branch, account and number.
CREATE OR ALTER FUNCTION CHEQUE_REPETIDO (VALOR NUMERIC(18,4), COD_BANCO VARCHAR(10),
  AGENCIA VARCHAR(10), NUM_CONTA VARCHAR(20), NUM_CHEQUE VARCHAR(10), OUTRO INTEGER)
  RETURNS SMALLINT
AS
BEGIN
  IF (TRIM(COALESCE(COD_BANCO, '')) = '' OR TRIM(COALESCE(AGENCIA, '')) = ''
      OR TRIM(COALESCE(NUM_CONTA, '')) = '' OR TRIM(COALESCE(NUM_CHEQUE, '')) = '') THEN
    RETURN 0;
  IF (EXISTS (SELECT 1 FROM CHEQUES O
        WHERE O.ID = :OUTRO AND O.VALOR = :VALOR AND O.COD_BANCO = :COD_BANCO
          AND O.AGENCIA = :AGENCIA AND O.NUM_CONTA = :NUM_CONTA
          AND O.NUM_CHEQUE = :NUM_CHEQUE)) THEN
    RETURN 1;
  RETURN 0;
END^

EXECUTE BLOCK AS
  DECLARE VARIABLE MANTIDO INTEGER;
  DECLARE VARIABLE COPIA INTEGER;
  DECLARE VARIABLE PEDIDO INTEGER;
  DECLARE VARIABLE SEPARADO INTEGER;
  DECLARE VARIABLE REGISTRO INTEGER;
  DECLARE VARIABLE REPETIDO INTEGER;
  DECLARE VARIABLE PARECIDO INTEGER;
  DECLARE VARIABLE TABELA VARCHAR(31);
  DECLARE VARIABLE CONTEUDO BLOB SUB_TYPE TEXT;
  DECLARE VARIABLE EXCESSO NUMERIC(18,4);
  DECLARE VARIABLE FALTA NUMERIC(18,4);
  DECLARE VARIABLE TOCADO SMALLINT;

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

  -- How much more than its value an order holds in cash, cheques and on credit (negative: how
  -- much less); NULL where the order or its value is not there.
  DECLARE FUNCTION ALEM_DO_VALOR (PEDIDO INTEGER) RETURNS NUMERIC(18,4)
  AS
  BEGIN
    RETURN (SELECT COALESCE(SUM(IIF(M.DC = 'D', -M.VALOR, M.VALOR)), 0) FROM CAIXA_MOV M
            WHERE M.IDPEDIDO = :PEDIDO)
      + (SELECT COALESCE(SUM(Q.VALOR), 0) FROM CHEQUES Q WHERE Q.ID_PEDIDO = :PEDIDO)
      + (SELECT COALESCE(SUM(C.VALOR_CONTA), 0) FROM CONTAS C
         WHERE C.IDPEDIDO = :PEDIDO AND C.TIPO = 0 AND C.IDCTAVINCULADA IS NULL)
      - (SELECT P.VALOR_TOTAL FROM PEDIDO P WHERE P.ID = :PEDIDO);
  END

  -- Passes from the order DE to the order PARA, by amount, the money VALOR: the fewest of its cash
  -- credits and cheques that add up to it exactly, the latest of them; nothing when none do (or
  -- when the order has more rows than a search of every choice allows). Answers whether
  -- something passed.
  DECLARE FUNCTION PASSA (DE INTEGER, PARA INTEGER, VALOR NUMERIC(18,4)) RETURNS SMALLINT
  AS
    DECLARE VARIABLE ESCOLHA VARCHAR(8000);
    DECLARE VARIABLE TIPO CHAR(1);
    DECLARE VARIABLE REGISTRO INTEGER;
  BEGIN
    IF ((SELECT COUNT(*) FROM CAIXA_MOV M
         WHERE M.IDPEDIDO = :DE AND COALESCE(M.DC, '') <> 'D' AND M.VALOR > 0)
        + (SELECT COUNT(*) FROM CHEQUES Q WHERE Q.ID_PEDIDO = :DE AND Q.VALOR > 0) > 16) THEN
      RETURN 0;
    ESCOLHA = NULL;
    WITH RECURSIVE LINHAS AS (
        SELECT R.TIPO, R.ID, R.VALOR, ROW_NUMBER() OVER (ORDER BY R.TIPO, R.ID) AS N
        FROM (SELECT CAST('M' AS CHAR(1)) AS TIPO, M.ID, M.VALOR FROM CAIXA_MOV M
                WHERE M.IDPEDIDO = :DE AND COALESCE(M.DC, '') <> 'D' AND M.VALOR > 0
              UNION ALL
              SELECT 'Q', Q.ID, Q.VALOR FROM CHEQUES Q
                WHERE Q.ID_PEDIDO = :DE AND Q.VALOR > 0) R),
      SOMAS AS (
        SELECT L.N, CAST(L.VALOR AS NUMERIC(18,4)) AS SOMA, CAST(1 AS INTEGER) AS QUANTAS,
               CAST(L.N AS BIGINT) AS PESO,
               CAST(',' || L.TIPO || L.ID || ',' AS VARCHAR(8000)) AS ESCOLHA
          FROM LINHAS L WHERE L.VALOR <= :VALOR
        UNION ALL
        SELECT L.N, CAST(S.SOMA + L.VALOR AS NUMERIC(18,4)), CAST(S.QUANTAS + 1 AS INTEGER),
               CAST(S.PESO + L.N AS BIGINT),
               CAST(S.ESCOLHA || L.TIPO || L.ID || ',' AS VARCHAR(8000))
          FROM SOMAS S JOIN LINHAS L ON L.N > S.N AND S.SOMA + L.VALOR <= :VALOR)
    SELECT FIRST 1 S.ESCOLHA FROM SOMAS S WHERE S.SOMA = :VALOR
      ORDER BY S.QUANTAS, S.PESO DESC
      INTO :ESCOLHA;
    IF (ESCOLHA IS NULL) THEN RETURN 0;
    FOR SELECT 'M', M.ID FROM CAIXA_MOV M WHERE M.IDPEDIDO = :DE
        UNION ALL
        SELECT 'Q', Q.ID FROM CHEQUES Q WHERE Q.ID_PEDIDO = :DE
        INTO :TIPO, :REGISTRO
    DO
      IF (POSITION(',' || TIPO || REGISTRO || ',' IN ESCOLHA) > 0) THEN
      BEGIN
        IF (TIPO = 'M') THEN
          UPDATE CAIXA_MOV SET IDPEDIDO = :PARA WHERE ID = :REGISTRO;
        ELSE
          UPDATE CHEQUES SET ID_PEDIDO = :PARA WHERE ID = :REGISTRO;
      END
    RETURN 1;
  END

  -- Puts the row of the set-aside record SEPARADO back into its table as it was, and drops the
  -- record. The row back, written again as it was set aside, must be the record's text.
  DECLARE PROCEDURE RESTAURA (SEPARADO INTEGER)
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
        COLUNAS = COLUNAS || IIF(COLUNAS = '', '', ', ') || '"' || COLUNA || '"';
        VALORES = VALORES || IIF(VALORES = '', '', ', ')
          || IIF(VALOR IS NULL, 'NULL', '''' || REPLACE(VALOR, '''', '''''') || '''');
      END
    EXECUTE STATEMENT 'INSERT INTO "' || TABELA || '" (' || COLUNAS || ') VALUES (' || VALORES
      || ') RETURNING RDB$DB_KEY' INTO :LINHA;
    IF (TEXTO_REGISTRO(TABELA, LINHA) IS DISTINCT FROM CONTEUDO) THEN
      EXCEPTION E_REGISTRO_SEPARADO 'O registro posto de lado ' || SEPARADO || ' (' || TABELA
        || ' ' || REGISTRO || ') não volta como era';
    DELETE FROM REGISTRO_SEPARADO WHERE ID = :SEPARADO;
  END

  -- Names an order with what it holds, once, where it is without its value or holds more than
  -- it; drops a naming of it by 520, 625 or this step that no longer says what it holds. (A
  -- subroutine calls no other: the amounts are read here as DINHEIRO, CHEQUES_DE and A_PRAZO
  -- read them.)
  DECLARE PROCEDURE NOMEIA (PEDIDO INTEGER)
  AS
    DECLARE VARIABLE MOTIVO VARCHAR(300);
    DECLARE VARIABLE TOTAL NUMERIC(18,4);
    DECLARE VARIABLE CAIXA NUMERIC(18,4);
    DECLARE VARIABLE CHEQUES NUMERIC(18,4);
    DECLARE VARIABLE PRAZO NUMERIC(18,4);
  BEGIN
    TOTAL = (SELECT P.VALOR_TOTAL FROM PEDIDO P WHERE P.ID = :PEDIDO);
    CAIXA = (SELECT COALESCE(SUM(IIF(M.DC = 'D', -M.VALOR, M.VALOR)), 0) FROM CAIXA_MOV M
             WHERE M.IDPEDIDO = :PEDIDO);
    CHEQUES = (SELECT COALESCE(SUM(Q.VALOR), 0) FROM CHEQUES Q WHERE Q.ID_PEDIDO = :PEDIDO);
    PRAZO = (SELECT COALESCE(SUM(C.VALOR_CONTA), 0) FROM CONTAS C
             WHERE C.IDPEDIDO = :PEDIDO AND C.TIPO = 0 AND C.IDCTAVINCULADA IS NULL);
    MOTIVO = NULL;
    IF (TOTAL IS NULL OR CAIXA + CHEQUES + PRAZO > TOTAL) THEN
    BEGIN
      MOTIVO = '';
      IF (CAIXA <> 0) THEN
        MOTIVO = REPLACE(CAST(CAST(CAIXA AS NUMERIC(18,2)) AS VARCHAR(30)), '.', ',')
          || ' em dinheiro';
      IF (CHEQUES <> 0) THEN
        MOTIVO = MOTIVO || IIF(MOTIVO = '', '', IIF(PRAZO <> 0, ', ', ' e '))
          || REPLACE(CAST(CAST(CHEQUES AS NUMERIC(18,2)) AS VARCHAR(30)), '.', ',')
          || ' em cheques';
      IF (PRAZO <> 0) THEN
        MOTIVO = MOTIVO || IIF(MOTIVO = '', '', ' e ')
          || REPLACE(CAST(CAST(PRAZO AS NUMERIC(18,2)) AS VARCHAR(30)), '.', ',') || ' a prazo';
      MOTIVO = 'pedido ' || PEDIDO
        || IIF(TOTAL IS NULL, ' sem valor total',
               ' de ' || REPLACE(CAST(CAST(TOTAL AS NUMERIC(18,2)) AS VARCHAR(30)), '.', ','))
        || IIF(MOTIVO = '', ' sem pagamentos', ' com ' || MOTIVO) || ': confira';
    END
    DELETE FROM REGISTRO_SEPARADO S
      WHERE S.PASSO IN (520, 625, 640) AND S.TABELA = 'PEDIDO' AND S.ID_REGISTRO = :PEDIDO
        AND S.ID_MANTIDO = :PEDIDO AND S.CONTEUDO IS NULL
        AND S.MOTIVO STARTING WITH 'pedido ' || :PEDIDO || ' '
        AND S.MOTIVO IS DISTINCT FROM :MOTIVO;
    IF (MOTIVO IS NOT NULL AND NOT EXISTS (SELECT 1 FROM REGISTRO_SEPARADO S
          WHERE S.PASSO IN (520, 625, 640) AND S.TABELA = 'PEDIDO' AND S.ID_REGISTRO = :PEDIDO
            AND S.CONTEUDO IS NULL AND S.MOTIVO = :MOTIVO)) THEN
      INSERT INTO REGISTRO_SEPARADO (ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO)
        VALUES (NEXT VALUE FOR REGISTRO_SEPARADO_ID, 640, 'PEDIDO', :PEDIDO, :PEDIDO, :MOTIVO);
  END
BEGIN
  -- The orders kept in place of copies that have no value: what 490 set aside, aside again.
  FOR SELECT DISTINCT S.ID_MANTIDO FROM REGISTRO_SEPARADO S
      JOIN PEDIDO P ON P.ID = S.ID_MANTIDO AND P.VALOR_TOTAL IS NULL
      WHERE S.TABELA = 'PEDIDO' AND S.ID_MANTIDO IS NOT NULL AND S.CONTEUDO IS NOT NULL
      ORDER BY 1
      INTO :PEDIDO
  DO
  BEGIN
    TOCADO = 0;
    -- Each movement against the earlier ones of the order, as 490 compared them: the same kind
    -- and amount at another till, or the same in every column.
    FOR SELECT M.ID,
               (SELECT MIN(O.ID) FROM CAIXA_MOV O
                WHERE O.IDPEDIDO = M.IDPEDIDO AND O.ID < M.ID
                  AND MOVIMENTO_REPETIDO(M.DC, M.VALOR, M.DATA_MOV, M.ID_CAIXA, M.HISTORICO,
                                         M.ORIGEM, M.IDFUNC, O.ID) = 1),
               (SELECT MIN(O.ID) FROM CAIXA_MOV O
                WHERE O.IDPEDIDO = M.IDPEDIDO AND O.ID < M.ID
                  AND O.DC IS NOT DISTINCT FROM M.DC AND O.VALOR IS NOT DISTINCT FROM M.VALOR
                  AND (O.ID_CAIXA <> M.ID_CAIXA
                       OR (O.DATA_MOV IS NOT DISTINCT FROM M.DATA_MOV
                           AND O.HISTORICO IS NOT DISTINCT FROM M.HISTORICO
                           AND O.ORIGEM IS NOT DISTINCT FROM M.ORIGEM
                           AND O.IDFUNC = M.IDFUNC)))
        FROM CAIXA_MOV M WHERE M.IDPEDIDO = :PEDIDO ORDER BY M.ID
        INTO :REGISTRO, :REPETIDO, :PARECIDO
    DO
      IF (REPETIDO IS NOT NULL) THEN
      BEGIN
        EXECUTE PROCEDURE SEPARA_REGISTRO('CAIXA_MOV', :REGISTRO, :REPETIDO,
          'movimento de caixa do pedido ' || :PEDIDO || ' repetido de uma cópia: fica o '
            || 'movimento ' || :REPETIDO, 640);
        TOCADO = 1;
      END
      ELSE IF (PARECIDO IS NOT NULL) THEN
      BEGIN
        EXECUTE PROCEDURE SEPARA_REGISTRO('CAIXA_MOV', :REGISTRO, :PARECIDO,
          'movimento de caixa do pedido ' || :PEDIDO || ', que não tem valor total, do mesmo '
            || 'tipo e valor que o movimento ' || :PARECIDO || ', de outro caixa: se é um '
            || 'pagamento do pedido e não de uma cópia, devolva-o', 640);
        TOCADO = 1;
      END
    FOR SELECT Q.ID,
               (SELECT MIN(O.ID) FROM CHEQUES O
                WHERE O.ID_PEDIDO = Q.ID_PEDIDO AND O.ID < Q.ID
                  AND CHEQUE_REPETIDO(Q.VALOR, Q.COD_BANCO, Q.AGENCIA, Q.NUM_CONTA,
                                      Q.NUM_CHEQUE, O.ID) = 1),
               (SELECT MIN(O.ID) FROM CHEQUES O
                WHERE O.ID_PEDIDO = Q.ID_PEDIDO AND O.ID < Q.ID
                  AND O.VALOR IS NOT DISTINCT FROM Q.VALOR
                  AND O.COD_BANCO IS NOT DISTINCT FROM Q.COD_BANCO
                  AND O.AGENCIA IS NOT DISTINCT FROM Q.AGENCIA
                  AND O.NUM_CONTA IS NOT DISTINCT FROM Q.NUM_CONTA
                  AND O.NUM_CHEQUE IS NOT DISTINCT FROM Q.NUM_CHEQUE)
        FROM CHEQUES Q WHERE Q.ID_PEDIDO = :PEDIDO ORDER BY Q.ID
        INTO :REGISTRO, :REPETIDO, :PARECIDO
    DO
      IF (REPETIDO IS NOT NULL) THEN
      BEGIN
        EXECUTE PROCEDURE SEPARA_REGISTRO('CHEQUES', :REGISTRO, :REPETIDO,
          'cheque do pedido ' || :PEDIDO || ' repetido de uma cópia: fica o cheque '
            || :REPETIDO, 640);
        TOCADO = 1;
      END
      ELSE IF (PARECIDO IS NOT NULL) THEN
      BEGIN
        EXECUTE PROCEDURE SEPARA_REGISTRO('CHEQUES', :REGISTRO, :PARECIDO,
          'cheque do pedido ' || :PEDIDO || ', que não tem valor total, igual ao cheque '
            || :PARECIDO || ' sem banco, agência, conta ou número que digam qual é: se é um '
            || 'pagamento do pedido e não de uma cópia, devolva-o', 640);
        TOCADO = 1;
      END
    IF (TOCADO = 1) THEN EXECUTE PROCEDURE NOMEIA(:PEDIDO);
  END

  -- What 625 set aside of an order the shop deleted that repeats no payment: back.
  FOR SELECT S.ID, TRIM(S.TABELA), S.ID_MANTIDO, S.CONTEUDO FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 625 AND S.TABELA IN ('CAIXA_MOV', 'CHEQUES') AND S.CONTEUDO IS NOT NULL
        AND POSITION(', que foi excluído, repetido de uma cópia: fica ', S.MOTIVO) > 0
      ORDER BY S.ID
      INTO :SEPARADO, :TABELA, :REPETIDO, :CONTEUDO
  DO
    IF ((TABELA = 'CAIXA_MOV'
         AND MOVIMENTO_REPETIDO(VALOR_DE(TABELA, CONTEUDO, 'DC'),
               CAST(VALOR_DE(TABELA, CONTEUDO, 'VALOR') AS NUMERIC(18,4)),
               CAST(VALOR_DE(TABELA, CONTEUDO, 'DATA_MOV') AS TIMESTAMP),
               CAST(VALOR_DE(TABELA, CONTEUDO, 'ID_CAIXA') AS INTEGER),
               VALOR_DE(TABELA, CONTEUDO, 'HISTORICO'), VALOR_DE(TABELA, CONTEUDO, 'ORIGEM'),
               CAST(VALOR_DE(TABELA, CONTEUDO, 'IDFUNC') AS INTEGER), :REPETIDO) = 0)
        OR (TABELA = 'CHEQUES'
            AND CHEQUE_REPETIDO(CAST(VALOR_DE(TABELA, CONTEUDO, 'VALOR') AS NUMERIC(18,4)),
                  VALOR_DE(TABELA, CONTEUDO, 'COD_BANCO'), VALOR_DE(TABELA, CONTEUDO, 'AGENCIA'),
                  VALOR_DE(TABELA, CONTEUDO, 'NUM_CONTA'),
                  VALOR_DE(TABELA, CONTEUDO, 'NUM_CHEQUE'), :REPETIDO) = 0)) THEN
      EXECUTE PROCEDURE RESTAURA(:SEPARADO);

  -- Each order brought back by 512 and the order of its number: what one holds beyond its value
  -- and the other lacks passes by an exact match; one without its value is named.
  FOR SELECT M.ID, R.ID FROM PEDIDO R
      JOIN PEDIDO M ON M.IDEMPRESA = R.IDEMPRESA AND COALESCE(M.NUMERO_REPETIDO, 0) = 0
        AND ((R.NUMDAV <> '' AND M.NUMDAV = R.NUMDAV)
             OR (R.COO > 0 AND M.COO = R.COO
                 AND COALESCE(M.NUMSERIEECF, '') = COALESCE(R.NUMSERIEECF, '')))
      WHERE R.NUMERO_REPETIDO = 1
      ORDER BY R.ID
      INTO :MANTIDO, :COPIA
  DO
  BEGIN
    TOCADO = 0;
    EXCESSO = ALEM_DO_VALOR(COPIA);
    FALTA = -ALEM_DO_VALOR(MANTIDO);
    IF (EXCESSO > 0 AND FALTA > 0) THEN
      TOCADO = PASSA(COPIA, MANTIDO, IIF(EXCESSO < FALTA, EXCESSO, FALTA));
    EXCESSO = ALEM_DO_VALOR(MANTIDO);
    FALTA = -ALEM_DO_VALOR(COPIA);
    IF (EXCESSO > 0 AND FALTA > 0) THEN
      IF (PASSA(MANTIDO, COPIA, IIF(EXCESSO < FALTA, EXCESSO, FALTA)) = 1) THEN TOCADO = 1;
    IF (TOCADO = 1 OR (SELECT P.VALOR_TOTAL FROM PEDIDO P WHERE P.ID = :MANTIDO) IS NULL) THEN
      EXECUTE PROCEDURE NOMEIA(:MANTIDO);
    IF (TOCADO = 1 OR (SELECT P.VALOR_TOTAL FROM PEDIDO P WHERE P.ID = :COPIA) IS NULL) THEN
      EXECUTE PROCEDURE NOMEIA(:COPIA);
  END
END^
SET TERM ; ^
