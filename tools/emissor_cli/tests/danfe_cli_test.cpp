// emissor-cli danfe and danfce run as a user runs them: the PDF they write where section "DANFE"
// says, the receipt printer's bytes written to the file named, their output line and errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using ::testing::HasSubstr;

// Runs the built command-line program as a child process and judges it by what a user can observe:
// exit status, output text, error text and the file left on disk. Each test walks a table of
// cases, writes a config.ini into a temporary folder, passes it through --config and hands the
// arguments to emissorCli. PDFs are then read back with pdfinfo and pdftotext, while printer
// output is compared byte by byte. The access keys held as constants must match the fixture notes,
// because the expected file names are built from them.
constexpr const char* kChave = "35191211222333000181550010000000081000000087";

// Puts the program's path in front of the arguments, so callers pass only what a user would type
// after the program name.
testsupport::CommandResult emissorCli(const std::vector<std::string>& argumentos) {
  std::vector<std::string> comando = {EMISSOR_CLI_PATH};
  comando.insert(comando.end(), argumentos.begin(), argumentos.end());
  return testsupport::runCommand(comando, {}, testsupport::kToolTimeOutSeconds);
}

TEST(EmissorCliDanfe, WritesThePdfOfTheNoteWhereTheConfigurationSays) {
  const struct {
    const char* nome;
    std::string secao;
    // Page size as pdfinfo prints it, in points: 595 x 842 is upright A4, and the swapped pair is
    // the same sheet on its side.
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
    // Two folder levels that the test never creates, so the case passes only if they are made on
    // the way to writing the PDF.
    const std::filesystem::path saida = pasta / "danfes" / "mes";
    // The case's own lines are appended last so that they still fall under [DANFE]; an empty secao
    // leaves the layout to the defaults.
    testsupport::writeFile(pasta / "config.ini", "[DANFE]\r\nPathPDF=" + saida.string() +
                                                     "\r\nSistema=Loja Exemplo\r\n" + c.secao);
    const auto resultado =
        emissorCli({"--config", (pasta / "config.ini").string(), "danfe",
                    (testsupport::testDataDir() / "nfe_reader/procNFe_400.xml").string()});
    // A fatal check here leaves the whole test, not just this case, so later table rows do not run
    // after a failure.
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::filesystem::path pdf = saida / (std::string(kChave) + "-nfe.pdf");
    // Compared whole rather than by substring: one line naming the file, and nothing else on the
    // output.
    EXPECT_EQ(resultado.output, "arquivo=" + pdf.string() + "\n");
    ASSERT_TRUE(std::filesystem::is_regular_file(pdf));
    const auto info = testsupport::runCommand({"pdfinfo", pdf.string()});
    EXPECT_THAT(info.output, HasSubstr(c.tamanho));
    EXPECT_THAT(info.output, HasSubstr("Loja Exemplo"));
    const auto texto = testsupport::runCommand({"pdftotext", pdf.string(), "-"});
    // The printed key is kChave cut into eleven groups of four digits.
    EXPECT_THAT(texto.output, HasSubstr("3519 1211 2223 3300 0181 5500 1000 0000 0810 0000 0087"));
    EXPECT_THAT(texto.output, HasSubstr("FOLHA 1/1"));
  }
}

TEST(EmissorCliDanfe, ReportsWhatWentWrong) {
  const testsupport::TempDir pasta;
  // Well-formed XML with no note in it, so the failure expected is a missing note and not a
  // parsing error.
  testsupport::writeFile(pasta / "outro.xml", "<?xml version=\"1.0\"?><outro/>");
  const std::string nota = (testsupport::testDataDir() / "nfe_reader/procNFe_400.xml").string();
  // Ends with a line break so that a case can append another key, such as FastFile, to the same
  // section.
  const std::string pdf = "[DANFE]\r\nPathPDF=" + (pasta / "pdf").string() + "\r\n";
  const struct {
    const char* nome;
    std::string configuracao;
    std::vector<std::string> parametros;
    // Status 2 goes with a wrong command line, 1 with a well-formed command that fails while
    // running.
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
    // The folder is shared by the cases, so the configuration is rewritten for each one.
    testsupport::writeFile(pasta / "config.ini", c.configuracao);
    std::vector<std::string> argumentos = {"--config", (pasta / "config.ini").string(), "danfe"};
    argumentos.insert(argumentos.end(), c.parametros.begin(), c.parametros.end());
    const auto resultado = emissorCli(argumentos);
    EXPECT_EQ(resultado.exitCode, c.codigo);
    EXPECT_THAT(resultado.errors, HasSubstr(c.erro));
    // A failure must leave the output empty, so that no arquivo= line names a file that was not
    // produced.
    EXPECT_EQ(resultado.output, "");
  }
}

constexpr const char* kChaveNFCe = "41200311222333000181650020000000451123456786";

std::string nfce() {
  return (testsupport::testDataDir() / "nfe_reader/nfce_400_simples.xml").string();
}

// The NFC-e and its cancellation event, one document after the other.
std::string nfceComEvento(const testsupport::TempDir& pasta) {
  const std::filesystem::path arquivo = pasta / "nfce_cancelada.xml";
  // The result has two root elements, so it is not a single XML document; the command has to find
  // the note and the event inside it.
  testsupport::writeFile(
      arquivo, testsupport::readFile(nfce()) + "\n" +
                   testsupport::readFile(testsupport::testDataDir() / "events/cancelamento.xml"));
  return arquivo.string();
}

TEST(EmissorCliDanfce, WritesTheRollPdfNamedByTheKey) {
  const struct {
    const char* nome;
    // The PDF case passes --cancelado with the note alone, whereas the same flag with --escpos and
    // no event is expected to fail in ReportsWhatWentWrong.
    bool cancelado;
    std::string arquivo;
    std::string texto;
  } casos[] = {
      {"venda", false, std::string(kChaveNFCe) + "-nfe.pdf",
       "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA"},
      {"cancelamento", true, std::string(kChaveNFCe) + "-cancelado-nfe.pdf", "NFC-e CANCELADA"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const testsupport::TempDir pasta;
    const std::filesystem::path saida = pasta / "pdf";
    // A LarguraBobina of 280 is expected to give a page 210 points wide: 210 / 72 x 25.4 is about
    // 74 mm.
    testsupport::writeFile(pasta / "config.ini",
                           "[DANFE]\r\nPathPDF=" + saida.string() + "\r\nLarguraBobina=280\r\n");
    std::vector<std::string> argumentos = {"--config", (pasta / "config.ini").string(), "danfce",
                                           nfce(), "--pdf"};
    if (c.cancelado) argumentos.push_back("--cancelado");
    const auto resultado = emissorCli(argumentos);
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::filesystem::path pdf = saida / c.arquivo;
    EXPECT_EQ(resultado.output, "arquivo=" + pdf.string() + "\n");
    const auto info = testsupport::runCommand({"pdfinfo", pdf.string()});
    // The pattern allows for pdfinfo's padding and stops after the width, leaving the height of
    // the roll open.
    EXPECT_THAT(info.output, ::testing::ContainsRegex("Page size: +210 x "));  // 74 mm
    // The line break after the 1 keeps a count such as 10 from matching.
    EXPECT_THAT(info.output, ::testing::ContainsRegex("Pages: +1\n"));
    const auto texto = testsupport::runCommand({"pdftotext", pdf.string(), "-"});
    EXPECT_THAT(texto.output, HasSubstr(c.texto));
    EXPECT_THAT(texto.output, HasSubstr("PADARIA DO JOAO"));
  }
}

TEST(EmissorCliDanfce, WritesTheReceiptPrintersBytesToTheFile) {
  // Declared before the table because nfceComEvento writes into this folder while the table is
  // being built.
  const testsupport::TempDir pasta;
  const struct {
    const char* nome;
    std::string secao;
    std::vector<std::string> parametros;
    std::vector<std::string> contem;
    // The cut contains a zero byte, so its string is built with an explicit length of 5; a plain
    // literal would end at the zero. The feed is split into two literals because d is a hex digit
    // and would otherwise be read as part of the \x1B escape. Its \x03 matches
    // LinhasEntreCupons=3.
    std::string final;  // the cut, or the feed, and the line's end
  } casos[] = {
      {"recibo cortado",
       "CortaPapel=1\r\n",
       {nfce()},
       {"PADARIA DO JOAO", "http://www.fazenda.pr.gov.br/nfce/qrcode?p=" + std::string(kChaveNFCe)},
       std::string("\x1DVB\0\n", 5)},
      {"recibo sem corte, 40 colunas",
       "CortaPapel=0\r\nColunas=40\r\nLinhasEntreCupons=3\r\n",
       {nfce()},
       {"PADARIA DO JOAO"},
       "\x1B"
       "d\x03\n"},
      {"recibo do cancelamento",
       "CortaPapel=1\r\n",
       {nfceComEvento(pasta), "--cancelado"},
       {"JUSTIFICATIVA", "Pedido cancelado pelo cliente antes da entrega"},
       std::string("\x1DVB\0\n", 5)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::filesystem::path bytes = pasta / "lp0.bin";
    testsupport::writeFile(pasta / "config.ini", "[PosPrinter]\r\nPorta=/dev/null\r\n" + c.secao);
    std::vector<std::string> argumentos = {"--config", (pasta / "config.ini").string(), "danfce"};
    argumentos.insert(argumentos.end(), c.parametros.begin(), c.parametros.end());
    // Added after the case's parameters, so the path directly follows --escpos.
    argumentos.insert(argumentos.end(), {"--escpos", bytes.string()});
    const auto resultado = emissorCli(argumentos);
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    EXPECT_EQ(resultado.output, "arquivo=" + bytes.string() + "\n");
    const std::string dados = testsupport::readFile(bytes);
    // ESC @ resets the printer and ESC t 2 selects its character table; both must come before any
    // text.
    EXPECT_THAT(dados, ::testing::StartsWith("\x1B@\x1Bt\x02"));
    for (const std::string& texto : c.contem)
      EXPECT_THAT(dados, HasSubstr(texto));
    EXPECT_THAT(dados, ::testing::EndsWith(c.final));
  }
}

TEST(EmissorCliDanfce, ReportsWhatWentWrong) {
  const testsupport::TempDir pasta;
  // Written once, since these cases differ only in their arguments.
  testsupport::writeFile(pasta / "config.ini", "[DANFE]\r\nPathPDF=" + (pasta / "pdf").string());
  const std::string saida = (pasta / "lp0.bin").string();
  const struct {
    const char* nome;
    std::vector<std::string> parametros;
    int codigo;
    std::string erro;
  } casos[] = {
      {"sem saída", {nfce()}, 2, "erro=danfce pede <xml> e --pdf ou --escpos <arquivo>"},
      {"duas saídas", {nfce(), "--pdf", "--escpos", saida}, 2, "erro=danfce pede <xml>"},
      {"parâmetro desconhecido",
       {nfce(), "--pdf", "--a4"},
       2,
       "erro=danfce: parâmetro desconhecido: --a4"},
      {"cancelamento sem evento",
       {nfce(), "--cancelado", "--escpos", saida},
       1,
       "erro=Arquivo de Evento não informado!"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<std::string> argumentos = {"--config", (pasta / "config.ini").string(), "danfce"};
    argumentos.insert(argumentos.end(), c.parametros.begin(), c.parametros.end());
    const auto resultado = emissorCli(argumentos);
    EXPECT_EQ(resultado.exitCode, c.codigo);
    // Matched as a substring, so a case may give just the start of the message, as the one with
    // two outputs does.
    EXPECT_THAT(resultado.errors, HasSubstr(c.erro));
    EXPECT_EQ(resultado.output, "");
  }
}

}  // namespace
