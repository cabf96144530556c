// The company's incidence of PIS and COFINS: given by the operator, or not given, which a
// default an earlier first start wrote is not; and the customer's return it refuses meanwhile.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/routines/incidencia_pis_cofins.h"

#include "app/tests/database_fixture.h"
#include "fiscal/base/files/ini_store.h"

namespace apptest {
namespace {

using app::IncidenciaPisCofins;

TEST(IncidenciaPisCofins, OnlyWhatTheOperatorGaveCountsAsGiven) {
  const struct {
    const char* caso;
    const char* ini;  // nullptr: no config.ini
    std::optional<IncidenciaPisCofins> informada;
  } casos[] = {
      {"no file", nullptr, std::nullopt},
      {"a first start's file of now: no key", "[SPEDPC]\nINDICADORPC=2\n", std::nullopt},
      {"an empty key", "[REGIME_APURACAO]\nINCIDENCIA=\n", std::nullopt},
      {"an earlier first start's 0", "[REGIME_APURACAO]\nINCIDENCIA=0\nAPROPRIACRED=0\n",
       std::nullopt},
      {"a 0 given", "[REGIME_APURACAO]\nINCIDENCIA=0\nINCIDENCIA_INFORMADA=1\n",
       IncidenciaPisCofins::naoCumulativa},
      {"a 1 typed into an earlier version's file", "[regime_apuracao]\nincidencia=1\n",
       IncidenciaPisCofins::cumulativa},
      {"a 2", "[REGIME_APURACAO]\nINCIDENCIA= 2 \n", IncidenciaPisCofins::ambas},
      {"a code that is none", "[REGIME_APURACAO]\nINCIDENCIA=3\nINCIDENCIA_INFORMADA=1\n",
       std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    testsupport::TempDir pasta;
    if (c.ini != nullptr) testsupport::writeFile(pasta / "config.ini", c.ini);
    EXPECT_EQ(app::incidenciaInformada(pasta.path()), c.informada);
    // The items' contributions are worked out under it, the non-cumulative one meanwhile.
    EXPECT_EQ(app::incidenciaDoPrograma(pasta.path()),
              c.informada.value_or(IncidenciaPisCofins::naoCumulativa));
  }
}

// What the program writes is read back as given, and the rest of the file stays.
TEST(IncidenciaPisCofins, WrittenItIsGivenAndTheFileKeepsTheRest) {
  for (const IncidenciaPisCofins incidencia :
       {IncidenciaPisCofins::naoCumulativa, IncidenciaPisCofins::cumulativa,
        IncidenciaPisCofins::ambas}) {
    SCOPED_TRACE(static_cast<int>(incidencia));
    testsupport::TempDir pasta;
    testsupport::writeFile(pasta / "config.ini",
                           "[DADOS]\nPATH=Dados/DADOS.GDB\n[REGIME_APURACAO]\nINCIDENCIA=0\n"
                           "ESCRITURAAPUR=2\n");
    app::gravaIncidencia(pasta.path(), incidencia);
    EXPECT_EQ(app::incidenciaInformada(pasta.path()), incidencia);
    const fiscal::IniStore ini = fiscal::IniStore::fromFile(pasta / "config.ini");
    EXPECT_EQ(ini.readString("DADOS", "PATH", ""), "Dados/DADOS.GDB");
    EXPECT_EQ(ini.readString("REGIME_APURACAO", "ESCRITURAAPUR", ""), "2");
  }
}

class DevolucaoSemIncidenciaTest : public DatabaseTest {};

// A customer's return of a company of the normal regime waits for the incidence; a Simples
// Nacional company's returns are 99 whatever it is.
TEST_F(DevolucaoSemIncidenciaTest, RefusesTheNormalRegimesReturnUntilTheIncidenceIsGiven) {
  const struct {
    const char* caso;
    const char* crt;  // EMPRESA.CRT: 0 Simples Nacional, 1 over the sub-limit, 2 normal regime
    const char* ini;  // nullptr: no config.ini
    bool recusada;
  } casos[] = {
      {"normal regime, no config.ini", "2", nullptr, true},
      {"normal regime, an earlier first start's 0", "2", "[REGIME_APURACAO]\nINCIDENCIA=0\n", true},
      {"normal regime, cumulative", "2", "[REGIME_APURACAO]\nINCIDENCIA=1\n", false},
      {"normal regime, a 0 given", "2", "[REGIME_APURACAO]\nINCIDENCIA=0\nINCIDENCIA_INFORMADA=1\n",
       false},
      {"Simples Nacional, none", "0", nullptr, false},
      {"Simples Nacional over the sub-limit, none", "1", nullptr, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    database().execute(QStringLiteral("update EMPRESA set CRT = ? where ID = 1"),
                       {QString::fromUtf8(c.crt)});
    testsupport::TempDir pasta;
    if (c.ini != nullptr) testsupport::writeFile(pasta / "config.ini", c.ini);
    const std::optional<QString> recusa =
        app::recusaDaDevolucaoSemIncidencia(database(), 1, pasta.path());
    if (!c.recusada) {
      EXPECT_EQ(recusa, std::nullopt);
      continue;
    }
    ASSERT_TRUE(recusa.has_value());
    EXPECT_THAT(recusa->toStdString(),
                ::testing::AllOf(
                    ::testing::StartsWith("A incidência do PIS e da COFINS da empresa não foi "
                                          "informada (chave INCIDENCIA da seção [REGIME_APURACAO] "
                                          "do config.ini"),
                    ::testing::HasSubstr("\"Arquivo\", \"Tributação da empresa\""),
                    ::testing::HasSubstr("INCIDENCIA_PIS_COFINS na seção [EMPRESA]")));
  }
}

}  // namespace
}  // namespace apptest
