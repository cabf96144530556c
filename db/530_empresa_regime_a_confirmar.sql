-- Whether a company's regime (CRT) still waits for the operator's word: 'S' while the upgrade
-- could not tell it from the company's own notes (step 531). Every note and every fiscal file of
-- such a company is refused until the company file is written again or the regime is confirmed
-- with emissor-criabanco --confirma-regime; empty for every company whose regime is known.

ALTER TABLE EMPRESA ADD CRT_A_CONFIRMAR CHAR(1);
