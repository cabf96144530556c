#include <gtest/gtest.h>

#include <QSqlQuery>

#include <cmath>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/tests/dm_torvane_fixture.h"

namespace apptest {
namespace {

using app::TDmTorvane;

// Company 1 in SP with default customer 10, seller 2, classification 1 and payment 3;
// classifications 1 (NF-e sale), 2 (pre-sale), 3 (DAV) and 4 (other order, model 65);
// product 100 with its SP and MG tax rows.
class DmTorvanePedidosTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    exec(
        "update config set cliente_padrao = 10, vendedor_padrao = 2, classifica_padrao = 1, "
        "classifica_nfce = 4, formapag_padrao = 3, tipodoc_padrao = 1, "
        "perc_patiilha_difal = 60 where id_empresa = 1");
    const char* classes[] = {
        "insert into classificacao (id, descricao, tipo, tipo_movimento, modelo, devolucao, "
        "apropriar_icms_ap, natop) values (1, 'VENDA NFE', 0, 1, '55', 'N', 'N', 'VENDA NF-E')",
        "insert into classificacao (id, descricao, tipo, tipo_movimento, modelo, devolucao, "
        "apropriar_icms_ap, natop) values (2, 'PRE-VENDA', 2, 1, '2', null, 'N', 'PRE VENDA')",
        "insert into classificacao (id, descricao, tipo, tipo_movimento, modelo, devolucao, "
        "apropriar_icms_ap, natop) values (3, 'DAV', 3, 1, '2', 'S', 'N', 'DAV')",
        "insert into classificacao (id, descricao, tipo, tipo_movimento, modelo, devolucao, "
        "apropriar_icms_ap, natop) values (4, 'OUTRA', 1, 1, '65', 'N', 'N', 'OUTRA')",
    };
    for (const char* sql : classes)
      exec(sql);
    exec(
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, preco_compra, margem_lucro, reducao_base, mva, aliquota_pis, "
        "aliquota_cofins, aliquota_ipi, aliquota_icms, cst_pis, cst_cofins, cst_interno, "
        "csosn_interno, cfop_interno, estoque) values (100, 'TIJOLO', 'T', '69041000', 'S', 'N', "
        "'N', 6, 33.339, 10, 40, 1.65, 7.6, 5, 18, '01', '01', '020', '102', '5102', 5)");
    exec(
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
        "csosn, imposto_pfcp, pfcp_embutido) values (1, 100, 'SP', '010', '5405', 18, 0, "
        "'500', 2, 'S')");
    exec(
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
        "csosn, imposto_pfcp, pfcp_embutido) values (2, 100, 'MG', '000', '6102', 12, 0, "
        "'101', 2, 'N')");
    exec(
        "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
        "values (gen_id(prod_imp_difal_id, 1), 'SP', 'MG', 12, 18)");
    app::gNumPedSeq = QStringLiteral("S");
    app::gEstoqueNegativo = QStringLiteral("S");
    app::gPermitirValorNegativo = QStringLiteral("S");
    TDmTorvane& dm = create();
    dm.sPerc_Partilha = 60;
    ASSERT_TRUE(dm.Dados_Empresa(1));
  }

  app::Field& pedido(const char* name) {
    return dm_->CdsPedidos.fieldByName(QString::fromUtf8(name));
  }
  app::Field& item(const char* name) {
    return dm_->CdsPedidoItens.fieldByName(QString::fromUtf8(name));
  }

  // A saved order of classification `classe` delivered to `uf`; answers its id.
  int novoPedido(int classe, const char* uf) {
    dm_->Dados_Pedido(0);
    dm_->CdsPedidos.append();
    pedido("ID_CLASSIFICACAO").setAsInteger(classe);
    pedido("UF_END_ENTREGA").setAsString(QString::fromUtf8(uf));
    EXPECT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
    const int id = pedido("ID").asInteger();
    dm_->Dados_PedidoItens(id);
    return id;
  }
};

TEST_F(DmTorvanePedidosTest, ANewOrderTakesItsDefaults) {
  TDmTorvane& dm = *dm_;
  dm.sNumItem = 7;
  dm.Dados_Pedido(0);
  dm.CdsPedidos.append();
  const int id = pedido("ID").asInteger();
  EXPECT_GT(id, 0);
  EXPECT_EQ(pedido("PEDIDO_NUM").asString(),
            QStringLiteral("%1").arg(id, 10, 10, QLatin1Char('0')));
  EXPECT_EQ(pedido("DATA_PEDIDO").asDateTime(), *fiscal::DateTime::fromDate(2024, 3, 15));
  EXPECT_EQ(pedido("HORA_PEDIDO").asDateTime().timePart(), clock_.now().timePart());
  EXPECT_EQ(pedido("IDEMPRESA").asInteger(), 1);
  EXPECT_EQ(pedido("IDCLIENTE").asInteger(), 10);
  EXPECT_EQ(pedido("ID_VENDEDOR").asInteger(), 2);
  EXPECT_EQ(pedido("ID_CLASSIFICACAO").asInteger(), 1);
  EXPECT_EQ(pedido("ID_FORMAPAG").asInteger(), 3);
  EXPECT_EQ(pedido("TIPODOC").asInteger(), 1);
  for (const char* flag :
       {"CONFIRMADA", "ENTREGUE", "CANCELADO", "DAV", "ABASTECIMENTO", "DEVOLUCAO", "NOTAMANUAL"}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(pedido(flag).asString(), QStringLiteral("N"));
  }
  for (const char* zero : {"VALOR", "VALOR_TOTAL", "MARGEM_VENDA", "COO", "CCF", "GNF", "CER"}) {
    SCOPED_TRACE(zero);
    EXPECT_FALSE(pedido(zero).isNull());
    EXPECT_EQ(pedido(zero).asFloat(), 0);
  }
  EXPECT_EQ(dm.sNumItem, 0);

  app::gModeloDocumento = 1;
  dm.CdsPedidos.cancel();
  dm.CdsPedidos.append();
  EXPECT_EQ(pedido("ID_CLASSIFICACAO").asInteger(), 4);  // the NFC-e classification
}

TEST_F(DmTorvanePedidosTest, NoOrderInAClosedStockMonth) {
  exec(
      "insert into fechamento_est (id, mes, ano, id_produto, idempresa) "
      "values (1, '03', '2024', 100, 1)");
  dm_->Dados_Pedido(0);
  EXPECT_THROW(dm_->CdsPedidos.append(), app::EAbort);
  EXPECT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsBrowse);
  EXPECT_EQ(dialogs_.texts(),
            std::vector<QString>{
                QStringLiteral("Não é permitido movimentação de pedidos para o mes fechado!!!")});
}

TEST_F(DmTorvanePedidosTest, TheOperatorTypesTheOrderNumber) {
  app::gNumPedSeq = QStringLiteral("N");
  exec(
      "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa) "
      "values (900, '000045', 10, 2, 1, 1)");
  dialogs_.queueInput(QStringLiteral("45"));  // taken
  dialogs_.queueInput(QStringLiteral(" 46 "));
  dm_->Dados_Pedido(0);
  dm_->CdsPedidos.append();
  EXPECT_EQ(pedido("PEDIDO_NUM").asString(), QStringLiteral("000046"));
  EXPECT_EQ(
      dialogs_.texts(),
      (std::vector<QString>{QStringLiteral("Informe o Numero do Pedido"),
                            QStringLiteral("Pedido já cadastrado no aplicativo. verifique!!!"),
                            QStringLiteral("Informe o Numero do Pedido")}));
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido where pedido_num = '000046'")),
            QStringLiteral("1"));
}

TEST_F(DmTorvanePedidosTest, CancellingTheOrderNumber) {
  app::gNumPedSeq = QStringLiteral("N");
  dialogs_.queueInput(std::nullopt);
  dm_->Dados_Pedido(0);
  dm_->CdsPedidos.append();
  EXPECT_TRUE(pedido("PEDIDO_NUM").isNull());
  EXPECT_EQ(dialogs_.texts().back(),
            QStringLiteral("Será necessário informar o número do pedido para inserir dados!!!"));

  // An order that has a number: cancelling says nothing.
  const std::size_t shown = dialogs_.texts().size();
  pedido("PEDIDO_NUM").setAsString(QStringLiteral("000001"));
  dialogs_.queueInput(std::nullopt);
  EXPECT_FALSE(dm_->InformaNumped());
  EXPECT_EQ(dialogs_.texts().size(), shown + 1);  // the prompt only
}

TEST_F(DmTorvanePedidosTest, OrderRulesRefuseWithTheirMessages) {
  const struct {
    const char* name;
    const char* column;
    QVariant value;
    const char* message;
  } cases[] = {
      {"negative discount", "DESCONTO", -0.01, "Não é permitido valores negativos!!!"},
      {"negative addition", "ACRESCIMO", -1, "Não é permitido valores negativos!!!"},
      {"negative value", "VALOR", -5, "Não é permitido valores negativos!!!"},
      {"DAV for the default customer", "ID_CLASSIFICACAO", 3,
       "Não é permitido DAV com cliente padrão!!!"},
      {"no customer", "IDCLIENTE", QVariant(), "É necessário informar o cliente!!!"},
      {"negative customer", "IDCLIENTE", -1, "É necessário informar o cliente!!!"},
      // Beyond the note's field and the NUMERIC(18,4) column, which would keep
      // -922337203685477.5808.
      {"freight beyond any column", "VALOR_FRETE", 1e300,
       "O valor 1e+300 em \"Frete\" passa do que a NF-e comporta nesse campo: no máximo "
       "9.999.999.999.999,99."},
      {"freight beyond the note's field", "VALOR_FRETE", 99999999999999.0,
       "O valor 99.999.999.999.999,00 em \"Frete\" passa do que a NF-e comporta nesse campo: no "
       "máximo 9.999.999.999.999,99."},
      {"negative freight", "VALOR_FRETE", -1,
       "Não é permitido valor negativo em Frete: informe um valor de 0 a 9.999.999.999.999,99."},
      {"insurance with a fraction of a cent", "VALOR_SEGURO", 0.005,
       "O valor 0,005 em \"Seguro\" tem mais casas decimais do que a NF-e leva nesse campo: no "
       "máximo 2 (centavos, como 0,01)."},
      {"other charges with a fraction of a cent", "OUTRAS_DESPESAS", 1.0001,
       "O valor 1,0001 em \"Outras Despesas\" tem mais casas decimais do que a NF-e leva nesse "
       "campo: no máximo 2 (centavos, como 0,01)."},
      {"a total below zero", "VALOR_TOTAL", -995,
       "O valor em \"Total Pedido\" ficaria negativo (-995,00): um desconto passa do valor sobre o "
       "qual é dado. Reduza o desconto."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dm_->Dados_Pedido(0);
    dm_->CdsPedidos.append();
    pedido(c.column).setValue(c.value);
    const std::size_t shown = dialogs_.texts().size();
    EXPECT_FALSE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
    EXPECT_EQ(dm_->CdsPedidos.state(), app::TDataSetState::dsInsert);
    ASSERT_EQ(dialogs_.texts().size(), shown + 1);
    EXPECT_EQ(dialogs_.texts().back(), QString::fromUtf8(c.message));
    dm_->CdsPedidos.cancel();
  }
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido")), QStringLiteral("0"));
}

TEST_F(DmTorvanePedidosTest, OrderRulesCopyTheClassificationAndGiveNumbers) {
  const struct {
    const char* name;
    int classe;
    const char* natop;
    const char* modelo;
    int tipo;
    bool numpv;
    const char* dav;
    const char* devolucao;
  } cases[] = {
      {"NF-e sale", 1, "VENDA NF-E", "55", 0, false, "N", "N"},
      {"pre-sale", 2, "PRE VENDA", "2", 2, true, "N", "N"},
      {"unknown classification after a pre-sale row", 77, "VENDA DE MERCADORIAS", "", 0, false, "N",
       "N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dm_->Dados_Pedido(0);
    dm_->CdsPedidos.append();
    pedido("ID_CLASSIFICACAO").setAsInteger(c.classe);
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
    ASSERT_TRUE(dm_->Dados_Pedido(pedido("ID").asInteger()));
    EXPECT_EQ(pedido("NATOP").asString(), QString::fromUtf8(c.natop));
    EXPECT_EQ(pedido("MODELO").asString().trimmed(), QString::fromUtf8(c.modelo));
    EXPECT_EQ(pedido("TIPO_PEDIDO").asInteger(), c.tipo);
    EXPECT_EQ(pedido("NUMPV").asString().size(), c.numpv ? 10 : 0);
    EXPECT_EQ(pedido("DAV").asString(), QString::fromUtf8(c.dav));
    EXPECT_EQ(pedido("DEVOLUCAO").asString(), QString::fromUtf8(c.devolucao));
    EXPECT_EQ(pedido("SINCRONIZADO").asString(), QStringLiteral("N"));
    EXPECT_EQ(pedido("MD5REGISTRO").asString().size(), 32);
    EXPECT_EQ(pedido("DATA_PEDIDO").asDateTime(), clock_.now());
  }
}

TEST_F(DmTorvanePedidosTest, ADavTakesItsNumberAndLosesItWhenReclassified) {
  dm_->Dados_Pedido(0);
  dm_->CdsPedidos.append();
  pedido("ID_CLASSIFICACAO").setAsInteger(3);
  pedido("IDCLIENTE").setAsInteger(11);
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
  EXPECT_EQ(pedido("DAV").asString(), QStringLiteral("S"));
  EXPECT_EQ(pedido("NUMDAV").asString().size(), 10);
  EXPECT_EQ(pedido("DEVOLUCAO").asString(), QStringLiteral("S"));
  dm_->CdsPedidos.edit();
  pedido("ID_CLASSIFICACAO").setAsInteger(1);
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
  EXPECT_EQ(pedido("DAV").asString(), QStringLiteral("N"));
  EXPECT_TRUE(pedido("NUMDAV").isNull());
}

TEST_F(DmTorvanePedidosTest, WhileDigestsAreAdjustedOnlyTheDigestAndDateChange) {
  dm_->xAtMD5 = true;
  dm_->Dados_Pedido(0);
  dm_->CdsPedidos.append();
  pedido("DESCONTO").setAsFloat(-3);
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
  EXPECT_TRUE(dialogs_.texts().empty());
  EXPECT_TRUE(pedido("NATOP").isNull());
  EXPECT_TRUE(pedido("SINCRONIZADO").isNull());
  EXPECT_EQ(pedido("MD5REGISTRO").asString().size(), 32);
  EXPECT_EQ(pedido("DATA_PEDIDO").asDateTime(), clock_.now());
}

struct ItemCase {
  const char* name;
  int classe;  // 1: NF-e sale, 4: any other order
  const char* uf;
  double quantidade, valor, desconto;
  const char* cst;  // the item's own CST ("" takes the product's or the state row's)
  double valorTotal, baseIcms, valorIcms, baseIcmsSt, valorIcmsSt, basePis, valorPis, valorFcp,
      valorIcmsInterno, valorIcmsDest;
};

TEST_F(DmTorvanePedidosTest, ItemTaxValues) {
  // Product 100 charges IPI at 5 %, sold by a manufacturer of the normal regime (a Simples
  // Nacional company charges none); the orders' customer has no CNPJ: a final consumer, whose
  // ICMS base takes the IPI.
  exec("update empresa set crt = 2 where id = 1");
  const ItemCase cases[] = {
      // A coupon's item: 3 x 10.00 - 1.50 = 28.50; product CST 020 with 10 % reduction: base
      // 25.65, ICMS 4.61; PIS 1.65 % of the whole 28.50: 0.47.
      {"other order, situation 20", 4, "SP", 3, 10, 1.5, "", 28.5, 25.65, 4.61, 0, 0, 28.5, 0.47, 0,
       0, 0},
      // IPI 5.00; own base 100.00 + 5.00 = 105.00 at 18 + 2 of the fund inside: 21.00. Sold to
      // its final consumer, the row's ST is left out (LC 87/1996 arts. 6 and 8: ST is retained
      // for the operations that follow): no ST base (it was 147.00, ST 8.40). The fund's part: 2 %
      // of 105.00. PIS on 100.00 less the own 18.90 stated (the fund stays, Tema 69): 81.10 x
      // 1.65 % = 1.33815 -> 1.34.
      {"NF-e sale, situation 10", 1, "SP", 1, 100, 0, "", 100, 105, 21, 0, 0, 81.1, 1.34, 2.1, 0,
       0},
      // Rate 18 on 12.2112 less 10 %: 10.99, 1.9782 is cut to 1.97.
      {"other order, truncated", 4, "SP", 1, 12.2112, 0, "", 12.2112, 10.99, 1.97, 0, 0, 12.2112,
       0.2, 0, 0, 0},
      // MG row CST 000 at 12 % on 100.00 + 5.00 of IPI: 12.60. Destination 18 %: 6 % of 105.00 =
      // 6.30, all the destination's since 2019; its fund 2 % of 105.00 = 2.10. PIS on 100.00 less
      // the 12.60 and the 6.30 stated: 81.10, 1.34.
      {"NF-e sale to MG", 1, "MG", 2, 50, 0, "", 100, 105, 12.6, 0, 0, 81.1, 1.34, 2.1, 0, 6.3},
      // The item's own CST is kept and rules: 41 bears no ICMS, nor a share. PIS 1.65 % of
      // 10.00 = 0.165, rounded half up: 0.17.
      {"own CST kept", 1, "MG", 1, 10, 0, "041", 10, 0, 0, 0, 0, 10, 0.17, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    novoPedido(c.classe, c.uf);
    dm_->CdsPedidoItens.append();
    item("IDPRODUTO").setAsInteger(100);
    item("QUANTIDADE").setAsFloat(c.quantidade);
    item("VALOR").setAsFloat(c.valor);
    item("DESCONTO").setAsFloat(c.desconto);
    if (*c.cst != '\0') item("CST").setAsString(QString::fromUtf8(c.cst));
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_))
        << dialogs_.texts().back().toStdString();
    const auto near = [&](const char* column, double expected) {
      EXPECT_NEAR(item(column).asFloat(), expected, 0.00005) << column;
    };
    near("VALOR_TOTAL", c.valorTotal);
    near("BASE_ICMS", c.baseIcms);
    near("VALOR_ICMS", c.valorIcms);
    near("BASE_ICMS_ST", c.baseIcmsSt);
    near("VALOR_ICMS_ST", c.valorIcmsSt);
    near("BASE_PIS", c.basePis);
    near("BASE_COFINS", c.basePis);
    near("BASE_IPI", c.valorTotal);
    near("VALOR_IPI", std::trunc(c.valorTotal * 5) / 100);
    near("VALOR_PIS", c.valorPis);
    near("VALOR_FCP", c.valorFcp);
    near("VALOR_ICMS_INTERNO", c.valorIcmsInterno);
    near("VALOR_ICMS_DEST", c.valorIcmsDest);
    EXPECT_EQ(item("MD5REGISTRO").asString().size(), 32);
    EXPECT_EQ(item("NUM_ITEM").asInteger(), 1);
  }
}

TEST_F(DmTorvanePedidosTest, ItemCodesAndMargin) {
  novoPedido(4, "SP");
  dm_->CdsPedidoItens.append();
  item("IDPRODUTO").setAsInteger(100);
  item("QUANTIDADE").setAsFloat(1);
  item("VALOR").setAsFloat(10);
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_));
  EXPECT_EQ(item("CST").asString(), QStringLiteral("020"));
  EXPECT_EQ(item("CSOSN").asString(), QStringLiteral("102"));
  EXPECT_EQ(item("CFOP").asString(), QStringLiteral("5102"));
  EXPECT_EQ(item("CST_PIS").asString(), QStringLiteral("01"));
  EXPECT_DOUBLE_EQ(item("MARGEM").asFloat(), 40);  // (10 - 6) / 10, price differs from 0

  dm_->CdsPedidoItens.edit();
  item("VALOR_REAL").setAsFloat(10);
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_));
  EXPECT_DOUBLE_EQ(item("MARGEM").asFloat(), 33.33);  // the product's margin, cut
}

TEST_F(DmTorvanePedidosTest, ItemRulesRefuseWithTheirMessages) {
  const struct {
    const char* name;
    int classe;
    const char* uf;
    int produto;
    double quantidade, valor;
    const char* estoqueNegativo;
    const char* message;
  } cases[] = {
      {"zero quantity", 4, "SP", 100, 0, 10, "S", "Não é permitido valores negativos!!!"},
      {"negative value", 4, "SP", 100, 1, -1, "S", "Não é permitido valores negativos!!!"},
      {"beyond the stock", 4, "SP", 100, 6, 10, "N",
       "O produto não pode fica com estoque negativo. Verifique!!!"},
      {"no product", 4, "SP", 0, 1, 10, "S", "É necessário selecionar o produto!!!"},
      {"no tax row for the state", 1, "BA", 100, 1, 10, "S",
       "É necessário cadastrar a aliquota do produto para o estado do cliente!!!"},
      {"a unit price beyond the note's", 4, "SP", 100, 1, 1e12, "S",
       "O valor 1.000.000.000.000,0000 em \"Valor Unitário\" passa do que a NF-e comporta nesse "
       "campo: no máximo 99.999.999.999,9999."},
      // 1000 x 99,999,999,999.00 = 99,999,999,999,000.00, above 13 integer digits.
      {"an item's total beyond the note's", 4, "SP", 100, 1000, 99999999999.0, "S",
       "O valor 99.999.999.999.000,00 em \"Valor Total\" passa do que a NF-e comporta nesse "
       "campo: no máximo 9.999.999.999.999,99."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::gEstoqueNegativo = QString::fromUtf8(c.estoqueNegativo);
    novoPedido(c.classe, c.uf);
    dm_->CdsPedidoItens.append();
    item("IDPRODUTO").setAsInteger(c.produto);
    item("QUANTIDADE").setAsFloat(c.quantidade);
    item("VALOR").setAsFloat(c.valor);
    EXPECT_FALSE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_));
    EXPECT_EQ(dm_->CdsPedidoItens.state(), app::TDataSetState::dsInsert);
    EXPECT_EQ(dialogs_.texts().back(), QString::fromUtf8(c.message));
    dm_->CdsPedidoItens.cancel();
  }
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido_itens")), QStringLiteral("0"));
}

TEST_F(DmTorvanePedidosTest, StockCheckIsSkippedWhileSettlingPendingSales) {
  app::gEstoqueNegativo = QStringLiteral("N");
  dm_->xSolucaoPendentes = true;
  novoPedido(4, "SP");
  dm_->CdsPedidoItens.append();
  item("IDPRODUTO").setAsInteger(100);
  item("QUANTIDADE").setAsFloat(6);
  item("VALOR").setAsFloat(10);
  EXPECT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_));
}

TEST_F(DmTorvanePedidosTest, APriceBelowCostWarnsAndSaves) {
  app::gPermitirValorNegativo = QStringLiteral("N");
  novoPedido(4, "SP");
  dm_->CdsPedidoItens.append();
  item("IDPRODUTO").setAsInteger(100);
  item("QUANTIDADE").setAsFloat(1);
  item("VALOR").setAsFloat(5.9999);
  EXPECT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_));
  EXPECT_EQ(dialogs_.texts().back(),
            QStringLiteral("O Preco de Venda não pode ser menor que preço de compra!!!"));
}

TEST_F(DmTorvanePedidosTest, ItemsAppendedBeforeApplyShareTheirNumber) {
  const int id = novoPedido(4, "SP");
  for (int i = 0; i < 2; ++i) {
    dm_->CdsPedidoItens.append();
    item("IDPRODUTO").setAsInteger(100);
    item("QUANTIDADE").setAsFloat(1);
    item("VALOR").setAsFloat(10);
    dm_->CdsPedidoItens.post();
  }
  EXPECT_EQ(item("NUM_ITEM").asInteger(), 1);
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_));
  dm_->CdsPedidoItens.append();
  EXPECT_EQ(item("NUM_ITEM").asInteger(), 2);
  EXPECT_EQ(item("IDPEDIDO").asInteger(), id);
  dm_->CdsPedidoItens.cancel();
}

TEST_F(DmTorvanePedidosTest, TheOrderSumsTheTaxesOfItsAppliedItems) {
  const int id = novoPedido(4, "SP");
  for (int i = 0; i < 2; ++i) {
    dm_->CdsPedidoItens.append();
    item("IDPRODUTO").setAsInteger(100);
    item("QUANTIDADE").setAsFloat(1);
    item("VALOR").setAsFloat(100);
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_));
  }
  const auto sums = dm_->RetornaValoresTributarios(id);
  ASSERT_TRUE(sums.has_value());
  EXPECT_DOUBLE_EQ(sums->base_icms, 180);
  EXPECT_DOUBLE_EQ(sums->valor_icms, 32.4);
  dm_->CdsPedidos.edit();
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
  EXPECT_DOUBLE_EQ(pedido("BASE_ICMS").asFloat(), 180);
  EXPECT_DOUBLE_EQ(pedido("VALOR_ICMS").asFloat(), 32.4);
  EXPECT_DOUBLE_EQ(pedido("BASE_PIS").asFloat(), 200);  // PIS over the goods, not the ICMS base
  EXPECT_DOUBLE_EQ(pedido("VALOR_ICMS_DEST").asFloat(), 0);
}

TEST_F(DmTorvanePedidosTest, PaymentFormsAndCompositionTakeTheOrder) {
  const int id = novoPedido(4, "SP");
  dm_->CdsPedidos.edit();
  pedido("COO").setAsInteger(321);
  pedido("NUMSERIEECF").setAsString(QStringLiteral("BE0123"));
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
  dm_->Dados_PedidoFP(id, false);
  app::ClientDataSet& fp = dm_->CdsPedidoFP;
  fp.append();
  EXPECT_EQ(fp.fieldByName(QStringLiteral("IDPEDIDO")).asInteger(), id);
  EXPECT_EQ(fp.fieldByName(QStringLiteral("VINCULAR")).asString(), QStringLiteral("N"));
  EXPECT_EQ(fp.fieldByName(QStringLiteral("CONFIRMADO")).asString(), QStringLiteral("N"));
  fp.fieldByName(QStringLiteral("ID_FORMAPAG_CUPOM")).setAsInteger(1);
  ASSERT_TRUE(app::GravaClientDataSet(fp, dialogs_));
  EXPECT_EQ(fp.fieldByName(QStringLiteral("COO")).asInteger(), 321);
  EXPECT_EQ(fp.fieldByName(QStringLiteral("NUMSERIEECF")).asString(), QStringLiteral("BE0123"));
  EXPECT_EQ(fp.fieldByName(QStringLiteral("MD5REGISTRO")).asString().size(), 32);
  EXPECT_TRUE(dm_->Dados_PedidoFP(id, false));
  EXPECT_FALSE(dm_->Dados_PedidoFP(id, true));  // not flagged for linking

  dm_->Dados_PedidoCompItem(id, 0);
  dm_->CdsPedidoCompItem.append();
  EXPECT_EQ(dm_->CdsPedidoCompItem.fieldByName(QStringLiteral("ID_PEDIDO")).asInteger(), id);
  EXPECT_EQ(dm_->CdsPedidoCompItem.fieldByName(QStringLiteral("TOTAL_M2")).asFloat(), 0);
  dm_->CdsPedidoCompItem.cancel();
}

TEST_F(DmTorvanePedidosTest, MandatoryFieldsOfTheOrder) {
  dm_->Dados_Pedido(0);
  dm_->CdsPedidos.append();
  EXPECT_TRUE(dm_->VerificaCampos());
  pedido("ID_FORMAPAG").setAsInteger(0);
  EXPECT_THROW(dm_->VerificaCampos(), app::EAbort);
  EXPECT_EQ(dialogs_.texts().back(),
            QStringLiteral("Os campos indicados com * são de preenchimento obrigatórios."));
}

TEST_F(DmTorvanePedidosTest, PeriodQueryBindsItsDates) {
  const auto insert = [&](int id, const char* entrega, int coo, const char* confirmada,
                          const char* caixa) {
    exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, data_entrega, coo, confirmada, modelo, caixa) "
        "values (?, ?, 10, 2, 1, 1, ?, ?, ?, '55', ?)",
        {id, QString::number(id), QString::fromUtf8(entrega), coo, QString::fromUtf8(confirmada),
         QString::fromUtf8(caixa)});
  };
  insert(1, "2024-03-01 00:00", 5, "S", "001");
  insert(2, "2024-03-10 00:00", 6, "N", "001");
  insert(3, "2024-03-10 00:00", 0, "S", "002");
  insert(4, "2024-04-01 00:00", 7, "S", "001");
  insert(5, "2024-03-31 18:45", 8, "S", "001");  // the last day, at a time of day
  const auto ids = [&] {
    std::vector<int> found;
    for (dm_->CdsPedidos.first(); !dm_->CdsPedidos.eof(); dm_->CdsPedidos.next())
      found.push_back(pedido("ID").asInteger());
    return found;
  };
  const auto marco1 = *fiscal::DateTime::fromDate(2024, 3, 1);
  const auto marco31 = *fiscal::DateTime::fromDate(2024, 3, 31);
  EXPECT_TRUE(dm_->Dados_Pedido(marco1, marco31, QString(), 1, false));
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_TRUE(dm_->Dados_Pedido(marco1, marco31, QString(), 0, false));
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 5}));
  EXPECT_TRUE(dm_->Dados_Pedido(marco1, marco31, QString(), 0, true));
  EXPECT_EQ(ids(), (std::vector<int>{1, 5}));
  EXPECT_TRUE(dm_->Dados_Pedido(marco1, marco31, QStringLiteral("002"), 1, false));
  EXPECT_EQ(ids(), (std::vector<int>{3}));
  EXPECT_FALSE(dm_->Dados_Pedido(marco1, marco31, QStringLiteral("'--"), 1, false));
}

// The discount spread over the items by the database procedure: proportional shares in cents,
// the rounding rest on the last item by number, cancelled items at 0, nothing else touched.
TEST_F(DmTorvanePedidosTest, TheOrderDiscountIsSpreadOverItsItems) {
  struct Item {
    double total;
    const char* cancelado;
    double rateio;
  };
  const struct {
    const char* name;
    double desconto;
    std::vector<Item> itens;  // in NUM_ITEM order
  } cases[] = {
      {"proportional", 10, {{10, "N", 1}, {20, "N", 2}, {70, "N", 7}}},
      {"rest on the last", 10, {{10, "N", 3.33}, {10, "N", 3.33}, {10, "N", 3.34}}},
      {"cancelled item", 10, {{10, "N", 3.33}, {50, "S", 0}, {10, "N", 3.33}, {10, "N", 3.34}}},
      {"half cent rounds up", 0.01, {{50, "N", 0.01}, {50, "N", 0}}},
      {"no discount", 0, {{10, "N", 0}, {20, "N", 0}}},
  };
  dm_->sRateioDescItens = QStringLiteral("S");
  int pedidoId = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++pedidoId;
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, desconto) "
        "values (?, 10, 2, 1, 1, ?)",
        {pedidoId, c.desconto});
    // Items stored in reverse order of their number: the last item is found by NUM_ITEM.
    for (int i = static_cast<int>(c.itens.size()); i >= 1; --i) {
      const Item& item = c.itens[static_cast<std::size_t>(i - 1)];
      exec(
          "insert into pedido_itens (id, idpedido, idproduto, num_item, valor, quantidade, "
          "valor_total, cancelado, desconto_total) values (?, ?, 100, ?, ?, 1, ?, ?, 99)",
          {pedidoId * 100 + i, pedidoId, i, item.total, item.total,
           QString::fromUtf8(item.cancelado)});
    }
    const auto rateios = [&] {  // in cents
      std::vector<long long> valores;
      QSqlQuery query =
          database().execute(QStringLiteral("select desconto_total, valor_total from pedido_itens "
                                            "where idpedido = ? order by num_item"),
                             {pedidoId});
      while (query.next()) {
        valores.push_back(std::llround(query.value(0).toDouble() * 100));
        EXPECT_DOUBLE_EQ(query.value(1).toDouble(),
                         c.itens[valores.size() - 1].total);  // the totals stay
      }
      return valores;
    };
    std::vector<long long> expected;
    for (const Item& item : c.itens)
      expected.push_back(std::llround(item.rateio * 100));
    dm_->VerificaRateiaDescontoNota(pedidoId);
    EXPECT_EQ(rateios(), expected);
    dm_->VerificaRateiaDescontoNota(pedidoId);
    EXPECT_EQ(rateios(), expected) << "a second run changes nothing";
  }
  dm_->sRateioDescItens = QStringLiteral("N");
  exec("update pedido_itens set desconto_total = 99 where idpedido = 51");
  dm_->VerificaRateiaDescontoNota(51);
  EXPECT_EQ(
      scalar(QStringLiteral("select min(desconto_total) from pedido_itens where idpedido = 51")),
      QStringLiteral("99"));
}

}  // namespace
}  // namespace apptest
