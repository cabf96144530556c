-- The ICMS an item's desoneration gives up that comes off the price the buyer pays, and so off
-- the note's total (vNF): the whole of VALOR (the item's VALOR_ICMS_DESON, a decimal text) when
-- its reason MOTIVO (MOT_DES_ICMS) is 6, 7 or 8 (the free trade areas, the Zona Franca de Manaus
-- with its SUFRAMA registration, public bodies: the layout's indDeduzDeson 1), 0 otherwise or
-- without a value. The order's note takes the same reasons off its total; the tests hold the two
-- to one list.
CREATE OR ALTER FUNCTION ICMS_DESONERADO_ABATIDO (MOTIVO VARCHAR(2), VALOR VARCHAR(20))
RETURNS NUMERIC(18,4)
AS
BEGIN
  IF (TRIM(COALESCE(MOTIVO, '')) IN ('6', '7', '8')) THEN
    RETURN COALESCE(CAST(NULLIF(TRIM(VALOR), '') AS NUMERIC(18,4)), 0);
  RETURN 0;
END
