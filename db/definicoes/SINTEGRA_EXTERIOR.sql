-- 1 when a contact with municipality CODCIDADE and state UF is established abroad (municipality
-- 9999999 or state "EX"), 0 otherwise.
CREATE OR ALTER FUNCTION SINTEGRA_EXTERIOR (CODCIDADE VARCHAR(7), UF VARCHAR(2))
RETURNS SMALLINT
AS
BEGIN
  IF (TRIM(COALESCE(CODCIDADE, '')) = '9999999' OR UPPER(TRIM(COALESCE(UF, ''))) = 'EX') THEN
    RETURN 1;
  RETURN 0;
END
