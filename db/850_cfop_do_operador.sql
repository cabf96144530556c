-- An order item's situation and CFOP are decided by the operation at each save of an NF-e sale
-- (a final consumer's sale without ST, the sale CFOP by the buyer), from its product's row for
-- the state. CFOP_INFORMADO 'S' marks the codes the operator gave the item ("Alterar CFOP",
-- emissor-pedido cfop), which the rule keeps whoever buys.
--
-- No item is changed: an item stored before keeps its codes when they are ones the rule could
-- not give from its row. Nothing is looked up by it: no index. An empty text adds nothing to an
-- item's record digest, so no stored item changes its digest.

ALTER TABLE PEDIDO_ITENS ADD CFOP_INFORMADO VARCHAR(1);
