// The fuel items of an NF-e: the main data module generates the fuellings of an authorised note's
// fuel items and marks or sets back the fuellings its items carry, through the station's module.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/devices/fiscal_ecf.h"
#include "app/routines/record_digest.h"
#include "app/tests/posto_fixture.h"

namespace apptest {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

class CombustivelNFeTest : public PostoTest {
 protected:
  void SetUp() override {
    PostoTest::SetUp();
    exec(
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, combustivel) values (9, 'OLEO 2T', 'T', '27101932', 'N', 'N', 'N', "
        "'N')");
    // A fuel without a tank.
    exec(
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, combustivel) values (10, 'ETANOL', 'T', '22071090', 'N', 'N', 'N', "
        "'S')");
  }

  // The send handler's two calls, and the cancellation's.
  void enviada(int pedido, const char* numero) {
    dm_->VerificaGeraAbsProdCombustivel(pedido, q(numero));
    dm_->VerificaAlteraStatusAbastecimento(pedido, false);
  }
  void cancelada(int pedido) { dm_->VerificaAlteraStatusAbastecimento(pedido, true); }

  std::map<std::string, std::string> abastecimentoLido(int id) {
    const auto linhas = isqlLinhas(
        QStringLiteral("select num_bico, encerrante, litros, preco_unit, valor_total, "
                       "status_abastec, notafiscal_num, automatico, remanecente, numserieecf, "
                       "coo_cupom, data_emissao, hora_emissao, idproduto from abastecimentos "
                       "where id = %1")
            .arg(id));
    return linhas.size() == 1 ? linhas[0] : std::map<std::string, std::string>{};
  }
};

TEST_F(CombustivelNFeTest, AnAuthorisedNoteSellsItsFuelOnceAndItsCancellationGivesItBack) {
  pedido(1, "77", momento(2024, 3, 15, 10, 12, 13));
  // 40 litres at 5.899 of gasoline, whose tank feeds nozzles 01 (totaliser 1000) and 02.
  item({1, 1, 7, 40, 5.899});
  // A pending fuelling of nozzle 02 that an item already carries, under another CFOP.
  abastecimento({1, "02", 12, 1, momento(2024, 3, 15, 9), {}, 0, false, 512});
  exec("alter sequence abastecimentos_id restart with 1");
  item({2, 1, 7, 12, 5.89, "5102", 1});
  // Nothing for: a cancelled fuel item, a cancelled item's fuelling, a fuel under another CFOP,
  // a product that is no fuel, a fuel without a tank.
  item({3, 1, 7, 5, 5.89, "5929", 0, "S"});
  abastecimento({2, "02", 3, 1, momento(2024, 3, 15, 9), {}, 0, false, 503});
  exec("alter sequence abastecimentos_id restart with 2");
  item({4, 1, 7, 3, 5.89, "5929", 2, "S"});
  item({5, 1, 8, 7, 5.10, "5102"});
  item({6, 1, 9, 1, 30, "5929"});
  item({7, 1, 10, 9, 4.5, "5929"});

  enviada(1, "77");
  const auto gerado = abastecimentoLido(3);
  ASSERT_FALSE(gerado.empty());
  EXPECT_EQ(gerado.at("NUM_BICO"), "01");
  EXPECT_EQ(gerado.at("ENCERRANTE"), "1040.000");
  EXPECT_EQ(gerado.at("LITROS"), "40.000");
  EXPECT_EQ(gerado.at("PRECO_UNIT"), "5.890000000000000");
  EXPECT_EQ(gerado.at("VALOR_TOTAL"), "235.6000000000000");
  EXPECT_EQ(gerado.at("STATUS_ABASTEC"), "3");
  EXPECT_EQ(gerado.at("NOTAFISCAL_NUM"), "77");
  EXPECT_EQ(gerado.at("AUTOMATICO"), "S");
  EXPECT_EQ(gerado.at("REMANECENTE"), "N");
  EXPECT_EQ(gerado.at("IDPRODUTO"), "7");
  EXPECT_EQ(gerado.at("NUMSERIEECF"), "<null>");
  EXPECT_EQ(gerado.at("DATA_EMISSAO"), "2024-03-15 00:00:00.0000");
  EXPECT_EQ(gerado.at("HORA_EMISSAO"), "1899-12-30 10:12:13.0000");
  EXPECT_EQ(scalar(q("select count(*) from abastecimentos")), q("3"));  // one fuelling only

  const auto vinculado = abastecimentoLido(1);
  EXPECT_EQ(vinculado.at("STATUS_ABASTEC"), "3");
  EXPECT_EQ(vinculado.at("NOTAFISCAL_NUM"), "77");
  EXPECT_EQ(vinculado.at("COO_CUPOM"), "0");
  EXPECT_EQ(vinculado.at("NUMSERIEECF"), "<null>");
  EXPECT_EQ(vinculado.at("DATA_EMISSAO"), "2024-03-15 00:00:00.0000");
  EXPECT_EQ(vinculado.at("HORA_EMISSAO"), "1899-12-30 10:12:13.0000");
  EXPECT_EQ(abastecimentoLido(2).at("STATUS_ABASTEC"), "1");  // its item is cancelled

  // The item carries its fuelling with the nozzle's readings, and a digest of its row.
  const auto itens = isqlLinhas(
      q("select id, id_abastecimento, id_bico, id_bomba, id_tanque, ei, ef from pedido_itens "
        "where id_abastecimento is not null order by id"));
  ASSERT_EQ(itens.size(), 3u);
  EXPECT_EQ(itens[0].at("ID_ABASTECIMENTO"), "3");
  EXPECT_EQ(itens[0].at("ID_BICO"), "1");
  EXPECT_EQ(itens[0].at("ID_BOMBA"), "3");
  EXPECT_EQ(itens[0].at("ID_TANQUE"), "1");
  EXPECT_EQ(itens[0].at("EI"), "1000.000000000000");
  EXPECT_EQ(itens[0].at("EF"), "1040.000000000000");
  ASSERT_TRUE(dm_->Dados_PedidoItens(1));
  ASSERT_TRUE(dm_->CdsPedidoItens.locate(q("ID"), {1}));
  EXPECT_EQ(dm_->CdsPedidoItens.fieldByName(q("MD5REGISTRO")).asString().toStdString(),
            app::CalculaMD5Registro(dm_->CdsPedidoItens));

  EXPECT_EQ(scalar(q("select encerrante from bicos_abastec where id = 1")).toDouble(), 1040);
  EXPECT_EQ(scalar(q("select encerrante from bicos_abastec where id = 2")).toDouble(), 500);
  EXPECT_EQ(scalar(q("select quantidade from estoque where idproduto = 7")).toDouble(), 4960);
  EXPECT_EQ(scalar(q("select count(*) from movimento_est")), q("1"));
  EXPECT_EQ(scalar(q("select quantidade from movimento_est")).toDouble(), -40);

  // Sent again: the item already carries its fuelling.
  const std::string vendido = retrato();
  enviada(1, "77");
  EXPECT_EQ(retrato(), vendido);

  // Cancelled: every fuelling the live items carry is pending again, dates kept.
  cancelada(1);
  for (const int id : {1, 3}) {
    SCOPED_TRACE(id);
    const auto a = abastecimentoLido(id);
    EXPECT_EQ(a.at("STATUS_ABASTEC"), "1");
    EXPECT_EQ(a.at("NOTAFISCAL_NUM"), "<null>");
    EXPECT_EQ(a.at("COO_CUPOM"), "0");
    EXPECT_EQ(a.at("DATA_EMISSAO"), "2024-03-15 00:00:00.0000");
    EXPECT_EQ(a.at("HORA_EMISSAO"), "1899-12-30 10:12:13.0000");
  }
  EXPECT_EQ(scalar(q("select count(*) from abastecimentos")), q("3"));
  EXPECT_EQ(scalar(q("select quantidade from estoque where idproduto = 7")).toDouble(), 4960);
}

// The check the send makes before the two calls: true for every order they could change.
TEST_F(CombustivelNFeTest, AnOrderHasFuelWhenALiveItemIsAFuelOrCarriesAFuelling) {
  const struct {
    const char* nome;
    Item item;
    bool temCombustivel;
  } casos[] = {
      {"gasolina sem abastecimento", {1, 1, 7, 40, 5.899}, true},
      {"combustivel sem tanque, outro CFOP", {2, 2, 10, 9, 4.5, "5102"}, true},
      {"item com abastecimento", {3, 3, 9, 2, 30, "5102", 1}, true},
      {"oleo", {4, 4, 9, 2, 30}, false},
      {"gasolina cancelada", {5, 5, 7, 40, 5.899, "5929", 0, "S"}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    pedido(c.item.pedido, "80", momento(2024, 3, 15, 10));
    item(c.item);
    EXPECT_EQ(dm_->PedidoTemCombustivel(c.item.pedido), c.temCombustivel);
  }
  EXPECT_FALSE(dm_->PedidoTemCombustivel(42));  // no such order
}

TEST_F(CombustivelNFeTest, AnOrderWithoutFuelWritesNothing) {
  pedido(1, "80", momento(2024, 3, 15, 10));
  item({1, 1, 9, 2, 30, "5929"});
  item({2, 1, 10, 9, 4.5, "5929"});  // a fuel without a tank
  const std::string antes = retrato();
  enviada(1, "80");
  cancelada(1);
  enviada(42, "81");  // no such order
  EXPECT_EQ(retrato(), antes);
}

TEST_F(CombustivelNFeTest, AFailedStockMovementLeavesNoFuellingStockOrTotaliser) {
  exec("create exception E_MOVIMENTO_TESTE 'Movimento de estoque recusado'");
  exec(
      "create trigger T_MOVIMENTO_TESTE for movimento_est before insert as "
      "begin exception E_MOVIMENTO_TESTE; end");
  pedido(1, "77", momento(2024, 3, 15, 10));
  item({1, 1, 7, 40, 5.899});
  item({2, 1, 8, 10, 5.10});
  const std::string antes = retrato();
  EXPECT_THAT([&] { dm_->VerificaGeraAbsProdCombustivel(1, q("77")); },
              ThrowsMessage<std::exception>(HasSubstr("Movimento de estoque recusado")));
  EXPECT_EQ(retrato(), antes);
  EXPECT_EQ(posto_->CdsAbastecimentos.changeCount(), 0);
  EXPECT_TRUE(posto_->CdsAbastecimentos.isEmpty());
  EXPECT_EQ(produtos_->CdsMovimentoEst.changeCount(), 0);
  EXPECT_TRUE(dialogs_.texts().empty());  // reported to the caller, not in a box
}

TEST_F(CombustivelNFeTest, AStatusChangeRecordsTheSerialOfAConfiguredPrinter) {
  app::TFiscalECF ecf(clock_);
  ecf.Porta = "COM1";
  ecf.SetModelo(1);
  ecf.Ativar();
  posto_->setFiscalECF(&ecf);
  abastecimento({1, "01", 10, 1, momento(2024, 3, 15, 9)});
  posto_->AlteraStatusAbastecimento(1, 4, 31, {}, momento(2024, 3, 15), momento(2024, 3, 15, 9));
  EXPECT_EQ(scalar(q("select numserieecf from abastecimentos where id = 1")),
            q("EMISSOR0000000000001"));
}

TEST_F(CombustivelNFeTest, WithoutTheStationsModuleAFuelItemIsAnError) {
  pedido(1, "77", momento(2024, 3, 15, 10));
  item({1, 1, 9, 2, 30, "5929"});
  app::TDmTorvane torvane(database(), dialogs_, appFolder_ / "EMISSOR8.exe", paf_, clock_);
  torvane.VerificaGeraAbsProdCombustivel(1, q("77"));  // nothing to do: no module needed
  item({2, 1, 7, 40, 5.899});
  EXPECT_THROW(torvane.VerificaGeraAbsProdCombustivel(1, q("77")), std::logic_error);
}

}  // namespace
}  // namespace apptest
