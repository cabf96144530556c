#include <QVariant>

#include <vector>

#include "app/data/database.h"
#include "ui/tools/telas.h"

namespace ui::telas {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

void insere(app::Database& conexao, const char* sql,
            const std::vector<std::vector<QVariant>>& linhas) {
  for (const auto& linha : linhas)
    conexao.execute(s(sql), linha);
}

// The generator answers `valor` + 1 next: the keys up to `valor` are taken.
void avancaGerador(app::Database& conexao, const char* gerador, int valor) {
  conexao.execute(s("alter sequence %1 restart with %2").arg(s(gerador)).arg(valor));
}

}  // namespace

void insereDadosDemonstracao(app::Database& conexao) {
  app::Transaction transacao(conexao);
  insere(conexao, "insert into cfop (cfcod, cfnome) values (?, ?)",
         {{s("1102"), s("Compra para comercialização")},
          {s("1202"), s("Devolução de venda de mercadoria adquirida ou recebida de terceiros")},
          {s("5102"), s("Venda de mercadoria adquirida ou recebida de terceiros")},
          {s("5405"), s("Venda de mercadoria adquirida ou recebida de terceiros em operação com "
                        "mercadoria sujeita ao regime de substituição tributária")},
          {s("5910"), s("Remessa em bonificação, doação ou brinde")},
          {s("5949"), s("Outra saída de mercadoria ou prestação de serviço não especificado")}});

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
  transacao.commit();
}

}  // namespace ui::telas
