-- Mends what step 520 left in the money of the orders that had copies; a database runs it after
-- 520, in the same upgrade or a later one, and ends the same.
-- - What an order holds is its cash, its cheques and what it sold on credit: its receivables
--   (TIPO 0) as made with it, open or received; the rest of a part payment (IDCTAVINCULADA) is a
--   part of the receivable it came from, not more. Step 520 counted cash and cheques only, so an
--   order paid in part on credit looked short of its value: a repetition of its cash came back
--   live, a surplus went unnamed, and an order brought back by 512 was given money of the order
--   of its number or none of what it lacked.
-- - Of an order brought back by 512 that holds more than its value, the cash movements that
--   repeat a payment of the order of its number (the same kind, amount and moment) go back to
--   that order, and what it still holds beyond its value goes back there by amount where that
--   order lacks it; then the order of its number gives it, by amount, what it lacks, as 520 did.
-- - Of the cash movements alike of an order that holds more than its value, the later ones go
--   aside, as far as they are beyond it.
-- - An order that holds more than its value is named with its amounts; where 520 named an order
--   this step finds otherwise (it sold on credit, or its money moved here), 520's naming goes.
-- - The cash movements and cheques that 490 set aside as repeating another of an order that the
--   shop deleted afterwards, and that 520 put back, go aside again: no sale stands for them.
-- A row named here without being set aside (an order to check) is a row of REGISTRO_SEPARADO
-- without CONTEUDO whose ID_MANTIDO is the row itself; the operator deletes it once checked.
-- Every row set aside or named here carries this step's number, so the runner names it.

SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE VARIABLE MANTIDO INTEGER;
  DECLARE VARIABLE COPIA INTEGER;
  DECLARE VARIABLE PEDIDO INTEGER;
  DECLARE VARIABLE REGISTRO INTEGER;
  DECLARE VARIABLE REPETIDO INTEGER;
  DECLARE VARIABLE VALOR NUMERIC(18,4);
  DECLARE VARIABLE EXCESSO NUMERIC(18,4);
  DECLARE VARIABLE FALTA NUMERIC(18,4);
  DECLARE VARIABLE MOTIVO VARCHAR(300);
  DECLARE VARIABLE TOCADOS BLOB SUB_TYPE TEXT;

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

  -- What an order sold on credit: its receivables as made with it, open or received. The rest of
  -- a part payment (IDCTAVINCULADA) is a part of the receivable it came from, not more; a receipt
  -- goes to the till without the order, so it is not counted again as cash.
  DECLARE FUNCTION A_PRAZO (PEDIDO INTEGER) RETURNS NUMERIC(18,4)
  AS
  BEGIN
    RETURN (SELECT COALESCE(SUM(C.VALOR_CONTA), 0) FROM CONTAS C
            WHERE C.IDPEDIDO = :PEDIDO AND C.TIPO = 0 AND C.IDCTAVINCULADA IS NULL);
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

  -- Passes from the order DE to the order PARA, by amount, the money VALOR: one cash credit or
  -- cheque of that amount (the latest), or else the largest that add up to it exactly; nothing
  -- when none do. Answers whether something passed.
  DECLARE FUNCTION PASSA (DE INTEGER, PARA INTEGER, VALOR NUMERIC(18,4)) RETURNS SMALLINT
  AS
    DECLARE VARIABLE TIPO CHAR(1);
    DECLARE VARIABLE REGISTRO INTEGER;
    DECLARE VARIABLE PARTE NUMERIC(18,4);
    DECLARE VARIABLE RESTANTE NUMERIC(18,4);
  BEGIN
    TIPO = NULL;
    SELECT FIRST 1 R.TIPO, R.ID FROM (
        SELECT 'M' AS TIPO, M.ID, M.VALOR FROM CAIXA_MOV M
          WHERE M.IDPEDIDO = :DE AND COALESCE(M.DC, '') <> 'D'
        UNION ALL
        SELECT 'Q', Q.ID, Q.VALOR FROM CHEQUES Q WHERE Q.ID_PEDIDO = :DE) R
      WHERE R.VALOR = :VALOR ORDER BY R.ID DESC
      INTO :TIPO, :REGISTRO;
    IF (TIPO = 'M') THEN
      UPDATE CAIXA_MOV SET IDPEDIDO = :PARA WHERE ID = :REGISTRO;
    ELSE IF (TIPO = 'Q') THEN
      UPDATE CHEQUES SET ID_PEDIDO = :PARA WHERE ID = :REGISTRO;
    IF (TIPO IS NOT NULL) THEN RETURN 1;
    RESTANTE = VALOR;
    FOR SELECT R.VALOR FROM (
        SELECT M.ID, M.VALOR FROM CAIXA_MOV M
          WHERE M.IDPEDIDO = :DE AND COALESCE(M.DC, '') <> 'D'
        UNION ALL
        SELECT Q.ID, Q.VALOR FROM CHEQUES Q WHERE Q.ID_PEDIDO = :DE) R
      WHERE R.VALOR > 0 ORDER BY R.VALOR DESC, R.ID DESC
      INTO :PARTE
    DO
      IF (PARTE <= RESTANTE) THEN RESTANTE = RESTANTE - PARTE;
    IF (RESTANTE <> 0) THEN RETURN 0;
    RESTANTE = VALOR;
    FOR SELECT R.TIPO, R.ID, R.VALOR FROM (
        SELECT 'M' AS TIPO, M.ID, M.VALOR FROM CAIXA_MOV M
          WHERE M.IDPEDIDO = :DE AND COALESCE(M.DC, '') <> 'D'
        UNION ALL
        SELECT 'Q', Q.ID, Q.VALOR FROM CHEQUES Q WHERE Q.ID_PEDIDO = :DE) R
      WHERE R.VALOR > 0 ORDER BY R.VALOR DESC, R.ID DESC
      INTO :TIPO, :REGISTRO, :PARTE
    DO
      IF (PARTE <= RESTANTE) THEN
      BEGIN
        RESTANTE = RESTANTE - PARTE;
        IF (TIPO = 'M') THEN
          UPDATE CAIXA_MOV SET IDPEDIDO = :PARA WHERE ID = :REGISTRO;
        ELSE
          UPDATE CHEQUES SET ID_PEDIDO = :PARA WHERE ID = :REGISTRO;
      END
    RETURN 1;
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
  -- The orders kept in place of copies that the shop deleted since: what repeats another of
  -- their movements or cheques, as 490 told a repetition, aside again.
  FOR SELECT DISTINCT S.ID_MANTIDO FROM REGISTRO_SEPARADO S
      WHERE S.TABELA = 'PEDIDO' AND S.ID_MANTIDO IS NOT NULL AND S.CONTEUDO IS NOT NULL
        AND NOT EXISTS (SELECT 1 FROM PEDIDO P WHERE P.ID = S.ID_MANTIDO)
      ORDER BY 1
      INTO :PEDIDO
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
        FROM CAIXA_MOV M WHERE M.IDPEDIDO = :PEDIDO ORDER BY M.ID
        INTO :REGISTRO, :REPETIDO
    DO
      IF (REPETIDO IS NOT NULL) THEN
        EXECUTE PROCEDURE SEPARA_REGISTRO('CAIXA_MOV', :REGISTRO, :REPETIDO,
          'movimento de caixa do pedido ' || :PEDIDO || ', que foi excluído, repetido de uma '
            || 'cópia: fica o movimento ' || :REPETIDO, 625);
    FOR SELECT Q.ID, (SELECT MIN(O.ID) FROM CHEQUES O
                      WHERE O.ID_PEDIDO = Q.ID_PEDIDO AND O.ID < Q.ID
                        AND O.VALOR IS NOT DISTINCT FROM Q.VALOR
                        AND O.COD_BANCO IS NOT DISTINCT FROM Q.COD_BANCO
                        AND O.AGENCIA IS NOT DISTINCT FROM Q.AGENCIA
                        AND O.NUM_CONTA IS NOT DISTINCT FROM Q.NUM_CONTA
                        AND O.NUM_CHEQUE IS NOT DISTINCT FROM Q.NUM_CHEQUE)
        FROM CHEQUES Q WHERE Q.ID_PEDIDO = :PEDIDO ORDER BY Q.ID
        INTO :REGISTRO, :REPETIDO
    DO
      IF (REPETIDO IS NOT NULL) THEN
        EXECUTE PROCEDURE SEPARA_REGISTRO('CHEQUES', :REGISTRO, :REPETIDO,
          'cheque do pedido ' || :PEDIDO || ', que foi excluído, repetido de uma cópia: fica '
            || 'o cheque ' || :REPETIDO, 625);
  END

  -- Each order brought back by 512 and the order of its number: first what the one brought back
  -- holds beyond its value goes back, then it gets what it lacks.
  TOCADOS = ',';
  FOR SELECT C.MANTIDO, C.COPIA FROM PEDIDOS_COM_COPIAS C WHERE C.COPIA IS NOT NULL
      INTO :MANTIDO, :COPIA
  DO
  BEGIN
    EXCESSO = ALEM_DO_VALOR(COPIA);
    IF (EXCESSO > 0) THEN
      FOR SELECT M.ID, M.VALOR FROM CAIXA_MOV M
          WHERE M.IDPEDIDO = :COPIA AND COALESCE(M.DC, '') <> 'D' AND M.VALOR > 0
            AND EXISTS (SELECT 1 FROM CAIXA_MOV O
                        WHERE O.IDPEDIDO = :MANTIDO AND O.DC IS NOT DISTINCT FROM M.DC
                          AND O.VALOR = M.VALOR AND O.DATA_MOV = M.DATA_MOV)
          ORDER BY M.ID DESC
          INTO :REGISTRO, :VALOR
      DO
        IF (VALOR <= EXCESSO) THEN
        BEGIN
          UPDATE CAIXA_MOV SET IDPEDIDO = :MANTIDO WHERE ID = :REGISTRO;
          EXCESSO = EXCESSO - VALOR;
          TOCADOS = TOCADOS || MANTIDO || ',' || COPIA || ',';
        END
    FALTA = -ALEM_DO_VALOR(MANTIDO);
    IF (EXCESSO > 0 AND FALTA > 0) THEN
      IF (PASSA(COPIA, MANTIDO, IIF(EXCESSO < FALTA, EXCESSO, FALTA)) = 1) THEN
        TOCADOS = TOCADOS || MANTIDO || ',' || COPIA || ',';
    EXCESSO = ALEM_DO_VALOR(MANTIDO);
    FALTA = -ALEM_DO_VALOR(COPIA);
    IF (EXCESSO > 0 AND FALTA > 0) THEN
      IF (PASSA(MANTIDO, COPIA, IIF(EXCESSO < FALTA, EXCESSO, FALTA)) = 1) THEN
        TOCADOS = TOCADOS || MANTIDO || ',' || COPIA || ',';
  END

  -- Of the cash movements alike of an order that holds more than its value, the later ones go
  -- aside as far as they are beyond it.
  FOR SELECT DISTINCT P.ID FROM PEDIDOS_COM_COPIAS C
      JOIN PEDIDO P ON P.ID IN (C.MANTIDO, C.COPIA)
      ORDER BY 1
      INTO :PEDIDO
  DO
  BEGIN
    EXCESSO = ALEM_DO_VALOR(PEDIDO);
    IF (EXCESSO > 0) THEN
      FOR SELECT M.ID, M.VALOR,
                 (SELECT MIN(O.ID) FROM CAIXA_MOV O
                  WHERE O.IDPEDIDO = M.IDPEDIDO AND O.ID < M.ID
                    AND O.DC IS NOT DISTINCT FROM M.DC AND O.VALOR = M.VALOR
                    AND O.DATA_MOV = M.DATA_MOV)
          FROM CAIXA_MOV M
          WHERE M.IDPEDIDO = :PEDIDO AND COALESCE(M.DC, '') <> 'D' AND M.VALOR > 0
          ORDER BY M.ID DESC
          INTO :REGISTRO, :VALOR, :REPETIDO
      DO
        IF (REPETIDO IS NOT NULL AND VALOR <= EXCESSO) THEN
        BEGIN
          EXECUTE PROCEDURE SEPARA_REGISTRO('CAIXA_MOV', :REGISTRO, :REPETIDO,
            'movimento de caixa do pedido ' || :PEDIDO || ' repetido de uma cópia: fica o '
              || 'movimento ' || :REPETIDO, 625);
          EXCESSO = EXCESSO - VALOR;
          TOCADOS = TOCADOS || PEDIDO || ',';
        END
  END

  -- An order that sold on credit or whose money moved here: named when it holds more than its
  -- value, with its amounts; a naming of it that no longer says what it holds goes.
  FOR SELECT DISTINCT P.ID FROM PEDIDOS_COM_COPIAS C
      JOIN PEDIDO P ON P.ID IN (C.MANTIDO, C.COPIA)
      ORDER BY 1
      INTO :PEDIDO
  DO
    IF (A_PRAZO(PEDIDO) <> 0 OR POSITION(',' || PEDIDO || ',' IN TOCADOS) > 0) THEN
    BEGIN
      MOTIVO = NULL;
      IF (ALEM_DO_VALOR(PEDIDO) > 0) THEN
      BEGIN
        MOTIVO = '';
        IF (DINHEIRO(PEDIDO) <> 0) THEN MOTIVO = QUANTIA(DINHEIRO(PEDIDO)) || ' em dinheiro';
        IF (CHEQUES_DE(PEDIDO) <> 0) THEN
          MOTIVO = MOTIVO || IIF(MOTIVO = '', '', IIF(A_PRAZO(PEDIDO) <> 0, ', ', ' e '))
            || QUANTIA(CHEQUES_DE(PEDIDO)) || ' em cheques';
        IF (A_PRAZO(PEDIDO) <> 0) THEN
          MOTIVO = MOTIVO || IIF(MOTIVO = '', '', ' e ') || QUANTIA(A_PRAZO(PEDIDO))
            || ' a prazo';
        MOTIVO = 'pedido ' || PEDIDO || ' de '
          || QUANTIA((SELECT P.VALOR_TOTAL FROM PEDIDO P WHERE P.ID = :PEDIDO)) || ' com '
          || MOTIVO || ': confira';
      END
      DELETE FROM REGISTRO_SEPARADO S
        WHERE S.PASSO IN (520, 625) AND S.TABELA = 'PEDIDO' AND S.ID_REGISTRO = :PEDIDO
          AND S.ID_MANTIDO = :PEDIDO AND S.CONTEUDO IS NULL
          AND S.MOTIVO STARTING WITH 'pedido ' || :PEDIDO || ' de '
          AND S.MOTIVO IS DISTINCT FROM :MOTIVO;
      IF (MOTIVO IS NOT NULL AND NOT EXISTS (SELECT 1 FROM REGISTRO_SEPARADO S
            WHERE S.PASSO IN (520, 625) AND S.TABELA = 'PEDIDO' AND S.ID_REGISTRO = :PEDIDO
              AND S.CONTEUDO IS NULL AND S.MOTIVO = :MOTIVO)) THEN
        INSERT INTO REGISTRO_SEPARADO (ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO)
          VALUES (NEXT VALUE FOR REGISTRO_SEPARADO_ID, 625, 'PEDIDO', :PEDIDO, :PEDIDO,
                  :MOTIVO);
    END
END^
SET TERM ; ^
