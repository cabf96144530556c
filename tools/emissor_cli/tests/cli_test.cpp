// emissor-cli end to end: a configuration in the component's INI form, a note in the INI form
// signed with the test certificate (from its file and from the certificate folder), the signed
// file checked by xmllint and xmlsec1, validated and listed; the command-line errors; and the
// DANFE section.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>

#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"
#include "fiscal/dfe/services/envios_pendentes.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"
#include "tools/emissor_cli/cli.h"
#include "tools/emissor_cli/danfe_ini.h"

namespace emissorcli {
namespace {

// The value of the first line that starts with `rotulo`.
std::string TextBetweenLines(const std::string& texto, const std::string& rotulo) {
  // The search is not tied to the start of a line: the first occurrence of the label counts. A
  // text without the label gives an empty string.
  const auto inicio = texto.find(rotulo);
  if (inicio == std::string::npos) return {};
  const auto de = inicio + rotulo.size();
  // For "lote=1\nrecibo=35\n" and "recibo=", the label is at 7, the value starts at 14 and the
  // newline is at 16, which gives "35". Without a closing newline the count becomes huge and
  // substr stops at the end of the text.
  return texto.substr(de, texto.find('\n', de) - de);
}

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// A configuration file for the tool: OpenSSL and libxml2, the published schemas, notes saved
// below the temporary folder, the certificate from its file or from the certificate folder.
class Cli : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without usable certificates.
  void SetUp() override { ASSERT_EQ(dfetest::certificates().error, ""); }

  // Builds the settings through the component and saves them with its own GravarIni, so the tool
  // reads the form the component writes. The path returned is the same for each call within a
  // test, so a second call replaces the first file.
  std::string configuracao(const std::function<void(fiscal::TConfiguracoesNFe&)>& ajuste = {},
                           const std::function<void(fiscal::IniStore&)>& extra = {}) {
    const auto& c = dfetest::certificates();
    fiscal::TFiscalNFe nfe;
    fiscal::TConfiguracoesNFe& config = nfe.Configuracoes();
    config.Geral().SetSSLLib(fiscal::libOpenSSL);
    config.Certificados().SetArquivoPFX(c.validPfx.string());
    config.Certificados().SetSenha(dfetest::kPassword);
    config.Arquivos().SetPathSchemas(testsupport::schemasDir().string());
    config.Arquivos().SetPathSalvar(pasta("Docs"));
    config.Arquivos().PathNFe = pasta("NFe");
    // Runs after the defaults above, so a test can override any of them.
    if (ajuste) ajuste(config);
    fiscal::IniStore ini;
    config.GravarIni(ini);
    // Works on the INI text after the component has written it, for keys a test wants to set
    // directly in the file.
    if (extra) extra(ini);
    std::string arquivo = pasta("emissor.ini");
    testsupport::writeFile(arquivo, ini.text());
    return arquivo;
  }

  // Just joins the name to the temporary folder; it creates nothing, so it also serves for files
  // that must not exist.
  std::string pasta(const std::string& nome) const { return (dir_ / nome).string(); }

  // Starts the built executable as a separate process, so exit code, output and errors are those a
  // user gets. Tests that need no process call Executar directly with string streams.
  static testsupport::CommandResult cli(const std::vector<std::string>& argumentos) {
    std::vector<std::string> linha{EMISSOR_CLI_PATH};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return testsupport::runCommand(linha);
  }

  static std::string notaIni() {
    return (testsupport::testDataDir() / "nfe_ini" / "venda_400.ini").string();
  }

  testsupport::TempDir dir_;
};

TEST_F(Cli, SignsValidatesAndListsANote) {
  // Both outside programs are needed for the checks below; if either is unavailable the test ends
  // here.
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  const std::string ini = configuracao();
  const std::string assinada = pasta("assinada.xml");

  const auto assinatura = cli({"--config", ini, "assinar", notaIni(), assinada});
  ASSERT_EQ(assinatura.exitCode, 0) << assinatura.errors;
  EXPECT_THAT(assinatura.output, MatchesRegex("chave=[0-9]{44}\narquivo=.*assinada.xml\n"));
  // "chave=" takes 6 characters and the key is the 44 digits after it, as the pattern above
  // requires.
  const std::string chave = assinatura.output.substr(6, 44);

  // xmllint judges the file independently of the tool's own validation; --nonet keeps it from
  // fetching anything over the network.
  const auto esquema =
      testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                               (testsupport::schemasDir() / "nfe_v4.00.xsd").string(), assinada});
  EXPECT_EQ(esquema.exitCode, 0) << esquema.errors;
  // The signature refers to infNFe by its Id. xmlsec1 has to be told that this attribute is an ID,
  // or it could not resolve the reference.
  const auto oraculo = testsupport::runCommand(
      {"xmlsec1", "--verify", "--trusted-pem", dfetest::certificates().caPem.string(),
       "--id-attr:Id", std::string(fiscal::kNFeNameSpaceURI) + ":infNFe", assinada});
  EXPECT_EQ(oraculo.exitCode, 0) << oraculo.errors;

  const auto validacao = cli({"--config", ini, "validar", assinada});
  EXPECT_EQ(validacao.exitCode, 0) << validacao.errors;
  EXPECT_EQ(validacao.output, "chave=" + chave + " valida=sim\n");

  const auto notas = cli({"--config", ini, "notas", assinada});
  EXPECT_EQ(notas.exitCode, 0) << notas.errors;
  // The note is signed but was never sent, hence cStat=0.
  EXPECT_EQ(notas.output, "chave=" + chave + " estado=assinada cStat=0\n");
}

// A signed note changed afterwards is signed again, its signature replaced; the input file is
// only read. A processed note is never signed again.
TEST_F(Cli, ASignedNoteChangedAfterwardsIsSignedAgain) {
  if (!testsupport::requireProgram("xmlsec1")) return;
  const std::string ini = configuracao();
  const std::string assinada = pasta("assinada.xml");
  ASSERT_EQ(cli({"--config", ini, "assinar", notaIni(), assinada}).exitCode, 0);
  // Verifies with xmlsec1 against the test authority, as a check that does not depend on the
  // tool's own signature code.
  const auto verifica = [](const std::string& arquivo) {
    return testsupport::runCommand({"xmlsec1", "--verify", "--trusted-pem",
                                    dfetest::certificates().caPem.string(), "--id-attr:Id",
                                    std::string(fiscal::kNFeNameSpaceURI) + ":infNFe", arquivo});
  };

  std::string alterada = testsupport::readFile(assinada);
  const std::size_t texto = alterada.find("PEDIDO 4711</infCpl>");
  ASSERT_NE(texto, std::string::npos);
  // "PEDIDO 4711" has 11 characters and its replacement the same number, so just one digit of the
  // signed content changes.
  alterada.replace(texto, 11, "PEDIDO 4712");
  testsupport::writeFile(pasta("alterada.xml"), alterada);
  EXPECT_NE(verifica(pasta("alterada.xml")).exitCode, 0);  // its old signature no longer holds

  const auto nova = cli({"--config", ini, "assinar", pasta("alterada.xml"), pasta("nova.xml")});
  ASSERT_EQ(nova.exitCode, 0) << nova.errors;
  const auto oraculo = verifica(pasta("nova.xml"));
  EXPECT_EQ(oraculo.exitCode, 0) << oraculo.errors;
  const std::string resultado = testsupport::readFile(pasta("nova.xml"));
  EXPECT_THAT(resultado, HasSubstr("PEDIDO 4712</infCpl>"));
  // The first and the last occurrence coincide, so there is no second signature; the verification
  // above has already shown that there is one. The trailing space keeps SignatureValue and
  // SignatureMethod from matching.
  EXPECT_EQ(resultado.find("<Signature "), resultado.rfind("<Signature "));
  // The input still holds exactly the text the test wrote, so the new signature went to the output
  // file alone.
  EXPECT_EQ(testsupport::readFile(pasta("alterada.xml")), alterada);

  // A note whose signature still holds comes out byte for byte.
  ASSERT_EQ(cli({"--config", ini, "assinar", pasta("nova.xml"), pasta("mesma.xml")}).exitCode, 0);
  EXPECT_EQ(testsupport::readFile(pasta("mesma.xml")), resultado);

  // Processed (a protocol appended), then changed: refused.
  const std::string fim = "</NFe>";
  std::string processada = resultado;
  // Found before the insertions. The protocol goes in behind this position, so the offset is still
  // right when the opening nfeProc tag is inserted there.
  const std::size_t nfe = processada.find("<NFe");
  processada.insert(processada.find(fim) + fim.size(),
                    "<protNFe versao=\"4.00\"><infProt><cStat>100</cStat></infProt></protNFe>"
                    "</nfeProc>");
  processada.insert(nfe, "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">");
  // Breaks the signature once more. An unchanged note would come out as it is, so without this
  // step the refusal would not be exercised.
  processada.replace(processada.find("PEDIDO 4712"), 11, "PEDIDO 4713");
  testsupport::writeFile(pasta("processada.xml"), processada);
  const auto recusada =
      cli({"--config", ini, "assinar", pasta("processada.xml"), pasta("recusada.xml")});
  EXPECT_EQ(recusada.exitCode, 1);
  EXPECT_THAT(recusada.errors, HasSubstr("NF-e autorizada não pode ser assinada novamente"));
  // The refusal must come before anything is written to the output path.
  EXPECT_FALSE(std::filesystem::exists(pasta("recusada.xml")));
}

TEST_F(Cli, SignsWithTheCertificateOfTheCertificateFolder) {
  // A file that names no library takes the working choices, the store among them.
  for (const bool nomeiaBibliotecas : {true, false}) {
    SCOPED_TRACE(nomeiaBibliotecas);
    // The first pass keeps libOpenSSL from the defaults and names cryWinCrypt for cryptography;
    // the second sets the library to libNone, the case of a file that names none.
    const std::string ini = configuracao(
        [&](fiscal::TConfiguracoesNFe& config) {
          if (nomeiaBibliotecas) {
            config.Geral().SetSSLCryptLib(fiscal::cryWinCrypt);
          } else {
            config.Geral().SetSSLLib(fiscal::libNone);
          }
          // Clears the PFX path that configuracao has set, so the certificate has to be found in
          // the folder by its serial number.
          config.Certificados().SetArquivoPFX("");
          config.Certificados().SetNumeroSerie(dfetest::kValidSerial);
        },
        [](fiscal::IniStore& arquivo) {
          // Added to the finished INI through the second callback, since the folder is given here
          // as a plain key of section "DFe".
          arquivo.writeString("DFe", "PastaCertificados", dfetest::certificates().store.string());
        });
    // Both passes write the same path. Without the removal, the second could find the first pass's
    // signed file and succeed on it.
    std::filesystem::remove(pasta("assinada.xml"));
    const auto assinatura = cli({"--config", ini, "assinar", notaIni(), pasta("assinada.xml")});
    EXPECT_EQ(assinatura.exitCode, 0) << assinatura.errors << assinatura.output;
    EXPECT_THAT(testsupport::readFile(pasta("assinada.xml")), HasSubstr("<SignatureValue>"));
  }
}

TEST_F(Cli, AnInvalidNoteFailsItsValidation) {
  std::string nota = testsupport::readFile(notaIni());
  // The 17 characters of the key and its "=" are replaced so that the key ends up empty and the
  // old value falls to "Ignorada", a key put there just to absorb it.
  nota.replace(nota.find("NaturezaOperacao="), 17, "NaturezaOperacao=\nIgnorada=");
  testsupport::writeFile(pasta("invalida.ini"), nota);
  const std::string ini = configuracao();
  // Signing succeeds even though the note is incomplete: the schema is left to "validar", whose
  // failure is what this test is after.
  ASSERT_EQ(cli({"--config", ini, "assinar", pasta("invalida.ini"), pasta("x.xml")}).exitCode, 0);

  const auto validacao = cli({"--config", ini, "validar", pasta("x.xml")});
  EXPECT_EQ(validacao.exitCode, 1);
  // The double backslash makes the bar a literal character; the pattern then asks that the message
  // name natOp, the field that was emptied.
  EXPECT_THAT(validacao.output, MatchesRegex("chave=[0-9]{44} valida=nao erro=Falha na validação "
                                             "dos dados da nota: [0-9]+ \\| .*natOp.*\n"));
}

TEST_F(Cli, CommandLineErrors) {
  const std::string ini = configuracao();
  const struct {
    const char* name;
    std::vector<std::string> argumentos;
    // kUso marks a command line that is itself wrong, kFalha a well-formed one whose work failed,
    // such as a configuration or note that does not exist.
    int codigo;
    // Just the beginning of the error text, so that a message may go on with a path or the usage
    // lines.
    const char* erro;
  } cases[] = {
      {"nothing", {}, kUso, "erro=informe --config <ini> e um comando\nuso: emissor-cli"},
      {"unknown command",
       {"--config", ini, "imprimir"},
       kUso,
       "erro=comando desconhecido: imprimir"},
      {"nothing to send",
       {"--config", ini, "enviar", "--sincrono"},
       kUso,
       "erro=enviar pede ao menos um <xml>"},
      {"a year that is no number",
       {"--config", ini, "inutilizar", "11222333000181", "vinte", "1", "10", "20",
        "Numeração pulada por falha"},
       kUso,
       "erro=ano deve ser um número"},
      {"missing argument",
       {"--config", ini, "assinar", notaIni()},
       kUso,
       "erro=assinar pede <entrada> e <saida>"},
      {"missing configuration",
       {"--config", pasta("nada.ini"), "notas", notaIni()},
       kFalha,
       "erro=Arquivo de configuração não encontrado: "},
      {"missing note", {"--config", ini, "notas", pasta("nada.xml")}, kFalha, "erro="},
      {"not XML", {"--config", ini, "notas", ini}, kFalha, "erro=O arquivo não contém XML: "},
      {"a sequence that is no number",
       {"--config", ini, "cce", notaIni(), "um", "Correcao do endereco"},
       kUso,
       "erro=seq deve ser um número"},
      {"an unknown code operation",
       {"--config", ini, "csc", "apagar"},
       kUso,
       "erro=csc pede consultar, novo, ou revogar <idCsc> <codigoCsc>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream saida;
    std::ostringstream erros;
    // Runs in the test's own process, with string streams in place of the standard ones, so the
    // cases need no child process.
    EXPECT_EQ(Executar(c.argumentos, saida, erros), c.codigo);
    EXPECT_THAT(erros.str(), StartsWith(c.erro));
    // Errors go to the error stream alone; a script reading the output must find nothing there.
    EXPECT_EQ(saida.str(), "");
  }
}

// "servicos" reads the table as the component does: without --config the built-in one.
TEST_F(Cli, ServicesOfAStateAfterItsRedirections) {
  // A table with a single service in section NFe_SP_H. The answer for SP, environment 2 and model
  // 55 must then be that one line, which shows that the configured table was used instead of the
  // built-in one.
  testsupport::writeFile(pasta("servicos.ini"),
                         "[NFe_SP_H]\nNfeStatusServico_4.00=https://sp.example/status\n");
  const std::string ini = configuracao([&](fiscal::TConfiguracoesNFe& config) {
    config.Arquivos().SetIniServicos(pasta("servicos.ini"));
  });
  const struct {
    const char* name;
    std::vector<std::string> argumentos;
    int codigo;
    // The complete expected output, filled in even for a failing case: the retired layout prints
    // the services it still finds before the error about the missing one.
    std::string saida;
    std::string erro;
  } cases[] = {
      {"NFC-e of a state served by SVRS, homologation",
       {"servicos", "--uf", "al", "--ambiente", "2", "--modelo", "65"},
       kSucesso,
       "NfeAutorizacao=https://nfce-homologacao.svrs.rs.gov.br/ws/NfeAutorizacao/"
       "NFeAutorizacao4.asmx\n"
       "NfeRetAutorizacao=https://nfce-homologacao.svrs.rs.gov.br/ws/NfeRetAutorizacao/"
       "NFeRetAutorizacao4.asmx\n"
       "NfeInutilizacao=https://nfce-homologacao.svrs.rs.gov.br/ws/nfeinutilizacao/"
       "nfeinutilizacao4.asmx\n"
       "NfeConsultaProtocolo=https://nfce-homologacao.svrs.rs.gov.br/ws/NfeConsulta/"
       "NfeConsulta4.asmx\n"
       "NfeStatusServico=https://nfce-homologacao.svrs.rs.gov.br/ws/NfeStatusServico/"
       "NfeStatusServico4.asmx\n"
       "RecepcaoEvento=https://nfce-homologacao.svrs.rs.gov.br/ws/recepcaoevento/"
       "recepcaoevento4.asmx\n"
       "URL-QRCode=http://nfce.sefaz.al.gov.br/QRCode/consultarNFCe.jsp\n"
       "URL-ConsultaNFCe=www.sefaz.al.gov.br/nfce/consulta\n",
       ""},
      {"the configured table",
       {"--config", ini, "servicos", "--uf", "SP", "--ambiente", "2", "--modelo", "55"},
       kSucesso,
       "NfeStatusServico=https://sp.example/status\n",
       ""},
      {"a retired layout: the services it still has, then the message",
       {"servicos", "--uf", "SP", "--ambiente", "1", "--modelo", "55", "--versao", "3.10"},
       kFalha,
       "RecepcaoEvento=https://nfe.fazenda.sp.gov.br/ws/nferecepcaoevento4.asmx\n"
       "NfeConsultaCadastro=https://nfe.fazenda.sp.gov.br/ws/cadconsultacadastro4.asmx\n",
       "erro=Serviço NfeStatusServico versão 3.10 não disponível para SP/produção\n"},
      {"an unknown state",
       {"servicos", "--uf", "XX", "--ambiente", "1", "--modelo", "55"},
       kFalha,
       "",
       "erro=Sessão \"NFe_XX_P\", não encontrada no arquivo \"FiscalNFeServicos\"\n"},
      {"an unknown version",
       {"servicos", "--uf", "SP", "--ambiente", "1", "--modelo", "55", "--versao", "5"},
       kFalha,
       "",
       "erro=Versão desconhecida: 5\n"},
      {"no model",
       {"servicos", "--uf", "SP", "--ambiente", "1"},
       kUso,
       "",
       "erro=servicos pede --uf <UF> --ambiente 1|2 --modelo 55|65 [--versao <V>], ou --secoes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream saida;
    std::ostringstream erros;
    EXPECT_EQ(Executar(c.argumentos, saida, erros), c.codigo);
    // Compared in full, unlike the error text, so an extra, missing or reordered service fails the
    // case.
    EXPECT_EQ(saida.str(), c.saida);
    EXPECT_THAT(erros.str(), StartsWith(c.erro));
  }

  const auto secoes = cli({"servicos", "--secoes"});
  EXPECT_EQ(secoes.exitCode, 0) << secoes.errors;
  // One section name per line, so the newlines count the sections. Adding a section to the
  // built-in table or removing one changes this number.
  EXPECT_EQ(std::count(secoes.output.begin(), secoes.output.end(), '\n'), 126);
  EXPECT_THAT(secoes.output, StartsWith("NFe_AC_P\nNFe_AC_H\n"));
}

// emissor-cli against a simulator of the authority: the configuration's services table sends
// every service there and trusts the simulator's certificate authority.
class CliNaAutoridade : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    // The simulator is given the test authority's certificate, under which the notes of these
    // tests are signed.
    simulador_ = std::make_unique<fiscal::testing::AuthoritySimulator>(
        dfetest::certificates().caPem.string());
    // Three sections joined into one table: the simulator's default one, NFe_AN_H and NFCe_SP_H.
    // The tests use services from more than one section, and each must lead to the simulator
    // rather than to a real address.
    testsupport::writeFile(pasta("servicos.ini"), simulador_->servicesTable() +
                                                      simulador_->servicesTable("NFe_AN_H", "AN") +
                                                      simulador_->servicesTable("NFCe_SP_H"));
    ini_ = configuracao([&](fiscal::TConfiguracoesNFe& config) {
      config.Arquivos().SetIniServicos(pasta("servicos.ini"));
      config.WebServices().SetCABundle(fiscal::testing::testPki().caFile);
      config.WebServices().SetTimeOut(fiscal::testing::kClientTimeOutMs);
      // Environment and state select the table's section, so they have to agree with the "_H" and
      // "SP" of the sections written above.
      config.WebServices().Ambiente = fiscal::taHomologacao;
      config.WebServices().SetUF("SP");
    });
    // Needs ini_, which assinar passes to the tool, so the configuration has to be written first.
    // The tests rely on assinada.xml and its key being ready.
    chave_ = assinar(notaIni(), pasta("assinada.xml"));
  }
  // Runs after each test of this fixture and fails it if the simulator gave an answer that breaks
  // its schema, so the tool is not tested against malformed replies.
  void TearDown() override { EXPECT_THAT(simulador_->answerSchemaErrors(), IsEmpty()); }

  // Signs a note in the INI form into `saida`; answers its key.
  std::string assinar(const std::string& nota, const std::string& saida) {
    const auto assinatura = cli({"--config", ini_, "assinar", nota, saida});
    EXPECT_EQ(assinatura.exitCode, 0) << assinatura.errors;
    // Skips the 6 characters of "chave=" and takes the 44 digits. The expectation above is not
    // fatal, so a failed signing is reported there first.
    return assinatura.output.substr(6, 44);
  }

  std::unique_ptr<fiscal::testing::AuthoritySimulator> simulador_;
  std::string ini_;
  std::string chave_;
};

TEST_F(CliNaAutoridade, StatusSendReceiptQueryAndVoiding) {
  const auto status = cli({"--config", ini_, "status"});
  EXPECT_EQ(status.exitCode, 0) << status.errors;
  EXPECT_EQ(status.output, "cStat=107 xMotivo=Serviço em Operação\n");

  // Two notes: an asynchronous batch, whose receipt can be asked for again.
  std::string outraNota = testsupport::readFile(notaIni());
  // "Numero=1001" is 11 characters long. Another number gives the second note its own key, so the
  // batch does not hold the same note twice.
  outraNota.replace(outraNota.find("Numero=1001"), 11, "Numero=1002");
  testsupport::writeFile(pasta("outra.ini"), outraNota);
  const std::string outraChave = assinar(pasta("outra.ini"), pasta("outra.xml"));
  const auto envio = cli({"--config", ini_, "enviar", pasta("assinada.xml"), pasta("outra.xml")});
  ASSERT_EQ(envio.exitCode, 0) << envio.errors;
  // The simulator's own record of the note; comparing protocols with it shows that the tool
  // reports what the authority issued.
  const auto autorizacao = simulador_->authorization(chave_);
  ASSERT_TRUE(autorizacao);
  // Kept for the query below, which asks again for the same batch.
  const std::string recibo = TextBetweenLines(envio.output, "recibo=");
  // MatchesRegex has to match the whole output, so this also fixes the order: batch, receipt, then
  // the notes in the order they were given.
  EXPECT_THAT(envio.output,
              MatchesRegex("lote=[0-9]{14}\nrecibo=[0-9]{15}\nchNFe=" + chave_ +
                           " cStat=100 nProt=" + autorizacao->nProt +
                           " xMotivo=Autorizado o uso da NF-e\nchNFe=" + outraChave +
                           " cStat=100 nProt=[0-9]{15} xMotivo=Autorizado o uso da NF-e\n"));

  const auto consultaRecibo = cli({"--config", ini_, "recibo", recibo});
  EXPECT_EQ(consultaRecibo.exitCode, 0) << consultaRecibo.errors;
  // Just the start is compared; the line of the second note follows.
  EXPECT_THAT(consultaRecibo.output,
              StartsWith("nRec=" + recibo + " cStat=104 xMotivo=Lote processado\nchNFe=" + chave_ +
                         " cStat=100 nProt=" + autorizacao->nProt));

  const auto consulta = cli({"--config", ini_, "consultar", chave_});
  EXPECT_EQ(consulta.exitCode, 0) << consulta.errors;
  EXPECT_EQ(consulta.output, "chNFe=" + chave_ + " cStat=100 nProt=" + autorizacao->nProt +
                                 " xMotivo=Autorizado o uso da NF-e\n");

  // The CNPJ is given with its punctuation, which the command must accept.
  const auto inutilizacao = cli({"--config", ini_, "inutilizar", "11.222.333/0001-81", "2026", "1",
                                 "10", "20", "Numeração pulada por falha do sistema"});
  EXPECT_EQ(inutilizacao.exitCode, 0) << inutilizacao.errors;
  EXPECT_THAT(inutilizacao.output,
              MatchesRegex("arquivo=.*-procInutNFe.xml\ncStat=102 nProt=[0-9]{15} "
                           "xMotivo=Inutilização de número homologado\n"));

  const auto desconhecida = cli({"--config", ini_, "recibo", "351000000000099"});
  // The authority did answer, so its cStat and reason appear in the normal output, while the exit
  // code still tells a script that the query was not successful.
  EXPECT_EQ(desconhecida.exitCode, kFalha);
  EXPECT_EQ(desconhecida.output, "nRec=351000000000099 cStat=106 xMotivo=Lote não localizado\n");
}

TEST_F(CliNaAutoridade, ASendKilledBetweenPostAndAnswerIsQueriedByTheNextRun) {
  // The authority processes the batch and answers after the tool is killed.
  simulador_->fail("NFeAutorizacao4",
                   fiscal::testing::Fault::late(fiscal::testing::kReplyNeverAwaited));
  {
    testsupport::BackgroundProcess enviando(
        {EMISSOR_CLI_PATH, "--config", ini_, "enviar", pasta("assinada.xml")});
    // Waits until the simulator has received the request. Killing the tool any earlier could stop
    // it before the post, which is a different case.
    ASSERT_TRUE(simulador_->waitFor("NFeAutorizacao4", 1,
                                    std::chrono::seconds(testsupport::kToolTimeOutSeconds)));
    // Ending by SIGKILL shows that the process was still waiting and had not finished on its own.
    EXPECT_EQ(enviando.killNow(), SIGKILL);
  }
  ASSERT_EQ(simulador_->authorizations().size(), 1u);
  // The record of the unfinished send survives in the folder configured as PathSalvar. It is all
  // the next run has to tell it that this note may already be authorized.
  ASSERT_TRUE(fiscal::TEnviosPendentes(pasta("Docs")).PorChave(chave_));

  const auto depois = cli({"--config", ini_, "enviar", pasta("assinada.xml")});
  EXPECT_EQ(depois.exitCode, 0) << depois.errors;
  EXPECT_THAT(depois.output, HasSubstr("chNFe=" + chave_ + " cStat=100 nProt=" +
                                       simulador_->authorizations()[0].nProt + " "));
  // Still a single post after two runs: the second one asked for the note's situation and took the
  // protocol from that answer, so the note was not sent twice.
  EXPECT_EQ(simulador_->exchanges("NFeAutorizacao4").size(), 1u);
  EXPECT_EQ(simulador_->exchanges("NFeConsultaProtocolo4").size(), 1u);
  EXPECT_EQ(simulador_->authorizations().size(), 1u);
  // Once the answer is known the pending record must be gone, or later runs would go on treating
  // the note as unresolved.
  EXPECT_FALSE(fiscal::TEnviosPendentes(pasta("Docs")).PorChave(chave_));
}

TEST_F(CliNaAutoridade, EventsRegisterQueryCodeAndDistribution) {
  // The events below refer to this note, so it has to be authorized first; the fatal assertion
  // stops the test if it is not.
  ASSERT_EQ(cli({"--config", ini_, "enviar", "--sincrono", pasta("assinada.xml")}).exitCode, 0);

  const auto carta =
      cli({"--config", ini_, "cce", pasta("assinada.xml"), "1", "Correcao do endereco de entrega"});
  EXPECT_EQ(carta.exitCode, 0) << carta.errors;
  // The file name joins 110110, the key and the sequence in two digits, so sequence 1 ends in
  // "01". The cancellation below follows the same form with 110111.
  EXPECT_THAT(carta.output,
              MatchesRegex("arquivo=.*/110110" + chave_ + "01-procEventoNFe.xml\nchNFe=" + chave_ +
                           " cStat=135 nProt=[0-9]{15} xMotivo=Evento registrado e "
                           "vinculado a NF-e\n"));

  const auto cancelamento =
      cli({"--config", ini_, "cancelar", pasta("assinada.xml"), "Venda cancelada pelo cliente"});
  EXPECT_EQ(cancelamento.exitCode, 0) << cancelamento.errors;
  EXPECT_THAT(cancelamento.output,
              MatchesRegex("arquivo=.*/110111" + chave_ + "01-procEventoNFe.xml\nchNFe=" + chave_ +
                           " cStat=135 nProt=[0-9]{15} .*\n"));
  // The same cancellation again: the authority refuses the duplicate and the tool has to turn that
  // into a failing exit code.
  const auto outraVez =
      cli({"--config", ini_, "cancelar", pasta("assinada.xml"), "Venda cancelada pelo cliente"});
  EXPECT_EQ(outraVez.exitCode, kFalha);
  EXPECT_THAT(outraVez.errors, ::testing::EndsWith("erro=Rejeição: Duplicidade de Evento\n"));

  // The taxpayer is registered with bare digits and queried below with a punctuated CNPJ, so the
  // answer also shows that the two forms meet.
  simulador_->addTaxpayer({"123456789012", "11222333000181", "", "EMPRESA EMITENTE LTDA"});
  const auto contribuinte = cli({"--config", ini_, "cadastro", "SP", "11.222.333/0001-81"});
  EXPECT_EQ(contribuinte.exitCode, 0) << contribuinte.errors;
  EXPECT_EQ(contribuinte.output,
            "cStat=111 xMotivo=Consulta cadastro com uma ocorrência\nIE=123456789012 "
            "CNPJ=11222333000181 CPF= cSit=1 xNome=EMPRESA EMITENTE LTDA\n");

  const auto novo = cli({"--config", ini_, "csc", "novo"});
  EXPECT_EQ(novo.exitCode, 0) << novo.errors;
  EXPECT_THAT(
      novo.output,
      MatchesRegex("cStat=151 xMotivo=Novo CSC gerado\nidCsc=[0-9]+ codigoCsc=CSC[0-9]{13}\n"));
  // The label is followed by the rest of its line, so id holds both values, for example "7
  // codigoCsc=CSC" and 13 digits.
  const std::string id = TextBetweenLines(novo.output, "idCsc=");
  // "codigoCsc=" has 10 characters. In the example it starts at 2, so the code starts at 12; the
  // identifier is what precedes the space.
  const std::string codigo = id.substr(id.find("codigoCsc=") + 10);
  const auto revogacao =
      cli({"--config", ini_, "csc", "revogar", id.substr(0, id.find(' ')), codigo});
  EXPECT_EQ(revogacao.exitCode, 0) << revogacao.errors;
  EXPECT_EQ(revogacao.output, "cStat=152 xMotivo=CSC revogado\n");
  // The request carries the first 8 digits of 11222333000181, not the whole CNPJ.
  EXPECT_THAT(simulador_->exchanges("CscNFCe").back().message,
              HasSubstr("<raizCNPJ>11222333</raizCNPJ>"));

  // Puts one summary document in the simulator's queue. Asking from 0 must then return it as
  // number 1, which is both the last and the highest NSU in the answer.
  simulador_->distribute(
      "resNFe_v1.01.xsd",
      "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
      "<chNFe>" +
          chave_ +
          "</chNFe><CNPJ>11222333000181</CNPJ><xNome>EMPRESA"
          "</xNome><IE>123456789012</IE><dhEmi>2024-05-09T08:00:00-03:00</dhEmi>"
          "<tpNF>1</tpNF><vNF>10.00</vNF><dhRecbto>2024-05-09T08:01:00-03:00"
          "</dhRecbto><nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>");
  const auto documentos = cli({"--config", ini_, "distribuicao", "11222333000181", "0"});
  EXPECT_EQ(documentos.exitCode, 0) << documentos.errors;
  EXPECT_EQ(documentos.output,
            "ultNSU=000000000000001 maxNSU=000000000000001 cStat=138 xMotivo=Documento localizado "
            "para o Destinatário\narquivo=" +
                chave_ + "-resNFe.xml\n");
}

TEST(DanfeIni, WrittenAndReadBackEqual) {
  fiscal::TFiscalNFeDANFEClass origem;
  origem.SetPathPDF("/pdfs");
  origem.SetNumCopias(3);
  origem.MostraPreview = false;
  origem.Sistema = "Loja";
  origem.MargemDireita = 0.75;
  // tdetMascara, infSeparadamente and ptPersonalizado are the last positions vincular accepts for
  // their keys, so the round trip also covers the inclusive upper bound.
  origem.CasasDecimais().Formato = fiscal::tdetMascara;
  origem.CasasDecimais().SetqCom(3);
  origem.CasasDecimais().MaskvUnCom = ",0.000";
  origem.SetTipoDANFE(fiscal::tiPaisagem);
  origem.ExibeInforAdicProduto = fiscal::infSeparadamente;
  origem.PosCanhoto = fiscal::prRodape;
  origem.SetTributosPercentual(fiscal::ptPersonalizado);
  origem.SetTributosPercentualPersonalizado(12.5);

  fiscal::IniStore ini;
  GravarIniDANFE(ini, origem);
  // The setter has added the closing separator to "/pdfs", and the stored key shows the path in
  // that form.
  EXPECT_EQ(ini.value(kSecaoDANFE, "PathPDF"), "/pdfs/");
  EXPECT_EQ(ini.value(kSecaoDANFE, "MargemDireita"), "0.75");
  EXPECT_EQ(ini.value(kSecaoDANFE, "TipoDANFE"), "2");

  fiscal::TFiscalNFeDANFEClass destino;
  LerIniDANFE(ini, destino);
  fiscal::IniStore relido;
  GravarIniDANFE(relido, destino);
  // Comparing the whole text covers each key that is written, not just those set above.
  EXPECT_EQ(relido.text(), ini.text());
  // Direct checks on the object, because a property left out of vincular would be missing from
  // both texts and they would still be equal.
  EXPECT_EQ(destino.NumCopias(), 3);
  EXPECT_EQ(destino.TributosPercentualPersonalizado(), 12.5);

  fiscal::TFiscalNFeDANFCEClass rolo;
  // One key that belongs to the roll options and one position past the end of its enumeration: the
  // first must be taken and the second must leave the default orientation.
  LerIniDANFE(fiscal::IniStore::fromText("[DANFE]\nLarguraBobina=200\nTipoDANFE=9\n"), rolo);
  EXPECT_EQ(rolo.LarguraBobina, 200);
  EXPECT_EQ(rolo.TipoDANFE(), fiscal::tiRetrato) << "a position outside the enumeration";
}

}  // namespace
}  // namespace emissorcli
