#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;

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
  // The layout in force, the regime given, more [SPEDPC] lines and the [REGIME_APURACAO] lines
  // of the incidence (cumulative by default).
  static std::string regime(int escrituracao, const std::string& spedpc = {},
                            const std::string& incidencia = "INCIDENCIA=1\r\n") {
    return "[SPEDPC]\r\nCOD_VERPC=5\r\n" + spedpc + "[REGIME_APURACAO]\r\n" + incidencia +
           "ESCRITURAAPUR=" + std::to_string(escrituracao) + "\r\n";
  }

  testsupport::CommandResult roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_SPED_TOOL, "contribuicoes", "--config",
                                           (pasta_ / "sped.ini").string()});
    return runTool(argumentos, testsupport::kToolTimeOutSeconds);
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
    const char* incidencia = "INCIDENCIA=1\r\n";
    bool documentos = false;  // with the notes of contribuicoes_documentos.sql
  } casos[] = {
      {"contribuicoes_regime0.txt", 0, {"--entradas"}},
      {"contribuicoes_regime1.txt", 1, {"--entradas"}},
      {"contribuicoes_regime2.txt", 2, {"--entradas"}},
      {"contribuicoes_regime2_individual.txt", 2, {"--entradas", "--individual"}},
      // The non-cumulative incidence, with the notes of contribuicoes_documentos.sql: the
      // purchases' credits, the notes' freight and IPI, the cancelled ones.
      {"contribuicoes_nao_cumulativa.txt",
       2,
       {"--entradas", "--individual"},
       "INCIDENCIA=0\r\nINCIDENCIA_INFORMADA=1\r\n",
       true},
      // Both incidences under the proportional method: the credit's cumulative part apportioned
      // by the revenue 0111 gives.
      {"contribuicoes_ambas_incidencias.txt",
       2,
       {"--entradas"},
       "INCIDENCIA=2\r\nAPROPRIACRED=1\r\n",
       true},
  };
  bool documentos = false;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.golden);
    if (c.documentos && !documentos) carrega("contribuicoes_documentos.sql");
    documentos = documentos || c.documentos;
    configura(regime(c.escrituracao, {}, c.incidencia));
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
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
    EXPECT_EQ(resultado.output, "arquivo=" + saida.string() +
                                    "\nlinhas=" + std::to_string(lido.linhas.size()) + "\n");
    EXPECT_EQ(resultado.errors, "");
  }
}

TEST_F(EmissorSpedContribuicoesTest, ARectifyingFileCarriesTheReceiptItReplaces) {
  configura(regime(1, "SITESPECIAL=4\r\n"));
  const std::filesystem::path saida = pasta_ / "retificadora.txt";
  std::vector<std::string> argumentos = marco(saida.string());
  // The authority's receipt of 41 characters, written in upper case.
  argumentos.insert(argumentos.end(),
                    {"--retificadora", "61.f5.3a.9b.8e.74.c2.1d.05.aa.6f.33.90.e1"});
  const testsupport::CommandResult resultado = roda(argumentos);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  const std::string bytes = testsupport::readFile(saida);
  const spedtest::ArquivoLido lido =
      spedtest::LeArquivoSped(bytes, spedtest::CamposEFDContribuicoes());
  const std::vector<std::string> abertura = lido.doRegistro("0000").at(0).campos;
  EXPECT_EQ(abertura.at(1), "1");                                          // TIPO_ESCRIT rectifying
  EXPECT_EQ(abertura.at(3), "61.F5.3A.9B.8E.74.C2.1D.05.AA.6F.33.90.E1");  // NUM_REC_ANTERIOR
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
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
       "[REGIME_APURACAO]\r\nINCIDENCIA=1\r\n",
       {},
       1,
       "Versão do leiaute da EFD-Contribuições não implementada: 001 (COD_VERPC 0)"},
      // A first start writes no incidence: the month's block M would follow a default.
      {"no incidence given",
       "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nESCRITURAAPUR=2\r\n",
       {},
       1,
       "A incidência do PIS e da COFINS da empresa (INCIDENCIA da seção [REGIME_APURACAO]"},
      // The 0 an earlier first start wrote, without its mark, is no more given here than to a
      // customer's return.
      {"an earlier first start's 0",
       "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nESCRITURAAPUR=2\r\n",
       {},
       1,
       "A incidência do PIS e da COFINS da empresa (INCIDENCIA da seção [REGIME_APURACAO]"},
      {"a regime out of range", regime(3), {}, 1, "ESCRITURAAPUR (regime de apuração): 3"},
      {"the cash regime under the non-cumulative incidence",
       regime(0, {}, "INCIDENCIA=0\r\nINCIDENCIA_INFORMADA=1\r\n"),
       {},
       1,
       "Os regimes 0 (caixa) e 1 (competência consolidada) são só da incidência cumulativa"},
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
       1,
       "Informe o recibo do arquivo retificado"},
      {"a receipt a character short",
       regime(0),
       {"--retificadora", "61.F5.3A.9B.8E.74.C2.1D.05.AA.6F.33.90.E"},
       1,
       "O recibo do arquivo retificado tem 40 caracteres"},
  };
  const std::filesystem::path saida = pasta_ / "contribuicoes.txt";
  // March's file of the company: the tool may replace it, but not after a refusal.
  const std::string anterior =
      "|0000|006|0|||01032026|31032026|COMERCIO LTDA|11222333000181|SP|3550308||00|0|\r\n";
  testsupport::writeFile(saida, anterior);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    configura(c.sped);
    std::vector<std::string> argumentos = marco(saida.string());
    argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
    const testsupport::CommandResult resultado = roda(argumentos);
    EXPECT_EQ(resultado.exitCode, c.codigo);
    EXPECT_THAT(resultado.errors, HasSubstr(c.mensagem));
    EXPECT_EQ(resultado.output, "");
    EXPECT_EQ(testsupport::readFile(saida), anterior);
  }

  // A situation code that is not a number stops the file, naming the document and the column.
  configura(regime(2));
  exec("update pedido_itens set cst_pis = 'X1' where id = 4");
  const testsupport::CommandResult resultado = roda(marco(saida.string()));
  EXPECT_EQ(resultado.exitCode, 1);
  EXPECT_THAT(resultado.errors, HasSubstr("coluna cst_pis de pedido 2: \"X1\""));
  EXPECT_EQ(testsupport::readFile(saida), anterior);
}

// A company of the Simples Nacional (CRT 1, or 2 over its sub-limit; stored 0 and 1) is told at
// once that it files no EFD-Contribuições (IN RFB 1.252/2012 art. 5), whatever its incidence
// holds: none given (which its company file does not take), or one typed in config.ini. Exit 1,
// the earlier file kept.
TEST_F(EmissorSpedContribuicoesTest, ASimplesNacionalCompanyIsToldAtOnceItFilesNone) {
  const std::filesystem::path saida = pasta_ / "contribuicoes.txt";
  const std::string anterior =
      "|0000|006|0|||01032026|31032026|COMERCIO LTDA|11222333000181|SP|3550308||00|0|\r\n";
  const struct {
    const char* caso;
    std::string sped;
  } incidencias[] = {
      {"no incidence", "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nESCRITURAAPUR=2\r\n"},
      {"an earlier first start's 0",
       "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nESCRITURAAPUR=2\r\n"},
      {"an incidence typed in", regime(2)},
  };
  for (const int crt : {0, 1}) {
    exec("update empresa set crt = ? where id = 1", {crt});
    for (const auto& c : incidencias) {
      SCOPED_TRACE(std::to_string(crt) + ", " + c.caso);
      testsupport::writeFile(saida, anterior);
      configura(c.sped);
      const testsupport::CommandResult resultado = roda(marco(saida.string()));
      EXPECT_EQ(resultado.exitCode, 1);
      EXPECT_THAT(resultado.errors,
                  HasSubstr("as empresas do Simples Nacional não entregam a EFD-Contribuições "
                            "(IN RFB 1.252/2012, art. 5º)"));
      EXPECT_THAT(resultado.errors, testing::Not(HasSubstr("INCIDENCIA")));
      EXPECT_EQ(resultado.output, "");
      EXPECT_EQ(testsupport::readFile(saida), anterior);
    }
  }
}

// A return to the supplier whose purchase the program does not hold: the file is written and the
// operator is told, on its own line, that the purchase's credit was not taken back.
TEST_F(EmissorSpedContribuicoesTest, AReversalTheFileCannotWriteIsTold) {
  const std::string chave = "35260360701190000104550010000070021000070025";
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
      "data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, modelo, valor, "
      "desconto, valor_total, base_icms, valor_icms, valor_ipi, valor_pis, valor_cofins) values "
      "(900, 23, 1, 1, 1, '2026-03-25 10:00', '2026-03-25 10:00', '100', 'N', 'S', '950', "
      "'35260311222333000181550010000009501000009504', '55', 640, 0, 640, 640, 131.2, 0, 0, 0)");
  exec(
      "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, desconto, "
      "valor_total, cst, cfop, base_icms, valor_icms, cst_pis, aliq_pis, base_pis, valor_pis, "
      "cst_cofins, aliq_cofins, base_cofins, valor_cofins, cancelado) values (900, 900, 100, "
      "'TIJOLO 6 FUROS', 100, 6.4, 0, 640, '000', '5201', 640, 131.2, '49', 0, 0, 0, '49', 0, 0, "
      "0, 'N')");
  exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (900, ?)",
       {QString::fromStdString(chave)});
  configura(regime(2, {}, "INCIDENCIA=0\r\nINCIDENCIA_INFORMADA=1\r\n"));
  const std::filesystem::path saida = pasta_ / "contribuicoes.txt";
  std::vector<std::string> argumentos = marco(saida.string());
  argumentos.push_back("--entradas");
  const testsupport::CommandResult resultado = roda(argumentos);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  EXPECT_EQ(resultado.errors,
            "O crédito de PIS/COFINS da compra do produto 100 (TIJOLO 6 FUROS), devolvido ao "
            "fornecedor pela nota 950, não foi estornado: a chave referenciada " +
                chave +
                " não é de uma compra desta empresa gravada no programa. Se a compra deu "
                "crédito, lance o estorno (ajuste de redução M110/M510, código 06) no PVA antes "
                "de transmitir o arquivo.\n");
  EXPECT_THAT(resultado.output, testing::StartsWith("arquivo=" + saida.string() + "\n"));
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(testsupport::readFile(saida)), IsEmpty());
}

}  // namespace
