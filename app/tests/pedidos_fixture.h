#pragma once
// The order rules on a small shop: company 1 in SP whose defaults are customer 10, salesperson 2,
// classification 1 and payment method 1; its classifications, payment methods, customers,
// salespeople, products with their stock, NCM rates and SP tax rows; a scripted supervisor.
//
//   classifications: 1 VENDA (sale, stock), 2 PRE-VENDA, 3 DAV, 4 ORCAMENTO (quote),
//                    5 SERVICO (service, no stock), 6 VENDA SEM ESTOQUE (sale, no stock)
//   payment methods: 1 DINHEIRO (no accounts), 2 BOLETO 30/60/90 (three), 3 SEM PARCELAS (accounts,
//                    no instalments), 4 PRAZO ERRADO (a term that is not a number)
//   customers:       10 CONSUMIDOR, 11 MARIA DA SILVA, 12 MARIANA COSTA, 13 JOSÉ ÁVILA (all SP)
//   salespeople:     2 VENDEDOR PADRÃO, 3 ANA VENDAS
//   products:        100 TIJOLO 10.00 (stock 50, NCM 69041000: 13.45 / 18 / 0)
//                    101 CERVEJA 20.00 (stock 100, NCM 22030000: 10 / 5 / 2)
//                    102 GASOLINA 6.00 (fuel), 103 CAMISETA POLO 50.00 (stock 10)

#include <QString>
#include <QVariant>

#include <deque>
#include <memory>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_produtos.h"
#include "app/pedidos/itens_pedido.h"
#include "app/pedidos/lancamento_pedido.h"
#include "app/tests/dm_torvane_fixture.h"

namespace apptest {

// Answers the releases from a queue (a refusal when it is empty) and counts them.
class LiberacaoRoteirizada final : public app::LiberacaoSupervisor {
 public:
  bool libera() override {
    ++pedidas;
    if (respostas.empty()) return false;
    const bool resposta = respostas.front();
    respostas.pop_front();
    return resposta;
  }
  std::deque<bool> respostas;
  int pedidas = 0;
};

class GradeRoteirizada final : public app::EscolhaGrade {
 public:
  Escolha escolheCor() override { return cor; }
  Escolha escolheTamanho() override { return tamanho; }
  Escolha cor;
  Escolha tamanho;
};

class PedidosTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    exec(
        "update config set cliente_padrao = 10, vendedor_padrao = 2, classifica_padrao = 1, "
        "classifica_nfce = 1, formapag_padrao = 1, tipodoc_padrao = 0, numped_seq = 'S', "
        "grade_produtos = 'N', ped_editar_cli = 'S', modelo_pedido = 0, estoque_negatico = 'S', "
        "permitirvalornegativo = 'S' where id_empresa = 1");
    const char* classificacao =
        "insert into classificacao (id, descricao, tipo, tipo_movimento, baixar_estoque, "
        "gerar_movimento, modelo, devolucao, apropriar_icms_ap, natop) "
        "values (?, ?, ?, 1, ?, 'S', ?, 'N', 'N', ?)";
    const struct {
      int id;
      const char* descricao;
      int tipo;
      const char* baixar;
      const char* modelo;
    } classes[] = {{1, "VENDA", 0, "S", "55"},   {2, "PRE-VENDA", 2, "S", "02"},
                   {3, "DAV", 3, "S", "02"},     {4, "ORCAMENTO", 1, "N", "55"},
                   {5, "SERVICO", 4, "N", "02"}, {6, "VENDA SEM ESTOQUE", 0, "N", "55"}};
    for (const auto& c : classes) {
      exec(classificacao,
           {c.id, s(c.descricao), c.tipo, s(c.baixar), s(c.modelo), s("VENDA DE MERCADORIAS")});
    }
    const char* forma =
        "insert into forma_pagto (id, descricao, gerar_conta, ativo, forma_pagto, quant_pagtos) "
        "values (?, ?, ?, 'T', ?, ?)";
    exec(forma, {1, s("DINHEIRO"), s("N"), s("0"), 1});
    exec(forma, {2, s("BOLETO 30/60/90"), s("S"), s("30/60/90"), 3});
    exec(forma, {3, s("SEM PARCELAS"), s("S"), s("30"), 0});
    exec(forma, {4, s("PRAZO ERRADO"), s("S"), s("x/30"), 2});
    const char* contato =
        "insert into contato (id, nome, ativo, cnpj_cpf, insc_rg, uf_end, end_entrega, "
        "num_end_entrega, compl_ent, bairro_end_entrega, cid_end_entrega, uf_end_ent, "
        "cep_end_entrega) values (?, ?, 'T', ?, ?, 'SP', ?, ?, ?, ?, ?, 'SP', ?)";
    exec(contato, {10,
                   s("CONSUMIDOR"),
                   s("11111111111"),
                   {},
                   s("RUA A"),
                   s("1"),
                   {},
                   s("CENTRO"),
                   s("SÃO PAULO"),
                   s("01001-000")});
    exec(contato,
         {11, s("MARIA DA SILVA"), s("11222333000181"), s("110042490114"), s("RUA DAS FLORES"),
          s("100"), s("SALA 2"), s("JARDIM"), s("CAMPINAS"), s("13010-000")});
    exec(contato, {12,
                   s("MARIANA COSTA"),
                   s("52998224725"),
                   {},
                   s("RUA B"),
                   s("2"),
                   {},
                   s("CENTRO"),
                   s("SANTOS"),
                   s("11010-000")});
    exec(contato, {13,
                   s("JOSÉ ÁVILA"),
                   s("39053344705"),
                   {},
                   s("RUA C"),
                   s("3"),
                   {},
                   s("CENTRO"),
                   s("SOROCABA"),
                   s("18010-000")});
    exec(
        "insert into funcionario (id, nome, ativo, perc_comissao) values (2, 'VENDEDOR PADRÃO', "
        "'T', 0)");
    exec(
        "insert into funcionario (id, nome, ativo, perc_comissao) values (3, 'ANA VENDAS', 'T', "
        "0)");
    exec(
        "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_estadual, "
        "aliq_municipal) values ('69041000', 0, 13.45, 18, 0) matching (codigo, excecao)");
    exec(
        "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_estadual, "
        "aliq_municipal) values ('22030000', 0, 10, 5, 2) matching (codigo, excecao)");
    insereProduto(100, "TIJOLO", 10, 50, "69041000", "N");
    insereProduto(101, "CERVEJA", 20, 100, "22030000", "N");
    insereProduto(102, "GASOLINA", 6, 1000, "27101259", "S");
    insereProduto(103, "CAMISETA POLO", 50, 10, "61051000", "N");

    app::TDmTorvane& dm = create();
    ASSERT_TRUE(dm.Dados_Empresa(1));
    ASSERT_TRUE(dm.Dados_Config(1));
    dm.CarregaDadosEmpresa();
    clientes_ = std::make_unique<app::TDmClientes>(database(), dialogs_, paf_.mascara, clock_);
    produtos_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, dinheiro_, clock_);
    lancamento_ = std::make_unique<app::LancamentoPedido>(
        app::ContextoPedido{dm, *clientes_, *produtos_, dialogs_, liberacao_});
    itens_ = std::make_unique<app::ItensPedido>(*lancamento_, grade_);
    lancamento_->Abre();
  }
  void TearDown() override {
    itens_.reset();
    lancamento_.reset();
    produtos_.reset();
    clientes_.reset();
    DmTorvaneTest::TearDown();
  }

  static QString s(const char* text) { return QString::fromUtf8(text); }

  void insereProduto(int id, const char* descricao, double preco, double estoque, const char* ncm,
                     const char* combustivel) {
    exec(
        "insert into produtos (id, descricao, unidade, ativo, codigo_ncm, excecao_ncm, "
        "edita_desc_ped, bens_consumo, prod_componente, controlar_estoque, combustivel, "
        "tipoprod, estoque, preco_compra, preco_venda, margem_lucro, ean13, cst_interno, "
        "cfop_interno) values (?, ?, 'UN', 'T', ?, 0, 'N', 'N', 'N', 'S', ?, 0, ?, 1, ?, 10, ?, "
        "'000', '5102')",
        {id, s(descricao), s(ncm), s(combustivel), estoque, preco,
         QStringLiteral("78912345%1").arg(id)});
    exec(
        "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
        "values (gen_id(estoque_id, 1), 1, ?, ?, 0)",
        {id, estoque});
    exec(
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
        "csosn, imposto_pfcp, pfcp_embutido) values (gen_id(produto_aliquota_id, 1), ?, 'SP', "
        "'000', '5102', 18, 0, '102', 0, 'N')",
        {id});
  }

  app::Field& pedido(const char* name) {
    return dm_->CdsPedidos.fieldByName(QString::fromUtf8(name));
  }
  app::Field& item(const char* name) {
    return dm_->CdsPedidoItens.fieldByName(QString::fromUtf8(name));
  }
  // The first column of the first row of `sql` with `parameters`.
  QVariant valor(const char* sql, const std::vector<QVariant>& parameters = {}) {
    QSqlQuery query = database().execute(QString::fromUtf8(sql), parameters);
    return query.next() ? query.value(0) : QVariant();
  }
  // The same as a text, without the blanks a CHAR column is padded with.
  QString texto(const char* sql, const std::vector<QVariant>& parameters = {}) {
    return valor(sql, parameters).toString().trimmed();
  }
  double estoque(int produto) {
    return valor("select quantidade from estoque where idproduto = ? and idempresa = 1", {produto})
        .toDouble();
  }
  int contas(int idPedido) {
    return valor("select count(*) from contas where idpedido = ?", {idPedido}).toInt();
  }

  // A new saved order of the customer, classification and payment method; answers its id.
  int novoPedido(int cliente = 11, int classe = 1, int forma = 2) {
    EXPECT_TRUE(lancamento_->Novo());
    pedido("ID_CLASSIFICACAO").setAsInteger(classe);
    pedido("ID_FORMAPAG").setAsInteger(forma);
    pedido("IDCLIENTE").setAsInteger(cliente);
    EXPECT_EQ(lancamento_->InformaCliente(QString::number(cliente)), app::Desfecho::concluido);
    EXPECT_EQ(lancamento_->Confirma(), app::Desfecho::concluido);
    return pedido("ID").asInteger();
  }
  // Adds `quantidade` of `produto` at its own price through the item area (answering Yes).
  app::Desfecho adiciona(int produto, const char* quantidade, const char* desconto = "0",
                         const char* tabela = "") {
    itens_->entrada.codigo = QString::number(produto);
    const app::Desfecho localizado = itens_->LocalizaProduto();
    if (localizado != app::Desfecho::concluido) return localizado;
    itens_->entrada.desconto = s(desconto);
    itens_->entrada.tabela = s(tabela);
    itens_->entrada.quantidade = s(quantidade);
    return itens_->Quantidade();
  }

  LiberacaoRoteirizada liberacao_;
  GradeRoteirizada grade_;
  app::DefaultPafMoneySettings dinheiro_;
  std::unique_ptr<app::TDmClientes> clientes_;
  std::unique_ptr<app::TDmProdutos> produtos_;
  std::unique_ptr<app::LancamentoPedido> lancamento_;
  std::unique_ptr<app::ItensPedido> itens_;
};

}  // namespace apptest
