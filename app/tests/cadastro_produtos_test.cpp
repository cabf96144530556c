// The product register's own rules: unit list, tax preset, sale price, composition value, GTIN.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/modules/cadastro_produtos.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/aliquota_do_destino.h"
#include "app/routines/library.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/time/date_time.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using ::testing::ElementsAre;

QString s(const char* text) {
  return QString::fromUtf8(text);
}

TEST(CadastroProdutos, UnitsComeFromUnidTxtWrittenWithTheDefaultsWhenMissing) {
  const testsupport::TempDir pasta;
  EXPECT_THAT(app::CarregaUnidades(pasta.path()),
              ElementsAre(s("UN"), s("CX"), s("DZ"), s("PR"), s("FD"), s("PC"), s("LT"), s("VD"),
                          s("M2"), s("M3"), s("CM"), s("MM"), s("PA"), s("MT"), s("GG")));
  EXPECT_EQ(testsupport::readFile(pasta / "Unid.txt"),
            "UN\nCX\nDZ\nPR\nFD\nPC\nLT\nVD\nM2\nM3\nCM\nMM\nPA\nMT\nGG\n");

  const testsupport::TempDir outra;
  testsupport::writeFile(outra / "Unid.txt", "KG\r\nUN\r\nL\r\n");
  EXPECT_THAT(app::CarregaUnidades(outra.path()), ElementsAre(s("KG"), s("UN"), s("L")));
  EXPECT_EQ(testsupport::readFile(outra / "Unid.txt"), "KG\r\nUN\r\nL\r\n") << "used as it is";
}

TEST(CadastroProdutos, SalePriceOnExactDecimals) {
  const struct {
    const char* name;
    const char* compra;
    double margem, frete, outras, custo, simples;
    const char* preco;
  } cases[] = {
      {"margin only", "10", 50, 0, 0, 0, 0, "15,000"},
      {"expenses and Simples", "10", 30, 5, 3, 2, 4, "14,872"},
      {"a half at the third decimal rounds away from zero", "0.001", 50, 0, 0, 0, 0, "0,002"},
      {"a price whose binary double is below the half", "2.675", 0, 0, 0, 0, 0, "2,675"},
      {"thousands without separator", "1234.5", 10, 0, 0, 0, 0, "1357,950"},
      {"no price", "0", 50, 10, 0, 0, 5, "0,000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::CalculaPrecoVenda(*fiscal::Money::parse(c.compra), c.margem, c.frete, c.outras,
                                     c.custo, c.simples),
              s(c.preco));
  }
}

TEST(CadastroProdutos, CompositionValueRoundsTiesToEvenAtFourDecimals) {
  const struct {
    double quantidade;
    const char* preco;
    const char* valor;
  } cases[] = {
      {1.5, "2.3333", "3.5"},     // 3.49995: the tie goes to the even 3.5000
      {1.5, "0.0003", "0.0004"},  // 0.00045
      {0.5, "0.0001", "0"},       // 0.00005
      {3, "1.1111", "3.3333"},   {0.1, "3", "0.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.quantidade) + " x " + c.preco);
    EXPECT_EQ(app::ValorComposicao(c.quantidade, *fiscal::Money::parse(c.preco)),
              *fiscal::Money::parse(c.valor));
  }
}

TEST(CadastroProdutos, AnEan13IsCheckedOnlyWhenTheConditionsHold) {
  const struct {
    const char* name;
    const char* ean;
    int id;
    const char* pesavel;
    const char* verifica;
    bool recusado;
  } cases[] = {
      {"a valid GTIN", "7891234567895", 1, "N", "S", false},
      {"a wrong check digit", "7891234567896", 1, "N", "S", true},
      {"not checked without the setting", "7891234567896", 1, "N", "N", false},
      {"a weighable product is not checked", "7891234567896", 1, "S", "S", false},
      {"the product's own id", "000000123456", 123456, "N", "S", false},
      {"five digits", "12345", 1, "N", "S", false},
      {"six digits", "123456", 1, "N", "S", true},
      {"no digits", "ABC", 1, "N", "S", false},
      {"punctuation counts", "789-1234567895", 1, "N", "S", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString mensagem = app::VerificaGTINProduto(s(c.ean), c.id, s(c.pesavel), s(c.verifica));
    EXPECT_EQ(!mensagem.isEmpty(), c.recusado) << mensagem.toStdString();
  }
  EXPECT_EQ(app::GTINDoId(42), s("0000000000042"));
}

TEST(CadastroProdutos, TaxationKindOfACst) {
  const struct {
    const char* cst;
    std::optional<int> tributacao;
  } cases[] = {{"000", 2},        {"020", 2}, {"150", 2}, {"051", 2},
               {"090", 2},        {"010", 1}, {"060", 1}, {"270", 1},
               {"030", 0},        {"040", 0}, {"041", 3}, {"102", std::nullopt},
               {"", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cst);
    EXPECT_EQ(app::TributacaoDoCST(s(c.cst)), c.tributacao);
  }
}

// Product 1 with tax rows for SP (two) and RJ.
class PresetTributosTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    dm_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, paf_, clock_);
    database().execute(
        s("insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
          "prod_componente, aliquota_icms, aliquota_ipi, cst_interno, preco_venda) values "
          "(1, 'PARAFUSO', 'T', '73181500', 'N', 'N', 'N', 18, 5, '000', 2)"));
    for (const char* linha : {"(1, 1, 'SP', '000', '5102', 18)", "(2, 1, 'RJ', '000', '5102', 20)",
                              "(3, 1, 'SP', '020', '5405', 12)"}) {
      database().execute(
          s("insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota) values ") +
          s(linha));
    }
    database().execute(s("alter sequence produto_aliquota_id restart with 3"));
    dm_->Dados_Produto(1);
  }
  void TearDown() override {
    dm_.reset();
    DatabaseTest::TearDown();
  }
  QString linhas() {
    return scalar(
        s("select list(uf || ':' || cst || ':' || coalesce(cfop, '') || ':' || "
          "cast(aliquota as integer) || "
          "':' || coalesce(csosn, '-'), ' ') from (select * from produto_aliquota "
          "where idproduto = 1 order by id)"));
  }

  app::DefaultPafMoneySettings paf_;
  fiscal::FixedClock clock_{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0})};
  std::unique_ptr<app::TDmProdutos> dm_;
};

TEST_F(PresetTributosTest, EveryRowOfTheStateIsUpdatedOrOneIsAppended) {
  const testsupport::TempDir pasta;
  EXPECT_FALSE(app::LePresetTributos(pasta.path()).has_value());

  testsupport::writeFile(pasta / "tributos.ini",
                         "[TRIBUTOS]\r\nALIQUOTA_ICMS=0\r\nCST_INTERNO=040\r\nALIQUOTA_IPI=\r\n"
                         "AliquotaUF=SP\r\nAliquotaCST=040\r\nAliquotaALIQUOTA=0\r\n"
                         "AliquotaCSOSN=300\r\n");
  auto preset = app::LePresetTributos(pasta.path());
  ASSERT_TRUE(preset.has_value());
  EXPECT_FALSE(preset->TRIBUTACAO.has_value());
  ASSERT_TRUE(app::AplicaPresetTributos(*dm_, *preset, dialogs_));
  EXPECT_EQ(scalar(s("select cast(aliquota_icms as integer) || '/' || coalesce(cast(aliquota_ipi "
                     "as integer), -1) "
                     "|| '/' || cst_interno from produtos where id = 1")),
            s("0/-1/040"))
      << "a key written empty empties its field";
  EXPECT_EQ(linhas(), s("SP:040:5102:0:300 RJ:000:5102:20:- SP:040:5405:0:300"))
      << "both SP rows, CFOP kept where the key is missing";

  preset->AliquotaUF = s("MG");
  ASSERT_TRUE(app::AplicaPresetTributos(*dm_, *preset, dialogs_));
  EXPECT_EQ(linhas(), s("SP:040:5102:0:300 RJ:000:5102:20:- SP:040:5405:0:300 MG:040::0:300"));

  // Without a state no row is made; the product's fields still are.
  preset->AliquotaUF.reset();
  preset->ALIQUOTA_ICMS = s("7");
  ASSERT_TRUE(app::AplicaPresetTributos(*dm_, *preset, dialogs_));
  EXPECT_EQ(scalar(s("select count(*) from produto_aliquota")), s("4"));
  EXPECT_EQ(scalar(s("select cast(aliquota_icms as integer) from produtos where id = 1")), s("7"));
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(PresetTributosTest, ThePresetCarriesTheRowsStRateReductionAndDeferral) {
  const testsupport::TempDir pasta;
  testsupport::writeFile(pasta / "tributos.ini",
                         "[TRIBUTOS]\r\nAliquotaUF=RJ\r\nAliquotaCST=051\r\nALIQUOTA_ST=20\r\n"
                         "REDUCAO_BASE_ST=10\r\nPERC_DIFERIMENTO=33,33\r\n");
  const auto preset = app::LePresetTributos(pasta.path());
  ASSERT_TRUE(preset.has_value());
  ASSERT_TRUE(app::AplicaPresetTributos(*dm_, *preset, dialogs_));
  EXPECT_EQ(scalar(s("select cst || ':' || cast(aliquota_st as numeric(9, 2)) || ':' || "
                     "cast(reducao_base_st as numeric(9, 2)) || ':' || "
                     "cast(perc_diferimento as numeric(9, 2)) from produto_aliquota where id = 2")),
            s("051:20.00:10.00:33.33"));
  EXPECT_EQ(scalar(s("select count(*) from produto_aliquota where aliquota_st is not null")),
            s("1"))
      << "the SP rows keep theirs";
}

// The ST rate, the ST base's reduction and the deferred part of a per-state row are percentages:
// outside 0 to 100 the row is refused naming the field as the screen captions it, and stays being
// edited; empty is taken.
TEST_F(PresetTributosTest, APerStateRowsStRatesAreFromZeroToAHundred) {
  const struct {
    const char* campo;
    QVariant valor;
    const char* recusa;  // nullptr: saved
  } cases[] = {
      {"ALIQUOTA_ST", 18.0, nullptr},
      {"ALIQUOTA_ST", 100.0, nullptr},
      {"ALIQUOTA_ST", QVariant(), nullptr},
      {"ALIQUOTA_ST", 100.01,
       "Alíquota interna do destino: informe um percentual de 0 a 100 (foi informado 100,01)."},
      {"REDUCAO_BASE_ST", 0.0, nullptr},
      {"REDUCAO_BASE_ST", -5.0,
       "Redução BC ST: informe um percentual de 0 a 100 (foi informado -5,00)."},
      {"PERC_DIFERIMENTO", 33.3333, nullptr},
      {"PERC_DIFERIMENTO", 150.0,
       "Diferimento %: informe um percentual de 0 a 100 (foi informado 150,00)."},
      {"MVA", 140.0, nullptr},
      {"MVA_AJUSTADA", -1.0, "O campo \"MVA ajustada %\" não pode ser negativo."},
  };
  app::ClientDataSet& linhas = dm_->CdsProduto_Aliquota;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.campo) + " " + c.valor.toString().toStdString());
    const std::size_t antes = dialogs_.texts().size();
    ASSERT_TRUE(dm_->Dados_Produto_Aliquota(1, s("RJ")));
    linhas.edit();
    linhas.fieldByName(s(c.campo)).setValue(c.valor);
    const bool gravou = app::GravaClientDataSet(linhas, dialogs_);
    EXPECT_EQ(gravou, c.recusa == nullptr);
    if (c.recusa != nullptr) {
      ASSERT_EQ(dialogs_.texts().size(), antes + 1);
      EXPECT_EQ(dialogs_.texts().back(), s(c.recusa));
      EXPECT_EQ(linhas.state(), app::TDataSetState::dsEdit);
      linhas.cancel();
    } else {
      EXPECT_EQ(dialogs_.texts().size(), antes);
      EXPECT_EQ(scalar(QStringLiteral("select coalesce(cast(cast(%1 as numeric(12, 4)) as "
                                      "varchar(20)), '-') from produto_aliquota where id = 2")
                           .arg(s(c.campo))),
                c.valor.isNull() ? s("-") : QString::number(c.valor.toDouble(), 'f', 4));
    }
  }
}

// The reason of desoneration and the benefit code of a per-state row: from the layout's table
// and of 8 or 10 characters, or empty; the preset carries them with the row's margins.
TEST_F(PresetTributosTest, APerStateRowsDesonerationAndBenefitCodeAreTheLayouts) {
  const struct {
    const char *motivo, *beneficio;
    bool grava;
  } cases[] = {
      {"7", "AM800001", true}, {"", "", true},        {"9", "SP12345678", true},
      {"2", "", false},        {"", "SP1234", false}, {"7", "AM8000011", false},
  };
  app::ClientDataSet& linhas = dm_->CdsProduto_Aliquota;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.motivo) + " " + c.beneficio);
    ASSERT_TRUE(dm_->Dados_Produto_Aliquota(1, s("RJ")));
    linhas.edit();
    linhas.fieldByName(s("MOT_DES_ICMS")).setAsString(s(c.motivo));
    linhas.fieldByName(s("CBENEF")).setAsString(s(c.beneficio));
    EXPECT_EQ(app::GravaClientDataSet(linhas, dialogs_), c.grava);
    if (!c.grava) linhas.cancel();
  }

  const testsupport::TempDir pasta;
  testsupport::writeFile(pasta / "tributos.ini",
                         "[TRIBUTOS]\r\nAliquotaUF=AM\r\nAliquotaCST=040\r\nMVA=40\r\n"
                         "MVA_AJUSTADA=50,24\r\nMOT_DES_ICMS=7\r\nCBENEF=AM800001\r\n");
  const auto preset = app::LePresetTributos(pasta.path());
  ASSERT_TRUE(preset.has_value());
  ASSERT_TRUE(app::AplicaPresetTributos(*dm_, *preset, dialogs_));
  EXPECT_EQ(scalar(s("select cst || ':' || cast(mva as numeric(9, 2)) || ':' || "
                     "cast(mva_ajustada as numeric(9, 2)) || ':' || mot_des_icms || ':' || "
                     "cbenef from produto_aliquota where uf = 'AM'")),
            s("040:40.00:50.24:7:AM800001"));
}

// The states' general internal rates a shop writes in tributos.ini go to the rate table the rule
// reads: from the day written, else from the day of the import (the clock's 15/03/2024); the same
// state and day replaces the rate, an earlier day keeps its own. The rates below are the shop's
// typing, not the law's: what is checked is which rate answers on which day.
TEST_F(PresetTributosTest, TheStatesGeneralRatesComeFromTributosIni) {
  const testsupport::TempDir pasta;
  testsupport::writeFile(pasta / "tributos.ini",
                         "[TRIBUTOS]\r\nALIQUOTA_IPI=5\r\n[ALIQUOTAS_INTERNAS]\r\n"
                         "RO=19,5;01/01/2024\r\nmg=19\r\nBA=21;07/02/2024\r\n");
  const auto preset = app::LePresetTributos(pasta.path());
  ASSERT_TRUE(preset.has_value());
  ASSERT_TRUE(app::GravaAliquotasInternas(*dm_, *preset, dialogs_));
  EXPECT_TRUE(dialogs_.texts().empty());

  const struct {
    const char* uf;
    QDate data;
    std::optional<double> aliquota;
  } casos[] = {
      {"RO", QDate(2024, 1, 1), 19.5},
      {"RO", QDate(2023, 12, 31), std::nullopt},
      {"MG", QDate(2024, 3, 14), 18},  // the new database's row until the day before
      {"MG", QDate(2024, 3, 15), 19},
      {"BA", QDate(2024, 2, 7), 21},  // the new database's 20,5 of that day replaced
      {"GO", QDate(2024, 4, 1), 19},  // untouched
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.data.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(app::aliquotaInternaDoDestino(database(), s("SP"), s(c.uf), 12, c.data), c.aliquota);
  }
  EXPECT_EQ(scalar(s("select count(*) from prod_imp_difal where uf_origem = '**' and "
                     "uf_destino = 'BA'")),
            s("1"));
  ASSERT_TRUE(app::GravaAliquotasInternas(*dm_, *preset, dialogs_));
  EXPECT_EQ(scalar(s("select count(*) from prod_imp_difal where uf_origem = '**' and "
                     "uf_destino in ('RO', 'MG')")),
            s("3"))
      << "imported again, the same rows";
  // Imported again on later days (the product screens' buttons import at every use): the rate
  // typed without its day adds no row, and does not go over a later rate the table got since.
  database().execute(
      s("insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino, "
        "vigencia, fonte) values (gen_id(prod_imp_difal_id, 1), '**', 'MG', 0, 20, "
        "'2024-03-20', 'lei nova')"));
  const fiscal::FixedClock depois(*fiscal::DateTime::fromParts({2024, 3, 25, 9, 0, 0, 0}));
  app::TDmProdutos outroDia(database(), dialogs_, paf_, depois);
  ASSERT_TRUE(app::GravaAliquotasInternas(outroDia, *preset, dialogs_));
  EXPECT_EQ(app::aliquotaInternaDoDestino(database(), s("SP"), s("MG"), 12, QDate(2024, 3, 25)),
            20);
  EXPECT_EQ(scalar(s("select count(*) from prod_imp_difal where uf_origem = '**' and "
                     "uf_destino in ('RO', 'MG')")),
            s("4"));

  // A line that is not a state's rate is refused naming it; the lines before it are not written.
  const char* recusadas[] = {"XX=18",
                             "EX=18",
                             "MG=0",
                             "MG=100,01",
                             "MG=",
                             "MG=dezoito",
                             "MG=18;31/02/2025",
                             "MG=18;2025-01-01",
                             "MG=18;01/01/2025;x",
                             "MG=18,555",
                             "SE=20;01/01/2025"};
  for (const char* linha : recusadas) {
    SCOPED_TRACE(linha);
    testsupport::writeFile(
        pasta / "tributos.ini",
        std::string("[ALIQUOTAS_INTERNAS]\r\nSE=19;01/01/2025\r\n") + linha + "\r\n");
    const auto errado = app::LePresetTributos(pasta.path());
    ASSERT_TRUE(errado.has_value());
    const std::size_t antes = dialogs_.texts().size();
    EXPECT_FALSE(app::GravaAliquotasInternas(*dm_, *errado, dialogs_));
    ASSERT_EQ(dialogs_.texts().size(), antes + 1);
    EXPECT_TRUE(dialogs_.texts().back().contains(s("linha \"%1\"").arg(s(linha))))
        << dialogs_.texts().back().toStdString();
    EXPECT_EQ(scalar(s("select count(*) from prod_imp_difal where uf_destino = 'SE' "
                       "and vigencia = '2025-01-01'")),
              s("0"));
  }
}

TEST(CadastroProdutos, TheFixedPriceCompanyIsAKeyOfTributosIni) {
  const testsupport::TempDir pasta;
  EXPECT_TRUE(app::EmpresaPrecoFixo(pasta.path()).isEmpty());
  testsupport::writeFile(pasta / "tributos.ini", "[PRECO]\r\nEMPRESA=LOJA MODELO LTDA\r\n");
  EXPECT_EQ(app::EmpresaPrecoFixo(pasta.path()), s("LOJA MODELO LTDA"));
}

}  // namespace
}  // namespace apptest
