-- A company written from its company file before this step kept the note's regime code (3 for the
-- normal regime) where the company row keeps 0 Simples Nacional, 1 over the sublimit, 2 normal.
-- Only 3 is out of the row's range, so only it can be told apart and is put right; a 1 or 2 of
-- that time cannot be told from the row's own codes and stays as it is.
UPDATE EMPRESA SET CRT = 2 WHERE CRT = 3;
