-- Whether fuel may be sold as far as the pumps' communication goes: "FALSE" when there are active
-- nozzles (ATIVO other than "N") and every one of them has an open communication record, else
-- "TRUE".
CREATE OR ALTER PROCEDURE PROC_COMUNICACAO_GERAL
RETURNS (LIBERADO VARCHAR(5))
AS
BEGIN
  LIBERADO = 'TRUE';
  IF (EXISTS(SELECT B.ID FROM BICOS_ABASTEC B WHERE B.ATIVO IS DISTINCT FROM 'N')
      AND NOT EXISTS(SELECT B.ID FROM BICOS_ABASTEC B
                      WHERE B.ATIVO IS DISTINCT FROM 'N'
                        AND NOT EXISTS(SELECT C.ID FROM BICO_COMUNICA C
                                        WHERE C.NUM_BICO = B.BICO_CONCENTRADOR
                                          AND C.FIM IS NULL))) THEN
    LIBERADO = 'FALSE';
  SUSPEND;
END
