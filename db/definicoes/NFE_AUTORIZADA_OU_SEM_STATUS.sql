-- 1 when a purchase's STATUS is authorised (NFE_AUTORIZADA) or empty (null or blanks: a paper note,
-- one typed in by hand), 0 otherwise.
CREATE OR ALTER FUNCTION NFE_AUTORIZADA_OU_SEM_STATUS (STATUS VARCHAR(10))
RETURNS SMALLINT
AS
BEGIN
  IF (NFE_AUTORIZADA(STATUS) = 1 OR TRIM(COALESCE(STATUS, '')) = '') THEN RETURN 1;
  RETURN 0;
END
