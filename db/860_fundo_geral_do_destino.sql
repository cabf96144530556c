-- The poverty fund a state's law adds to its rate on operations in general (FCP), beside the
-- state's general internal rate (the rows of origin '**' of PROD_IMP_DIFAL, step 781), in percent.
-- A sale to a consumer of that state (its vFCPUFDest) and an ST sale to it take it when the
-- product's row for the state gives no fund of its own. Empty: the state has no general fund,
-- and a fund on listed goods only stays the product's row's to give.
ALTER TABLE PROD_IMP_DIFAL ADD FCP DOUBLE PRECISION;
