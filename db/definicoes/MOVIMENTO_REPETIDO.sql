-- Whether a cash movement given by its columns records the same payment as the movement OUTRO:
-- the same kind (DC), amount and moment (DATA_MOV), or, without its moment, the same in every
-- column. Two payments at two moments or tills are never one payment twice.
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
END
