// The rates of an item by the state its goods go to: the destination's internal rate from the
// product's row or the states' rate table, the ST margin adjusted for a sale from another state
// (Convênio ICMS 142/2018), the ST reduction an upgrade keeps, and the desoneration with its
// benefit code. Amounts worked out by hand in each case.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

#include <filesystem>
#include <optional>
#include <string>

#include "app/data/schema.h"
#include "app/routines/aliquota_do_destino.h"
#include "app/routines/impostos_do_item.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

using app::CadastroFiscalDoItem;
using app::ImpostosDoItem;
using app::OperacaoDoItem;
using app::ValoresDoItem;
using fiscal::Money;

Money m(const char* text) {
  return *Money::parse(text);
}

OperacaoDoItem operacao(bool interestadual, bool consumidor) {
  OperacaoDoItem o;
  o.crt = 3;
  o.ano = 2026;
  o.interestadual = interestadual;
  o.consumidorFinal = o.naoContribuinte = consumidor;
  return o;
}

CadastroFiscalDoItem cadastro(const char* cst, double aliquota) {
  CadastroFiscalDoItem c;
  c.cst = QString::fromUtf8(cst);
  c.aliquota = aliquota;
  c.cfop = QStringLiteral("6102");
  c.ufDestino = QStringLiteral("MG");
  return c;
}

ValoresDoItem produtos(const char* valor) {
  ValoresDoItem v;
  v.produtos = m(valor);
  return v;
}

// A manufacturer in Goiás sells 242,00 to a consumer in Minas Gerais at the interstate 12 %:
// the destination's 18 % gives it (18 % - 12 %) x 242,00 = 14,52. The rate comes from the
// product's row for MG when it has one, else from the rate table; with neither the item is
// refused, naming the state and the field.
TEST(AliquotaDoDestino, TheConsumersStateRateComesFromTheRowElseTheTable) {
  const struct {
    const char* nome;
    double linha, tabela;
    const char* destino;  // nullptr: refused
  } casos[] = {
      {"the table alone", 0, 18, "14.52"},
      {"the row alone", 18, 0, "14.52"},
      // The row's 18 % over the table's 20 %: 14,52, not 8 % x 242,00 = 19,36.
      {"the row over the table", 18, 20, "14.52"},
      {"neither", 0, 0, nullptr},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CadastroFiscalDoItem c = cadastro("000", 12);
    c.aliquotaSt = caso.linha;
    c.aliquotaInternaDestino = caso.tabela;
    const app::ResultadoImpostosDoItem r =
        app::calculaImpostosDoItem(operacao(true, true), c, produtos("242.00"));
    if (caso.destino == nullptr) {
      ASSERT_TRUE(r.recusa);
      EXPECT_THAT(r.recusa->toStdString(),
                  testing::AllOf(testing::HasSubstr("(MG)"),
                                 testing::HasSubstr("\"Alíquota interna do destino\"")));
      continue;
    }
    ASSERT_FALSE(r.recusa) << r.recusa->toStdString();
    // 12 % of 242,00 = 29,04 to Goiás.
    EXPECT_EQ(r.impostos.valorIcms, m("29.04"));
    EXPECT_EQ(r.impostos.aliquotaInterna, 18);
    EXPECT_EQ(r.impostos.valorDestino, m(caso.destino));
  }
}

// An ST sale to another state with no rate for it is refused as the consumer's is.
TEST(AliquotaDoDestino, AnInterstateStWithoutTheDestinationsRateNamesTheStateAndTheField) {
  CadastroFiscalDoItem c = cadastro("010", 12);
  c.mva = 40;
  const app::ResultadoImpostosDoItem r =
      app::calculaImpostosDoItem(operacao(true, false), c, produtos("100.00"));
  ASSERT_TRUE(r.recusa);
  EXPECT_THAT(r.recusa->toStdString(),
              testing::AllOf(testing::HasSubstr("(MG)"),
                             testing::HasSubstr("\"Alíquota interna do destino\"")));
}

// SP to MG: interstate 12 %, MG's 18 %, MVA 40 %. Adjusted margin
// (1,40 x 0,88 / 0,82) - 1 = 0,502439... = 50,24 %; ST base 100,00 x 1,5024 = 150,24;
// ST 150,24 x 18 % = 27,0432 = 27,04, less the own 12,00: 15,04.
TEST(AliquotaDoDestino, AnInterstateStTakesTheAdjustedMargin) {
  const struct {
    const char* nome;
    bool interestadual;
    double aliquota, destino, mvaAjustada;
    double mva;
    const char *vBCST, *vST;
  } casos[] = {
      {"worked out from the two rates", true, 12, 18, 0, 50.24, "150.24", "15.04"},
      // The row's own adjusted margin, 45 %: 145,00 x 18 % = 26,10 - 12,00 = 14,10.
      {"the row's adjusted margin", true, 12, 18, 45, 45, "145", "14.10"},
      // Inside the state the margin stays: 140,00 x 18 % = 25,20 - 18,00 = 7,20.
      {"inside the state", false, 18, 18, 45, 40, "140", "7.20"},
      // A destination whose rate is not above the interstate one: 140,00 x 12 % = 16,80 - 12,00.
      {"a destination at the interstate rate", true, 12, 12, 0, 40, "140", "4.80"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CadastroFiscalDoItem c = cadastro("010", caso.aliquota);
    c.mva = 40;
    c.aliquotaSt = caso.destino;
    c.mvaAjustada = caso.mvaAjustada;
    const app::ResultadoImpostosDoItem r =
        app::calculaImpostosDoItem(operacao(caso.interestadual, false), c, produtos("100.00"));
    ASSERT_FALSE(r.recusa) << r.recusa->toStdString();
    EXPECT_DOUBLE_EQ(r.impostos.mva, caso.mva);
    EXPECT_EQ(r.impostos.baseSt, m(caso.vBCST));
    EXPECT_EQ(r.impostos.valorSt, m(caso.vST));
  }
}

// A Zona Franca sale (CST 40, reason 7) shows the ICMS given up, 7 % of 1.000,00 = 70,00, and
// takes it off the price; a reduction's reason 9 shows what the reduction gave up and keeps the
// price; the benefit code goes on any item whose row has one.
TEST(AliquotaDoDestino, TheDesonerationShowsTheIcmsGivenUpAndItsReason) {
  const struct {
    const char* nome;
    const char* cst;
    double aliquota, reducao;
    const char *motivo, *valor;
    const char* desonerado;
    bool deduz;
  } casos[] = {
      {"Zona Franca", "040", 7, 0, "7", "1000.00", "70", true},
      // 18 % of 100,00 = 18,00 less the 80,00 x 18 % = 14,40 charged: 3,60.
      {"a reduction", "020", 18, 20, "9", "100.00", "3.60", false},
      {"no reason", "040", 7, 0, "", "1000.00", "0", false},
      {"a situation that is not desonerated", "000", 18, 0, "9", "100.00", "0", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    CadastroFiscalDoItem c = cadastro(caso.cst, caso.aliquota);
    c.reducaoBase = caso.reducao;
    c.motivoDesoneracao = QString::fromUtf8(caso.motivo);
    c.beneficio = QStringLiteral("AM800001");
    const app::ResultadoImpostosDoItem r =
        app::calculaImpostosDoItem(operacao(false, false), c, produtos(caso.valor));
    ASSERT_FALSE(r.recusa) << r.recusa->toStdString();
    EXPECT_EQ(r.impostos.icmsDesonerado, m(caso.desonerado));
    EXPECT_EQ(r.impostos.deduzDesoneracao, caso.deduz);
    EXPECT_EQ(r.impostos.motivoDesoneracao,
              r.impostos.icmsDesonerado.isZero() ? QString() : QString::fromUtf8(caso.motivo));
    EXPECT_EQ(r.impostos.beneficio, QStringLiteral("AM800001"));
  }
  // Reason 7 is no reason of a reduction's group: the authority rejects such a note.
  CadastroFiscalDoItem c = cadastro("020", 18);
  c.reducaoBase = 20;
  c.motivoDesoneracao = QStringLiteral("7");
  const app::ResultadoImpostosDoItem r =
      app::calculaImpostosDoItem(operacao(false, false), c, produtos("100.00"));
  ASSERT_TRUE(r.recusa);
  EXPECT_THAT(r.recusa->toStdString(), testing::HasSubstr("\"Motivo da desoneração\""));
}

using AliquotaDoDestinoBanco = DatabaseTest;

// A new database holds the states' general rates with the date each took effect; a row the shop
// typed for its own origin and interstate rate answers before them.
TEST_F(AliquotaDoDestinoBanco, ANewDatabaseKnowsTheStatesGeneralRates) {
  database().execute(QStringLiteral(
      "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
      "values (gen_id(prod_imp_difal_id, 1), 'GO', 'BA', 12, 19)"));
  database().execute(QStringLiteral(
      "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
      "values (gen_id(prod_imp_difal_id, 1), 'GO', 'SP', 12, 0)"));
  const struct {
    const char *origem, *destino;
    double aliquotaOrigem;
    QDate data;
    std::optional<double> esperada;
  } casos[] = {
      {"GO", "MG", 12, QDate(2026, 1, 10), 18},
      {"SP", "MG", 12, QDate(2026, 1, 10), 18},
      // Maranhão's 23 % from 23/02/2025 (Lei 12.426/2024); nothing dated before it.
      {"GO", "MA", 12, QDate(2025, 2, 23), 23},
      {"GO", "MA", 12, QDate(2025, 2, 22), std::nullopt},
      // The shop's own row for GO at 12 % over the general 20,5 %.
      {"GO", "BA", 12, QDate(2026, 1, 10), 19},
      {"GO", "BA", 7, QDate(2026, 1, 10), 20.5},
      // A row typed with 0 gives no rate: the general one answers.
      {"GO", "SP", 12, QDate(2026, 1, 10), 18},
      // Left out until its law is confirmed.
      {"GO", "RO", 12, QDate(2026, 1, 10), std::nullopt},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.origem) + " " + caso.destino + " " +
                 caso.data.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(app::aliquotaInternaDoDestino(database(), QString::fromUtf8(caso.origem),
                                            QString::fromUtf8(caso.destino), caso.aliquotaOrigem,
                                            caso.data),
              caso.esperada);
  }
  EXPECT_EQ(scalar(QStringLiteral("select count(distinct uf_destino) from prod_imp_difal "
                                  "where uf_origem = '**'")),
            QStringLiteral("26"));
}

// Runs step `arquivo` again on the test database, as an upgrade of a database made before it.
void aplicaDeNovo(app::Database& database, const char* arquivo, int numero) {
  testsupport::TempDir steps;
  std::filesystem::copy_file(app::defaultSchemaDir() / arquivo, steps / arquivo);
  database.execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = ?"), {numero});
  EXPECT_EQ(app::applySchema(database, steps.path()), 1);
}

std::optional<double> numero(const QVariant& valor) {
  if (valor.isNull()) return std::nullopt;
  return valor.toDouble();
}

// Before the upgrade a CST 70 product of 60,00 with a 20 % reduction and a 35 % margin had its ST
// base reduced by its row's reduction: 60,00 x 80 % x 1,35 = 64,80, ST 64,80 x 18 % = 11,66 less
// 48,00 x 18 % = 8,64: 3,02. The step gives such rows the reduction as their ST reduction, so the
// rule gives the same; rows with their own ST reduction, without reduction or of another
// situation keep theirs; the product's margin goes to every row.
TEST_F(AliquotaDoDestinoBanco, TheUpgradeKeepsTheStOfAReducedSituationAndTheMargin) {
  database().execute(QStringLiteral(
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, mva) values (9001, 'PECA 70', 'T', '87089990', 'N', 'N', 'N', 35)"));
  database().execute(QStringLiteral(
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, mva) values (9002, 'PECA 90', 'T', '87089990', 'N', 'N', 'N', 0)"));
  const struct {
    int id, produto;
    const char* cst;
    double reducao;
    std::optional<double> reducaoSt, aliquotaSt;
    std::optional<double> esperada;  // REDUCAO_BASE_ST after the step
  } linhas[] = {
      {1, 9001, "070", 20, std::nullopt, std::nullopt, 20},
      {2, 9001, "70", 20, 0, std::nullopt, 20},
      {3, 9001, "070", 20, 10, std::nullopt, 10},  // its own ST reduction stays
      {4, 9001, "070", 0, std::nullopt, std::nullopt, std::nullopt},
      {5, 9001, "020", 20, std::nullopt, std::nullopt, std::nullopt},
      {6, 9001, "090", 20, std::nullopt, std::nullopt, 20},            // ST by the product's margin
      {7, 9002, "090", 20, std::nullopt, std::nullopt, std::nullopt},  // no ST
      {8, 9002, "090", 20, std::nullopt, 18, 20},                      // ST by the row's rate
  };
  for (const auto& l : linhas) {
    database().execute(
        QStringLiteral("insert into produto_aliquota (id, idproduto, uf, cst, aliquota, "
                       "reducao_base, reducao_base_st, aliquota_st, mva) "
                       "values (?, ?, 'SP', ?, 18, ?, ?, ?, null)"),
        {l.id, l.produto, QString::fromUtf8(l.cst), l.reducao,
         l.reducaoSt ? QVariant(*l.reducaoSt) : QVariant(),
         l.aliquotaSt ? QVariant(*l.aliquotaSt) : QVariant()});
  }
  aplicaDeNovo(database(), "782_reducao_st_guardada.sql", 782);
  aplicaDeNovo(database(), "783_margem_por_estado.sql", 783);
  for (const auto& l : linhas) {
    SCOPED_TRACE(l.id);
    QSqlQuery linha = database().execute(
        QStringLiteral("select reducao_base_st, mva from produto_aliquota where id = ?"), {l.id});
    ASSERT_TRUE(linha.next());
    EXPECT_EQ(numero(linha.value(0)), l.esperada);
    EXPECT_EQ(numero(linha.value(1)), l.produto == 9001 ? 35 : 0);
  }

  // The rule on row 1 as the step left it: the 64,80 / 3,02 of before.
  CadastroFiscalDoItem c = cadastro("070", 18);
  c.reducaoBase = 20;
  c.reducaoBaseSt = 20;
  c.mva = 35;
  const app::ResultadoImpostosDoItem r =
      app::calculaImpostosDoItem(operacao(false, false), c, produtos("60.00"));
  ASSERT_FALSE(r.recusa);
  EXPECT_EQ(r.impostos.baseIcms, m("48"));
  EXPECT_EQ(r.impostos.valorIcms, m("8.64"));
  EXPECT_EQ(r.impostos.baseSt, m("64.80"));
  EXPECT_EQ(r.impostos.valorSt, m("3.02"));
}

}  // namespace
}  // namespace apptest
