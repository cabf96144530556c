#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fiscalfiles/sped/tests/campos_efd_contribuicoes.h"
#include "fiscalfiles/sped/tests/verificador_sped.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// What every record of a file names (participants, items, units, establishments) and whether
// each one is declared: participants, units and items under the establishment (0140) of the
// record's C010/A010/F010 or, for the others, under some 0140; an item's unit among its
// establishment's units.
std::vector<std::string> naoDeclarados(const spedtest::ArquivoLido& lido) {
  struct Estabelecimento {
    std::set<std::string> participantes, unidades, itens;
  };
  std::map<std::string, Estabelecimento> porCnpj;
  std::vector<std::string> faltas;
  Estabelecimento* atual = nullptr;
  std::vector<std::pair<std::string, std::string>> unidadesDosItens;
  for (const spedtest::LinhaSped& linha : lido.linhas) {
    const std::string& r = linha.registro;
    if (r == "0140") {
      atual = &porCnpj[linha.campos.at(2)];
    } else if (r == "0150" || r == "0190" || r == "0200") {
      if (atual == nullptr) {
        faltas.push_back(r + " fora de um 0140");
        continue;
      }
      if (r == "0150") atual->participantes.insert(linha.campos.at(0));
      if (r == "0190") atual->unidades.insert(linha.campos.at(0));
      if (r == "0200") {
        atual->itens.insert(linha.campos.at(0));
        if (!linha.campos.at(4).empty())
          if (atual->unidades.count(linha.campos.at(4)) == 0)
            faltas.push_back("unidade " + linha.campos.at(4) + " do item " + linha.campos.at(0));
      }
    } else if (r == "A010" || r == "C010" || r == "F010") {
      const auto it = porCnpj.find(linha.campos.at(0));
      atual = it == porCnpj.end() ? nullptr : &it->second;
      if (atual == nullptr) faltas.push_back(r + " de " + linha.campos.at(0) + " sem 0140");
    } else if (r == "1900") {
      if (porCnpj.count(linha.campos.at(0)) == 0)
        faltas.push_back("1900 de " + linha.campos.at(0) + " sem 0140");
    } else if (atual != nullptr) {
      const auto exige = [&](const std::set<std::string>& lista, std::size_t campo,
                             const char* oque) {
        const std::string& valor = linha.campos.at(campo);
        if (!valor.empty() && lista.count(valor) == 0)
          faltas.push_back(std::string(oque).append(" ").append(valor).append(" de ").append(r));
      };
      if (r == "C100" || r == "A100") exige(atual->participantes, 2, "participante");
      if (r == "C170" || r == "A170") exige(atual->itens, 1, "item");
      if (r == "C170") exige(atual->unidades, 4, "unidade");
      if (r == "C180" || r == "C190") exige(atual->itens, 3, "item");
      if (r == "C491" || r == "C495") exige(atual->itens, 0, "item");
      if (r == "F525") exige(atual->itens, 4, "item");
    }
  }
  return faltas;
}

// emissor-sped contribuicoes on the month of contribuicoes.sql, with the settings given.
class EmissorSpedContribuicoesTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    carrega("contribuicoes.sql");
  }

  void configura(const std::string& sped) {
    testsupport::writeFile(pasta_ / "sped.ini", "[DADOS]\r\nPATH=" + settings().path.toStdString() +
                                                    "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n" +
                                                    sped);
  }
  // The layout in force, cumulative incidence, the regime given and more [SPEDPC] lines.
  static std::string regime(int escrituracao, const std::string& spedpc = {}) {
    return "[SPEDPC]\r\nCOD_VERPC=5\r\n" + spedpc +
           "[REGIME_APURACAO]\r\nINCIDENCIA=1\r\nESCRITURAAPUR=" + std::to_string(escrituracao) +
           "\r\n";
  }

  testsupport::CommandResult roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_SPED_TOOL, "contribuicoes", "--config",
                                           (pasta_ / "sped.ini").string()});
    return runTool(argumentos, 60);
  }

  std::vector<std::string> marco(const std::string& saida) {
    return {"--empresa", "1", "--de", "01/03/2026", "--ate", "31/03/2026", "--saida", saida};
  }
};

TEST_F(EmissorSpedContribuicoesTest, WritesEachRegimeAsItsGoldenFile) {
  const struct {
    const char* golden;
    int escrituracao;
    std::vector<std::string> opcoes;
  } casos[] = {
      {"contribuicoes_regime0.txt", 0, {"--entradas"}},
      {"contribuicoes_regime1.txt", 1, {"--entradas"}},
      {"contribuicoes_regime2.txt", 2, {"--entradas"}},
      {"contribuicoes_regime2_individual.txt", 2, {"--entradas", "--individual"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.golden);
    configura(regime(c.escrituracao));
    const std::filesystem::path saida = pasta_ / c.golden;
    std::vector<std::string> argumentos = marco(saida.string());
    argumentos.insert(argumentos.end(), c.opcoes.begin(), c.opcoes.end());
    const testsupport::CommandResult resultado = roda(argumentos);
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::string bytes = testsupport::readFile(saida);
    testsupport::expectGolden(testsupport::testDataDir() / "sped" / c.golden, bytes);
    const spedtest::ArquivoLido lido = spedtest::LeArquivoSped(
        bytes, spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
    EXPECT_THAT(lido.problemas, IsEmpty());
    EXPECT_THAT(naoDeclarados(lido), IsEmpty());
    EXPECT_EQ(resultado.output, "arquivo=" + saida.string() +
                                    "\nlinhas=" + std::to_string(lido.linhas.size()) + "\n");
    EXPECT_EQ(resultado.errors, "");
  }
}

TEST_F(EmissorSpedContribuicoesTest, ARectifyingFileCarriesTheReceiptItReplaces) {
  configura(regime(1, "SITESPECIAL=4\r\n"));
  const std::filesystem::path saida = pasta_ / "retificadora.txt";
  std::vector<std::string> argumentos = marco(saida.string());
  argumentos.insert(argumentos.end(), {"--retificadora", "AB.12.34.56.78.90"});
  const testsupport::CommandResult resultado = roda(argumentos);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  const spedtest::ArquivoLido lido =
      spedtest::LeArquivoSped(testsupport::readFile(saida), spedtest::CamposEFDContribuicoes());
  const std::vector<std::string> abertura = lido.doRegistro("0000").at(0).campos;
  EXPECT_EQ(abertura.at(1), "1");                  // TIPO_ESCRIT rectifying
  EXPECT_EQ(abertura.at(3), "AB.12.34.56.78.90");  // NUM_REC_ANTERIOR
}

TEST_F(EmissorSpedContribuicoesTest, RefusesOrFailsWithoutTouchingTheFile) {
  const struct {
    const char* caso;
    std::string sped;  // the settings
    std::vector<std::string> argumentos;
    int codigo;
    const char* mensagem;
  } casos[] = {
      {"the default layout version",
       "",
       {},
       1,
       "Versão do leiaute da EFD-Contribuições não implementada: 001 (COD_VERPC 0)"},
      {"a regime out of range", regime(3), {}, 1, "ESCRITURAAPUR (regime de apuração): 3"},
      {"a special situation out of range",
       regime(0, "SITESPECIAL=6\r\n"),
       {},
       1,
       "SITESPECIAL (situação especial): 6"},
      {"a company that is not there",
       regime(0),
       {"--empresa", "9"},
       1,
       "Empresa 9 não encontrada."},
      {"a rectifying file without its receipt",
       regime(0),
       {"--retificadora", " "},
       2,
       "Informe o recibo do arquivo retificado"},
  };
  const std::filesystem::path saida = pasta_ / "contribuicoes.txt";
  testsupport::writeFile(saida, "anterior");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    configura(c.sped);
    std::vector<std::string> argumentos = marco(saida.string());
    argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
    const testsupport::CommandResult resultado = roda(argumentos);
    EXPECT_EQ(resultado.exitCode, c.codigo);
    EXPECT_THAT(resultado.errors, HasSubstr(c.mensagem));
    EXPECT_EQ(resultado.output, "");
    EXPECT_EQ(testsupport::readFile(saida), "anterior");
  }

  // A situation code that is not a number stops the file, naming the document and the column.
  configura(regime(2));
  exec("update pedido_itens set cst_pis = 'X1' where id = 4");
  const testsupport::CommandResult resultado = roda(marco(saida.string()));
  EXPECT_EQ(resultado.exitCode, 1);
  EXPECT_THAT(resultado.errors, HasSubstr("coluna cst_pis de pedido 2: \"X1\""));
  EXPECT_EQ(testsupport::readFile(saida), "anterior");
}

}  // namespace
