-- Mends what steps 490 and 512 did to the money of the orders that had copies, so that each order
-- keeps its own money; a database that has not run them yet runs them first and then this step,
-- and ends the same.
-- - A row of a copy is the same money as a row of the order kept only when it records the same
--   payment: a cash movement of the same kind (DC), amount and moment (DATA_MOV); a cheque of the
--   same amount, bank, branch, account and number, all filled in. Since 452 passed the copies' cash
--   and cheques to the order kept without saying which were whose, a repetition is the copy's only
--   while the order holds more money than its value: a split payment (two payers at one moment)
--   or two payments at two moments or tills are the sale's own. The cash movements and the cheques
--   without their details that 490 set aside as repetitions come back to their order (those 512
--   named for the operator to give to the order it brought back stay so), and of the cash
--   movements alike those beyond the order's value go aside again, naming the one kept.
-- - An order that step 512 brought back with its own note gets back, by amount, the money 452 had
--   passed to the order of its number beyond that order's value: one movement or cheque of the
--   amount it lacks, or the largest that add up to it exactly.
-- - An order that still holds more money than its value (the origin of the rest cannot be told)
--   keeps it live and is named with the amounts, for the operator to check.
-- - A totalizer that the shop corrected after 452 added its copies into it had them subtracted
--   again by 490, down to zero or less: it gets the reading it had before 490 back and is named;
--   the copies that 490 named against the wrong reading are named again against it.
-- A row named here without being set aside (an order or a totalizer to check) is a row of
-- REGISTRO_SEPARADO without CONTEUDO whose ID_MANTIDO is the row itself; the operator deletes it
-- once checked. Every row set aside or named here carries this step's number, so the runner names
-- it.

SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE VARIABLE MANTIDO INTEGER;
  DECLARE VARIABLE COPIA INTEGER;
  DECLARE VARIABLE SEPARADO INTEGER;
  DECLARE VARIABLE REGISTRO INTEGER;
  DECLARE VARIABLE REPETIDO INTEGER;
  DECLARE VARIABLE TABELA VARCHAR(31);
  DECLARE VARIABLE CONTEUDO BLOB SUB_TYPE TEXT;
  DECLARE VARIABLE CODIGO VARCHAR(20);
  DECLARE VARIABLE REDUCAO INTEGER;
  DECLARE VARIABLE ATUAL DOUBLE PRECISION;
  DECLARE VARIABLE SOMA DOUBLE PRECISION;
  DECLARE VARIABLE ANTES DOUBLE PRECISION;
  DECLARE VARIABLE LEITURA DOUBLE PRECISION;
  DECLARE VARIABLE VALOR NUMERIC(18,4);
  DECLARE VARIABLE EXCESSO NUMERIC(18,4);
  DECLARE VARIABLE FALTA NUMERIC(18,4);
  DECLARE VARIABLE RESTANTE NUMERIC(18,4);
  DECLARE VARIABLE PARTE NUMERIC(18,4);
  DECLARE VARIABLE TOTAL NUMERIC(18,4);
  DECLARE VARIABLE TIPO CHAR(1);
  DECLARE VARIABLE MOTIVO VARCHAR(300);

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

  -- The cash an order holds: its credits less its debits.
  DECLARE FUNCTION DINHEIRO (PEDIDO INTEGER) RETURNS NUMERIC(18,4)
  AS
  BEGIN
    RETURN (SELECT COALESCE(SUM(IIF(M.DC = 'D', -M.VALOR, M.VALOR)), 0) FROM CAIXA_MOV M
            WHERE M.IDPEDIDO = :PEDIDO);
  END

  DECLARE FUNCTION CHEQUES_DE (PEDIDO INTEGER) RETURNS NUMERIC(18,4)
  AS
  BEGIN
    RETURN (SELECT COALESCE(SUM(Q.VALOR), 0) FROM CHEQUES Q WHERE Q.ID_PEDIDO = :PEDIDO);
  END

  -- How much more money than its value an order holds (negative: how much less); NULL where the
  -- order has no value.
  DECLARE FUNCTION ALEM_DO_VALOR (PEDIDO INTEGER) RETURNS NUMERIC(18,4)
  AS
  BEGIN
    RETURN (SELECT COALESCE(SUM(IIF(M.DC = 'D', -M.VALOR, M.VALOR)), 0) FROM CAIXA_MOV M
            WHERE M.IDPEDIDO = :PEDIDO)
      + (SELECT COALESCE(SUM(Q.VALOR), 0) FROM CHEQUES Q WHERE Q.ID_PEDIDO = :PEDIDO)
      - (SELECT P.VALOR_TOTAL FROM PEDIDO P WHERE P.ID = :PEDIDO);
  END

  -- Whether a cheque's bank, branch, account and number are all filled in: only then does it say
  -- which cheque it is.
  DECLARE FUNCTION CHEQUE_IDENTIFICADO (BANCO VARCHAR(10), AGENCIA VARCHAR(10),
    CONTA VARCHAR(20), NUMERO VARCHAR(10)) RETURNS SMALLINT
  AS
  BEGIN
    IF (TRIM(COALESCE(BANCO, '')) = '' OR TRIM(COALESCE(AGENCIA, '')) = ''
        OR TRIM(COALESCE(CONTA, '')) = '' OR TRIM(COALESCE(NUMERO, '')) = '') THEN RETURN 0;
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

  -- Names a row that stays where it is, once: a record without CONTEUDO whose ID_MANTIDO is the
  -- row itself.
  DECLARE PROCEDURE NOMEIA (TABELA VARCHAR(31), REGISTRO INTEGER, MOTIVO VARCHAR(300))
  AS
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM REGISTRO_SEPARADO S
          WHERE S.PASSO = 520 AND S.TABELA = :TABELA AND S.ID_REGISTRO = :REGISTRO
            AND S.CONTEUDO IS NULL AND S.MOTIVO = :MOTIVO)) THEN
      INSERT INTO REGISTRO_SEPARADO (ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO)
        VALUES (NEXT VALUE FOR REGISTRO_SEPARADO_ID, 520, :TABELA, :REGISTRO, :REGISTRO,
                :MOTIVO);
  END

  -- The orders whose money this step looks at: each order kept in place of a copy, and each
  -- order beside which step 512 brought one back (with that one, COPIA; else NULL).
  DECLARE PROCEDURE PEDIDOS_COM_COPIAS RETURNS (MANTIDO INTEGER, COPIA INTEGER)
  AS
  BEGIN
    FOR SELECT DISTINCT S.ID_MANTIDO FROM REGISTRO_SEPARADO S
        WHERE S.TABELA = 'PEDIDO' AND S.ID_MANTIDO IS NOT NULL AND S.CONTEUDO IS NOT NULL
          AND EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID = S.ID_MANTIDO)
        INTO :MANTIDO
    DO
    BEGIN
      COPIA = NULL;
      SUSPEND;
    END
    FOR SELECT M.ID, R.ID FROM PEDIDO R
        JOIN PEDIDO M ON M.IDEMPRESA = R.IDEMPRESA AND COALESCE(M.NUMERO_REPETIDO, 0) = 0
          AND ((R.NUMDAV <> '' AND M.NUMDAV = R.NUMDAV)
               OR (R.COO > 0 AND M.COO = R.COO
                   AND COALESCE(M.NUMSERIEECF, '') = COALESCE(R.NUMSERIEECF, '')))
        WHERE R.NUMERO_REPETIDO = 1
        ORDER BY R.ID
        INTO :MANTIDO, :COPIA
    DO
      SUSPEND;
  END
BEGIN
  -- The totalizers 490 took down to zero or less by subtracting copies from a reading the shop
  -- had already corrected: the reading 490 found, named.
  FOR SELECT S.ID_MANTIDO FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 490 AND S.TABELA = 'REGISTRO60A' AND S.ID_MANTIDO IS NOT NULL
        AND S.MOTIVO LIKE '% repetido com outro valor (% contra % do totalizador %'
      GROUP BY S.ID_MANTIDO ORDER BY S.ID_MANTIDO
      INTO :MANTIDO
  DO
  BEGIN
    ATUAL = NULL;
    SELECT A.ALIQUOTA_TRIB, A.ID_REG60M, A.TOTALIZADOR FROM REGISTRO60A A WHERE A.ID = :MANTIDO
      INTO :CODIGO, :REDUCAO, :ATUAL;
    SOMA = 0;
    FOR SELECT S.CONTEUDO FROM REGISTRO_SEPARADO S
        WHERE S.PASSO = 490 AND S.TABELA = 'REGISTRO60A' AND S.ID_MANTIDO = :MANTIDO
          AND S.MOTIVO LIKE '% repetido com %'
        INTO :CONTEUDO
    DO
      SOMA = SOMA + COALESCE(CAST(VALOR_DE('REGISTRO60A', CONTEUDO, 'TOTALIZADOR')
                                  AS DOUBLE PRECISION), 0);
    ANTES = ROUND(ATUAL + SOMA, 6);
    IF (ATUAL IS NOT NULL AND ATUAL < 0.000001 AND ANTES > 0.000001) THEN
    BEGIN
      UPDATE REGISTRO60A SET TOTALIZADOR = :ANTES WHERE ID = :MANTIDO;
      FOR SELECT S.ID, S.CONTEUDO FROM REGISTRO_SEPARADO S
          WHERE S.PASSO = 490 AND S.TABELA = 'REGISTRO60A' AND S.ID_MANTIDO = :MANTIDO
            AND S.MOTIVO LIKE '% repetido com outro valor (% contra % do totalizador %'
          ORDER BY S.ID
          INTO :SEPARADO, :CONTEUDO
      DO
      BEGIN
        LEITURA = CAST(VALOR_DE('REGISTRO60A', CONTEUDO, 'TOTALIZADOR') AS DOUBLE PRECISION);
        MOTIVO = COALESCE('totalizador ' || :CODIGO, 'totalizador sem código') || ' da Redução Z '
          || COALESCE(CAST(:REDUCAO AS VARCHAR(11)), '');
        IF (LEITURA IS NOT NULL AND ABS(LEITURA - ANTES) < 0.000001) THEN
          MOTIVO = MOTIVO || ' repetido com o mesmo valor: fica o totalizador ' || MANTIDO;
        ELSE
          MOTIVO = MOTIVO || ' repetido com outro valor ('
            || COALESCE(QUANTIA(LEITURA), 'sem valor') || ' contra ' || QUANTIA(ANTES)
            || ' do totalizador ' || MANTIDO || '): não somado, confira com a Redução Z do ECF';
        UPDATE REGISTRO_SEPARADO SET PASSO = 520, MOTIVO = :MOTIVO WHERE ID = :SEPARADO;
      END
      EXECUTE PROCEDURE NOMEIA('REGISTRO60A', :MANTIDO,
        COALESCE('totalizador ' || :CODIGO, 'totalizador sem código') || ' da Redução Z '
          || COALESCE(CAST(:REDUCAO AS VARCHAR(11)), '') || ' mudado depois da importação: fica '
          || 'com ' || QUANTIA(:ANTES) || ', o valor que tinha, e não com ' || QUANTIA(:ATUAL)
          || ' (sem as cópias outra vez); confira com a Redução Z do ECF');
    END
  END

  -- The cash movements 490 set aside as repeating another of their order, and the cheques
  -- without their details, back where they were (their order in their text). Those that 512
  -- named for the operator to give to the order it brought back stay as they are: which of the
  -- two sales they are cannot be told.
  FOR SELECT S.ID, TRIM(S.TABELA), S.ID_REGISTRO, S.CONTEUDO FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 490
        AND ((S.TABELA = 'CAIXA_MOV' AND S.MOTIVO STARTING WITH 'movimento de caixa do pedido '
              AND POSITION(' repetido de uma cópia: fica o movimento ', S.MOTIVO) > 0)
             OR (S.TABELA = 'CHEQUES' AND S.MOTIVO STARTING WITH 'cheque do pedido '
                 AND POSITION(' repetido de uma cópia: fica o cheque ', S.MOTIVO) > 0))
      ORDER BY S.ID
      INTO :SEPARADO, :TABELA, :REGISTRO, :CONTEUDO
  DO
  BEGIN
    IF (TABELA = 'CAIXA_MOV') THEN
    BEGIN
      IF (NOT EXISTS (SELECT 1 FROM CAIXA_MOV M WHERE M.ID = :REGISTRO)) THEN
        EXECUTE PROCEDURE RESTAURA(:SEPARADO);
    END
    ELSE IF (CHEQUE_IDENTIFICADO(VALOR_DE('CHEQUES', CONTEUDO, 'COD_BANCO'),
                                 VALOR_DE('CHEQUES', CONTEUDO, 'AGENCIA'),
                                 VALOR_DE('CHEQUES', CONTEUDO, 'NUM_CONTA'),
                                 VALOR_DE('CHEQUES', CONTEUDO, 'NUM_CHEQUE')) = 0
             AND NOT EXISTS (SELECT 1 FROM CHEQUES Q WHERE Q.ID = :REGISTRO)) THEN
      EXECUTE PROCEDURE RESTAURA(:SEPARADO);
  END

  -- An order brought back by 512 gets, by amount, what the order of its number holds beyond its
  -- value: one row of the amount it lacks (the latest), or else the largest rows that add up to
  -- it exactly; nothing when none do.
  FOR SELECT C.MANTIDO, C.COPIA FROM PEDIDOS_COM_COPIAS C WHERE C.COPIA IS NOT NULL
      INTO :MANTIDO, :COPIA
  DO
  BEGIN
    EXCESSO = ALEM_DO_VALOR(MANTIDO);
    FALTA = -ALEM_DO_VALOR(COPIA);
    IF (EXCESSO > 0 AND FALTA > 0) THEN
    BEGIN
      VALOR = IIF(EXCESSO < FALTA, EXCESSO, FALTA);
      TIPO = NULL;
      SELECT FIRST 1 R.TIPO, R.ID FROM (
          SELECT 'M' AS TIPO, M.ID, M.VALOR FROM CAIXA_MOV M
            WHERE M.IDPEDIDO = :MANTIDO AND COALESCE(M.DC, '') <> 'D'
          UNION ALL
          SELECT 'Q', Q.ID, Q.VALOR FROM CHEQUES Q WHERE Q.ID_PEDIDO = :MANTIDO) R
        WHERE R.VALOR = :VALOR ORDER BY R.ID DESC
        INTO :TIPO, :REGISTRO;
      IF (TIPO = 'M') THEN
        UPDATE CAIXA_MOV SET IDPEDIDO = :COPIA WHERE ID = :REGISTRO;
      ELSE IF (TIPO = 'Q') THEN
        UPDATE CHEQUES SET ID_PEDIDO = :COPIA WHERE ID = :REGISTRO;
      ELSE
      BEGIN
        RESTANTE = VALOR;
        FOR SELECT R.VALOR FROM (
            SELECT M.ID, M.VALOR FROM CAIXA_MOV M
              WHERE M.IDPEDIDO = :MANTIDO AND COALESCE(M.DC, '') <> 'D'
            UNION ALL
            SELECT Q.ID, Q.VALOR FROM CHEQUES Q WHERE Q.ID_PEDIDO = :MANTIDO) R
          WHERE R.VALOR > 0 ORDER BY R.VALOR DESC, R.ID DESC
          INTO :PARTE
        DO
          IF (PARTE <= RESTANTE) THEN RESTANTE = RESTANTE - PARTE;
        IF (RESTANTE = 0) THEN
        BEGIN
          RESTANTE = VALOR;
          FOR SELECT R.TIPO, R.ID, R.VALOR FROM (
              SELECT 'M' AS TIPO, M.ID, M.VALOR FROM CAIXA_MOV M
                WHERE M.IDPEDIDO = :MANTIDO AND COALESCE(M.DC, '') <> 'D'
              UNION ALL
              SELECT 'Q', Q.ID, Q.VALOR FROM CHEQUES Q WHERE Q.ID_PEDIDO = :MANTIDO) R
            WHERE R.VALOR > 0 ORDER BY R.VALOR DESC, R.ID DESC
            INTO :TIPO, :REGISTRO, :PARTE
          DO
            IF (PARTE <= RESTANTE) THEN
            BEGIN
              RESTANTE = RESTANTE - PARTE;
              IF (TIPO = 'M') THEN
                UPDATE CAIXA_MOV SET IDPEDIDO = :COPIA WHERE ID = :REGISTRO;
              ELSE
                UPDATE CHEQUES SET ID_PEDIDO = :COPIA WHERE ID = :REGISTRO;
            END
        END
      END
    END
  END

  -- Of the cash movements alike (the same kind, amount and moment) of an order that holds more
  -- than its value, the later ones go aside, as far as they are beyond it; then an order that
  -- still holds more than its value is named with its amounts.
  FOR SELECT DISTINCT C.MANTIDO FROM PEDIDOS_COM_COPIAS C ORDER BY 1 INTO :MANTIDO DO
  BEGIN
    EXCESSO = ALEM_DO_VALOR(MANTIDO);
    IF (EXCESSO > 0) THEN
      FOR SELECT M.ID, M.VALOR,
                 (SELECT MIN(O.ID) FROM CAIXA_MOV O
                  WHERE O.IDPEDIDO = M.IDPEDIDO AND O.ID < M.ID
                    AND O.DC IS NOT DISTINCT FROM M.DC AND O.VALOR = M.VALOR
                    AND O.DATA_MOV = M.DATA_MOV)
          FROM CAIXA_MOV M
          WHERE M.IDPEDIDO = :MANTIDO AND COALESCE(M.DC, '') <> 'D' AND M.VALOR > 0
          ORDER BY M.ID DESC
          INTO :REGISTRO, :VALOR, :REPETIDO
      DO
        IF (REPETIDO IS NOT NULL AND VALOR <= EXCESSO) THEN
        BEGIN
          EXECUTE PROCEDURE SEPARA_REGISTRO('CAIXA_MOV', :REGISTRO, :REPETIDO,
            'movimento de caixa do pedido ' || :MANTIDO || ' repetido de uma cópia: fica o '
              || 'movimento ' || :REPETIDO, 520);
          EXCESSO = EXCESSO - VALOR;
        END
    IF (EXCESSO > 0) THEN
    BEGIN
      VALOR = DINHEIRO(MANTIDO);
      RESTANTE = CHEQUES_DE(MANTIDO);
      SELECT P.VALOR_TOTAL FROM PEDIDO P WHERE P.ID = :MANTIDO INTO :TOTAL;
      MOTIVO = 'pedido ' || MANTIDO || ' de ' || QUANTIA(TOTAL) || ' com ';
      IF (VALOR <> 0) THEN MOTIVO = MOTIVO || QUANTIA(VALOR) || ' em dinheiro';
      IF (VALOR <> 0 AND RESTANTE <> 0) THEN MOTIVO = MOTIVO || ' e ';
      IF (RESTANTE <> 0) THEN MOTIVO = MOTIVO || QUANTIA(RESTANTE) || ' em cheques';
      EXECUTE PROCEDURE NOMEIA('PEDIDO', :MANTIDO, :MOTIVO || ': confira');
    END
  END
END^
SET TERM ; ^
