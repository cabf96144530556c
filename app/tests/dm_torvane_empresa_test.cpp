#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/tests/dm_torvane_fixture.h"

namespace apptest {
namespace {

using app::TDmTorvane;

class DmTorvaneEmpresaTest : public DmTorvaneTest {
 protected:
  // Company 2 with a configuration row; company 1 comes with the test database.
  void insertEmpresa2(const char* salvarArq, const char* comissaoQua) {
    exec(
        "insert into empresa (id, razao_social, uf, crt, cod_assin, perfil_pafecf) "
        "values (2, 'SEGUNDA LTDA', 'MG', 1, 0, 'N')");
    exec(
        "insert into config (id_empresa, cadastrar_cheques, comissao_integral_seg, "
        "comissao_integral_ter, comissao_integral_qua, comissao_integral_qui, "
        "comissao_integral_sex, comissao_integral_sab, comissao_integral_dom, "
        "controlar_estcomp, ped_editar_cli, nfe_versaodf, tipo_empresa, margem_lucro, "
        "numped_seq, nfe_salvar_arq, nfe_ws_uf, nfe_ws_ambiente, perc_patiilha_difal, "
        "impressora, cont_remessa, nfe_email_usuario, sat_pppoe_user, estoque_negatico) "
        "values (2, 'N', 'T', 'N', ?, 'T', 'F', 'T', 'T', 'S', 'N', 4, 3, 12.5, 'S', ?, 'MG', 2, "
        "60, 'BEMATECH', 17, 'nfe@exemplo.com.br', 'ppp', 'N')",
        {QString::fromUtf8(comissaoQua),
         salvarArq == nullptr ? QVariant() : QVariant(QString::fromUtf8(salvarArq))});
  }
};

// The company screen saves one row per establishment: a CNPJ another company holds is refused,
// whatever mask either is written with, naming that company and how a branch is registered, and
// nothing is saved. A company keeps saving under the CNPJ it has, a branch under its own, and
// one producer's CPF may register each of his rural properties.
TEST_F(DmTorvaneEmpresaTest, ACnpjAnotherCompanyHoldsIsRefusedOnTheScreen) {
  exec(
      "update empresa set razao_social = 'MATRIZ LTDA', cnpj_cpf = '11.222.333/0001-81' "
      "where id = 1");
  exec(
      "insert into empresa (id, razao_social, cnpj_cpf, uf, crt, cod_assin, perfil_pafecf) "
      "values (5, 'SITIO BOA VISTA', '529.982.247-25', 'MG', 0, 0, 'N')");
  TDmTorvane& dm = create();
  const auto cnpjs = [&] {
    return scalar(
        QStringLiteral("select list(cnpj_cpf, ' ') from (select * from empresa order by id)"));
  };
  const QString recusaMatriz = QStringLiteral(
      "O CNPJ 11.222.333/0001-81 já é o da empresa 1 (MATRIZ LTDA): cada estabelecimento é uma "
      "empresa só no programa, e nada foi gravado. Para alterar os dados da empresa 1, altere a "
      "própria empresa 1. Uma filial é cadastrada como uma empresa nova com o CNPJ dela (a raiz "
      "11.222.333 com o número do estabelecimento, como /0002).");
  const struct {
    const char* nome;
    const char* editada;  // the CNPJ of the company edited; none: a new company
    const char* cnpj;
    std::optional<QString> recusa;
  } casos[] = {
      {"a new company with the head office's CNPJ", nullptr, "11222333000181", recusaMatriz},
      {"the head office saved again", "11.222.333/0001-81", "11.222.333/0001-81", std::nullopt},
      {"a branch with its own CNPJ", nullptr, "11.222.333/0002-62", std::nullopt},
      {"the branch given the head office's CNPJ", "11.222.333/0002-62", "11.222.333/0001-81",
       recusaMatriz},
      {"another rural property of one producer", nullptr, "52998224725", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const QString antes = cnpjs();
    ASSERT_TRUE(dm.Dados_Empresa());
    if (c.editada == nullptr) {
      dm.CdsEmpresa.append();
      dm.CdsEmpresa.fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("NOVA"));
      dm.CdsEmpresa.fieldByName(QStringLiteral("UF")).setAsString(QStringLiteral("SP"));
    } else {
      ASSERT_TRUE(dm.CdsEmpresa.locate(QStringLiteral("CNPJ_CPF"), {QString::fromUtf8(c.editada)}));
      dm.CdsEmpresa.edit();
    }
    dm.CdsEmpresa.fieldByName(QStringLiteral("CNPJ_CPF")).setAsString(QString::fromUtf8(c.cnpj));
    const std::size_t mensagens = dialogs_.texts().size();
    EXPECT_EQ(app::GravaClientDataSet(dm.CdsEmpresa, dialogs_), !c.recusa);
    if (c.recusa) {
      ASSERT_EQ(dialogs_.texts().size(), mensagens + 1);
      EXPECT_EQ(dialogs_.texts().back(), *c.recusa);
      EXPECT_EQ(cnpjs(), antes);
      dm.CdsEmpresa.cancel();
    } else {
      EXPECT_EQ(dialogs_.texts().size(), mensagens);
    }
  }
  EXPECT_EQ(cnpjs(), QStringLiteral("11.222.333/0001-81 11.222.333/0002-62 52998224725 "
                                    "529.982.247-25"));
  app::gIDEmpresa = 1;
}

TEST_F(DmTorvaneEmpresaTest, CarregaDadosEmpresaCopiesTheCurrentRows) {
  insertEmpresa2("T", "N");
  exec("insert into dados_tecnicos (id, swh_assinatura) values (1, 'ASSINATURA')");
  exec("insert into contador (id, cnpj) values (7, '11222333000181')");
  TDmTorvane& dm = create();
  ASSERT_TRUE(dm.Dados_Empresa(2));
  dm.CarregaDadosEmpresa();
  EXPECT_EQ(app::gTipoEmpresa, 3);
  EXPECT_DOUBLE_EQ(app::gMargemLucro, 12.5);
  EXPECT_EQ(app::gNumPedSeq, QStringLiteral("S"));
  EXPECT_EQ(app::gPedEditarCli, QStringLiteral("N"));
  EXPECT_EQ(app::gEstoqueNegativo, QStringLiteral("N"));
  EXPECT_EQ(app::gRazaoSocial, QStringLiteral("SEGUNDA LTDA"));
  EXPECT_EQ(dm.sVersaoDF, 4);
  EXPECT_EQ(dm.sUFWS, QStringLiteral("MG"));
  EXPECT_EQ(dm.sAmbiente, 2);
  EXPECT_DOUBLE_EQ(dm.sPerc_Partilha, 60);
  EXPECT_EQ(dm.sSMTPUsu, QStringLiteral("nfe@exemplo.com.br"));
  EXPECT_EQ(dm.sSAT_PPPoE_USER, QStringLiteral("ppp"));
  EXPECT_EQ(dm.sCONT_REMESSA, 17);
  EXPECT_EQ(paf_.impressora, QStringLiteral("BEMATECH"));
  EXPECT_TRUE(dm.sSalvaArq);
  EXPECT_EQ(app::gComissaoIntegral,
            (std::array<bool, 7>{true, true, true, true, false, true, true}));
  EXPECT_EQ(dm.sSwHAssinatura, QStringLiteral("ASSINATURA"));
  EXPECT_EQ(dm.sCNPJContador, QStringLiteral("11222333000181"));
}

// The company's state gives the time of its notes and the lists' day whatever the computer's
// zone: on a computer set to UTC, 01:30 UTC of 16 December 2026 is still the 15th, at 22:30 in
// Minas Gerais and 21:30 in Amazonas. A state that is not one leaves the zone as it was.
TEST_F(DmTorvaneEmpresaTest, TheCompanysStateGivesTheProcessTimeZone) {
  struct FusoDoTeste {
    FusoDoTeste() {
      if (const char* atual = std::getenv("TZ")) anterior = atual;
      ::setenv("TZ", "UTC", 1);
      ::tzset();
    }
    ~FusoDoTeste() {
      if (anterior) {
        ::setenv("TZ", anterior->c_str(), 1);
      } else {
        ::unsetenv("TZ");
      }
      ::tzset();
    }
    std::optional<std::string> anterior;
  } fuso;
  insertEmpresa2("T", "N");
  TDmTorvane& dm = create();
  const std::time_t instante = 1797384600;  // 2026-12-16 01:30:00 UTC
  const struct {
    const char* uf;
    const char* zona;
    int dia, hora;
  } cases[] = {
      {"MG", "America/Sao_Paulo", 15, 22},
      {"am", "America/Manaus", 15, 21},
      {"", "America/Manaus", 15, 21},
      {"AC", "America/Rio_Branco", 15, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uf);
    exec("update empresa set uf = ? where id = 2", {QString::fromUtf8(c.uf)});
    ASSERT_TRUE(dm.Dados_Empresa(2));
    dm.CarregaDadosEmpresa();
    EXPECT_STREQ(std::getenv("TZ"), c.zona);
    std::tm local{};
    localtime_r(&instante, &local);
    EXPECT_EQ(local.tm_mday, c.dia);
    EXPECT_EQ(local.tm_hour, c.hora);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(instante).date(), QDate(2026, 12, c.dia));
  }
}

TEST_F(DmTorvaneEmpresaTest, OnlyTSavesFilesAndOnlyFDropsTheFullCommission) {
  const struct {
    const char* name;
    const char* salvarArq;
    const char* comissaoQua;
    bool salva;
    bool quarta;
  } cases[] = {
      {"T and F", "T", "F", true, false},
      {"S and N", "S", "N", false, true},
      {"null and blank", nullptr, " ", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("delete from config where id_empresa = 2");
    exec("delete from empresa where id = 2");
    insertEmpresa2(c.salvarArq, c.comissaoQua);
    TDmTorvane& dm = create();
    ASSERT_TRUE(dm.Dados_Empresa(2));
    dm.CarregaDadosEmpresa();
    EXPECT_EQ(dm.sSalvaArq, c.salva);
    EXPECT_EQ(app::gComissaoIntegral[2], c.quarta);
  }
}

TEST_F(DmTorvaneEmpresaTest, WithoutAConfigurationRowTheCacheHoldsZerosAndEmptyTexts) {
  exec(
      "insert into empresa (id, razao_social, crt, cod_assin, perfil_pafecf) "
      "values (3, 'SEM CONFIG', 1, 0, 'N')");
  TDmTorvane& dm = create();
  dm.sCNPJContador = QStringLiteral("kept");
  ASSERT_TRUE(dm.Dados_Empresa(3));
  EXPECT_TRUE(dm.CdsConfig.isEmpty());
  dm.CarregaDadosEmpresa();
  EXPECT_EQ(app::gTipoEmpresa, 0);
  EXPECT_EQ(app::gNumPedSeq, QString());
  EXPECT_EQ(dm.sVersaoDF, 0);
  EXPECT_FALSE(dm.sSalvaArq);
  EXPECT_EQ(app::gComissaoIntegral,
            (std::array<bool, 7>{true, true, true, true, true, true, true}));
  EXPECT_EQ(dm.sCNPJContador, QStringLiteral("kept"));  // no accountant: value kept
}

TEST_F(DmTorvaneEmpresaTest, MovingThroughCompaniesKeepsTheMatchingConfiguration) {
  insertEmpresa2("T", "N");
  TDmTorvane& dm = create();
  ASSERT_TRUE(dm.Dados_Empresa());
  dm.CdsEmpresa.setIndexFieldNames(QStringLiteral("ID"));
  dm.CdsEmpresa.first();
  EXPECT_EQ(dm.CdsConfig.fieldByName(QStringLiteral("ID_EMPRESA")).asInteger(), 1);
  dm.CdsEmpresa.next();
  EXPECT_EQ(dm.CdsEmpresa.fieldByName(QStringLiteral("ID")).asInteger(), 2);
  EXPECT_EQ(dm.CdsConfig.fieldByName(QStringLiteral("ID_EMPRESA")).asInteger(), 2);
  EXPECT_EQ(dm.CdsConfig.fieldByName(QStringLiteral("TIPO_EMPRESA")).asInteger(), 3);
}

TEST_F(DmTorvaneEmpresaTest, ANewCompanyBecomesTheCurrentOneBeforeItIsSaved) {
  TDmTorvane& dm = create();
  ASSERT_TRUE(dm.Dados_Empresa(1));
  dm.CdsEmpresa.append();
  const int id = dm.CdsEmpresa.fieldByName(QStringLiteral("ID")).asInteger();
  EXPECT_GT(id, 1);
  EXPECT_EQ(app::gIDEmpresa, id);
  EXPECT_EQ(dm.CdsEmpresa.fieldByName(QStringLiteral("COD_ASSIN")).asInteger(), 0);
  EXPECT_EQ(dm.CdsEmpresa.fieldByName(QStringLiteral("CRT")).asInteger(), 0);
  EXPECT_EQ(dm.CdsEmpresa.fieldByName(QStringLiteral("PERFIL_PAFECF")).asString(),
            QStringLiteral("N"));
  dm.CdsEmpresa.fieldByName(QStringLiteral("RAZAO_SOCIAL")).setAsString(QStringLiteral("NOVA"));
  ASSERT_TRUE(app::GravaClientDataSet(dm.CdsEmpresa, dialogs_));
  EXPECT_EQ(scalar(QStringLiteral("select razao_social from empresa where id = %1").arg(id)),
            QStringLiteral("NOVA"));
}

TEST_F(DmTorvaneEmpresaTest, ANewConfigurationTakesTheCompanyAndItsDefaults) {
  const struct {
    const char* name;
    bool empresaAberta;
    int esperado;
  } cases[] = {
      {"company 1 current", true, 1},
      {"companies closed: the current company", false, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDmTorvane& dm = create();
    app::gIDEmpresa = 5;
    if (c.empresaAberta) {
      ASSERT_TRUE(dm.Dados_Empresa(1));
    }
    dm.Dados_Config(99);
    dm.CdsConfig.append();
    const auto field = [&](const char* name) {
      return dm.CdsConfig.fieldByName(QString::fromUtf8(name));
    };
    EXPECT_EQ(field("ID_EMPRESA").asInteger(), c.esperado);
    EXPECT_EQ(field("TIPO_CALC_PERC").asInteger(), 1);
    EXPECT_EQ(field("NFE_VERSAODF").asInteger(), 2);
    EXPECT_EQ(field("PED_EDITAR_CLI").asString(), QStringLiteral("S"));
    EXPECT_EQ(field("ATUALIZAR_PRECO").asString(), QStringLiteral("S"));
    EXPECT_EQ(field("CONTROLAR_ESTCOMP").asString(), QStringLiteral("N"));
    EXPECT_EQ(field("CADASTRAR_CHEQUES").asString(), QStringLiteral("N"));
    EXPECT_EQ(field("COMISSAO_INTEGRAL_DOM").asString(), QStringLiteral("F"));
    EXPECT_EQ(field("TIPODOC_PADRAO").asInteger(), 0);
    EXPECT_FALSE(field("TIPODOC_PADRAO").isNull());
    dm.CdsConfig.cancel();
  }
}

TEST_F(DmTorvaneEmpresaTest, ContadorAnswersAndNewAccountantsTakeTheGenerator) {
  TDmTorvane& dm = create();
  EXPECT_FALSE(dm.Dados_Contador());
  exec("insert into contador (id, cnpj) values (4, '1')");
  EXPECT_TRUE(dm.Dados_Contador());
  EXPECT_TRUE(dm.Dados_Contador(4));
  EXPECT_FALSE(dm.Dados_Contador(5));
  dm.CdsContador.append();
  const int first = dm.CdsContador.fieldByName(QStringLiteral("ID")).asInteger();
  dm.CdsContador.cancel();
  dm.CdsContador.append();
  EXPECT_EQ(dm.CdsContador.fieldByName(QStringLiteral("ID")).asInteger(), first + 1);
}

// The destination's internal rate of a sale from SP (company 1): the shop's row for SP, the
// destination and the interstate rate, else the destination's general rate in effect on the
// clock's day, 02/06/2025, after every change the new database's table holds.
TEST_F(DmTorvaneEmpresaTest, DiferencialDeAliquota) {
  clock_ = fiscal::FixedClock(*fiscal::DateTime::fromParts({2025, 6, 2, 10, 30, 0, 0}));
  exec(
      "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
      "values (gen_id(prod_imp_difal_id, 1), 'SP', 'MG', 12, 18)");
  exec(
      "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino) "
      "values (gen_id(prod_imp_difal_id, 1), 'SP', 'RJ', 12, 0)");
  TDmTorvane& dm = create();
  const struct {
    const char* uf;
    double aliqSaida;
    double diferenca;
    double interna;
  } cases[] = {
      {"MG", 12, 6, 18},  // the shop's row: 18 - 12
      {"SP", 12, 0, -1},  // same state: nothing read
      // A row typed with 0 gives no rate: RJ's general 20 % (Lei 10.253/2023, from 20/03/2024;
      // its 2 % fund goes apart): 20 - 12 = 8.
      {"RJ", 12, 8, 20},
      // No row: BA's general 20,5 % (Lei 7.014/1996 art. 15 I, from 07/02/2024): 20,5 - 12.
      {"BA", 12, 8.5, 20.5},
      // No row for the 7 % rate: MG's general 18 % (RICMS/MG art. 42 I e): 18 - 7 = 11.
      {"MG", 7, 11, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uf) + " " + std::to_string(c.aliqSaida));
    double interna = -1;
    EXPECT_DOUBLE_EQ(dm.CalculaDiferencialAliquota(interna, QString::fromUtf8(c.uf), c.aliqSaida),
                     c.diferenca);
    EXPECT_DOUBLE_EQ(interna, c.interna);
    EXPECT_EQ(dm.CdsEmpresa.fieldByName(QStringLiteral("ID")).asInteger(), 1);
  }
}

}  // namespace
}  // namespace apptest
