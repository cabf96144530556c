-- Whether a coupon outside the fuellings may be printed: not while a pending fuelling (status 1) is
-- on no coupon.
CREATE OR ALTER PROCEDURE PROC_VERIFICA_SITUACAO_ABS
RETURNS (LIBERADO VARCHAR(5), RETORNO VARCHAR(100))
AS
BEGIN
  LIBERADO = 'TRUE';
  RETORNO = '';
  IF (EXISTS(SELECT A.ID FROM ABASTECIMENTOS A
              WHERE A.STATUS_ABASTEC = 1
                AND (A.COO_CUPOM IS NULL OR A.COO_CUPOM = 0))) THEN
  BEGIN
    LIBERADO = 'FALSE';
    RETORNO = 'Existem abastecimentos pendentes. Verifique!';
  END
  SUSPEND;
END
