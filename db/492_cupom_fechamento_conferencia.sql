-- What a coupon's closing record needs to be settled by the printer's memory alone: the till it
-- was made at (CAIXA), and the printer's COO and grand total just before its coupon was opened
-- (COO_ANTERIOR, GT_ANTERIOR): the coupon is the next COO of that printer, and a printer whose
-- COO or grand total is behind them is not the one that holds the coupon. A record the printer
-- at hand cannot settle is settled by the operator, from the memory of the printer whose serial
-- and COO it names: who did it and when (OPERADOR_RESOLUCAO, DATA_RESOLUCAO). Rows made before
-- this step have no till and no COO or grand total before their coupon (null).

ALTER TABLE CUPOM_FECHAMENTO ADD CAIXA VARCHAR(10);
ALTER TABLE CUPOM_FECHAMENTO ADD COO_ANTERIOR INTEGER;
ALTER TABLE CUPOM_FECHAMENTO ADD GT_ANTERIOR NUMERIC(18,2);
ALTER TABLE CUPOM_FECHAMENTO ADD OPERADOR_RESOLUCAO VARCHAR(60);
ALTER TABLE CUPOM_FECHAMENTO ADD DATA_RESOLUCAO TIMESTAMP;

-- The rows still open, of one till.
CREATE INDEX IX_CUPOM_FECHAMENTO_CAIXA ON CUPOM_FECHAMENTO (SITUACAO, CAIXA);
-- A record named by its printer's serial and its coupon's COO.
CREATE INDEX IX_CUPOM_FECHAMENTO_COO ON CUPOM_FECHAMENTO (NUMSERIEECF, COO);
