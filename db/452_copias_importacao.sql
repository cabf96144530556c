-- Mends what step 451 did to a database that already held copies of an imported document; a
-- database that has not run 451 yet runs it first and then this step, and ends the same.
-- 451 kept the first copy (lowest ID) of each document and set the later ones aside, whole. Here:
-- - Of the copies of one order, the one kept is the one that carries a note's key (an authorised
--   note first), then a finalised one, then the lowest ID. When that is a copy 451 set aside, it
--   comes back whole (with its items and payments) and the order 451 kept goes aside in its
--   place; the other copies name the order now kept.
-- - Every row that still refers to an order set aside is settled. What belongs to that copy alone
--   goes aside with it: the composition of its items, its NF-e volumes, the send and event journal
--   of its note (each copy has its own; joined to the order kept they would describe a document it
--   is not). What records the sale itself passes to the order kept: its cash movements (they are
--   part of a cash session and its counted balance) and its cheques (paper in hand), and its
--   receivables when the order kept has none of its own (when it has, they would charge the one
--   sale twice, and go aside).
-- - Each totalizer of one code in one Reducao Z that 451 set aside is added into the row kept; it
--   stays aside, marked as added. The schema runner stamps the record digest of the row kept again
--   (SQL cannot compute it) where it agreed with the row before.
-- Every row set aside here, or set aside earlier and now with another reason, carries this step's
-- number, so the runner names it.

CREATE EXCEPTION E_REGISTRO_SEPARADO 'Registro posto de lado ilegível';

SET TERM ^ ;
-- Each column of TABELA in order with its value in CONTEUDO, the text of one of its rows that a
-- step set aside ("COLUMN=value" lines of the columns that had a value): NULL where the row had
-- none. A value ends at the line end followed by "NAME=" for a later column NAME of the table, so
-- a value may hold line ends of its own.
CREATE OR ALTER PROCEDURE CAMPOS_SEPARADOS (TABELA VARCHAR(31), CONTEUDO BLOB SUB_TYPE TEXT)
  RETURNS (COLUNA VARCHAR(31), VALOR BLOB SUB_TYPE TEXT, CALCULADA SMALLINT)
AS
  DECLARE VARIABLE POSICAO INTEGER;
  DECLARE VARIABLE PROXIMA VARCHAR(31);
  DECLARE VARIABLE INICIO INTEGER;
  DECLARE VARIABLE FIM INTEGER;
  DECLARE VARIABLE IGUAL INTEGER;
  DECLARE VARIABLE TAMANHO INTEGER;
BEGIN
  TAMANHO = CHAR_LENGTH(CONTEUDO);
  IGUAL = POSITION('=', CONTEUDO);
  PROXIMA = IIF(IGUAL BETWEEN 2 AND 32, SUBSTRING(CONTEUDO FROM 1 FOR IGUAL - 1), NULL);
  FIM = 0;
  FOR SELECT TRIM(R.RDB$FIELD_NAME), R.RDB$FIELD_POSITION,
             IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1)
      FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE
      WHERE R.RDB$RELATION_NAME = :TABELA ORDER BY R.RDB$FIELD_POSITION
      INTO :COLUNA, :POSICAO, :CALCULADA
  DO
  BEGIN
    VALOR = NULL;
    IF (COLUNA = PROXIMA) THEN
    BEGIN
      INICIO = FIM + CHAR_LENGTH(COLUNA) + 2;
      PROXIMA = NULL;
      FIM = POSITION(ASCII_CHAR(10), CONTEUDO, INICIO);
      WHILE (FIM > 0 AND FIM < TAMANHO AND PROXIMA IS NULL) DO
      BEGIN
        IGUAL = POSITION('=', CONTEUDO, FIM + 1);
        IF (IGUAL BETWEEN FIM + 2 AND FIM + 32) THEN
        BEGIN
          PROXIMA = SUBSTRING(CONTEUDO FROM FIM + 1 FOR IGUAL - FIM - 1);
          IF (NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS D
                WHERE D.RDB$RELATION_NAME = :TABELA AND D.RDB$FIELD_NAME = :PROXIMA
                  AND D.RDB$FIELD_POSITION > :POSICAO)) THEN PROXIMA = NULL;
        END
        IF (PROXIMA IS NULL) THEN FIM = POSITION(ASCII_CHAR(10), CONTEUDO, FIM + 1);
      END
      IF (FIM = 0) THEN
        EXCEPTION E_REGISTRO_SEPARADO 'Registro posto de lado de ' || TABELA
          || ' com o valor de ' || COLUNA || ' sem fim de linha';
      VALOR = SUBSTRING(CONTEUDO FROM INICIO FOR FIM - INICIO);
    END
    SUSPEND;
  END
  IF (PROXIMA IS NOT NULL OR FIM < TAMANHO) THEN
    EXCEPTION E_REGISTRO_SEPARADO 'Registro posto de lado de ' || TABELA
      || ' com uma coluna que a tabela não tem: ' || SUBSTRING(CONTEUDO FROM FIM + 1 FOR 40);
END^

-- The row of TABELA at LINHA (its RDB$DB_KEY) as SEPARA_REGISTRO writes it: a "COLUMN=value" line
-- for each column that has a value, in the table's order.
CREATE OR ALTER FUNCTION TEXTO_REGISTRO (TABELA VARCHAR(31), LINHA CHAR(8) CHARACTER SET OCTETS)
  RETURNS BLOB SUB_TYPE TEXT
AS
  DECLARE VARIABLE TEXTO BLOB SUB_TYPE TEXT;
  DECLARE VARIABLE VALOR BLOB SUB_TYPE TEXT;
  DECLARE VARIABLE COLUNA VARCHAR(63);
BEGIN
  TEXTO = '';
  FOR SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS
      WHERE RDB$RELATION_NAME = :TABELA ORDER BY RDB$FIELD_POSITION
      INTO :COLUNA
  DO
  BEGIN
    EXECUTE STATEMENT ('SELECT CAST("' || COLUNA || '" AS BLOB SUB_TYPE TEXT) FROM "' || TABELA
      || '" WHERE RDB$DB_KEY = ?') (:LINHA) INTO :VALOR;
    IF (VALOR IS NOT NULL) THEN TEXTO = TEXTO || COLUNA || '=' || VALOR || ASCII_CHAR(10);
  END
  RETURN TEXTO;
END^

-- Moves every row of TABELA whose COLUNA names the order PEDIDO into REGISTRO_SEPARADO, whole,
-- recorded as set aside by step PASSO, and deletes it: ID_REGISTRO is the row's IDENTIFICADOR
-- (its ID, or the order's where the table has none), the reason the row's NOME (an expression
-- over its columns), the order and FIM.
CREATE OR ALTER PROCEDURE SEPARA_LINHAS (TABELA VARCHAR(31), COLUNA VARCHAR(31), PEDIDO INTEGER,
  IDENTIFICADOR VARCHAR(31), NOME VARCHAR(200), FIM VARCHAR(100), PASSO INTEGER)
AS
  DECLARE VARIABLE LINHA CHAR(8) CHARACTER SET OCTETS;
  DECLARE VARIABLE REGISTRO INTEGER;
  DECLARE VARIABLE DESCRICAO VARCHAR(150);
BEGIN
  FOR EXECUTE STATEMENT ('SELECT RDB$DB_KEY, "' || IDENTIFICADOR || '", ' || NOME || ' FROM "'
      || TABELA || '" WHERE "' || COLUNA || '" = ?') (:PEDIDO)
      INTO :LINHA, :REGISTRO, :DESCRICAO
  DO
  BEGIN
    INSERT INTO REGISTRO_SEPARADO (ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO, CONTEUDO)
      VALUES (NEXT VALUE FOR REGISTRO_SEPARADO_ID, :PASSO, :TABELA, :REGISTRO, NULL,
              :DESCRICAO || ' do pedido ' || :PEDIDO || :FIM, TEXTO_REGISTRO(:TABELA, :LINHA));
    EXECUTE STATEMENT ('DELETE FROM "' || TABELA || '" WHERE RDB$DB_KEY = ?') (:LINHA);
  END
END^

EXECUTE BLOCK AS
  DECLARE VARIABLE MANTIDO INTEGER;
  DECLARE VARIABLE SEPARADO INTEGER;
  DECLARE VARIABLE REGISTRO INTEGER;
  DECLARE VARIABLE FILHO INTEGER;
  DECLARE VARIABLE CONTEUDO BLOB SUB_TYPE TEXT;
  DECLARE VARIABLE PESO_MANTIDO INTEGER;
  DECLARE VARIABLE PESO_COPIA INTEGER;
  DECLARE VARIABLE MELHOR INTEGER;
  DECLARE VARIABLE MELHOR_ID INTEGER;
  DECLARE VARIABLE MELHOR_PESO INTEGER;
  DECLARE VARIABLE EMPRESA INTEGER;
  DECLARE VARIABLE DAV VARCHAR(10);
  DECLARE VARIABLE COO INTEGER;
  DECLARE VARIABLE SERIE VARCHAR(30);
  DECLARE VARIABLE CHAVE VARCHAR(100);
  DECLARE VARIABLE SITUACAO VARCHAR(3);
  DECLARE VARIABLE FINALIZADO VARCHAR(1);
  DECLARE VARIABLE FICA_EMPRESA INTEGER;
  DECLARE VARIABLE FICA_DAV VARCHAR(10);
  DECLARE VARIABLE CODIGO VARCHAR(20);
  DECLARE VARIABLE REDUCAO INTEGER;
  DECLARE VARIABLE VALOR VARCHAR(1000);
  DECLARE VARIABLE SOMA DOUBLE PRECISION;
  DECLARE VARIABLE SOMADO SMALLINT;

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

  -- Which copy of an order is kept: one with a note's key (+4), the note authorised (+2),
  -- finalised (+1); the lowest ID among equals.
  DECLARE FUNCTION PESO (CHAVE VARCHAR(100), SITUACAO VARCHAR(3), FINALIZADO VARCHAR(1))
    RETURNS INTEGER
  AS
  BEGIN
    IF (TRIM(COALESCE(CHAVE, '')) = '') THEN RETURN IIF(FINALIZADO = 'S', 1, 0);
    RETURN 4 + IIF(TRIM(COALESCE(SITUACAO, '')) = '100', 2, 0) + IIF(FINALIZADO = 'S', 1, 0);
  END

  -- Why an order of that weight is the one kept, as the end of a reason.
  DECLARE FUNCTION RAZAO (PESO INTEGER) RETURNS VARCHAR(40)
  AS
  BEGIN
    IF (PESO >= 6) THEN RETURN ', que tem a NF-e autorizada';
    IF (PESO >= 4) THEN RETURN ', que tem a chave de uma NF-e';
    IF (PESO >= 1) THEN RETURN ', que está finalizado';
    RETURN '';
  END

  -- The document an order set aside repeats, named by the key it shares with the order kept.
  DECLARE FUNCTION DOCUMENTO (EMPRESA INTEGER, DAV VARCHAR(10), COO INTEGER, SERIE VARCHAR(30),
    FICA_EMPRESA INTEGER, FICA_DAV VARCHAR(10)) RETURNS VARCHAR(120)
  AS
  BEGIN
    IF (DAV <> '' AND DAV = FICA_DAV AND EMPRESA = FICA_EMPRESA) THEN
      RETURN 'DAV ' || DAV || ' da empresa ' || EMPRESA;
    RETURN 'cupom COO ' || COALESCE(COO, 0) || ' do ECF ' || COALESCE(SERIE, '')
      || ' da empresa ' || EMPRESA;
  END

  -- Whether an order set aside by 451 can come back whole in place of the order MANTIDO: its key
  -- values free once MANTIDO goes, and the IDs of it and its items and payments free.
  DECLARE FUNCTION VOLTA_INTEIRO (PEDIDO INTEGER, CONTEUDO BLOB SUB_TYPE TEXT, MANTIDO INTEGER)
    RETURNS SMALLINT
  AS
    DECLARE VARIABLE EMPRESA INTEGER;
    DECLARE VARIABLE DAV VARCHAR(10);
    DECLARE VARIABLE COO INTEGER;
    DECLARE VARIABLE SERIE VARCHAR(30);
    DECLARE VARIABLE TABELA VARCHAR(31);
    DECLARE VARIABLE PARTE INTEGER;
    DECLARE VARIABLE COLUNA VARCHAR(31);
    DECLARE VARIABLE VALOR BLOB SUB_TYPE TEXT;
    DECLARE VARIABLE CALCULADA SMALLINT;
  BEGIN
    IF (EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID = :PEDIDO)) THEN RETURN 0;
    FOR SELECT COLUNA, VALOR, CALCULADA FROM CAMPOS_SEPARADOS('PEDIDO', :CONTEUDO)
        INTO :COLUNA, :VALOR, :CALCULADA
    DO
    BEGIN
      IF (COLUNA = 'IDEMPRESA') THEN EMPRESA = CAST(VALOR AS VARCHAR(20));
      IF (COLUNA = 'NUMDAV') THEN DAV = CAST(VALOR AS VARCHAR(10));
      IF (COLUNA = 'COO') THEN COO = CAST(VALOR AS VARCHAR(20));
      IF (COLUNA = 'NUMSERIEECF') THEN SERIE = CAST(VALOR AS VARCHAR(30));
    END
    IF (EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID <> :MANTIDO
          AND IIF(P.NUMDAV = '', NULL, P.IDEMPRESA || '/' || P.NUMDAV)
              = IIF(:DAV = '', NULL, :EMPRESA || '/' || :DAV))) THEN RETURN 0;
    IF (EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID <> :MANTIDO
          AND IIF(P.COO > 0, P.IDEMPRESA || '/' || P.COO || '/' || COALESCE(P.NUMSERIEECF, ''),
                  NULL)
              = IIF(:COO > 0, :EMPRESA || '/' || :COO || '/' || COALESCE(:SERIE, ''), NULL)))
      THEN RETURN 0;
    FOR SELECT TRIM(S.TABELA), S.ID_REGISTRO FROM REGISTRO_SEPARADO S
        WHERE S.PASSO = 451 AND S.MOTIVO IN ('item do pedido ' || :PEDIDO
              || ', posto de lado com ele', 'pagamento do pedido ' || :PEDIDO
              || ', posto de lado com ele')
        INTO :TABELA, :PARTE
    DO
    BEGIN
      IF (TABELA = 'PEDIDO_ITENS' AND EXISTS (SELECT 1 FROM PEDIDO_ITENS I WHERE I.ID = :PARTE))
        THEN RETURN 0;
      IF (TABELA = 'PEDIDO_FORMAPAG'
          AND EXISTS (SELECT 1 FROM PEDIDO_FORMAPAG F WHERE F.ID = :PARTE)) THEN RETURN 0;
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
      || ')';
    EXECUTE STATEMENT ('SELECT RDB$DB_KEY FROM "' || TABELA || '" WHERE ID = ?') (:REGISTRO)
      INTO :LINHA;
    IF (TEXTO_REGISTRO(TABELA, LINHA) IS DISTINCT FROM CONTEUDO) THEN
      EXCEPTION E_REGISTRO_SEPARADO 'O registro posto de lado ' || SEPARADO || ' (' || TABELA
        || ' ' || REGISTRO || ') não volta como era';
    DELETE FROM REGISTRO_SEPARADO WHERE ID = :SEPARADO;
  END

  -- An order goes aside with its items and payments, FICA kept in its place.
  DECLARE PROCEDURE SEPARA_PEDIDO (PEDIDO INTEGER, FICA INTEGER, MOTIVO VARCHAR(300))
  AS
  BEGIN
    EXECUTE PROCEDURE SEPARA_LINHAS('PEDIDO_ITENS', 'IDPEDIDO', :PEDIDO, 'ID', '''item''',
      ', posto de lado com ele', 452);
    EXECUTE PROCEDURE SEPARA_LINHAS('PEDIDO_FORMAPAG', 'IDPEDIDO', :PEDIDO, 'ID', '''pagamento''',
      ', posto de lado com ele', 452);
    EXECUTE PROCEDURE SEPARA_REGISTRO('PEDIDO', :PEDIDO, :FICA, :MOTIVO, 452);
  END

  -- The rows that still refer to the order PEDIDO, which is aside; FICA is the order kept in its
  -- place, NULL when none is.
  DECLARE PROCEDURE DEPENDENTES (PEDIDO INTEGER, FICA INTEGER)
  AS
  BEGIN
    EXECUTE PROCEDURE SEPARA_LINHAS('PEDIDO_COMPOSICAO_ITEM', 'ID_PEDIDO', :PEDIDO, 'ID',
      '''composição do item '' || ID_ITEMPEDIDO', ', posta de lado com ele', 452);
    EXECUTE PROCEDURE SEPARA_LINHAS('PEDIDO_NFE_VOLUMES', 'ID_PEDIDO', :PEDIDO, 'ID_PEDIDO',
      '''volume '' || NUMITEM', ', posto de lado com ele', 452);
    EXECUTE PROCEDURE SEPARA_LINHAS('NFE_ENVIO', 'ID_PEDIDO', :PEDIDO, 'ID_PEDIDO',
      '''envio da NF-e '' || CHAVE_NFE', ', posto de lado com ele', 452);
    EXECUTE PROCEDURE SEPARA_LINHAS('NFE_EVENTO_ENVIO', 'ID_PEDIDO', :PEDIDO, 'ID_PEDIDO',
      '''evento '' || TRIM(TP_EVENTO) || '' nº '' || N_SEQ_EVENTO || '' da NF-e '' || CHAVE_NFE',
      ', posto de lado com ele', 452);
    IF (FICA IS NOT NULL AND NOT EXISTS (SELECT 1 FROM CONTAS C WHERE C.IDPEDIDO = :FICA)) THEN
      UPDATE CONTAS SET IDPEDIDO = :FICA WHERE IDPEDIDO = :PEDIDO;
    ELSE
      EXECUTE PROCEDURE SEPARA_LINHAS('CONTAS', 'IDPEDIDO', :PEDIDO, 'ID', '''conta''',
        ', posta de lado com ele' || IIF(FICA IS NULL, '',
                                         ': o pedido ' || FICA || ' tem as suas'), 452);
    IF (FICA IS NOT NULL) THEN
    BEGIN
      UPDATE CAIXA_MOV SET IDPEDIDO = :FICA WHERE IDPEDIDO = :PEDIDO;
      UPDATE CHEQUES SET ID_PEDIDO = :FICA WHERE ID_PEDIDO = :PEDIDO;
    END
    ELSE
    BEGIN
      EXECUTE PROCEDURE SEPARA_LINHAS('CAIXA_MOV', 'IDPEDIDO', :PEDIDO, 'ID',
        '''movimento de caixa''', ', posto de lado com ele', 452);
      EXECUTE PROCEDURE SEPARA_LINHAS('CHEQUES', 'ID_PEDIDO', :PEDIDO, 'ID', '''cheque''',
        ', posto de lado com ele', 452);
    END
  END
BEGIN
  -- The copies of each order 451 kept: the one to keep among them all.
  FOR SELECT S.ID_MANTIDO FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 451 AND S.TABELA = 'PEDIDO' AND S.ID_MANTIDO IS NOT NULL
      GROUP BY S.ID_MANTIDO ORDER BY S.ID_MANTIDO
      INTO :MANTIDO
  DO
    IF (EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID = :MANTIDO)) THEN
    BEGIN
      SELECT PESO(P.CHAVE_NFE, P.STATUS_NFE, P.CONFIRMADA) FROM PEDIDO P WHERE P.ID = :MANTIDO
        INTO :PESO_MANTIDO;
      MELHOR = NULL;
      MELHOR_ID = MANTIDO;
      MELHOR_PESO = PESO_MANTIDO;
      FOR SELECT S.ID, S.ID_REGISTRO, S.CONTEUDO FROM REGISTRO_SEPARADO S
          WHERE S.PASSO = 451 AND S.TABELA = 'PEDIDO' AND S.ID_MANTIDO = :MANTIDO
          ORDER BY S.ID_REGISTRO
          INTO :SEPARADO, :REGISTRO, :CONTEUDO
      DO
      BEGIN
        CHAVE = NULL;
        SITUACAO = NULL;
        FINALIZADO = NULL;
        FOR SELECT C.COLUNA, CAST(C.VALOR AS VARCHAR(1000)) FROM CAMPOS_SEPARADOS('PEDIDO', :CONTEUDO) C
            WHERE C.COLUNA IN ('CHAVE_NFE', 'STATUS_NFE', 'CONFIRMADA')
            INTO :CODIGO, :VALOR
        DO
        BEGIN
          IF (CODIGO = 'CHAVE_NFE') THEN CHAVE = VALOR;
          IF (CODIGO = 'STATUS_NFE') THEN SITUACAO = VALOR;
          IF (CODIGO = 'CONFIRMADA') THEN FINALIZADO = VALOR;
        END
        PESO_COPIA = PESO(CHAVE, SITUACAO, FINALIZADO);
        IF ((PESO_COPIA > MELHOR_PESO OR (PESO_COPIA = MELHOR_PESO AND REGISTRO < MELHOR_ID))
            AND VOLTA_INTEIRO(REGISTRO, CONTEUDO, MANTIDO) = 1) THEN
        BEGIN
          MELHOR = SEPARADO;
          MELHOR_ID = REGISTRO;
          MELHOR_PESO = PESO_COPIA;
        END
      END

      IF (MELHOR IS NOT NULL) THEN
      BEGIN
        SELECT S.CONTEUDO FROM REGISTRO_SEPARADO S WHERE S.ID = :MELHOR INTO :CONTEUDO;
        FICA_EMPRESA = VALOR_DE('PEDIDO', CONTEUDO, 'IDEMPRESA');
        FICA_DAV = VALOR_DE('PEDIDO', CONTEUDO, 'NUMDAV');
        SELECT P.IDEMPRESA, P.NUMDAV, P.COO, P.NUMSERIEECF FROM PEDIDO P WHERE P.ID = :MANTIDO
          INTO :EMPRESA, :DAV, :COO, :SERIE;
        EXECUTE PROCEDURE SEPARA_PEDIDO(:MANTIDO, :MELHOR_ID,
          DOCUMENTO(EMPRESA, DAV, COO, SERIE, FICA_EMPRESA, FICA_DAV)
            || ' repetido: fica o pedido ' || MELHOR_ID || RAZAO(MELHOR_PESO));
        EXECUTE PROCEDURE RESTAURA(:MELHOR);
        FOR SELECT S.ID FROM REGISTRO_SEPARADO S
            WHERE S.PASSO = 451 AND S.MOTIVO IN ('item do pedido ' || :MELHOR_ID
                  || ', posto de lado com ele', 'pagamento do pedido ' || :MELHOR_ID
                  || ', posto de lado com ele')
            ORDER BY S.ID
            INTO :FILHO
        DO
          EXECUTE PROCEDURE RESTAURA(:FILHO);
        -- The other copies name the order kept now.
        FOR SELECT S.ID, S.CONTEUDO FROM REGISTRO_SEPARADO S
            WHERE S.PASSO = 451 AND S.TABELA = 'PEDIDO' AND S.ID_MANTIDO = :MANTIDO
            INTO :SEPARADO, :CONTEUDO
        DO
          UPDATE REGISTRO_SEPARADO SET PASSO = 452, ID_MANTIDO = :MELHOR_ID,
            MOTIVO = DOCUMENTO(VALOR_DE('PEDIDO', :CONTEUDO, 'IDEMPRESA'),
                               VALOR_DE('PEDIDO', :CONTEUDO, 'NUMDAV'),
                               VALOR_DE('PEDIDO', :CONTEUDO, 'COO'),
                               VALOR_DE('PEDIDO', :CONTEUDO, 'NUMSERIEECF'), :FICA_EMPRESA,
                               :FICA_DAV)
              || ' repetido: fica o pedido ' || :MELHOR_ID || RAZAO(:MELHOR_PESO)
            WHERE ID = :SEPARADO;
      END
    END

  -- The rows that still refer to an order set aside.
  FOR SELECT S.ID_REGISTRO, MAX(S.ID_MANTIDO) FROM REGISTRO_SEPARADO S
      WHERE S.PASSO IN (451, 452) AND S.TABELA = 'PEDIDO'
        AND NOT EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID = S.ID_REGISTRO)
      GROUP BY S.ID_REGISTRO ORDER BY S.ID_REGISTRO
      INTO :REGISTRO, :MANTIDO
  DO
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID = :MANTIDO)) THEN MANTIDO = NULL;
    EXECUTE PROCEDURE DEPENDENTES(:REGISTRO, :MANTIDO);
  END

  -- The totalizers of one code in one Reducao Z that 451 set aside, added into the row kept.
  FOR SELECT S.ID_MANTIDO FROM REGISTRO_SEPARADO S
      WHERE S.PASSO = 451 AND S.TABELA = 'REGISTRO60A' AND S.ID_MANTIDO IS NOT NULL
      GROUP BY S.ID_MANTIDO ORDER BY S.ID_MANTIDO
      INTO :MANTIDO
  DO
    IF (EXISTS (SELECT 1 FROM REGISTRO60A A WHERE A.ID = :MANTIDO)) THEN
    BEGIN
      -- Added one by one in the order they were saved, as the import adds a code met again.
      SELECT A.ALIQUOTA_TRIB, A.ID_REG60M, A.TOTALIZADOR FROM REGISTRO60A A
        WHERE A.ID = :MANTIDO INTO :CODIGO, :REDUCAO, :SOMA;
      SOMADO = 0;
      FOR SELECT S.ID, S.CONTEUDO FROM REGISTRO_SEPARADO S
          WHERE S.PASSO = 451 AND S.TABELA = 'REGISTRO60A' AND S.ID_MANTIDO = :MANTIDO
          ORDER BY S.ID_REGISTRO
          INTO :SEPARADO, :CONTEUDO
      DO
      BEGIN
        VALOR = VALOR_DE('REGISTRO60A', CONTEUDO, 'TOTALIZADOR');
        IF (VALOR IS NOT NULL) THEN
        BEGIN
          SOMA = COALESCE(SOMA, 0) + CAST(VALOR AS DOUBLE PRECISION);
          SOMADO = 1;
        END
        UPDATE REGISTRO_SEPARADO SET PASSO = 452,
          MOTIVO = COALESCE('totalizador ' || :CODIGO, 'totalizador sem código') || ' da Redução Z '
            || COALESCE(CAST(:REDUCAO AS VARCHAR(11)), '') || ' repetido: somado ao totalizador '
            || :MANTIDO
          WHERE ID = :SEPARADO;
      END
      IF (SOMADO = 1) THEN
        UPDATE REGISTRO60A SET TOTALIZADOR = :SOMA WHERE ID = :MANTIDO;
    END
END^
SET TERM ; ^

-- This step looks the rows of an order up by these columns.
CREATE INDEX IX_CHEQUES_ID_PEDIDO ON CHEQUES (ID_PEDIDO);
CREATE INDEX IX_NFE_ENVIO_ID_PEDIDO ON NFE_ENVIO (ID_PEDIDO);
CREATE INDEX IX_NFE_EVENTO_ENVIO_ID_PEDIDO ON NFE_EVENTO_ENVIO (ID_PEDIDO);
