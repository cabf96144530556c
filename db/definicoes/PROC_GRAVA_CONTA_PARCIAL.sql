-- The rest of a partially settled account: a new open account for the amount still due, with the
-- contact, kind, number, instalment, due date, order, service order, company and names of the
-- settled one, no adjustments, launched today and linked to the settled account (the reversal of
-- the settlement deletes it through that link).
CREATE OR ALTER PROCEDURE PROC_GRAVA_CONTA_PARCIAL (P_ID_CONTA INTEGER, P_VALOR_PARCIAL NUMERIC(18,4))
AS
BEGIN
  INSERT INTO CONTAS (
    ID, IDCONTATO, DATA_LANC, TIPO, NUMCONTA, SERIE, DATA_VENC, VALOR_CONTA, VALOR_DESCONTO,
    VALOR_ACRESCIMO, VALOR_QUITATO, JUROS, MULTA, STATUS, CONTATO, DOC_CONTATO, IDPEDIDO, IDOS,
    IDEMPRESA, IDCTAVINCULADA)
  SELECT
    NEXT VALUE FOR CONTAS_ID, C.IDCONTATO, CURRENT_DATE, C.TIPO, C.NUMCONTA, C.SERIE, C.DATA_VENC,
    :P_VALOR_PARCIAL, 0, 0, 0, 0, 0, 0, C.CONTATO, C.DOC_CONTATO, C.IDPEDIDO, C.IDOS,
    C.IDEMPRESA, C.ID
  FROM CONTAS C
  WHERE C.ID = :P_ID_CONTA;
END
