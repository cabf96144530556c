-- What an item's taxes need beyond the rates the per-state row and the item already held, and what
-- the note carries of them.
--
-- The per-state row of a product (PRODUTO_ALIQUOTA) gains, for the state it is keyed by:
--   ALIQUOTA_ST       the destination's internal rate the ICMS-ST is charged at (empty: the row's
--                     own rate in a sale inside the state; the rate table of the destination,
--                     PROD_IMP_DIFAL, in a sale to another state);
--   REDUCAO_BASE_ST   the reduction of the ICMS-ST base, in percent;
--   PERC_DIFERIMENTO  the part of the ICMS deferred under situation 51, in percent.
--
-- The company (EMPRESA) gains the rate of the ICMS credit a Simples Nacional company grants its
-- buyers (LC 123/2006 art. 23) and the month it is the rate of (the first day of that month): the
-- rate follows the company's revenue bracket and changes from month to month.
--
-- The order item (PEDIDO_ITENS) gains the rest of what its note carries: the goods' origin, the
-- ST base reduction, the poverty fund charged apart from the rate (its base on the sale, and its
-- rate and value on the ST), the deferral of situation 51, the Simples Nacional credit, and the
-- item's shares of the order's discount, other charges, freight and insurance that its taxes were
-- computed with. The origin is a SMALLINT and the rest are decimal texts ("7.2000"; empty when
-- nothing), types the record digest of an item reads as nothing when they are empty, so that no
-- item stored before this step changes its digest.

ALTER TABLE PRODUTO_ALIQUOTA ADD ALIQUOTA_ST DOUBLE PRECISION;
ALTER TABLE PRODUTO_ALIQUOTA ADD REDUCAO_BASE_ST DOUBLE PRECISION;
ALTER TABLE PRODUTO_ALIQUOTA ADD PERC_DIFERIMENTO DOUBLE PRECISION;

ALTER TABLE EMPRESA ADD ALIQ_CREDITO_SN DOUBLE PRECISION;
ALTER TABLE EMPRESA ADD MES_CREDITO_SN DATE;

ALTER TABLE PEDIDO_ITENS ADD ORIGEM SMALLINT;
ALTER TABLE PEDIDO_ITENS ADD REDUCAO_BASE_ST VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD BASE_FCP VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD PERC_FCP_ST VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD VALOR_FCP_ST VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD PERC_DIFERIMENTO VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD VALOR_ICMS_OP VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD VALOR_ICMS_DIF VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD ALIQ_CRED_SN VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD VALOR_CRED_SN VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD RATEIO_DESCONTO VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD RATEIO_OUTROS VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD RATEIO_FRETE VARCHAR(20);
ALTER TABLE PEDIDO_ITENS ADD RATEIO_SEGURO VARCHAR(20);
