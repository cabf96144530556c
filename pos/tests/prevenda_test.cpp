// Pending pre-sales closed on the fiscal printer as coupons cancelled at once (a golden printer
// log in tests/data/restaurante), the lists of pending DAVs and pre-sales, and the DAV lookup.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "pos/tests/restaurante_fixture.h"

namespace postest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Order 20, pre-sale 0000000005 of customer 2 (with a CPF) from the evening before: a pizza, a
// cancelled soft drink and two puddings. Order 21, a pre-sale of the fixture's day after noon;
// order 22, a DAV; order 23, a pre-sale already printed (COO 9).
const char* const kPrevendas[] = {
    "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
    "id_formapag, data_pedido, hora_pedido, valor, desconto, acrescimo, valor_total, cliente, "
    "cnpjcpf, numpv, numdav, confirmada, cancelado, abastecimento, coo, valor_carga_trib, "
    "val_carga_fed, val_carga_est, val_carga_mun) values (20, '0000000020', 2, 1, 1, 1, 1, "
    "'2024-03-14 18:00:00', '1899-12-30 18:00:00', 64, 0, 0, 64, 'JOSE DA SILVA', "
    "'111.444.777-35', '0000000005', '', 'S', 'N', 'N', 0, 6.4, 1.2, 5.2, 0)",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (200, 20, 1, 1, "
    "'PIZZA MUSSARELA GRANDE', '7890000000101', 'UN', 1, 40, 0, 0, 40, 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (201, 20, 2, 2, "
    "'REFRIGERANTE LATA', '7890000000102', 'UN', 1, 6, 0, 0, 6, 'S')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (202, 20, 3, 3, "
    "'PUDIM DE LEITE', '7890000000103', 'UN', 2, 12, 0, 0, 24, 'N')",
    "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
    "id_formapag, data_pedido, valor_total, numpv, numdav, confirmada, cancelado, abastecimento, "
    "coo) values (21, '0000000021', 1, 1, 1, 1, 1, '2024-03-15 12:00:00', 10, '0000000006', '', "
    "'S', 'N', 'N', 0)",
    "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
    "id_formapag, data_pedido, valor_total, numpv, numdav, confirmada, cancelado, abastecimento, "
    "coo) values (22, '0000000022', 1, 1, 1, 1, 1, '2024-03-14 10:00:00', 10, '', '0000000055', "
    "'S', 'N', 'N', 0)",
    "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
    "id_formapag, data_pedido, valor_total, numpv, numdav, confirmada, cancelado, abastecimento, "
    "coo) values (23, '0000000023', 1, 1, 1, 1, 1, '2024-03-14 11:00:00', 10, '0000000004', '', "
    "'S', 'N', 'N', 9)",
};

class PrevendaTest : public RestauranteTest {
 protected:
  void SetUp() override {
    RestauranteTest::SetUp();
    for (const char* sql : kPrevendas)
      exec(sql);
  }
  // Closes the pre-sales pending up to the fixture's morning: the answer, or "EAbort".
  std::string fechaPrevendas() {
    try {
      return dm_->LocalizaCancelaPrevendaPendente(instante(2024, 3, 15, 10, 0, 0)) ? "true"
                                                                                   : "false";
    } catch (const app::EAbort&) {
      return "EAbort";
    }
  }
};

TEST_F(PrevendaTest, APendingPreSaleIsPrintedAndCancelledAtOnce) {
  exec("update empresa set uf = 'PB' where id = 1");
  ASSERT_TRUE(dm_->Dados_Empresa(1));
  app::gEstoqueNegativo = QStringLiteral("N");  // the stock check is skipped meanwhile
  EXPECT_EQ(fechaPrevendas(), "false");
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  EXPECT_FALSE(dm_->xSolucaoPendentes);
  confereLog("prevenda_cancelada.txt");

  // The order is cancelled and keeps its customer, who was the coupon's consumer; the coupon's
  // payment is recorded. The pre-sale of the afternoon, the DAV and the printed one are untouched.
  EXPECT_THAT(isqlRows("select p.id || ' ' || p.cancelado || ' ' || p.idcliente || ' ' || "
                       "coalesce(p.cliente, '') || ' ' || p.coo || ' ' || coalesce(p.numpv, '') "
                       "from pedido p order by p.id"),
              ElementsAre("20 S 2 JOSE DA SILVA 1 0000000005", "21 N 1  0 0000000006", "22 N 1  0",
                          "23 N 1  9 0000000004"));
  EXPECT_THAT(isqlRows("select f.idpedido || ' ' || f.descricao || ' ' || "
                       "cast(f.valor as numeric(9,2)) || ' ' || f.coo from pedido_formapag f"),
              ElementsAre("20 Dinheiro 64.00 1"));
  EXPECT_EQ(ecf().Estado(), app::estLivre);
  ASSERT_TRUE(dm_->Dados_DavPrevendaAbertos(2));
  EXPECT_EQ(dm_->CdsDavPV.recordCount(), 1);  // the afternoon's
}

TEST_F(PrevendaTest, AMissingProductStopsBeforeThePrinterIsTold) {
  exec("update pedido_itens set idproduto = 99 where id = 202");
  EXPECT_EQ(fechaPrevendas(), "EAbort");
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(QStringLiteral("O produto do item 3 (PUDIM DE LEITE) da pré-venda "
                                         "0000000005 não foi encontrado. Nenhum cupom foi "
                                         "emitido.")));
  EXPECT_THAT(registro(), IsEmpty());
  EXPECT_FALSE(dm_->xSolucaoPendentes);
  EXPECT_EQ(scalar(QStringLiteral("select cancelado || coo from pedido where id = 20")),
            QStringLiteral("N0"));
}

TEST_F(PrevendaTest, AFailedClosingCancelsTheCouponAndKeepsThePreSalePending) {
  ecf().FalharNaProxima("FechaCupom", "Falha simulada");
  EXPECT_EQ(fechaPrevendas(), "EAbort");
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(QStringLiteral("Não foi possível fechar o cupom fiscal da pré-venda "
                                         "0000000005 no ECF. O cupom foi cancelado.")));
  EXPECT_EQ(registro().back(), "CancelaCupom|0");
  EXPECT_EQ(ecf().Estado(), app::estLivre);
  EXPECT_FALSE(dm_->xSolucaoPendentes);
  EXPECT_EQ(scalar(QStringLiteral("select cancelado || coo || (select count(*) from "
                                  "pedido_formapag) from pedido where id = 20")),
            QStringLiteral("N00"));
}

TEST_F(PrevendaTest, PendingListsByKind) {
  const struct {
    int tipo;
    std::vector<int> pedidos;
  } casos[] = {
      {0, {20, 21, 22}},  // a DAV or a pre-sale
      {1, {22}},          // a DAV
      {2, {20, 21}},      // a pre-sale
      {3, {1, 20, 21, 22}},
  };
  // An order without either number, confirmed and not printed.
  exec(
      "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
      "valor_total, numpv, numdav, confirmada, cancelado, abastecimento, coo) values (1, '1', 1, "
      "1, 1, 1, 10, '', '', 'S', 'N', 'N', 0)");
  // Not listed by any kind: a fuelling, a cancelled and an unconfirmed order.
  exec(
      "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
      "valor_total, numpv, numdav, confirmada, cancelado, abastecimento, coo) values (2, '2', 1, "
      "1, 1, 1, 10, '1', '', 'S', 'N', 'S', 0)");
  exec(
      "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
      "valor_total, numpv, numdav, confirmada, cancelado, abastecimento, coo) values (3, '3', 1, "
      "1, 1, 1, 10, '1', '', 'S', 'S', 'N', 0)");
  exec(
      "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
      "valor_total, numpv, numdav, confirmada, cancelado, abastecimento, coo) values (4, '4', 1, "
      "1, 1, 1, 10, '1', '', 'N', 'N', 'N', 0)");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    ASSERT_TRUE(dm_->Dados_DavPrevendaAbertos(c.tipo));
    dm_->CdsDavPV.setIndexFieldNames(QStringLiteral("ID"));
    std::vector<int> ids;
    for (dm_->CdsDavPV.first(); !dm_->CdsDavPV.eof(); dm_->CdsDavPV.next())
      ids.push_back(dm_->CdsDavPV.fieldByName(QStringLiteral("ID")).asInteger());
    EXPECT_EQ(ids, c.pedidos);
  }
}

TEST_F(PrevendaTest, ADavNumberIsLookedUpInTheCurrentCompany) {
  EXPECT_TRUE(dm_->VerificaExistenciaDAV(QStringLiteral("0000000055")));
  EXPECT_FALSE(dm_->VerificaExistenciaDAV(QStringLiteral("0000000056")));
  EXPECT_FALSE(dm_->VerificaExistenciaDAV(QStringLiteral("0000000055' or ''='")));
  app::gIDEmpresa = 2;
  EXPECT_FALSE(dm_->VerificaExistenciaDAV(QStringLiteral("0000000055")));
  app::gIDEmpresa = 1;
}

}  // namespace
}  // namespace postest
