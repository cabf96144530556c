-- Whether a note's stored status says the authority authorised it: 100, or 150 when it was
-- authorised out of time (a note sent late from contingency). Every procedure and every query of
-- the program that asks it calls this function, so the rule stands in one place.
CREATE OR ALTER FUNCTION NFE_AUTORIZADA (STATUS VARCHAR(10))
RETURNS SMALLINT
AS
BEGIN
  IF (TRIM(COALESCE(STATUS, '')) IN ('100', '150')) THEN RETURN 1;
  RETURN 0;
END
