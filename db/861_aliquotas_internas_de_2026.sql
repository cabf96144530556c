-- The states' general internal rates read for 2026, each with its law and the day it took effect,
-- beside the rows of step 781 (which are kept: a sale dated before a change takes the earlier
-- row). The rows a shop typed before keep theirs: a state that already has a general row for the
-- same day is not given another.
--
-- AL: Lei 9.776 de 22/12/2025 (DOE 23/12/2025) gives art. 17 I "b" of Lei 5.900/1996 the general
--     rate of 20,5 % from 01/04/2026.
-- SE: Lei 9.176 de 31/03/2023 (DOE 31/03/2023) took the general rate of art. 18 of Lei 3.796/1996
--     from the 22 % of Lei 9.120/2022 (in force 20/03/2023 to 31/03/2023) to 19 % from
--     01/04/2023; nothing read changes it since.
-- RO stays out: its 19,5 % of 2024 was read only in the press, without the law's number or the
--     day it took effect; a sale to a consumer there takes the product's row's rate for RO.
-- ES, MG, MS, MT, RS, SC and SP: nothing read changes their general rate in 2026; their rows of
--     step 781 stay.
--
-- Rio de Janeiro's poverty fund (FECP) is a general addition of 2 points to the ICMS rates
-- (Lei 4.056/2002, now Lei Complementar 210/2023): every general row of RJ carries it. The other
-- states' funds read (RO: Lei 688/1996 art. 27-A; SE: Lei 4.731/2002 art. 2) apply to listed goods
-- only, and stay the product's row's to give.

INSERT INTO PROD_IMP_DIFAL (ID, UF_ORIGEM, UF_DESTINO, ALIQ_ORIGEM, ALIQ_DESTINO, VIGENCIA, FONTE)
  SELECT GEN_ID(PROD_IMP_DIFAL_ID, 1), '**', 'AL', 0, 20.5, DATE '2026-04-01', 'AL: Lei 9.776/2025 (DOE 23/12/2025), art. 17 I b da Lei 5.900/1996 (19% para 20,5% a partir de 01/04/2026)'
  FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM PROD_IMP_DIFAL D
    WHERE D.UF_ORIGEM = '**' AND D.UF_DESTINO = 'AL' AND D.VIGENCIA = DATE '2026-04-01');
INSERT INTO PROD_IMP_DIFAL (ID, UF_ORIGEM, UF_DESTINO, ALIQ_ORIGEM, ALIQ_DESTINO, VIGENCIA, FONTE)
  SELECT GEN_ID(PROD_IMP_DIFAL_ID, 1), '**', 'SE', 0, 19, DATE '2023-04-01', 'SE: Lei 9.176/2023 (DOE 31/03/2023), art. 18 da Lei 3.796/1996 (22% para 19% a partir de 01/04/2023)'
  FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM PROD_IMP_DIFAL D
    WHERE D.UF_ORIGEM = '**' AND D.UF_DESTINO = 'SE' AND D.VIGENCIA = DATE '2023-04-01');
UPDATE PROD_IMP_DIFAL SET FCP = 2
  WHERE UF_ORIGEM = '**' AND ALIQ_ORIGEM = 0 AND UF_DESTINO = 'RJ' AND FCP IS NULL;
