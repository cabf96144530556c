#pragma once
// The fuel station whose pending fuellings the coupon tests sell on the stand-in printer:
// gasoline (product 7, NCM with its tax rates) in tank 1 feeding nozzles "01" and "03" of pump 1;
// consumer 1 as the default customer; the classification that takes stock out; a payment method
// of two instalments that also moves the cash register. The cash register's day and the
// fuellings are each test's own.

namespace postest {

inline const char* const kPostoPendentes[] = {
    "insert into contato (id, nome, end_entrega, num_end_entrega, bairro_end_entrega, "
    "cid_end_entrega, uf_end_ent, cep_end_entrega, cnpj_cpf, ativo) values (1, 'JOSE DA SILVA', "
    "'AV PAULISTA', '1000', 'BELA VISTA', 'SAO PAULO', 'SP', '01310-100', '111.444.777-35', 'T')",
    "insert into classificacao (id, descricao, tipo, tipo_movimento, baixar_estoque, modelo, "
    "apropriar_icms_ap) values (1, 'VENDA', 0, 1, 'S', '2D', 'N')",
    "insert into forma_pagto (id, descricao, gerar_conta, movimeno_caixa, ativo, forma_pagto, "
    "quant_pagtos) values (1, 'A PRAZO', 'S', 'S', 'T', '30/60', 2)",
    "update config set cliente_padrao = 1, vendedor_padrao = 1, classifica_padrao = 1, "
    "formapag_padrao = 1",
    "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_estadual, aliq_municipal) "
    "values ('27101259', 0, 10, 20, 0) matching (codigo, excecao)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, excecao_ncm, edita_desc_ped, "
    "bens_consumo, prod_componente, unidade, ean13, tributacao, aliquota_icms, preco_venda, "
    "combustivel, controlar_estoque, fracionado) values (7, 'GASOLINA COMUM', 'T', '27101259', 0, "
    "'N', 'N', 'N', 'LT', '7890000000007', 1, 0, 5, 'S', 'S', 'S')",
    "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
    "values (1, 1, 7, 5000, 0)",
    "insert into tanques_abastec (id, tanque_numero, id_produto) values (1, 1, 7)",
    "insert into bombas_abastec (id, bomba_numero) values (1, 1)",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante, ativo) "
    "values (1, 1, 1, '01', 1020, 'S')",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante, ativo) "
    "values (3, 1, 1, '03', 1540.5, 'S')",
};

}  // namespace postest
