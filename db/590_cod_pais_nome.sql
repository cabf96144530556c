-- Country names as long as a note carries them (xPais, up to 60 characters): the BACEN table names
-- some countries in more than 30.

ALTER TABLE COD_PAIS ALTER COLUMN PAIS TYPE VARCHAR(60);
