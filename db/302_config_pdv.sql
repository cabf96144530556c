-- The fiscal printer's communication settings kept in the database, read back when the
-- terminal has no "ArqVerifica.ini"; one row per printer serial number.

CREATE TABLE CONFIG_PDV (
  NUMSERIE VARCHAR(30) NOT NULL,
  PORTA VARCHAR(4),
  MODELO INTEGER,
  BAUDRATE INTEGER,
  DATABITS INTEGER,
  PARITY INTEGER,
  STOPBITS INTEGER,
  HANDSHAKING INTEGER,
  HARDFLOW INTEGER,
  SOFTFLOW INTEGER,
  CONSTRAINT PK_CONFIG_PDV PRIMARY KEY (NUMSERIE)
);
