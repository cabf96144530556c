-- Whether a note's stored status says the authority cancelled it, in one place beside
-- NFE_AUTORIZADA: 101 and 151 (cancellation homologated, in time or out of it), 135 and 155 (the
-- cancellation event registered, in time or out of it) and 128 (the event batch processed, which
-- earlier versions wrote on the order they cancelled).
CREATE OR ALTER FUNCTION NFE_CANCELADA (STATUS VARCHAR(10))
RETURNS SMALLINT
AS
BEGIN
  IF (TRIM(COALESCE(STATUS, '')) IN ('101', '128', '135', '151', '155')) THEN RETURN 1;
  RETURN 0;
END
