-- The closing record of the fiscal coupons that sell pending fuellings: one row per coupon,
-- written with its order before the printer opens the coupon, marked before the printer is asked
-- to close it (F, with its COO) or to cancel it (C), and settled with the order's records, sold
-- (V) or cancelled (X). A row left open by a run that stopped (A, F or C) is settled by the next
-- start of the point of sale against that printer's last COO and state. Its fuellings are the
-- ones the coupon sells.

CREATE TABLE CUPOM_FECHAMENTO (
  ID INTEGER NOT NULL,
  ID_PEDIDO INTEGER NOT NULL,
  NUMSERIEECF VARCHAR(30) NOT NULL,
  COO INTEGER DEFAULT 0 NOT NULL,
  SITUACAO CHAR(1) DEFAULT 'A' NOT NULL,
  DATA_REGISTRO TIMESTAMP NOT NULL,
  CONSTRAINT PK_CUPOM_FECHAMENTO PRIMARY KEY (ID),
  CONSTRAINT CK_CUPOM_FECHAMENTO_SITUACAO CHECK (SITUACAO IN ('A', 'F', 'C', 'V', 'X'))
);

CREATE SEQUENCE CUPOM_FECHAMENTO_ID;

-- The rows still open, of one printer.
CREATE INDEX IX_CUPOM_FECHAMENTO_SITUACAO ON CUPOM_FECHAMENTO (SITUACAO, NUMSERIEECF);

CREATE TABLE CUPOM_FECHAMENTO_ABAST (
  ID_FECHAMENTO INTEGER NOT NULL,
  ID_ABASTECIMENTO INTEGER NOT NULL,
  CONSTRAINT PK_CUPOM_FECHAMENTO_ABAST PRIMARY KEY (ID_FECHAMENTO, ID_ABASTECIMENTO),
  CONSTRAINT FK_CUPOM_FECHAMENTO_ABAST FOREIGN KEY (ID_FECHAMENTO)
    REFERENCES CUPOM_FECHAMENTO (ID) ON DELETE CASCADE
);

-- Whether a fuelling is on a coupon still open.
CREATE INDEX IX_CUPOM_FECHAMENTO_ABAST ON CUPOM_FECHAMENTO_ABAST (ID_ABASTECIMENTO);
