// emissor-cli danfe run as a user runs it: the PDF it writes where section "DANFE" says, its
// output line and its errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kChave = "35191211222333000181550010000000081000000087";

testsupport::CommandResult emissorCli(const std::vector<std::string>& argumentos) {
  std::vector<std::string> comando = {EMISSOR_CLI_PATH};
  comando.insert(comando.end(), argumentos.begin(), argumentos.end());
  return testsupport::runCommand(comando, {}, 60);
}

TEST(EmissorCliDanfe, WritesThePdfOfTheNoteWhereTheConfigurationSays) {
  const struct {
    const char* nome;
    std::string secao;
    const char* tamanho;
  } casos[] = {
      {"retrato", "", "595 x 842 pts (A4)"},
      {"paisagem pelo tipo", "TipoDANFE=2\r\n", "842 x 595 pts (A4)"},
      {"modelo informado",
       "FastFile=" + (testsupport::sourceDir() / "Relatorios/DANFePaisagem.fr3").string() + "\r\n",
       "842 x 595 pts (A4)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const testsupport::TempDir pasta;
    const std::filesystem::path saida = pasta / "danfes" / "mes";
    testsupport::writeFile(pasta / "config.ini", "[DANFE]\r\nPathPDF=" + saida.string() +
                                                     "\r\nSistema=Loja Exemplo\r\n" + c.secao);
    const auto resultado =
        emissorCli({"--config", (pasta / "config.ini").string(), "danfe",
                    (testsupport::testDataDir() / "nfe_reader/procNFe_400.xml").string()});
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::filesystem::path pdf = saida / (std::string(kChave) + "-nfe.pdf");
    EXPECT_EQ(resultado.output, "arquivo=" + pdf.string() + "\n");
    ASSERT_TRUE(std::filesystem::is_regular_file(pdf));
    const auto info = testsupport::runCommand({"pdfinfo", pdf.string()});
    EXPECT_THAT(info.output, HasSubstr(c.tamanho));
    EXPECT_THAT(info.output, HasSubstr("Loja Exemplo"));
    const auto texto = testsupport::runCommand({"pdftotext", pdf.string(), "-"});
    EXPECT_THAT(texto.output, HasSubstr("3519 1211 2223 3300 0181 5500 1000 0000 0810 0000 0087"));
    EXPECT_THAT(texto.output, HasSubstr("FOLHA 1/1"));
  }
}

TEST(EmissorCliDanfe, ReportsWhatWentWrong) {
  const testsupport::TempDir pasta;
  testsupport::writeFile(pasta / "outro.xml", "<?xml version=\"1.0\"?><outro/>");
  const std::string nota = (testsupport::testDataDir() / "nfe_reader/procNFe_400.xml").string();
  const std::string pdf = "[DANFE]\r\nPathPDF=" + (pasta / "pdf").string() + "\r\n";
  const struct {
    const char* nome;
    std::string configuracao;
    std::vector<std::string> parametros;
    int codigo;
    std::string erro;
  } casos[] = {
      {"sem arquivo", pdf, {}, 2, "erro=danfe pede <xml>"},
      {"arquivo sem NF-e",
       pdf,
       {(pasta / "outro.xml").string()},
       1,
       "erro=Nenhuma NF-e encontrada em"},
      {"modelo que não existe",
       pdf + "FastFile=" + (pasta / "nada.fr3").string(),
       {nota},
       1,
       "erro=Caminho do arquivo de impressão do DANFE \"" + (pasta / "nada.fr3").string() +
           "\" inválido."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::writeFile(pasta / "config.ini", c.configuracao);
    std::vector<std::string> argumentos = {"--config", (pasta / "config.ini").string(), "danfe"};
    argumentos.insert(argumentos.end(), c.parametros.begin(), c.parametros.end());
    const auto resultado = emissorCli(argumentos);
    EXPECT_EQ(resultado.exitCode, c.codigo);
    EXPECT_THAT(resultado.errors, HasSubstr(c.erro));
    EXPECT_EQ(resultado.output, "");
  }
}

}  // namespace
