#include <QVariant>

#include <vector>

#include "app/data/database.h"
#include "ui/tools/telas.h"

namespace ui::telas {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// The customer and product registers' rows.
void insereCadastros(app::Database& conexao) {
  conexao.execute(
      s("update empresa set razao_social = 'COMERCIAL MODELO LTDA', cnpj_cpf = '11222333000181', "
        "endereco = 'RUA DAS FLORES', numero = '100', bairro = 'CENTRO', cidade = 'SÃO PAULO', "
        "cep = '01001000', telefone = '1133334444' where id = 1"));
  conexao.execute(
      s("insert into empresa (id, razao_social, fantasia, uf, crt, cod_assin, perfil_pafecf) "
        "values (2, 'COMERCIAL MODELO FILIAL CAMPINAS', 'MODELO CAMPINAS', 'SP', 1, 0, 'V')"));

  // States, municipalities and CFOP come with every database (its reference tables).
  conexao.execute(
      s("update contato set endereco = 'AVENIDA PAULISTA', num_end = '1000', complemento = "
        "'LOJA 2', bairro_end = 'BELA VISTA', cep_end = '01310100', codcidade = '3550308', "
        "telefone = '1133224455', celular = '11987654321', insc_rg = '110042490114', "
        "tipo_contato = 'C', data_cad = '2023-05-10', email = 'compras@bompreco.com.br', "
        "end_entrega = 'RUA AUGUSTA', num_end_entrega = '250', bairro_end_entrega = "
        "'CONSOLAÇÃO', cid_end_entrega = 'SÃO PAULO', uf_end_ent = 'SP', cep_end_entrega = "
        "'01305000', contato = 'ANA PAULA', limite_cred = 5000 where id = 1"));
  insere(conexao,
         "insert into contato (id, nome, ativo, tipo_contato, cnpj_cpf, cidade_end, uf_end, "
         "telefone, codcidade) values (?, ?, 'T', ?, ?, ?, ?, ?, ?)",
         {{2, s("JOSÉ DA SILVA"), s("C"), s("111.444.777-35"), s("NITERÓI"), s("RJ"),
           s("2126223344"), s("3303302")},
          {3, s("PADARIA BOM PÃO LTDA ME"), s("C"), s("11.444.777/0001-61"), s("CAMPINAS"), s("SP"),
           s("1932514477"), s("3509502")},
          {4, s("DISTRIBUIDORA SUL DE FERRAGENS"), s("F"), s("04.252.011/0001-10"), s("GUARULHOS"),
           s("SP"), s("1124456677"), s("3518800")},
          {5, s("MARIA APARECIDA DOS SANTOS"), s("A"), s("529.982.247-25"), s("SÃO GONÇALO"),
           s("RJ"), s("21998877665"), s("3304904")}});
  avancaGerador(conexao, "CONTATO_ID", 5);

  insere(conexao, "insert into grupo (id, descricao, ativo, ativo_venda) values (?, ?, 'T', ?)",
         {{1, s("FERRAGENS"), s("T")}, {2, s("ELÉTRICA"), s("T")}, {3, s("HIDRÁULICA"), s("F")}});
  avancaGerador(conexao, "GRUPO_ID", 3);
  insere(conexao,
         "insert into subgrupo (id, idgrupo, descricao, ativo, tipo) values (?, ?, ?, 'T', ?)",
         {{1, 1, s("PARAFUSOS"), 4},
          {2, 1, s("PORCAS E ARRUELAS"), 4},
          {3, 1, s("FERRAMENTAS"), 4},
          {4, 2, s("INTERRUPTORES"), 4},
          {5, 2, s("TRAMONTINA"), 0}});
  avancaGerador(conexao, "SUBGRUPO_ID", 5);
  insere(conexao, "insert into produto_cores (id, nome) values (?, ?)",
         {{1, s("AZUL")}, {2, s("BRANCO")}, {3, s("PRETO")}, {4, s("CINZA")}});
  avancaGerador(conexao, "PRODUTO_CORES_ID", 4);
  insere(conexao, "insert into produto_tamanho (id, numero, metragem) values (?, ?, ?)",
         {{1, 1, 0.5}, {2, 2, 1.0}, {3, 3, 1.5}, {4, 4, 2.5}});
  avancaGerador(conexao, "PRODUTO_TAMANHO_ID", 4);
  insere(conexao,
         "update or insert into ncm (codigo, excecao, tabela, descricao, aliq_nacional, "
         "aliq_importacao) values (?, 0, 0, ?, ?, ?) matching (codigo, excecao)",
         {{s("73181500"),
           s("Outros parafusos e pinos ou pernos, roscados, mesmo com as porcas "
             "ou arruelas"),
           31.45, 39.45},
          {s("73181600"), s("Porcas de ferro fundido, ferro ou aço"), 31.45, 39.45},
          {s("73182200"), s("Outras arruelas de ferro fundido, ferro ou aço"), 31.45, 39.45},
          {s("85365090"), s("Outros interruptores, seccionadores e comutadores"), 31.45, 39.45},
          {s("84672100"), s("Furadeiras de todos os tipos, inclusive as perfuratrizes rotativas"),
           31.45, 39.45}});
  insere(conexao, "insert into tab_cest (cest, ncm, descricao) values (?, ?, ?)",
         {{s("1001300"), s("73181500"), s("Parafusos, pinos ou pernos, roscados")},
          {s("1001400"), s("73181600"), s("Porcas")},
          {s("1200500"), s("85365090"), s("Interruptores e seccionadores")}});
  // The schema gives every database the situation tables: these rows take their descriptions.
  insere(conexao, "update or insert into cst (codigo, descricao) values (?, ?) matching (codigo)",
         {{s("000"), s("Tributada integralmente")},
          {s("010"), s("Tributada e com cobrança do ICMS por substituição tributária")},
          {s("040"), s("Isenta")},
          {s("060"), s("ICMS cobrado anteriormente por substituição tributária")}});
  insere(conexao, "update or insert into csosn (codigo, descricao) values (?, ?) matching (codigo)",
         {{s("101"), s("Tributada pelo Simples Nacional com permissão de crédito")},
          {s("102"), s("Tributada pelo Simples Nacional sem permissão de crédito")},
          {s("500"), s("ICMS cobrado anteriormente por substituição tributária")}});
  insere(conexao,
         "update or insert into cst_pis_cofins (cod_cst_pis_cofins, descricao) values (?, ?) "
         "matching (cod_cst_pis_cofins)",
         {{s("01"), s("Operação Tributável com Alíquota Básica")},
          {s("49"), s("Outras Operações de Saída")}});

  const char* produto =
      "insert into produtos (id, descricao, referencia, ean13, grupo, subgrupo, unidade, "
      "quant_caixa, aliquota_icms, aliquota_ipi, estoque, preco_compra, preco_venda, tipoprod, "
      "perc_desc, perc_com, ativo, margem_lucro, controlar_estoque, tributacao, fracionado, "
      "codigo_ncm, edita_desc_ped, combustivel, ippt, iat, aliquota_pis, aliquota_cofins, "
      "excecao_ncm, cst_interno, cfop_interno, csosn_interno, bens_consumo, prod_componente, "
      "cod_cest, pesavel, cst_pis, cst_cofins, id_cor, id_tamanho, frete, custo_oper, "
      "outras_desp, aliq_ssimples, a_granel, item_a_compor) values (?, ?, ?, ?, ?, ?, ?, 1, 18, "
      "0, 0, ?, ?, ?, 5, 2, 'T', ?, 'S', 2, 'N', ?, 'N', 'N', 'T', 'T', 0.65, 3, 0, '000', "
      "'5102', '102', 'N', 'N', ?, 'N', '01', '01', ?, ?, 0, 0, 0, 0, 'N', 'N')";
  insere(conexao, produto,
         {{1, s("PARAFUSO SEXTAVADO ZINCADO 1/4 X 2"), s("PSZ-1402"), s("7891234567895"), 1, 1,
           s("UN"), 0.18, 0.35, 0, 94.44, s("73181500"), s("1001300"), 4, 3},
          {2, s("PORCA SEXTAVADA ZINCADA 1/4"), s("PSZ-14"), s("7891000000014"), 1, 2, s("UN"),
           0.06, 0.12, 0, 100, s("73181600"), s("1001400"), QVariant(), QVariant()},
          {3, s("ARRUELA LISA ZINCADA 1/4"), s("ALZ-14"), s("7891000000021"), 1, 2, s("UN"), 0.03,
           0.07, 0, 133.33, s("73182200"), QVariant(), QVariant(), QVariant()},
          {4, s("INTERRUPTOR SIMPLES 10A BRANCO"), s("IS-10B"), s("7891000000038"), 2, 4, s("UN"),
           4.9, 8.9, 0, 81.63, s("85365090"), s("1200500"), 2, QVariant()},
          {5, s("FURADEIRA DE IMPACTO 650W"), s("FI-650"), s("7891000000045"), 1, 3, s("UN"), 189.9,
           289.9, 0, 52.66, s("84672100"), QVariant(), 3, QVariant()},
          {6, s("KIT FIXAÇÃO 1/4 (PARAFUSO, PORCA E ARRUELA)"), s("KF-14"), s("7891000000052"), 1,
           1, s("CX"), 0.27, 0.6, 1, 122.22, s("73181500"), s("1001300"), QVariant(), QVariant()}});
  avancaGerador(conexao, "PRODUTOS_ID", 6);
  insere(conexao,
         "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
         "values (?, ?, ?, ?, 0)",
         {{1, 1, 1, 1250},
          {2, 1, 2, 980},
          {3, 1, 3, 2300.5},
          {4, 1, 4, 46},
          {5, 1, 5, 7},
          {6, 2, 1, 310},
          {7, 2, 5, 2}});
  avancaGerador(conexao, "ESTOQUE_ID", 7);
  insere(conexao,
         "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
         "csosn, imposto_pfcp, pfcp_embutido) values (?, 1, ?, ?, ?, ?, 0, ?, ?, ?)",
         {{1, s("SP"), s("000"), s("5102"), 18, s("102"), 0, s("N")},
          {2, s("RJ"), s("000"), s("6102"), 12, s("102"), 2, s("N")},
          {3, s("MG"), s("000"), s("6102"), 12, s("102"), 0, s("N")}});
  avancaGerador(conexao, "PRODUTO_ALIQUOTA_ID", 3);
  insere(conexao,
         "insert into tabela_comissao (id, idproduto, faixa_ini, faixa_fim, comissao) "
         "values (?, 1, ?, ?, ?)",
         {{1, 0, 100, 2}, {2, 100.01, 500, 3}, {3, 500.01, 999999, 4}});
  avancaGerador(conexao, "TABELA_COMISSAO_ID", 3);
  insere(conexao,
         "insert into produto_composto (id, id_produto, quantidade, descricao, unidade, valor) "
         "values (6, ?, ?, ?, 'UN', ?)",
         {{1, 1, s("PARAFUSO SEXTAVADO ZINCADO 1/4 X 2"), 0.18},
          {2, 1, s("PORCA SEXTAVADA ZINCADA 1/4"), 0.06},
          {3, 2, s("ARRUELA LISA ZINCADA 1/4"), 0.06}});
  insere(conexao,
         "insert into produto_fornecedor (id, idproduto, idfornecedor, nome_fornecedor, "
         "valor_compra, data_ultcompra) values (?, 1, 4, 'DISTRIBUIDORA SUL DE FERRAGENS', ?, ?)",
         {{1, 0.18, s("2024-02-20")}});
  avancaGerador(conexao, "PRODUTO_FORNECEDOR_ID", 1);
}

}  // namespace

void insere(app::Database& conexao, const char* sql,
            const std::vector<std::vector<QVariant>>& linhas) {
  for (const auto& linha : linhas)
    conexao.execute(s(sql), linha);
}

void avancaGerador(app::Database& conexao, const char* gerador, int valor) {
  conexao.execute(s("alter sequence %1 restart with %2").arg(s(gerador)).arg(valor));
}

void insereDadosDemonstracao(app::Database& conexao) {
  app::Transaction transacao(conexao);
  const char* classificacao =
      "insert into classificacao (id, descricao, tipo, tipo_movimento, baixar_estoque, "
      "gerar_movimento, modelo, serie, devolucao, apropriar_icms_ap, natop, cfop, exibe_lista) "
      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  const QString venda = s("Venda de mercadoria adquirida ou recebida de terceiros");
  insere(conexao, classificacao,
         {{1, s("VENDA DE MERCADORIAS"), 0, 1, s("S"), s("S"), s("55"), s("1"), s("N"), s("N"),
           venda, s("5102"), s("N")},
          {2, s("VENDA COM SUBSTITUIÇÃO TRIBUTÁRIA"), 0, 1, s("S"), s("S"), s("55"), s("1"), s("N"),
           s("N"),
           s("Venda de mercadoria adquirida ou recebida de terceiros em operação com mercadoria "
             "sujeita ao regime de substituição tributária"),
           s("5405"), s("N")},
          {3, s("ORÇAMENTO"), 1, 1, s("N"), s("N"), s("55"), s("1"), s("N"), s("N"), venda,
           s("5102"), s("N")},
          {4, s("PRÉ-VENDA"), 2, 1, s("S"), s("S"), s("02"), s("D"), s("N"), s("N"), venda,
           s("5102"), s("N")},
          {5, s("DAV"), 3, 1, s("S"), s("S"), s("02"), s("D"), s("N"), s("N"), venda, s("5102"),
           s("N")},
          {6, s("COMPRA DE MERCADORIAS"), 0, 0, s("S"), s("S"), s("55"), s("1"), s("N"), s("S"),
           s("Compra para comercialização"), s("1102"), s("N")},
          {7, s("DEVOLUÇÃO DE VENDA"), 0, 0, s("S"), s("N"), s("55"), s("1"), s("S"), s("N"),
           s("Devolução de venda de mercadoria adquirida ou recebida de terceiros"), s("1202"),
           s("S")},
          {8, s("BONIFICAÇÃO"), 0, 1, s("S"), s("N"), s("55"), s("1"), s("N"), s("N"),
           s("Remessa em bonificação, doação ou brinde"), s("5910"), s("N")}});
  avancaGerador(conexao, "CLASSIFICACAO_ID", 8);

  const char* forma =
      "insert into forma_pagto (id, descricao, tipo_pagto, tipo_documento, gerar_conta, "
      "movimeno_caixa, ativo, forma_pagto, quant_pagtos, cnpj_operadora) "
      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  insere(
      conexao, forma,
      {{1, s("DINHEIRO"), 0, 0, s("N"), s("S"), s("T"), s("0"), 1, QVariant()},
       {2, s("CHEQUE PRÉ-DATADO 30/60"), 1, 1, s("S"), s("N"), s("T"), s("30/60"), 2, QVariant()},
       {3, s("CARTÃO DE CRÉDITO"), 1, 2, s("S"), s("S"), s("T"), s("30"), 1, s("01027058000191")},
       {4, s("CARTÃO DE DÉBITO"), 0, 2, s("N"), s("S"), s("T"), s("0"), 1, s("01027058000191")},
       {5, s("BOLETO 30/60/90"), 1, 5, s("S"), s("N"), s("T"), s("30/60/90"), 3, QVariant()},
       {6, s("CARNÊ 10 VEZES"), 1, 4, s("S"), s("N"), s("F"),
        s("30/60/90/120/150/180/210/240/270/300"), 10, QVariant()},
       {7, s("NOTA PROMISSÓRIA"), 2, 3, s("S"), s("N"), s("T"), s("30"), 1, QVariant()}});
  avancaGerador(conexao, "FORMA_PAGTO_ID", 7);

  conexao.execute(
      s("insert into contato (id, nome, ativo, cnpj_cpf, cidade_end, uf_end) "
        "values (1, 'MERCADO BOM PREÇO LTDA', 'T', '11222333000181', 'SÃO PAULO', "
        "'SP')"));
  insere(conexao,
         "insert into contato_adc (id, id_contato, nome, telefone, ramal, email1, email2, site) "
         "values (?, 1, ?, ?, ?, ?, ?, ?)",
         {{1, s("ANA PAULA SOUZA"), s("1133224455"), s("21"), s("compras@bompreco.com.br"),
           s("ana.souza@bompreco.com.br"), s("www.bompreco.com.br")},
          {2, s("CARLOS EDUARDO LIMA"), s("1133224455"), s("35"), s("financeiro@bompreco.com.br"),
           QVariant(), s("www.bompreco.com.br")},
          {3, s("JOÃO BATISTA"), s("11987654321"), QVariant(), s("joao@bompreco.com.br"),
           QVariant(), QVariant()}});
  avancaGerador(conexao, "CONTATO_ADC_ID", 3);

  insere(conexao,
         "insert into endereco (id, endereco, bairro, cidade, uf, cep) values (?, ?, ?, ?, ?, ?)",
         {{1, s("AVENIDA PAULISTA"), s("BELA VISTA"), s("SÃO PAULO"), s("SP"), s("01310-100")},
          {2, s("AVENIDA PAULISTA (LADO PAR)"), s("BELA VISTA"), s("SÃO PAULO"), s("SP"),
           s("01310-100")},
          {3, s("AVENIDA PAULISTA (LADO ÍMPAR)"), s("BELA VISTA"), s("SÃO PAULO"), s("SP"),
           s("01310-100")}});
  insereCadastros(conexao);
  transacao.commit();
}

}  // namespace ui::telas
