-- The end of a fuel station's day and the pharmacy-benefit sales: the nozzles' totalisers of the
-- period since the last manual Reducao Z (the remaining balance), and the lookups of the
-- benefit and pending-fuelling routines.

SET TERM ^ ;

-- One row per active nozzle (ATIVO other than "N"), by nozzle code, for the movement day
-- DATA_MOV. DATA_REDZ is the day of the last Reducao Z not made automatically (of till CAIXA
-- when given), DATA_MOV when there is none. EI is the lowest start (ENCERRANTE - LITROS) of the
-- nozzle's fuellings from DATA_REDZ on and EF the greater of their highest ENCERRANTE and the
-- reading stored on the nozzle (EI = EF without fuellings); VALOR is the nozzle's price;
-- QUEBRA_NEGATIVA "N", TIPO 0.
-- A nozzle with a maintenance record on DATA_MOV whose ENCERRANTE_IN is below its
-- ENCERRANTE_OUT (the totaliser went back) gives two rows split at the record's time of day
-- HORA_QUEBRA, QUEBRA_NEGATIVA "S": TIPO 0 from the lowest start of the fuellings at or before
-- that time up to ENCERRANTE_OUT, TIPO 1 from ENCERRANTE_IN up to the highest ENCERRANTE of the
-- fuellings at or after it (ENCERRANTE_IN when higher).
CREATE OR ALTER PROCEDURE PROC_RETORNA_REMANECENTE (DATA_MOV DATE, CAIXA VARCHAR(20) = NULL)
RETURNS (
  BICO_CONCENTRADOR VARCHAR(2),
  ID_BICO INTEGER,
  IDPRODUTO INTEGER,
  EF DOUBLE PRECISION,
  EI DOUBLE PRECISION,
  QUEBRA_NEGATIVA CHAR(1),
  TIPO INTEGER,
  HORA_QUEBRA TIME,
  DATA_REDZ DATE,
  VALOR DOUBLE PRECISION)
AS
DECLARE VARIABLE CADASTRADO DOUBLE PRECISION;
DECLARE VARIABLE ENC_OUT DOUBLE PRECISION;
DECLARE VARIABLE ENC_IN DOUBLE PRECISION;
BEGIN
  SELECT CAST(MAX(R.DATA_MOVIMENTO) AS DATE) FROM REGISTRO60M R
   WHERE R.AUTOMATICA = 'N' AND (:CAIXA IS NULL OR R.CAIXA = :CAIXA)
    INTO :DATA_REDZ;
  DATA_REDZ = COALESCE(DATA_REDZ, DATA_MOV);
  FOR SELECT B.BICO_CONCENTRADOR, B.ID, T.ID_PRODUTO, B.ENCERRANTE, COALESCE(B.PRECO, 0)
        FROM BICOS_ABASTEC B
        LEFT OUTER JOIN TANQUES_ABASTEC T ON T.ID = B.ID_TANQUE
       WHERE B.ATIVO IS DISTINCT FROM 'N'
       ORDER BY B.BICO_CONCENTRADOR, B.ID
        INTO :BICO_CONCENTRADOR, :ID_BICO, :IDPRODUTO, :CADASTRADO, :VALOR
  DO
  BEGIN
    ENC_OUT = NULL;
    ENC_IN = NULL;
    HORA_QUEBRA = NULL;
    SELECT FIRST 1 P.ENCERRANTE_OUT, P.ENCERRANTE_IN, CAST(P.HORA AS TIME)
      FROM PLACAS_ABASTEC P
     WHERE P.ID_BICO = :ID_BICO AND P.DATA = :DATA_MOV AND P.ENCERRANTE_IN < P.ENCERRANTE_OUT
     ORDER BY P.HORA
      INTO :ENC_OUT, :ENC_IN, :HORA_QUEBRA;
    IF (ENC_OUT IS NULL) THEN
    BEGIN
      QUEBRA_NEGATIVA = 'N';
      TIPO = 0;
      HORA_QUEBRA = NULL;
      SELECT MIN(A.ENCERRANTE - A.LITROS), MAX(A.ENCERRANTE) FROM ABASTECIMENTOS A
       WHERE A.NUM_BICO = :BICO_CONCENTRADOR AND A.DATA_ABAST >= :DATA_REDZ
        INTO :EI, :EF;
      EF = MAXVALUE(COALESCE(EF, 0), COALESCE(CADASTRADO, 0));
      EI = COALESCE(EI, EF);
      SUSPEND;
    END
    ELSE
    BEGIN
      QUEBRA_NEGATIVA = 'S';
      TIPO = 0;
      EF = ENC_OUT;
      SELECT MIN(A.ENCERRANTE - A.LITROS) FROM ABASTECIMENTOS A
       WHERE A.NUM_BICO = :BICO_CONCENTRADOR AND A.DATA_ABAST >= :DATA_REDZ
         AND CAST(A.HORA_ABASTEC AS TIME) <= :HORA_QUEBRA
        INTO :EI;
      EI = COALESCE(EI, EF);
      SUSPEND;
      TIPO = 1;
      EI = ENC_IN;
      SELECT MAX(A.ENCERRANTE) FROM ABASTECIMENTOS A
       WHERE A.NUM_BICO = :BICO_CONCENTRADOR AND A.DATA_ABAST >= :DATA_REDZ
         AND CAST(A.HORA_ABASTEC AS TIME) >= :HORA_QUEBRA
        INTO :EF;
      EF = MAXVALUE(COALESCE(EF, 0), ENC_IN);
      SUSPEND;
    END
  END
END^

SET TERM ; ^

-- The orders of a benefit authorisation; the products by their EAN-13 (the medicines of an
-- authorisation, the items of a pending fuelling's coupon). Each is created only where no index
-- of that table starts with the column yet (another step may have added it).
SET TERM ^ ;
EXECUTE BLOCK
AS
  DECLARE VARIABLE V_TABELA VARCHAR(63);
  DECLARE VARIABLE V_COLUNA VARCHAR(63);
  DECLARE VARIABLE V_INDICE VARCHAR(63);
BEGIN
  FOR SELECT T.TABELA, T.COLUNA, T.INDICE FROM (
        SELECT 'PEDIDO' AS TABELA, 'NAUTORIZA_VIDALINK' AS COLUNA,
               'IX_PEDIDO_NAUTORIZA_VIDALINK' AS INDICE FROM RDB$DATABASE
        UNION ALL
        SELECT 'PRODUTOS', 'EAN13', 'IX_PRODUTOS_EAN13' FROM RDB$DATABASE) T
      INTO :V_TABELA, :V_COLUNA, :V_INDICE
  DO
  BEGIN
    IF (NOT EXISTS(SELECT 1 FROM RDB$INDICES I
                   JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME
                   WHERE I.RDB$RELATION_NAME = :V_TABELA
                   AND S.RDB$FIELD_NAME = :V_COLUNA AND S.RDB$FIELD_POSITION = 0)
        AND NOT EXISTS(SELECT 1 FROM RDB$INDICES I WHERE I.RDB$INDEX_NAME = :V_INDICE)) THEN
      EXECUTE STATEMENT 'CREATE INDEX ' || V_INDICE || ' ON ' || V_TABELA || ' (' || V_COLUNA || ')';
  END
END^
SET TERM ; ^
