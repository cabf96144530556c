-- The tax situation of a product as the Sintegra records write it: I, F, N or the rate in four
-- digits; null for a situation outside 0-4, which the program refuses naming the product.
CREATE OR ALTER FUNCTION SINTEGRA_SITUACAO (TRIBUTACAO INTEGER, ALIQUOTA DOUBLE PRECISION)
RETURNS VARCHAR(10)
AS
BEGIN
  IF (TRIBUTACAO = 0) THEN RETURN 'I';
  IF (TRIBUTACAO = 1) THEN RETURN 'F';
  IF (TRIBUTACAO = 3) THEN RETURN 'N';
  IF (TRIBUTACAO IN (2, 4)) THEN
    RETURN LPAD(CAST(CAST(ROUND(COALESCE(ALIQUOTA, 0) * 100, 0) AS BIGINT) AS VARCHAR(10)), 4,
                '0');
  RETURN NULL;
END
