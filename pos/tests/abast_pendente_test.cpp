// Pending fuellings sold on fiscal coupons, on the stand-in printer whose command log is kept: the
// order of a pending fuelling, the run over every pending fuelling with its footer of
// totalisers, and what the order leaves once its coupon is closed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/devices/fiscal_ecf.h"
#include "app/modules/diario_cupons.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "pos/tests/ecf_fixture.h"
#include "pos/tests/posto_pendentes.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace postest {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The station's day, open at the test's clock, and its fuellings.
const char* const kPosto[] = {
    "insert into caixa (id, data_abertura, hora_abertura, idfunc, fechado, idempresa, caixa, "
    "idoperador) values (1, '2024-03-15', '2024-03-15 07:00:00', 1, 'N', 1, '007', 1)",
    // Nozzle 3: 40.25 litres from 1500.25, pending; nozzle 1: 20 litres sold by note 77.
    "insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, preco_unit, "
    "valor_total, status_abastec, remanecente, idproduto, data_abast, hora_abastec) values (1, "
    "'03', '2024-03-15', '1899-12-30 09:00:00', 1540.5, 40.25, 5, 201.25, 1, 'N', 7, "
    "'2024-03-15', '1899-12-30 09:00:00')",
    "insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, preco_unit, "
    "valor_total, status_abastec, notafiscal_num, remanecente, idproduto, data_abast, "
    "hora_abastec) values (2, '01', '2024-03-15', '1899-12-30 09:30:00', 1020, 20, 5, 100, 3, "
    "'77', 'N', 7, '2024-03-15', '1899-12-30 09:30:00')",
};

class AbastPendenteTest : public EcfTest {
 protected:
  void SetUp() override {
    EcfTest::SetUp();
    // Orders numbered by their key: no number is asked for.
    numeracao_ = app::gNumPedSeq;
    app::gNumPedSeq = q("S");
    for (const char* sql : kPostoPendentes)
      exec(sql);
    for (const char* sql : kPosto)
      exec(sql);
    produtos_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, dinheiro_, relogio_);
    dm_->setProdutos(produtos_->CdsProdutos);
    posto_ = std::make_unique<app::TDmPosto>(database(), dialogs_, *dm_, *produtos_, pasta_.path(),
                                             relogio_);
    posto_->setFiscalECF(&ecf());
    dm_->setPosto(*posto_);
    dm_->Dados_Empresa(1);
    dm_->Dados_Config(1);
    abreImpressora();
  }
  void TearDown() override {
    dm_.reset();
    posto_.reset();
    produtos_.reset();
    app::gNumPedSeq = numeracao_;
    EcfTest::TearDown();
  }
  std::string valor(const char* sql) { return scalar(q(sql)).trimmed().toStdString(); }

  QString numeracao_;
  app::DefaultPafMoneySettings dinheiro_;
  std::unique_ptr<app::TDmProdutos> produtos_;
  std::unique_ptr<app::TDmPosto> posto_;
};

TEST_F(AbastPendenteTest, WithoutPendingFuellingsNothingIsWritten) {
  exec("update abastecimentos set coo_cupom = 5, status_abastec = 4");
  const QString antes = scalar(q("select count(*) from pedido"));
  EXPECT_TRUE(dm_->LocalizaEmiteAbastecPendente(0));
  EXPECT_THAT(registro(), IsEmpty());
  EXPECT_EQ(scalar(q("select count(*) from pedido")), antes);
  EXPECT_FALSE(dm_->xSolucaoPendentes);
}

TEST_F(AbastPendenteTest, EachPendingFuellingIsSoldOnACouponOfItsOwn) {
  ASSERT_TRUE(dm_->LocalizaEmiteAbastecPendente(7)) << dialogs_.texts().size();
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  EXPECT_FALSE(dm_->xSolucaoPendentes);

  // The printer's log: for each fuelling the coupon of its consumer with the fuel, paid in cash
  // with the footer of the nozzle's totalisers.
  std::string log;
  for (const std::string& linha : registro())
    log += linha + "\n";
  testsupport::expectGolden(testsupport::testDataDir() / "abast_pendente" / "pendentes.txt", log);
  EXPECT_THAT(registro(), Contains("FechaCupom|#CF:B03 EI0001500,250 EF0001540,500 V40,250A\\r\\n"
                                   "Val Aprox trib. Fed. R$20,13 Est. R$40,25 Mun. R$0,00 Fonte "
                                   "IBPT\\r\\nObrigado! Volte sempre!!!"));
  EXPECT_THAT(registro(), Contains(HasSubstr("FechaCupom|NF: 77\\r\\n#CF:B01 EI0001000,000 ")));

  // Both fuellings are on their coupons, each with its COO; the orders are confirmed.
  EXPECT_EQ(valor("select list(id || ':' || status_abastec || ':' || coo_cupom || ':' || "
                  "coalesce(notafiscal_num, ''), ' ') from (select * from abastecimentos "
                  "order by id)"),
            "1:4:1: 2:4:2:77");
  EXPECT_EQ(valor("select list(coo || ':' || confirmada || ':' || status_abastec || ':' || "
                  "abastecimento || ':' || coalesce(numero_doc, ''), ' ') from (select * from "
                  "pedido order by id)"),
            "1:S:4:S: 2:S:4:S:77");
  // The fuel left the stock when it was dispensed, not again.
  EXPECT_EQ(valor("select cast(quantidade as numeric(18,3)) from estoque where idproduto = 7"),
            "5000");
  // Two instalments of each order, in whole cents that add up to the sale, and a cash movement
  // of each coupon.
  EXPECT_EQ(valor("select list(idpedido || ':' || serie || ':' || cast(valor_conta as "
                  "numeric(18,4)), ' ') from (select * from contas order by idpedido, serie)"),
            "1:1:100.6300 1:2:100.6200 2:1:50.0000 2:2:50.0000");
  EXPECT_EQ(valor("select list(historico || '=' || cast(valor as numeric(18,2)) || dc, ' ') "
                  "from (select * from caixa_mov order by id)"),
            "CUPOM FISCAL:000001PEDIDO:1=201.25C CUPOM FISCAL:000002PEDIDO:2=100.00C");
  // The orders' digests hold.
  for (int pedido : {1, 2}) {
    SCOPED_TRACE(pedido);
    EXPECT_TRUE(dm_->VerificaMD5Registro(0, pedido, 0));
  }
}

TEST_F(AbastPendenteTest, TheOrderOfAPendingFuellingLeavesTheFuellingAsItWas) {
  posto_->Dados_Abastecimentos1(0, 0);
  const int id = dm_->RegistraCupomAbastPendente();
  ASSERT_GT(id, 0);
  EXPECT_EQ(valor("select idcliente || ' ' || cliente || ' ' || cast(valor_total as "
                  "numeric(18,2)) || ' ' || cast(val_carga_fed as numeric(18,3)) || ' ' || "
                  "cast(val_carga_est as numeric(18,3)) || ' ' || "
                  "coalesce(nullif(numero_doc, ''), '-') || ' ' || abastecimento || ' ' || "
                  "confirmada from pedido"),
            "1 JOSE DA SILVA 201.25 20.125 40.250 - S N");
  EXPECT_EQ(valor("select id_abastecimento || ' ' || cast(quantidade as numeric(18,3)) || ' ' || "
                  "cast(ei as numeric(18,3)) || ' ' || cast(ef as numeric(18,3)) || ' ' || "
                  "id_bico from pedido_itens"),
            "1 40.250 1500.250 1540.500 3");
  EXPECT_EQ(valor("select tipo_documento || ' ' || descricao || ' ' || cast(valor as "
                  "numeric(18,2)) || ' ' || id_formapag_cupom from pedido_formapag"),
            "0 Dinheiro 201.25 1");
  EXPECT_EQ(valor("select status_abastec || ' ' || coalesce(coo_cupom, 0) || ' ' || "
                  "coalesce(cast(data_emissao as date), '-') from abastecimentos where id = 1"),
            "1 0 -");
  EXPECT_TRUE(dm_->VerificaMD5Registro(9, 1, 0));

  // A failure leaves no order.
  exec("create exception e_pagamento_travado 'Pagamento travado'");
  exec(
      "create trigger tr_pagamento_travado for pedido_formapag before insert as begin "
      "exception e_pagamento_travado; end");
  const QString pedidos = scalar(q("select count(*) from pedido"));
  EXPECT_EQ(dm_->RegistraCupomAbastPendente(), 0);
  EXPECT_EQ(scalar(q("select count(*) from pedido")), pedidos);
  EXPECT_EQ(valor("select count(*) from pedido_itens"), "1");
  EXPECT_THAT(dialogs_.texts(),
              Contains(testing::Property(&QString::toStdString, HasSubstr("Pagamento travado"))));
  EXPECT_EQ(valor("select status_abastec from abastecimentos where id = 1"), "1");
}

TEST_F(AbastPendenteTest, TheOrderCarriesTheBurdensOfItsNcmRates) {
  posto_->Dados_Abastecimentos1(0, 0);
  const int id = dm_->RegistraCupomAbastPendente();
  ASSERT_GT(id, 0);
  // Read back by isql-fb, apart from our layer: 201.25 at 10 %, 20 % and 0 %.
  database().close();
  const testsupport::CommandResult r =
      isql(QStringLiteral("set heading off;\nselect cast(valor as numeric(18,2)) || ' ' || "
                          "cast(valor_carga_trib as numeric(18,3)) || ' ' || "
                          "cast(val_carga_fed as numeric(18,3)) || ' ' || "
                          "cast(val_carga_est as numeric(18,3)) || ' ' || "
                          "cast(val_carga_mun as numeric(18,3)) from pedido where id = %1;")
               .arg(id));
  database().open(settings());
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_THAT(r.output, HasSubstr("201.25 20.125 20.125 40.250 0.000"));
}

TEST_F(AbastPendenteTest, ACancelledItemIsSoldAndCancelledAndItsFuellingStaysPending) {
  exec("delete from abastecimentos where id = 2");
  exec(
      "create trigger tr_item_cancelado for pedido_itens before insert as begin "
      "new.cancelado = 'S'; end");
  ASSERT_TRUE(dm_->LocalizaEmiteAbastecPendente(0));
  EXPECT_THAT(registro(), Contains(HasSubstr("VendeItem|7890000000007|GASOLINA COMUM|FF|")));
  EXPECT_THAT(registro(), Contains("CancelaItemVendido|1"));
  EXPECT_EQ(valor("select status_abastec || ' ' || coalesce(coo_cupom, 0) from abastecimentos"),
            "1 0");
}

TEST_F(AbastPendenteTest, ACouponThatDoesNotOpenEndsTheRunAndTheFuellingStaysPending) {
  ecf().FalharNaProxima("AbreCupom", "Sem papel");
  EXPECT_FALSE(dm_->LocalizaEmiteAbastecPendente(0));
  EXPECT_THAT(dialogs_.texts(), Contains(q("Erro ao comunicar com o ECF!")));
  EXPECT_FALSE(dm_->xSolucaoPendentes);
  EXPECT_EQ(valor("select list(status_abastec || ':' || coalesce(coo_cupom, 0), ' ') from "
                  "(select * from abastecimentos order by id)"),
            "1:0 3:0");
  // The order made for it is cancelled, so the next run finds the fuelling again.
  EXPECT_EQ(valor("select list(cancelado || confirmada) from pedido"), "SN");
  ASSERT_TRUE(posto_->Dados_Abastecimentos1(0, 0));
  EXPECT_EQ(posto_->CdsAbastecimentos1.recordCount(), 2);
}

// The printer refusing any step of the coupon (the item, the cancellation of a cancelled item,
// the subtotal, the payment, the closing): the open coupon is cancelled on the printer, the order
// is cancelled unconfirmed, nothing of a sale is written and every fuelling stays pending as it
// was (status, COO, note, dates), read back apart from our layer; the operator is told the step
// and the printer's reason, and the next run finds the fuellings again.
TEST_F(AbastPendenteTest, ARefusedStepCancelsTheCouponAndLeavesEveryFuellingPending) {
  const char* const estado =
      "select id || ':' || status_abastec || ':' || coalesce(coo_cupom, '-') || ':' || "
      "coalesce(notafiscal_num, '-') || ':' || coalesce(numserieecf, '-') || ':' || "
      "coalesce(cast(data_emissao as varchar(10)), '-') || ':' || "
      "coalesce(cast(hora_emissao as varchar(24)), '-') from abastecimentos order by id;";
  const std::vector<std::string> abastecimentos = isqlRows(estado);
  ASSERT_EQ(abastecimentos.size(), 2U);
  const struct {
    const char* comando;
    const char* passo;  // as the message names it
  } casos[] = {
      {"VendeItem", "o item 1"},
      {"SubtotalizaCupom", "o subtotal"},
      {"EfetuaPagamento", "o pagamento"},
      {"FechaCupom", "o fechamento"},
      {"CancelaItemVendido", "o cancelamento do item 1"},  // the last: its items are cancelled
  };
  int cupom = 0;  // a coupon cancelled while open keeps its COO; each run opens the next one
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.comando);
    if (std::string(caso.comando) == "CancelaItemVendido") {
      // The item is sold and cancelled on the coupon, so that its cancellation is a step.
      exec(
          "create trigger tr_item_cancelado for pedido_itens before insert as begin "
          "new.cancelado = 'S'; end");
    }
    dialogs_ = app::ScriptedDialogService();
    ecf().LimpaComandos();
    ecf().FalharNaProxima(caso.comando, "Sem papel");
    EXPECT_FALSE(dm_->LocalizaEmiteAbastecPendente(0));
    EXPECT_FALSE(dm_->xSolucaoPendentes);
    ++cupom;
    const QString coo = QStringLiteral("%1").arg(cupom, 6, 10, QLatin1Char('0'));
    EXPECT_THAT(dialogs_.texts(),
                ElementsAre(q("O ECF recusou %1 do cupom %2: Sem papel. O cupom %2 foi cancelado e "
                              "o pedido %3 não foi confirmado.")
                                .arg(q(caso.passo), coo)
                                .arg(cupom)));
    // The printer sold nothing: its coupon cancelled, and it is free for the next one.
    EXPECT_THAT(registro(), Contains("CancelaCupom|0"));
    EXPECT_THAT(registro(),
                Not(Contains(AllOf(HasSubstr("FechaCupom|"), Not(HasSubstr(" -> Sem papel"))))));
    EXPECT_EQ(ecf().Estado(), app::estLivre);
    EXPECT_EQ(ecf().VendaBruta(), 0);

    // The fuellings, then the last order, then what a confirmed order would have left.
    std::vector<std::string> esperado = abastecimentos;
    esperado.insert(esperado.end(), {"SN", "0", "0", "0", "0"});
    EXPECT_EQ(isqlRows(std::string(estado) +
                       "select cancelado || confirmada from pedido order by id desc rows 1;"
                       "select count(*) from pedido where confirmada = 'S';"
                       "select count(*) from contas;"
                       "select count(*) from caixa_mov;"
                       "select count(*) from cupom_fechamento where situacao <> 'X';"),
              esperado);
    ASSERT_TRUE(posto_->Dados_Abastecimentos1(0, 0));
    EXPECT_EQ(posto_->CdsAbastecimentos1.recordCount(), 2);
  }
}

// The settings file refused once a coupon is recorded (the printer's grand total unread): told
// and logged, and the other fuelling is still sold.
TEST_F(AbastPendenteTest, ASettingsFailureAfterACouponLeavesTheRunGoingOn) {
  // Read by the checks, with the coupon's record, after the item, then after the first coupon's
  // commit.
  ecf().FalharNaChamada("GrandeTotal", 4, "Sem resposta");
  EXPECT_TRUE(dm_->LocalizaEmiteAbastecPendente(0));
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q("O cupom 000001 foi registrado, mas o arquivo de "
                                              "configuração do ECF não foi atualizado: Sem "
                                              "resposta")));
  EXPECT_EQ(valor("select list(id || ':' || status_abastec || ':' || coo_cupom, ' ') from "
                  "(select * from abastecimentos order by id)"),
            "1:4:1 2:4:2");
  EXPECT_EQ(valor("select list(coo || confirmada, ' ') from (select * from pedido order by id)"),
            "1S 2S");
}

// A fuelling another till has is that till's: on a coupon whose record that till's printer has
// not settled, or its row held while that till makes its order (this run waits for the row
// until the lock time-out). This run leaves it, and the other till's record, as they are, and
// sells the other fuelling.
TEST_F(AbastPendenteTest, AFuellingAnotherTillHasIsLeftToIt) {
  const struct {
    const char* nome;
    bool registro;  // on the other till's open record; else its row held
  } casos[] = {{"open record", true}, {"row held", false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    exec("delete from cupom_fechamento");
    exec("update abastecimentos set status_abastec = 1, coo_cupom = null where id = 1");
    exec("update abastecimentos set status_abastec = 3, coo_cupom = null where id = 2");
    dialogs_ = app::ScriptedDialogService();
    ecf().LimpaComandos();
    app::Database outra(q("outra estação"));
    outra.open(settings());
    std::optional<app::Transaction> segura;
    if (caso.registro) {
      exec(
          "insert into cupom_fechamento (id, id_pedido, numserieecf, coo, situacao, "
          "data_registro) values (90, 0, 'OUTRAIMPRESSORA0001', 12, 'F', '2024-03-15 10:00:00')");
      exec("insert into cupom_fechamento_abast (id_fechamento, id_abastecimento) values (90, 1)");
    } else {
      segura.emplace(outra);
      outra.execute(q("update abastecimentos set hora_abastec = hora_abastec where id = 1"));
    }
    EXPECT_TRUE(dm_->LocalizaEmiteAbastecPendente(0)) << dialogs_.texts().size();
    segura.reset();  // the other till lets go
    EXPECT_THAT(dialogs_.texts(), IsEmpty());
    EXPECT_EQ(valor("select list(id || ':' || status_abastec || ':' || coalesce(coo_cupom, 0), "
                    "' ') from (select * from abastecimentos order by id)"),
              "1:1:0 2:4:" + std::to_string(std::stoi(ecf().NumCupom())));
    EXPECT_EQ(valor("select list(id || situacao, ' ') from (select * from cupom_fechamento f "
                    "where exists(select 1 from cupom_fechamento_abast a where a.id_fechamento "
                    "= f.id and a.id_abastecimento = 1))"),
              caso.registro ? "90F" : "");
    EXPECT_THAT(registro(), Contains(HasSubstr("FechaCupom|NF: 77")));
    EXPECT_THAT(registro(), Not(Contains(HasSubstr("#CF:B03"))));
  }
}

// A closing record settled by one start (sold or cancelled) is the end of it: a start that read
// it open before, marking it to close or cancel the coupon or settling it, changes nothing and
// is told so.
TEST_F(AbastPendenteTest, ASettledRecordIsNeitherMarkedNorSettledAgain) {
  app::DiarioDeCupons diario(database());
  for (const app::SituacaoCupom liquidado :
       {app::SituacaoCupom::vendido, app::SituacaoCupom::cancelado}) {
    const int id =
        diario.abre(0, {q("EMISSOR0000000000001"), q("007"), 0, {}}, {1}, relogio_.now());
    ASSERT_TRUE(diario.marca(id, app::SituacaoCupom::fechando, 7));
    ASSERT_TRUE(diario.liquida(id, liquidado));
    const std::string situacao(1, static_cast<char>(liquidado));
    SCOPED_TRACE(situacao);
    EXPECT_FALSE(diario.marca(id, app::SituacaoCupom::cancelando));
    EXPECT_FALSE(diario.marca(id, app::SituacaoCupom::fechando, 9));
    EXPECT_FALSE(diario.liquida(id, app::SituacaoCupom::vendido));
    EXPECT_FALSE(diario.liquida(id, app::SituacaoCupom::cancelado));
    EXPECT_EQ(
        scalar(QStringLiteral("select situacao || coo from cupom_fechamento where id = %1").arg(id))
            .toStdString(),
        situacao + "7");
    EXPECT_FALSE(diario.haAbertos());
  }
}

// A fuelling whose value has a third decimal is paid what the printer charges for its item, by
// the printer's rounding, so that the coupon closes.
TEST_F(AbastPendenteTest, AThreeDecimalFuellingIsPaidWhatThePrinterCharges) {
  const struct {
    const char* litros;
    const char* preco;
    const char* valor;  // as stored: litres times price
    const char* pago;
  } casos[] = {
      {"8.595", "5", "42.975", "42.98"},      {"10.123", "5", "50.615", "50.62"},
      {"3.333", "6", "19.998", "20.00"},      {"2.002", "5", "10.010", "10.01"},
      {"4.444", "5.999", "26.6596", "26.62"},  // the printer sells at the price cut to the cent
  };
  int id = 10;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.valor);
    exec("delete from abastecimentos where status_abastec <> 4");
    database().execute(
        q("insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, preco_unit, "
          "valor_total, status_abastec, remanecente, idproduto, data_abast, hora_abastec) values "
          "(:id, '03', '2024-03-15', '1899-12-30 09:00:00', 2000, :litros, :preco, :valor, 1, "
          "'N', 7, '2024-03-15', '1899-12-30 09:00:00')"),
        {++id, q(caso.litros), q(caso.preco), q(caso.valor)});
    ecf().LimpaComandos();
    EXPECT_TRUE(dm_->LocalizaEmiteAbastecPendente(0)) << dialogs_.texts().size();
    EXPECT_THAT(registro(), Contains(std::string("EfetuaPagamento|Dinheiro|") + caso.pago));
    EXPECT_THAT(registro(), Contains(HasSubstr("FechaCupom|")));
    EXPECT_EQ(ecf().Estado(), app::estLivre);
    EXPECT_EQ(
        valor(
            ("select status_abastec from abastecimentos where id = " + std::to_string(id)).c_str()),
        "4");
  }
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

// A method on credit whose terms do not give each instalment its due day (none, or fewer days
// than instalments) is refused as order entry refuses it, naming the method, before the printer
// opens a coupon: the order goes, no account is made and the fuelling stays pending.
TEST_F(AbastPendenteTest, AMethodWhoseTermsDoNotFitItsInstalmentsIsRefusedBeforeTheCoupon) {
  const struct {
    const char* quantidade;
    const char* prazos;
    const char* motivo;
  } casos[] = {
      {"0", "30/60",
       "A forma de pagamento 1 (A PRAZO) gera contas e não tem quantidade de "
       "pagamentos."},
      {"3", "30", "A forma de pagamento 1 (A PRAZO) tem 3 pagamentos e 1 prazo (\"30\")"},
  };
  exec("update forma_pagto set movimeno_caixa = 'N'");
  exec("delete from abastecimentos where id = 2");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.prazos);
    const std::size_t antes = dialogs_.texts().size();
    exec((std::string("update forma_pagto set quant_pagtos = ") + caso.quantidade +
          ", forma_pagto = '" + caso.prazos + "'")
             .c_str());
    EXPECT_FALSE(dm_->LocalizaEmiteAbastecPendente(0));
    ASSERT_GT(dialogs_.texts().size(), antes);
    EXPECT_THAT(dialogs_.texts()[antes].toStdString(), HasSubstr(caso.motivo));
    EXPECT_THAT(registro(), Not(Contains(HasSubstr("AbreCupom|"))));
    EXPECT_EQ(valor("select count(*) from contas"), "0");
    EXPECT_EQ(valor("select status_abastec || ':' || coalesce(coo_cupom, 0) from abastecimentos"),
              "1:0");
  }
}

// A payment method the register marks inactive, or one it no longer has, is refused as order entry
// refuses it, naming it and the register, before the printer opens a coupon: the order goes, no
// account nor cash movement is made and the fuelling stays pending for a method that is fixed.
TEST_F(AbastPendenteTest, AnInactiveOrUnregisteredMethodIsRefusedBeforeTheCoupon) {
  const QString escolha =
      q("Escolha, na configuração da empresa, em \"Forma de pagamento padrão\" (a dos "
        "abastecimentos pendentes), uma das formas");
  const struct {
    const char* nome;
    const char* muda;
    const char* desfaz;
    QString motivo;  // %1 the order
  } casos[] = {
      {"inactive", "update forma_pagto set ativo = 'F'", "update forma_pagto set ativo = 'T'",
       q("A forma de pagamento 1 (A PRAZO) do pedido %1 do abastecimento pendente está inativa. ") +
           escolha +
           q(" ativas (o comando emissor-pedido formas lista as cadastradas), ou marque-a como "
             "ativa no cadastro de formas de pagamento.")},
      {"not registered", "update config set formapag_padrao = 9",
       "update config set formapag_padrao = 1",
       q("A forma de pagamento 9 do pedido %1 do abastecimento pendente não está cadastrada. ") +
           escolha + q(" cadastradas (o comando emissor-pedido formas lista as cadastradas).")},
  };
  exec("delete from abastecimentos where id = 2");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    exec(caso.muda);
    dm_->Dados_Config(1);
    const std::size_t antes = dialogs_.texts().size();
    EXPECT_FALSE(dm_->LocalizaEmiteAbastecPendente(0));
    const QString pedido = scalar(q("select max(id) from pedido"));
    ASSERT_GT(dialogs_.texts().size(), antes);
    EXPECT_EQ(dialogs_.texts()[antes],
              caso.motivo.arg(pedido) +
                  q(" O cupom do pedido %1 não foi emitido e os abastecimentos continuam "
                    "pendentes.")
                      .arg(pedido));
    EXPECT_THAT(registro(), Not(Contains(HasSubstr("AbreCupom|"))));
    EXPECT_EQ(valor("select count(*) from contas"), "0");
    EXPECT_EQ(valor("select count(*) from caixa_mov"), "0");
    EXPECT_EQ(valor("select list(cancelado, '') from pedido"),
              std::string(static_cast<std::size_t>(pedido.toInt()), 'S'));
    EXPECT_EQ(valor("select status_abastec || ':' || coalesce(coo_cupom, 0) from abastecimentos"),
              "1:0");
    exec(caso.desfaz);
    dm_->Dados_Config(1);
  }
  // Fixed, the fuelling is sold with its receivables and its cash movement.
  EXPECT_TRUE(dm_->LocalizaEmiteAbastecPendente(0));
  EXPECT_EQ(valor("select count(*) from contas"), "2");
  EXPECT_EQ(valor("select count(*) from caixa_mov"), "1");
}

// A coupon the printer closed whose reply was lost is recorded by what the printer did, with the
// payment methods read again: one that left the register meanwhile tells neither receivables nor
// the cash, so its payment is the cash the printer took it as (a cash movement of the coupon's
// 201,25), told; without the day's cash register open the sale waits, told, until it is opened.
TEST_F(AbastPendenteTest, APaymentWhoseMethodLeftTheRegisterIsTheCashThePrinterTook) {
  exec("delete from abastecimentos where id = 2");
  exec("delete from caixa");
  dm_->aoEstagioCupom = [this](std::string_view estagio) {
    if (estagio == "fechando") exec("delete from forma_pagto where id = 1");
  };
  ecf().PerderRespostaNaChamada("FechaCupom", 1, "Sem resposta");
  EXPECT_FALSE(dm_->LocalizaEmiteAbastecPendente(0));
  EXPECT_THAT(dialogs_.texts(),
              Contains(q("O pedido 1 é pago pela forma de pagamento 1, que não está mais no "
                         "cadastro de formas de pagamento, e o caixa do dia não está aberto: abra "
                         "o caixa e inicie o PDV outra vez, e o pagamento é lançado no caixa, em "
                         "dinheiro, como o ECF o registrou.")));
  EXPECT_EQ(valor("select confirmada || ':' || (select count(*) from contas) || ':' || "
                  "(select count(*) from caixa_mov) from pedido"),
            "N:0:0");

  dm_->aoEstagioCupom = nullptr;
  exec(kPosto[0]);  // the day's cash register opened
  EXPECT_TRUE(dm_->LocalizaEmiteAbastecPendente(0));
  EXPECT_THAT(dialogs_.texts(),
              Contains(q("O pedido 1 é pago pela forma de pagamento 1, que não está mais no "
                         "cadastro de formas de pagamento: o pagamento foi lançado no caixa, em "
                         "dinheiro, como o ECF o registrou. Se a venda era a prazo, lance as "
                         "contas do cliente.")));
  EXPECT_EQ(valor("select confirmada || ':' || coo || ':' || (select count(*) from contas) || "
                  "':' || (select list(cast(valor as numeric(18,2)) || dc) from caixa_mov) from "
                  "pedido"),
            "S:1:0:201.25C");
  EXPECT_EQ(valor("select status_abastec || ':' || coo_cupom from abastecimentos"), "4:1");
}

// A record is settled by what the printer's memory shows of its coupon, never by what the
// record says it asked for: the printer at hand is read (serial, COO, grand total, last coupon)
// against what the record kept of its printer before the coupon opened (serial S1, COO 4, grand
// total 100,00), so the coupon is COO 5 of S1.
TEST(ConfereCupom, DecidesByWhatThePrinterDid) {
  using app::DesfechoCupom;
  using app::SituacaoCupom;
  const auto gt = [](const char* valor) { return *fiscal::Money::parse(valor); };
  const struct {
    const char* nome;
    SituacaoCupom situacao;
    int coo;            // as the record holds it (0: killed before it was known)
    bool legado;        // made before the printer's COO and grand total were kept
    const char* serie;  // the printer at hand
    int cooECF;         // its COO
    const char* gtECF;  // its grand total
    app::TUltimoCupomECF ultimo;
    DesfechoCupom desfecho;
    int cupom;  // the record's coupon as decided
  } casos[] = {
      {"never asked to close, own coupon open",
       SituacaoCupom::aberto,
       0,
       false,
       "S1",
       5,
       "100.00",
       {5, app::scAberto},
       DesfechoCupom::cancelarNoECF,
       5},
      {"never asked to close, another coupon open",
       SituacaoCupom::aberto,
       0,
       false,
       "S1",
       6,
       "100.00",
       {6, app::scAberto},
       DesfechoCupom::cancelado,
       5},
      {"never asked to close, COO unknown, a coupon open",
       SituacaoCupom::aberto,
       0,
       true,
       "S1",
       7,
       "100.00",
       {7, app::scAberto},
       DesfechoCupom::cancelado,
       0},
      {"never asked to close, printer replaced",
       SituacaoCupom::aberto,
       5,
       false,
       "S2",
       5,
       "100.00",
       {5, app::scAberto},
       DesfechoCupom::cancelado,
       5},
      {"asked to close, closed",
       SituacaoCupom::fechando,
       5,
       false,
       "S1",
       5,
       "300.00",
       {5, app::scFechado},
       DesfechoCupom::vendido,
       5},
      {"asked to close, still open",
       SituacaoCupom::fechando,
       5,
       false,
       "S1",
       5,
       "100.00",
       {5, app::scAberto},
       DesfechoCupom::cancelarNoECF,
       5},
      {"closing refused, closed all the same",
       SituacaoCupom::cancelando,
       5,
       false,
       "S1",
       5,
       "300.00",
       {5, app::scFechado},
       DesfechoCupom::vendido,
       5},
      {"cancelling, COO unknown, closed",
       SituacaoCupom::cancelando,
       0,
       false,
       "S1",
       5,
       "300.00",
       {5, app::scFechado},
       DesfechoCupom::vendido,
       5},
      {"cancelling, cancelled",
       SituacaoCupom::cancelando,
       5,
       false,
       "S1",
       6,
       "100.00",
       {5, app::scCancelado},
       DesfechoCupom::cancelado,
       5},
      {"asked to close, printer of another serial",
       SituacaoCupom::fechando,
       5,
       false,
       "S2",
       9,
       "900.00",
       {9, app::scFechado},
       DesfechoCupom::aguardaOperador,
       5},
      {"asked to close, memory from COO 0",
       SituacaoCupom::fechando,
       5,
       false,
       "S1",
       0,
       "0.00",
       {0, app::scNenhum},
       DesfechoCupom::aguardaOperador,
       5},
      {"asked to close, memory from COO 0 past the coupon",
       SituacaoCupom::fechando,
       5,
       false,
       "S1",
       5,
       "20.00",
       {5, app::scFechado},
       DesfechoCupom::aguardaOperador,
       5},
      {"asked to close, later coupons",
       SituacaoCupom::fechando,
       5,
       false,
       "S1",
       7,
       "500.00",
       {7, app::scFechado},
       DesfechoCupom::aguardaOperador,
       5},
      {"asked to close, COO behind",
       SituacaoCupom::fechando,
       5,
       false,
       "S1",
       4,
       "100.00",
       {4, app::scFechado},
       DesfechoCupom::aguardaOperador,
       5},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    app::FechamentoCupom f;
    f.coo = caso.coo;
    f.situacao = caso.situacao;
    f.impressora.serie = q("S1");
    if (!caso.legado) {
      f.impressora.cooAnterior = 4;
      f.impressora.gtAnterior = gt("100.00");
    }
    const app::ConferenciaCupom conferencia =
        app::confereCupom(f, {q(caso.serie), caso.cooECF, gt(caso.gtECF), caso.ultimo});
    EXPECT_EQ(conferencia.desfecho, caso.desfecho);
    EXPECT_EQ(conferencia.coo, caso.cupom);
  }
}

// A reply lost after the printer acted: the command raises, and the printer's memory (read back
// from its state file by a new component) holds what it did. The coupon goes through its steps
// up to the one whose reply is lost.
TEST_F(AbastPendenteTest, ALostReplyLeavesThePrinterAsTheCommandLeftIt) {
  const struct {
    const char* comando;
    app::TSituacaoCupomECF situacao;  // of coupon 1 afterwards
    app::TEstadoECF estado;
    double grandeTotal;
  } casos[] = {
      {"AbreCupom", app::scAberto, app::estVenda, 0},
      {"VendeItem", app::scAberto, app::estVenda, 0},
      {"SubtotalizaCupom", app::scAberto, app::estPagamento, 0},
      {"EfetuaPagamento", app::scAberto, app::estPagamento, 0},
      {"FechaCupom", app::scFechado, app::estLivre, 10},
      {"CancelaCupom", app::scCancelado, app::estLivre, 10},  // the closed coupon cancelled
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.comando);
    const testsupport::TempDir pasta;
    {
      app::TFiscalECF impressora(relogio_);
      impressora.Porta = "COM1";
      impressora.UsarArquivoEstado(pasta.path() / "estado.ini");
      impressora.Ativar();
      impressora.PerderRespostaNaChamada(caso.comando, 1, "Sem resposta");
      const std::pair<const char*, std::function<void()>> passos[] = {
          {"AbreCupom", [&] { impressora.AbreCupom({}, {}, {}); }},
          {"VendeItem",
           [&] { impressora.VendeItem("1", "GASOLINA", "FF", 2, 5, 0, "L", "$", "D", -1); }},
          {"SubtotalizaCupom", [&] { impressora.SubtotalizaCupom(0, {}); }},
          {"EfetuaPagamento", [&] { impressora.EfetuaPagamento("Dinheiro", 10, {}, false, 0); }},
          {"FechaCupom", [&] { impressora.FechaCupom({}, 0); }},
          {"CancelaCupom", [&] { impressora.CancelaCupom(0); }},
      };
      for (const auto& [nome, acao] : passos) {
        if (std::string(nome) != caso.comando) {
          acao();
          continue;
        }
        EXPECT_THAT(acao, testing::ThrowsMessage<app::EFiscalECF>(HasSubstr("Sem resposta")));
        break;
      }
      EXPECT_THAT(impressora.Registro(), Contains(HasSubstr(" -> Sem resposta (executado)")));
    }
    app::TFiscalECF lida(relogio_);
    lida.Porta = "COM1";
    lida.UsarArquivoEstado(pasta.path() / "estado.ini");
    lida.Ativar();
    const app::TUltimoCupomECF ultimo = lida.UltimoCupom();
    EXPECT_EQ(ultimo.COO, 1);
    EXPECT_EQ(ultimo.Situacao, caso.situacao);
    EXPECT_EQ(lida.Estado(), caso.estado);
    EXPECT_EQ(lida.GrandeTotal(), caso.grandeTotal);
  }
  // A reading changes nothing: losing its reply is a plain failure.
  EXPECT_THROW(ecf().PerderRespostaNaChamada("NumCupom", 1, "Sem resposta"), std::invalid_argument);
}

}  // namespace
}  // namespace postest
