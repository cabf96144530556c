#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using testing::IsEmpty;

// One run of emissor-sped on a month of a fixture script, whose file must pass the consistency
// reader.
struct Execucao {
  const char* nome;
  const char* script;  // under tests/data
  const char* comando;
  const char* configuracao;  // the SPED sections of the configuration file
  std::vector<std::string> opcoes;
  const char* de;
  const char* ate;
};

void PrintTo(const Execucao& execucao, std::ostream* saida) {
  *saida << execucao.nome;
}

constexpr const char* kEfdPerfilA =
    "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=0\r\nCLAS_ESTAB_IND=05\r\nCODREC=046-2\r\n"
    "CODAJ_CIAP_SP=SP020001\r\n";
constexpr const char* kEfdPerfilB =
    "[SPED]\r\nCOD_VER=19\r\nPERFIL=1\r\nINDICADOR=1\r\nCODREC=046-2\r\nCODAJ_CIAP_SP=SP020001\r\n";
constexpr const char* kRegimeCaixa =
    "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=1\r\nESCRITURAAPUR=0\r\n";
constexpr const char* kRegimeDetalhado =
    "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=1\r\nESCRITURAAPUR=2\r\n";
constexpr const char* kMadrugada = "sped/mes_reducao_madrugada.sql";
constexpr const char* kEfdMes = "sped/efd_mes.sql";
constexpr const char* kContribuicoes = "sped/contribuicoes.sql";
constexpr const char* kSintegra = "sintegra/sintegra_marco2026.sql";

const Execucao kExecucoes[] = {
    // Every file kind on a month without movement, and on a month whose last Reducao Z was
    // printed after midnight.
    {"EfdPerfilASemMovimento", kMadrugada, "efd", kEfdPerfilA, {}, "01/02/2026", "28/02/2026"},
    {"EfdPerfilBSemMovimento", kMadrugada, "efd", kEfdPerfilB, {}, "01/02/2026", "28/02/2026"},
    {"ContribuicoesSemMovimento",
     kMadrugada,
     "contribuicoes",
     kRegimeDetalhado,
     {},
     "01/02/2026",
     "28/02/2026"},
    {"SintegraSemMovimento", kMadrugada, "sintegra", "", {}, "01/02/2026", "28/02/2026"},
    {"SintegraTextoSemMovimento",
     kMadrugada,
     "sintegra",
     "",
     {"--texto"},
     "01/02/2026",
     "28/02/2026"},
    {"EfdPerfilAReducaoAposMeiaNoite",
     kMadrugada,
     "efd",
     kEfdPerfilA,
     {},
     "01/03/2026",
     "31/03/2026"},
    {"EfdPerfilBReducaoAposMeiaNoite",
     kMadrugada,
     "efd",
     kEfdPerfilB,
     {},
     "01/03/2026",
     "31/03/2026"},
    {"ContribuicoesReducaoAposMeiaNoite",
     kMadrugada,
     "contribuicoes",
     kRegimeDetalhado,
     {},
     "01/03/2026",
     "31/03/2026"},
    {"ContribuicoesCaixaReducaoAposMeiaNoite",
     kMadrugada,
     "contribuicoes",
     kRegimeCaixa,
     {},
     "01/03/2026",
     "31/03/2026"},
    {"SintegraReducaoAposMeiaNoite",
     kMadrugada,
     "sintegra",
     "",
     {"--60d", "--60i", "--60r"},
     "01/03/2026",
     "31/03/2026"},
    {"SintegraTextoReducaoAposMeiaNoite",
     kMadrugada,
     "sintegra",
     "",
     {"--texto", "--60d", "--60i", "--60r"},
     "01/03/2026",
     "31/03/2026"},
    // The EFD ICMS/IPI with and without each option.
    {"EfdSemOpcoes", kEfdMes, "efd", kEfdPerfilA, {}, "01/03/2026", "31/03/2026"},
    {"EfdEntradas", kEfdMes, "efd", kEfdPerfilA, {"--entradas"}, "01/03/2026", "31/03/2026"},
    {"EfdBlocoG", kEfdMes, "efd", kEfdPerfilA, {"--bloco-g"}, "01/03/2026", "31/03/2026"},
    {"EfdBlocoH", kEfdMes, "efd", kEfdPerfilA, {"--bloco-h"}, "01/03/2026", "31/03/2026"},
    {"EfdInventarioDoDia15",
     kEfdMes,
     "efd",
     kEfdPerfilA,
     {"--bloco-h", "--inventario", "15/03/2026", "--bens-consumo"},
     "01/03/2026",
     "31/03/2026"},
    {"EfdVerificaSTIPIEIndice",
     kEfdMes,
     "efd",
     kEfdPerfilA,
     {"--entradas", "--verifica-st-ipi", "--indice-despesas"},
     "01/03/2026",
     "31/03/2026"},
    {"EfdPerfilBSemOpcoes", kEfdMes, "efd", kEfdPerfilB, {}, "01/03/2026", "31/03/2026"},
    // The EFD-Contribuições without the purchases and with the check of ST and IPI.
    {"ContribuicoesSemEntradas",
     kContribuicoes,
     "contribuicoes",
     kRegimeDetalhado,
     {},
     "01/03/2026",
     "31/03/2026"},
    {"ContribuicoesIndividualSemEntradas",
     kContribuicoes,
     "contribuicoes",
     kRegimeDetalhado,
     {"--individual"},
     "01/03/2026",
     "31/03/2026"},
    {"ContribuicoesCaixaVerificaSTIPI",
     kContribuicoes,
     "contribuicoes",
     kRegimeCaixa,
     {"--verifica-st-ipi"},
     "01/03/2026",
     "31/03/2026"},
    // Sintegra without the coupons' records, or with one kind of them only.
    {"SintegraSemRegistros60", kSintegra, "sintegra", "", {}, "01/03/2026", "31/03/2026"},
    {"SintegraTextoSo60R",
     kSintegra,
     "sintegra",
     "",
     {"--texto", "--60r"},
     "01/03/2026",
     "31/03/2026"},
};

class EmissorArquivosFiscaisTest : public spedtest::SpedBancoTest,
                                   public testing::WithParamInterface<Execucao> {};

TEST_P(EmissorArquivosFiscaisTest, WritesAConsistentFile) {
  const Execucao& c = GetParam();
  runScript(testsupport::testDataDir() / c.script);
  const std::filesystem::path saida = pasta_ / "arquivo.txt";
  const testsupport::CommandResult resultado =
      emissorSped(c.comando, c.configuracao, c.opcoes, saida, c.de, c.ate);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  EXPECT_THAT(resultado.output, testing::StartsWith("arquivo=" + saida.string() + "\nlinhas="));
  EXPECT_THAT(fiscaltest::ConsisteArquivoFiscal(saida), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Casos, EmissorArquivosFiscaisTest, testing::ValuesIn(kExecucoes),
                         [](const testing::TestParamInfo<Execucao>& caso) {
                           return std::string(caso.param.nome);
                         });

}  // namespace
