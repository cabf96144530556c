// The demonstration on this machine as the README walks it on the command line: a program folder
// set up by the first start, emissor-simulador serving on 127.0.0.1, the company written from its
// INI file, then the order, its note authorised (the DANFE's barcode read back as the key),
// corrected and cancelled. The test's own connection stays open on the database the whole time:
// the window and the tools share it through the engine's settings the first start put there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_conexao.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

struct Saida {
  int codigo = -1;
  std::vector<std::string> linhas;
  std::string erros;
  // The value of `chave=` on the last line that has it.
  std::string valor(const std::string& chave) const {
    for (auto linha = linhas.rbegin(); linha != linhas.rend(); ++linha) {
      const std::size_t inicio =
          linha->rfind(chave + "=", 0) == 0 ? 0 : linha->find(" " + chave + "=");
      if (inicio == std::string::npos) continue;
      const std::size_t valor = linha->find('=', inicio) + 1;
      return linha->substr(valor, linha->find(' ', valor) - valor);
    }
    return {};
  }
};

Saida roda(const std::vector<std::string>& argumentos) {
  const testsupport::CommandResult resultado = testsupport::runCommand(argumentos, {}, 120);
  return {resultado.exitCode, testsupport::completeLines(resultado.output), resultado.errors};
}

class DemonstracaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char nome[] = "demonstracao_tests";
    static char* argv[] = {nome, nullptr};
    if (QCoreApplication::instance() == nullptr) application_ = new QCoreApplication(argc, argv);
    // The installed program folder: the schemas and the layouts.
    fs::copy(testsupport::schemasDir(), pasta_ / "Schemas", fs::copy_options::recursive);
    fs::copy(EMISSOR_RELATORIOS_DIR, pasta_ / "Relatorios", fs::copy_options::recursive);
  }

  std::string pasta() const { return pasta_.path().string(); }
  std::string ferramenta(const char* nome) const {
    return (fs::path(EMISSOR_TOOLS_DIR) / nome).string();
  }

  testsupport::TempDir estado_;
  testsupport::TempDir pasta_;
  QCoreApplication* application_ = nullptr;
};

TEST_F(DemonstracaoTest, TheCommandLineRoadEndsAuthorisedCorrectedAndCancelled) {
  const Saida criado =
      roda({ferramenta("emissor-criabanco"), "--dados-iniciais", "--primeiro-inicio", pasta()});
  ASSERT_EQ(criado.codigo, 0) << criado.erros;
  EXPECT_EQ(testsupport::readFile(pasta_ / "firebird.conf"),
            testsupport::readFile(EMISSOR_FIREBIRD_CONF));
  // This process and the tools it starts share the engine's state and the folder's settings.
  app::prepareEmbeddedEngine(estado_.path(), pasta_.path());

  testsupport::BackgroundProcess simulador({ferramenta("emissor-simulador"), "--pasta", pasta()});
  const fs::path certificado = pasta_ / "simulador" / "empresa-11222333000181.pfx";
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(fs::exists(pasta_ / "FiscalNFeServicos.ini") && fs::exists(certificado)) &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(pasta_ / "FiscalNFeServicos.ini")) << "the simulator did not start";
  EXPECT_THAT(testsupport::readFile(pasta_ / "FiscalNFeServicos.ini"),
              HasSubstr("=https://127.0.0.1:"));

  testsupport::writeFile(pasta_ / "empresa.ini",
                         "[EMPRESA]\nCNPJ=11.222.333/0001-81\nIE=110.042.490.114\n"
                         "RAZAO_SOCIAL=EMPRESA DE DEMONSTRACAO LTDA\nFANTASIA=DEMONSTRACAO\n"
                         "ENDERECO=RUA DAS FLORES\nNUMERO=7\nBAIRRO=CENTRO\n"
                         "COD_MUNICIPIO=3550308\nUF=SP\nCEP=01001-000\nTELEFONE=1133334444\n"
                         "CRT=3\n[CERTIFICADO]\nARQUIVO=simulador/empresa-11222333000181.pfx\n"
                         "SENHA=demonstracao\n[NFE]\nAMBIENTE=2\nSERIE=1\nUF=SP\n");
  for (const char* passo : {"--empresa", "--demonstracao"}) {
    SCOPED_TRACE(passo);
    std::vector<std::string> linha{ferramenta("emissor-criabanco"), "--pasta", pasta(), passo};
    if (std::string(passo) == "--empresa") linha.push_back((pasta_ / "empresa.ini").string());
    const Saida feito = roda(linha);
    ASSERT_EQ(feito.codigo, 0) << feito.erros << (feito.linhas.empty() ? "" : feito.linhas[0]);
  }

  // The database stays open here while the tools work on it.
  app::Database aberto(QStringLiteral("demonstracao"));
  const app::ConfigDados config = app::readConfigIni(pasta_.path());
  aberto.open({app::resolveDatabasePath(config.path, pasta_.path()), config.usuario, config.senha});

  const std::string pedidoTool = ferramenta("emissor-pedido");
  const Saida novo = roda({pedidoTool, "--pasta", pasta(), "--entrada", "1001", "novo", "1"});
  ASSERT_EQ(novo.codigo, 0) << novo.erros;
  const std::string pedido = novo.valor("pedido");
  ASSERT_FALSE(pedido.empty());
  ASSERT_EQ(roda({pedidoTool, "--pasta", pasta(), "item", pedido, "1", "2"}).codigo, 0);
  ASSERT_EQ(roda({pedidoTool, "--pasta", pasta(), "finalizar", pedido}).codigo, 0);
  QSqlQuery numero = aberto.execute(QStringLiteral("select pedido_num from pedido where id = ?"),
                                    {std::stoi(pedido)});
  ASSERT_TRUE(numero.next());
  EXPECT_EQ(numero.value(0).toString().toInt(), 1001);  // the number it asked for

  const std::string emissao = ferramenta("emissor-emissao");
  const Saida validada = roda({emissao, "--pasta", pasta(), "validar", pedido});
  ASSERT_EQ(validada.codigo, 0) << validada.erros;
  const std::string chave = validada.valor("chave");
  ASSERT_EQ(chave.size(), 44u);
  const Saida enviada = roda({emissao, "--pasta", pasta(), "enviar", pedido});
  ASSERT_EQ(enviada.codigo, 0) << enviada.erros;
  EXPECT_EQ(enviada.valor("status"), "100");
  const Saida impressa = roda({emissao, "--pasta", pasta(), "imprimir", pedido});
  ASSERT_EQ(impressa.codigo, 0) << impressa.erros;
  const std::string pdf = impressa.valor("impressao");
  EXPECT_EQ(fs::path(pdf).parent_path(), pasta_ / "impressos");
  ASSERT_EQ(roda({"pdftoppm", "-r", "200", "-png", "-f", "1", "-l", "1", pdf,
                  (pasta_ / "danfe").string()})
                .codigo,
            0);
  const Saida codigo = roda({"zbarimg", "-q", (pasta_ / "danfe-1.png").string()});
  EXPECT_THAT(codigo.linhas, Contains("CODE-128:" + chave));

  const Saida carta = roda({emissao, "--pasta", pasta(), "cce", pedido,
                            "Correcao do endereco de entrega informado na nota"});
  ASSERT_EQ(carta.codigo, 0) << carta.erros;
  const Saida cancelada = roda({emissao, "--pasta", pasta(), "cancelar", pedido,
                                "Cancelamento por erro na digitacao do pedido"});
  ASSERT_EQ(cancelada.codigo, 0) << cancelada.erros;
  EXPECT_EQ(cancelada.valor("status"), "135");
  EXPECT_EQ(cancelada.valor("cancelado"), "S");
  // Both events registered by the authority (135), each kept as its processed event.
  int registrados = 0;
  for (const auto& entrada : fs::recursive_directory_iterator(pasta_ / "NFe")) {
    const std::string nome = entrada.path().filename().string();
    if (nome.find("-procEventoNFe.xml") == std::string::npos) continue;
    EXPECT_THAT(testsupport::readFile(entrada.path()), HasSubstr("<cStat>135</cStat>")) << nome;
    ++registrados;
  }
  EXPECT_EQ(registrados, 2);
}

// A simulator started for a folder that another one serves says so and leaves the folder to it:
// the services table keeps pointing at the one that serves, and the demonstration's script uses
// that one and leaves it running.
TEST_F(DemonstracaoTest, ASecondSimulatorLeavesTheFolderToTheOneThatServesIt) {
  testsupport::BackgroundProcess simulador({ferramenta("emissor-simulador"), "--pasta", pasta()});
  const fs::path servicos = pasta_ / "FiscalNFeServicos.ini";
  const fs::path trava = pasta_ / "simulador" / "simulador.pid";
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(fs::exists(servicos) && fs::exists(trava)) &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(servicos)) << "the simulator did not start";
  const std::string tabela = testsupport::readFile(servicos);
  std::string processo = testsupport::readFile(trava);
  while (!processo.empty() && processo.back() == '\n')
    processo.pop_back();
  ASSERT_FALSE(processo.empty());

  const Saida segundo = roda({ferramenta("emissor-simulador"), "--pasta", pasta()});
  EXPECT_EQ(segundo.codigo, 1);
  EXPECT_THAT(segundo.linhas, Contains("processo=" + processo));
  EXPECT_EQ(testsupport::readFile(servicos), tabela);

  fs::create_symlink(ferramenta("emissor-simulador"), pasta_ / "emissor-simulador");
  const Saida script =
      roda({"bash", "-c", "source \"$1\" && emissor_demonstracao_simulador \"$2\"", "bash",
            (testsupport::sourceDir() / "scripts" / "demonstracao.sh").string(), pasta()});
  EXPECT_EQ(script.codigo, 0) << script.erros;
  EXPECT_THAT(script.linhas, Contains(HasSubstr("a demonstração usa esse")));
  EXPECT_EQ(testsupport::readFile(servicos), tabela);
  EXPECT_EQ(::kill(std::stoi(processo), 0), 0);  // still serving
}

}  // namespace
