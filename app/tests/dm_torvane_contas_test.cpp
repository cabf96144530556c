#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <string>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/tests/dm_torvane_fixture.h"
#include "fiscal/base/core/exceptions.h"

namespace apptest {
namespace {

using app::TDmTorvane;
using fiscal::DateTime;

class DmTorvaneContasTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    create();
  }
  app::Field& conta(const char* name) {
    return dm_->CdsContas.fieldByName(QString::fromUtf8(name));
  }
  // An open cash opening of register "001" by operator 5 ("MARIA"), opened on `dia`.
  void abreCaixa(int id, const char* dia) {
    exec(
        "insert into caixa (id, data_abertura, hora_abertura, idfunc, idempresa, idoperador, "
        "fechado, caixa) values (?, ?, ?, 5, 1, 5, 'N', '001')",
        {id, QString::fromUtf8(dia), QString::fromUtf8(dia)});
  }
  const DateTime hoje = *DateTime::fromDate(2024, 3, 15);
};

TEST_F(DmTorvaneContasTest, GeneratedInstalmentsFollowTheTerm) {
  dm_->sTipoConta = 1;
  dm_->Dados_Contas(0);
  ASSERT_TRUE(dm_->Gerar_Contas(0, 42, 0, 10, 3, QStringLiteral("30/60"), QStringLiteral("JOSE"),
                                QStringLiteral("123"), *DateTime::fromDate(2024, 1, 1), 100));
  EXPECT_FALSE(dm_->CdsContas.active());
  ASSERT_TRUE(dm_->Dados_ContasPedido(42, 0));
  app::ClientDataSet& contas = dm_->CdsContasAux;
  contas.setIndexFieldNames(QStringLiteral("SERIE"));
  const struct {
    int serie;
    DateTime vencimento;
  } expected[] = {
      {1, *DateTime::fromDate(2024, 1, 31)},
      {2, *DateTime::fromDate(2024, 3, 1)},
      {3, *DateTime::fromDate(2024, 3, 1)},  // beyond the term: its last part again
  };
  ASSERT_EQ(contas.recordCount(), 3);
  contas.first();
  for (const auto& e : expected) {
    SCOPED_TRACE(e.serie);
    const auto field = [&](const char* name) {
      return contas.fieldByName(QString::fromUtf8(name));
    };
    EXPECT_EQ(field("SERIE").asInteger(), e.serie);
    EXPECT_EQ(field("DATA_VENC").asDateTime(), e.vencimento);
    EXPECT_EQ(field("NUMCONTA").asString(), QStringLiteral("0000000042"));
    EXPECT_DOUBLE_EQ(field("VALOR_CONTA").asFloat(), 100);  // every instalment the whole value
    EXPECT_EQ(field("TIPO").asInteger(), 0);
    EXPECT_EQ(field("STATUS").asInteger(), 0);
    EXPECT_EQ(field("IDEMPRESA").asInteger(), 1);
    EXPECT_EQ(field("DATA_LANC").asDateTime(), hoje);
    EXPECT_EQ(field("CONTATO").asString(), QStringLiteral("JOSE"));
    contas.next();
  }
  EXPECT_FALSE(dm_->Gerar_Contas(0, 43, 0, 10, 1, QStringLiteral("x/30"), {}, {}, hoje, 1));
}

// A method that makes receivables is registered only with a due day for each instalment; one
// that makes none keeps whatever terms it has.
TEST_F(DmTorvaneContasTest, APaymentMethodIsSavedWithADueDayForEachInstalment) {
  const struct {
    const char* gerarConta;
    const char* prazos;
    int parcelas;
    bool gravada;
  } casos[] = {
      {"S", "30/60/90", 3, true},
      {"S", "30", 3, false},
      {"S", "30/x", 2, false},
      {"N", "0", 3, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.prazos);
    dm_->Dados_FormaPagto();
    dm_->CdsFormaPag.append();
    const auto field = [&](const char* name) -> app::Field& {
      return dm_->CdsFormaPag.fieldByName(QString::fromUtf8(name));
    };
    field("DESCRICAO").setAsString(QStringLiteral("CARNE"));
    field("GERAR_CONTA").setAsString(QString::fromUtf8(caso.gerarConta));
    field("FORMA_PAGTO").setAsString(QString::fromUtf8(caso.prazos));
    field("QUANT_PAGTOS").setAsInteger(caso.parcelas);
    const int id = field("ID").asInteger();
    const auto antes = dialogs_.texts().size();
    if (caso.gravada) {
      dm_->CdsFormaPag.post();
      EXPECT_EQ(dialogs_.texts().size(), antes);
    } else {
      EXPECT_THROW(dm_->CdsFormaPag.post(), app::EAbort);
      ASSERT_EQ(dialogs_.texts().size(), antes + 1);
      EXPECT_THAT(dialogs_.texts().back().toStdString(),
                  testing::StartsWith("A forma de pagamento " + std::to_string(id) + " (CARNE) "));
      dm_->CdsFormaPag.cancel();
    }
  }
}

TEST_F(DmTorvaneContasTest, ASettlementPostStoresDateStatusAndAmount) {
  dm_->Dados_Contas(0);
  ASSERT_TRUE(dm_->Gerar_Contas(0, 7, 0, 10, 1, QStringLiteral("30"), {}, {}, hoje, 100));
  ASSERT_TRUE(dm_->Dados_ContasPed(7));
  const int id = dm_->CdsContasAux.fieldByName(QStringLiteral("ID")).asInteger();
  ASSERT_TRUE(dm_->Dados_Contas(id));
  dm_->sValorQuitacao = 50;
  dm_->CdsContas.edit();
  dm_->CdsContas.post();
  EXPECT_EQ(conta("STATUS").asInteger(), 0);  // not a settlement
  dm_->sProcessoQui = 1;
  dm_->CdsContas.edit();
  ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsContas, dialogs_));
  EXPECT_EQ(conta("STATUS").asInteger(), 1);
  EXPECT_EQ(conta("DATA_QUIT").asDateTime(), hoje);
  EXPECT_DOUBLE_EQ(conta("VALOR_QUITATO").asFloat(), 50);
}

TEST_F(DmTorvaneContasTest, CashOpeningsMovementsAndTheOpenRegister) {
  dm_->Dados_CaixaID(0, false);
  dm_->CdsCaixa.append();
  const auto caixa = [&](const char* name) {
    return dm_->CdsCaixa.fieldByName(QString::fromUtf8(name));
  };
  EXPECT_EQ(caixa("DATA_ABERTURA").asDateTime(), hoje);
  EXPECT_EQ(caixa("HORA_ABERTURA").asDateTime(), hoje);
  EXPECT_EQ(caixa("FECHADO").asString(), QStringLiteral("N"));
  EXPECT_EQ(caixa("IDEMPRESA").asInteger(), 1);
  dm_->CdsCaixa.cancel();

  exec(
      "insert into usuarios (id, usuario, ativo, tipo_usuario, id_perfil) "
      "values (5, 'MARIA', 'S', 0, 1)");
  abreCaixa(1, "2024-03-14");
  abreCaixa(2, "2024-03-15");
  EXPECT_FALSE(dm_->VerificaCaixaAberto().has_value());  // this register has no code yet
  paf_.caixa = QStringLiteral("001");
  const auto aberto = dm_->VerificaCaixaAberto();
  ASSERT_TRUE(aberto.has_value());
  EXPECT_EQ(aberto->NomeOperador, QStringLiteral("MARIA"));

  ASSERT_TRUE(dm_->Dados_Caixa(hoje, true));
  EXPECT_EQ(dm_->CdsCaixa.recordCount(), 1);
  EXPECT_EQ(caixa("ID").asInteger(), 2);
  ASSERT_TRUE(dm_->Grava_MovCaixa(QStringLiteral("RECBTO"), QStringLiteral("CONTAS A RECEBER"),
                                  QStringLiteral("C"), 12.5));
  ASSERT_TRUE(dm_->Dados_CaixaMov(2));
  const auto mov = [&](const char* name) {
    return dm_->CdsCaixaMov.fieldByName(QString::fromUtf8(name));
  };
  EXPECT_EQ(mov("HISTORICO").asString(), QStringLiteral("RECBTO"));
  EXPECT_EQ(mov("DC").asString(), QStringLiteral("C"));
  EXPECT_DOUBLE_EQ(mov("VALOR").asFloat(), 12.5);
  EXPECT_EQ(mov("IDFUNC").asInteger(), 5);
  EXPECT_EQ(mov("DATA_MOV").asDateTime(), clock_.now());

  dm_->CdsCaixaMov.append();
  EXPECT_EQ(mov("ID_CAIXA").asInteger(), 2);
  EXPECT_EQ(mov("IDFUNC").asInteger(), 5);
  dm_->CdsCaixaMov.cancel();
  EXPECT_FALSE(dm_->Grava_MovCaixa(QString(80, u'X'), {}, QStringLiteral("C"), 1));
}

TEST_F(DmTorvaneContasTest, TheDailyClosingTakesTheDaysTotals) {
  dm_->GravaFechamentoCaixaDiario(DateTime(), 1, 2, 3, 4);  // no opening: nothing happens
  EXPECT_TRUE(dialogs_.texts().empty());
  abreCaixa(2, "2024-03-15");
  ASSERT_TRUE(dm_->Dados_Caixa(hoje, true));
  // Movements entered through the dataset are dated today at 00:00, as the totals expect.
  dm_->Dados_CaixaMov(2);
  for (const auto& [dc, valor] : {std::pair{"C", 100.0}, std::pair{"D", 30.0}}) {
    dm_->CdsCaixaMov.append();
    dm_->CdsCaixaMov.fieldByName(QStringLiteral("DC")).setAsString(QString::fromUtf8(dc));
    dm_->CdsCaixaMov.fieldByName(QStringLiteral("VALOR")).setAsFloat(valor);
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsCaixaMov, dialogs_));
  }
  dm_->GravaFechamentoCaixaDiario(DateTime(), 40, 20, 5, 5);
  EXPECT_TRUE(dialogs_.texts().empty());
  EXPECT_FALSE(dm_->Dados_Caixa(hoje, true));
  ASSERT_TRUE(dm_->Dados_CaixaID(2, false));
  const auto caixa = [&](const char* name) {
    return dm_->CdsCaixa.fieldByName(QString::fromUtf8(name));
  };
  EXPECT_EQ(caixa("FECHADO").asString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(caixa("VALOR_FECHAMENTO").asFloat(), 70);
  EXPECT_DOUBLE_EQ(caixa("VALOR_DINHEIRO").asFloat(), 40);
  EXPECT_DOUBLE_EQ(caixa("VALOR_OUTROS").asFloat(), 5);
  EXPECT_EQ(caixa("DATA_FECHAMENTO").asDateTime(), clock_.now());
}

TEST_F(DmTorvaneContasTest, SettlementsByBankNumberAndById) {
  exec(
      "insert into contas (id, idcontato, idempresa, valor_conta, nosso_numero) "
      "values (1, 10, 1, 100, '000123')");
  exec(
      "insert into contas (id, idcontato, idempresa, valor_conta, nosso_numero) "
      "values (2, 10, 1, 100, '124')");
  dm_->GravaQuitacaoConta(*DateTime::fromParts({2015, 12, 31, 9, 0, 0, 0}), 10.005,
                          QStringLiteral("123"));
  ASSERT_TRUE(dm_->Dados_Contas(1));
  EXPECT_EQ(conta("DATA_QUIT").asDateTime(), hoje);  // before 2016: today
  EXPECT_DOUBLE_EQ(conta("VALOR_QUITATO").asFloat(), 10.01);
  dm_->GravaQuitacaoConta(*DateTime::fromParts({2024, 2, 1, 9, 30, 0, 0}), 7,
                          QStringLiteral("124"));
  ASSERT_TRUE(dm_->Dados_Contas(2));
  EXPECT_EQ(conta("DATA_QUIT").asDateTime(), *DateTime::fromDate(2024, 2, 1));
  EXPECT_THROW(dm_->GravaQuitacaoConta(hoje, 1, QStringLiteral("12a")), fiscal::EConvertError);

  dm_->GravaQuitacaoDocumento(2, 33.333);
  ASSERT_TRUE(dm_->Dados_Contas(2));
  EXPECT_DOUBLE_EQ(conta("VALOR_QUITATO").asFloat(), 33.33);
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(DmTorvaneContasTest, RemittanceCounterBankNumberAndCheques) {
  dm_->GravaContadorRemessa(9);
  EXPECT_EQ(scalar(QStringLiteral("select cont_remessa from config where id_empresa = 1")),
            QStringLiteral("9"));
  exec("insert into bancos (id) values (3)");
  dm_->GravaNossoNumBanco(3, 77);
  EXPECT_EQ(scalar(QStringLiteral("select nosso_numero from bancos where id = 3")).trimmed(),
            QStringLiteral("77"));

  dm_->Dados_Cheque(0);
  dm_->CdsCheques.append();
  EXPECT_TRUE(dm_->CdsCheques.fieldByName(QStringLiteral("ID_PEDIDO")).isNull());
  EXPECT_EQ(dm_->CdsCheques.fieldByName(QStringLiteral("DATA_CAD")).asDateTime(), hoje);
  dm_->CdsCheques.cancel();
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa) "
      "values (8, 10, 2, 1, 1)");
  dm_->Dados_Pedido(8);
  dm_->CdsCheques.append();
  EXPECT_EQ(dm_->CdsCheques.fieldByName(QStringLiteral("ID_PEDIDO")).asInteger(), 8);
  dm_->CdsCheques.cancel();
}

// A receivable of 100.00 with a discount of 10.00, interest of 3.00 and a fine of 2.00 (due
// 14/04/2024, instalment 1 of order 7): 95.00 are due.
class SettlementTest : public DmTorvaneContasTest {
 protected:
  void SetUp() override {
    DmTorvaneContasTest::SetUp();
    exec(
        "insert into contas (id, idcontato, idempresa, tipo, numconta, serie, data_venc, "
        "valor_conta, valor_desconto, valor_acrescimo, juros, multa, valor_quitato, status, "
        "contato, doc_contato, idpedido, idos, data_lanc) values (1, 10, 1, 0, '0000000007', 1, "
        "'2024-04-14', 100, 10, 0, 3, 2, 0, 0, 'JOSE', '123', 7, 0, '2024-03-14')");
    scalar(QStringLiteral("select gen_id(contas_id, 1) from rdb$database"));  // key 1 is taken
    exec(
        "insert into usuarios (id, usuario, ativo, tipo_usuario, id_perfil) "
        "values (5, 'MARIA', 'S', 0, 1)");
    dm_->sTipoConta = 0;
  }
  // Settles (or reverses) account 1 as the settlement screens do; answers the save's result.
  bool quita(double valor) {
    dm_->sProcessoQui = 1;
    dm_->sRemoveQui = 0;
    dm_->sValorQuitacao = valor;
    dm_->Dados_Contas(1);
    dm_->CdsContas.edit();
    return app::GravaClientDataSet(dm_->CdsContas, dialogs_);
  }
  bool estorna(double valor) {
    dm_->sProcessoQui = 0;
    dm_->sRemoveQui = 1;
    dm_->sValorQuitato = valor;
    dm_->Dados_Contas(1);
    dm_->CdsContas.edit();
    conta("STATUS").setAsInteger(0);
    conta("DATA_QUIT").clear();
    return app::GravaClientDataSet(dm_->CdsContas, dialogs_);
  }
  // The rows of `sql` through isql-fb, one "COLUMN value" line each (the connection is closed
  // and opened again around it).
  std::string isqlList(const char* sql) {
    database().close();
    const auto result = isql(QStringLiteral("set list on;\n%1;\n").arg(QString::fromUtf8(sql)));
    database().open(settings());
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return result.output;
  }
};

TEST_F(SettlementTest, APartialSettlementLeavesTheRestAndACashMovement) {
  abreCaixa(2, "2024-03-15");
  ASSERT_TRUE(quita(50)) << dialogs_.texts().front().toStdString();
  EXPECT_TRUE(dialogs_.texts().empty());
  EXPECT_EQ(conta("STATUS").asInteger(), 1);

  const std::string resto = isqlList(
      "select id, valor_conta, status, idctavinculada, numconta, serie, tipo, idcontato, "
      "contato, idpedido, idempresa, cast(data_venc as date) as venc, "
      "valor_desconto + juros + multa + valor_acrescimo as ajustes from contas where id <> 1");
  const char* esperados[] = {
      "VALOR_CONTA                     45.0000",    "STATUS                          0",
      "IDCTAVINCULADA                  1",          "NUMCONTA                        0000000007",
      "SERIE                           1",          "TIPO                            0",
      "IDCONTATO                       10",         "CONTATO                         JOSE",
      "IDPEDIDO                        7",          "IDEMPRESA                       1",
      "VENC                            2024-04-14", "AJUSTES                         0.0000"};
  for (const char* linha : esperados)
    EXPECT_NE(resto.find(linha), std::string::npos) << linha << "\n" << resto;
  EXPECT_EQ(resto.find("ID                              3"), std::string::npos) << "one row";
  const std::string movimento =
      isqlList("select historico, origem, dc, valor, id_caixa from caixa_mov");
  EXPECT_NE(movimento.find("HISTORICO                       RECBTO CONTA No 0000000007/1, VENC: "
                           "14/04/2024"),
            std::string::npos)
      << movimento;
  EXPECT_NE(movimento.find("ORIGEM                          CONTAS A RECEBER"), std::string::npos);
  EXPECT_NE(movimento.find("DC                              C"), std::string::npos);
  EXPECT_NE(movimento.find("VALOR                           50.0000"), std::string::npos);

  ASSERT_TRUE(estorna(50));
  EXPECT_TRUE(dialogs_.texts().empty());
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from contas where idctavinculada = 1")),
            QStringLiteral("0"));
  QSqlQuery estorno = database().execute(
      QStringLiteral("select historico, origem, dc, valor from caixa_mov where dc = 'D'"));
  ASSERT_TRUE(estorno.next());
  // The history is cut to the column's 50 characters.
  EXPECT_EQ(estorno.value(0).toString(),
            QStringLiteral("ESTORNO DE CONTA No 0000000007/ 1, VENC: 14/04/202"));
  EXPECT_EQ(estorno.value(1).toString(), QStringLiteral("CONTAS A RECEBER"));
  EXPECT_DOUBLE_EQ(estorno.value(3).toDouble(), 50);
}

TEST_F(SettlementTest, AFullSettlementLeavesNoRestAndNoOpeningNoMovement) {
  ASSERT_TRUE(quita(95));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from contas")), QStringLiteral("1"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from caixa_mov")), QStringLiteral("0"));
}

TEST_F(SettlementTest, APayableMovesMoneyOutAndItsReversalBackIn) {
  exec("update contas set tipo = 1 where id = 1");
  dm_->sTipoConta = 1;
  abreCaixa(2, "2024-03-15");
  ASSERT_TRUE(quita(95));
  ASSERT_TRUE(estorna(0));  // no amount given: the account's own
  QSqlQuery movimentos = database().execute(
      QStringLiteral("select historico, origem, dc, valor from caixa_mov order by id"));
  const struct {
    const char* historico;
    const char* dc;
    double valor;
  } esperados[] = {
      {"PAGTO CONTA No 0000000007/1VENC: 14/04/2024", "D", 95},
      {"ESTORNO DE CONTA No 0000000007/1VENC: 14/04/2024", "C", 95},
  };
  for (const auto& e : esperados) {
    SCOPED_TRACE(e.historico);
    ASSERT_TRUE(movimentos.next());
    EXPECT_EQ(movimentos.value(0).toString(), QString::fromUtf8(e.historico));
    EXPECT_EQ(movimentos.value(1).toString(), QStringLiteral("CONTAS A PAGAR"));
    EXPECT_EQ(movimentos.value(2).toString().trimmed(), QString::fromUtf8(e.dc));
    EXPECT_DOUBLE_EQ(movimentos.value(3).toDouble(), e.valor);
  }
}

TEST_F(SettlementTest, WithoutTheProcedureTheAccountStaysOpen) {
  abreCaixa(2, "2024-03-15");
  exec("drop procedure proc_grava_conta_parcial");
  EXPECT_FALSE(quita(50));
  ASSERT_EQ(dialogs_.texts().size(), 1u) << "one message";
  EXPECT_TRUE(dialogs_.texts().front().contains(QStringLiteral("PROC_GRAVA_CONTA_PARCIAL"),
                                                Qt::CaseInsensitive))
      << dialogs_.texts().front().toStdString();
  EXPECT_EQ(dm_->CdsContas.state(), app::TDataSetState::dsEdit);
  EXPECT_EQ(scalar(QStringLiteral("select status from contas where id = 1")), QStringLiteral("0"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from caixa_mov")), QStringLiteral("0"));
  EXPECT_FALSE(dm_->GravaContaAdicionalPagtoParcial(1, 10));
}

TEST_F(SettlementTest, ASettlementAtTwoThirtyFiveIsInThatDaysClosing) {
  clock_ = fiscal::FixedClock(*DateTime::fromParts({2024, 3, 15, 14, 35, 0, 0}));
  abreCaixa(2, "2024-03-15");
  ASSERT_TRUE(quita(95));
  dm_->GravaFechamentoCaixaDiario(DateTime(), 95, 0, 0, 0);
  ASSERT_TRUE(dm_->Dados_CaixaID(2, false));
  EXPECT_EQ(dm_->CdsCaixa.fieldByName(QStringLiteral("FECHADO")).asString(), QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(dm_->CdsCaixa.fieldByName(QStringLiteral("VALOR_FECHAMENTO")).asFloat(), 95);
}

TEST_F(DmTorvaneContasTest, OpeningsOfADayAndOfAPeriod) {
  exec(
      "insert into caixa (id, data_abertura, hora_abertura, hora_fechamento, idfunc, idempresa, "
      "idoperador, fechado) values (1, '2024-03-14', '2024-03-14 08:00', '2024-03-14 18:00', 5, "
      "1, 5, 'S')");
  exec(
      "insert into caixa (id, data_abertura, hora_abertura, idfunc, idempresa, idoperador, "
      "fechado) values (2, '2024-03-14', '2024-03-14 09:00', 6, 1, 6, 'N')");
  const DateTime dia14 = *DateTime::fromDate(2024, 3, 14);
  const auto ids = [&] {
    std::vector<int> found;
    for (dm_->CdsCaixa.first(); !dm_->CdsCaixa.eof(); dm_->CdsCaixa.next())
      found.push_back(dm_->CdsCaixa.fieldByName(QStringLiteral("ID")).asInteger());
    return found;
  };
  EXPECT_TRUE(dm_->Dados_CaixaF(dia14, false, {}));
  EXPECT_EQ(ids(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(dm_->Dados_CaixaF(dia14, false, QStringLiteral("5")));
  EXPECT_EQ(ids(), (std::vector<int>{1}));
  EXPECT_TRUE(dm_->Dados_CaixaF(dia14, true, {}));
  EXPECT_EQ(ids(), (std::vector<int>{2}));
  EXPECT_FALSE(dm_->Dados_CaixaF(hoje, false, {}));
  EXPECT_THROW(dm_->Dados_CaixaF(dia14, false, QStringLiteral("5 or 1=1")), app::EDatabaseError);

  EXPECT_TRUE(dm_->Dados_CaixaDeAte(QStringLiteral("14/03/2024 07:00:00"),
                                    QStringLiteral("14/03/2024 18:00:00")));
  EXPECT_EQ(ids(), (std::vector<int>{1}));
  EXPECT_FALSE(
      dm_->Dados_CaixaDeAte(QStringLiteral("14/03/2024 08:00:01"), QStringLiteral("15/03/2024")));
  EXPECT_THROW(dm_->Dados_CaixaDeAte(QStringLiteral("2024-03-14"), QStringLiteral("15/03/2024")),
               fiscal::EConvertError);
}

}  // namespace
}  // namespace apptest
