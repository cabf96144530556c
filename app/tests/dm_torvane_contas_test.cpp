#include <gtest/gtest.h>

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

}  // namespace
}  // namespace apptest
