// emissor-cli end to end: a configuration in the component's INI form, a note in the INI form
// signed with the test certificate (from its file and from the certificate folder), the signed
// file checked by xmllint and xmlsec1, validated and listed; the command-line errors; and the
// DANFE section.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"
#include "tools/emissor_cli/cli.h"
#include "tools/emissor_cli/danfe_ini.h"

namespace emissorcli {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// A configuration file for the tool: OpenSSL and libxml2, the published schemas, notes saved
// below the temporary folder, the certificate from its file or from the certificate folder.
class Cli : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(dfetest::certificates().error, ""); }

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
    if (ajuste) ajuste(config);
    fiscal::IniStore ini;
    config.GravarIni(ini);
    if (extra) extra(ini);
    std::string arquivo = pasta("emissor.ini");
    testsupport::writeFile(arquivo, ini.text());
    return arquivo;
  }

  std::string pasta(const std::string& nome) const { return (dir_ / nome).string(); }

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
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  const std::string ini = configuracao();
  const std::string assinada = pasta("assinada.xml");

  const auto assinatura = cli({"--config", ini, "assinar", notaIni(), assinada});
  ASSERT_EQ(assinatura.exitCode, 0) << assinatura.errors;
  EXPECT_THAT(assinatura.output, MatchesRegex("chave=[0-9]{44}\narquivo=.*assinada.xml\n"));
  const std::string chave = assinatura.output.substr(6, 44);

  const auto esquema =
      testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                               (testsupport::schemasDir() / "nfe_v4.00.xsd").string(), assinada});
  EXPECT_EQ(esquema.exitCode, 0) << esquema.errors;
  const auto oraculo = testsupport::runCommand(
      {"xmlsec1", "--verify", "--trusted-pem", dfetest::certificates().caPem.string(),
       "--id-attr:Id", std::string(fiscal::kNFeNameSpaceURI) + ":infNFe", assinada});
  EXPECT_EQ(oraculo.exitCode, 0) << oraculo.errors;

  const auto validacao = cli({"--config", ini, "validar", assinada});
  EXPECT_EQ(validacao.exitCode, 0) << validacao.errors;
  EXPECT_EQ(validacao.output, "chave=" + chave + " valida=sim\n");

  const auto notas = cli({"--config", ini, "notas", assinada});
  EXPECT_EQ(notas.exitCode, 0) << notas.errors;
  EXPECT_EQ(notas.output, "chave=" + chave + " estado=assinada cStat=0\n");
}

TEST_F(Cli, SignsWithTheCertificateOfTheCertificateFolder) {
  const std::string ini = configuracao(
      [](fiscal::TConfiguracoesNFe& config) {
        config.Geral().SetSSLCryptLib(fiscal::cryWinCrypt);
        config.Certificados().SetArquivoPFX("");
        config.Certificados().SetNumeroSerie(dfetest::kValidSerial);
      },
      [](fiscal::IniStore& arquivo) {
        arquivo.writeString("DFe", "PastaCertificados", dfetest::certificates().store.string());
      });
  const auto assinatura = cli({"--config", ini, "assinar", notaIni(), pasta("assinada.xml")});
  EXPECT_EQ(assinatura.exitCode, 0) << assinatura.errors;
  EXPECT_THAT(testsupport::readFile(pasta("assinada.xml")), HasSubstr("<SignatureValue>"));
}

TEST_F(Cli, AnInvalidNoteFailsItsValidation) {
  std::string nota = testsupport::readFile(notaIni());
  nota.replace(nota.find("NaturezaOperacao="), 17, "NaturezaOperacao=\nIgnorada=");
  testsupport::writeFile(pasta("invalida.ini"), nota);
  const std::string ini = configuracao();
  ASSERT_EQ(cli({"--config", ini, "assinar", pasta("invalida.ini"), pasta("x.xml")}).exitCode, 0);

  const auto validacao = cli({"--config", ini, "validar", pasta("x.xml")});
  EXPECT_EQ(validacao.exitCode, 1);
  EXPECT_THAT(validacao.output, MatchesRegex("chave=[0-9]{44} valida=nao erro=Falha na validação "
                                             "dos dados da nota: [0-9]+ \\| .*natOp.*\n"));
}

TEST_F(Cli, CommandLineErrors) {
  const std::string ini = configuracao();
  const struct {
    const char* name;
    std::vector<std::string> argumentos;
    int codigo;
    const char* erro;
  } cases[] = {
      {"nothing", {}, kUso, "erro=informe --config <ini> e um comando\nuso: emissor-cli"},
      {"unknown command", {"--config", ini, "enviar"}, kUso, "erro=comando desconhecido: enviar"},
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream saida;
    std::ostringstream erros;
    EXPECT_EQ(Executar(c.argumentos, saida, erros), c.codigo);
    EXPECT_THAT(erros.str(), StartsWith(c.erro));
    EXPECT_EQ(saida.str(), "");
  }
}

TEST(DanfeIni, WrittenAndReadBackEqual) {
  fiscal::TFiscalNFeDANFEClass origem;
  origem.SetPathPDF("/pdfs");
  origem.SetNumCopias(3);
  origem.MostraPreview = false;
  origem.Sistema = "Loja";
  origem.MargemDireita = 0.75;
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
  EXPECT_EQ(ini.value(kSecaoDANFE, "PathPDF"), "/pdfs/");
  EXPECT_EQ(ini.value(kSecaoDANFE, "MargemDireita"), "0.75");
  EXPECT_EQ(ini.value(kSecaoDANFE, "TipoDANFE"), "2");

  fiscal::TFiscalNFeDANFEClass destino;
  LerIniDANFE(ini, destino);
  fiscal::IniStore relido;
  GravarIniDANFE(relido, destino);
  EXPECT_EQ(relido.text(), ini.text());
  EXPECT_EQ(destino.NumCopias(), 3);
  EXPECT_EQ(destino.TributosPercentualPersonalizado(), 12.5);

  fiscal::TFiscalNFeDANFCEClass rolo;
  LerIniDANFE(fiscal::IniStore::fromText("[DANFE]\nLarguraBobina=200\nTipoDANFE=9\n"), rolo);
  EXPECT_EQ(rolo.LarguraBobina, 200);
  EXPECT_EQ(rolo.TipoDANFE(), fiscal::tiRetrato) << "a position outside the enumeration";
}

}  // namespace
}  // namespace emissorcli
