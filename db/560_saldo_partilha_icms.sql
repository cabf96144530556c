-- The credit balances of the share of interstate sales to consumers who do not contribute ICMS
-- (EC 87/2015) that the EFD ICMS/IPI carries from one month to the next (E310): one row per
-- company, state owed and month (its first day), written by the month's file and read by the next
-- month's as its balance carried forward.

CREATE TABLE EFD_SALDO_DIFAL (
  IDEMPRESA INTEGER NOT NULL,
  UF CHAR(2) NOT NULL,
  MES DATE NOT NULL,
  SALDO_CREDOR_DIFAL NUMERIC(18,2) DEFAULT 0 NOT NULL,
  SALDO_CREDOR_FCP NUMERIC(18,2) DEFAULT 0 NOT NULL,
  CONSTRAINT PK_EFD_SALDO_DIFAL PRIMARY KEY (IDEMPRESA, UF, MES)
);

-- A month's balances of one company, every state at once.
CREATE INDEX IX_EFD_SALDO_DIFAL_MES ON EFD_SALDO_DIFAL (IDEMPRESA, MES);
