-- 1 when order PEDIDO's total (its vNF) carries its items' poverty fund retained with the ST
-- (FCP-ST, VALOR_FCP of an item with ST) apart from their ICMS-ST: the total exceeds the items'
-- value, ST and IPI with the order's charges by that fund; 0 otherwise (none, or the fund inside
-- the ICMS-ST already). The charges are those the order's total carries, as its note's vFrete,
-- vSeg and vOutro: the freight, the insurance, the surcharge and the other expenses.
CREATE OR ALTER FUNCTION PEDIDO_FCP_ST_A_PARTE (PEDIDO INTEGER)
RETURNS SMALLINT
AS
  DECLARE TOTAL NUMERIC(18,4);
  DECLARE CARGAS NUMERIC(18,4);
  DECLARE ITENS NUMERIC(18,4);
  DECLARE FCP NUMERIC(18,4);
BEGIN
  SELECT COALESCE(P.VALOR_TOTAL, 0),
      COALESCE(P.VALOR_FRETE, 0) + COALESCE(P.VALOR_SEGURO, 0) + COALESCE(P.ACRESCIMO, 0)
      + COALESCE(P.OUTRAS_DESPESAS, 0)
    FROM PEDIDO P WHERE P.ID = :PEDIDO INTO :TOTAL, :CARGAS;
  SELECT COALESCE(SUM(COALESCE(I.VALOR_TOTAL, 0) + COALESCE(I.VALOR_ICMS_ST, 0)
                      + COALESCE(I.VALOR_IPI, 0)), 0),
      COALESCE(SUM(CASE WHEN RIGHT(TRIM(I.CST), 2) IN ('10', '30', '70', '90')
                         AND COALESCE(I.BASE_ICMS_ST, 0) > 0
                        THEN COALESCE(I.VALOR_FCP, 0) ELSE 0 END), 0)
    FROM PEDIDO_ITENS I
    WHERE I.IDPEDIDO = :PEDIDO AND COALESCE(I.CANCELADO, 'N') <> 'S'
    INTO :ITENS, :FCP;
  IF (FCP > 0 AND ABS(TOTAL - CARGAS - ITENS - FCP) < 0.01) THEN RETURN 1;
  RETURN 0;
END
