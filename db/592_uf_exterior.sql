-- A customer abroad is kept with the state "EX" (municipality 9999999): the states' table offers
-- it too, so that a product can be given its rate and export CFOP for a sale abroad, as it is
-- for each state. Kept as it is where a database already has it.

MERGE INTO COD_UF_IBGE T USING (
  SELECT CAST('99' AS VARCHAR(2)) AS CODIGO, CAST('EX' AS VARCHAR(2)) AS UF,
         CAST('EXTERIOR' AS VARCHAR(20)) AS DESCRICAO FROM RDB$DATABASE
) S ON T.UF = S.UF
WHEN NOT MATCHED THEN INSERT (CODIGO, UF, DESCRICAO) VALUES (S.CODIGO, S.UF, S.DESCRICAO);
