// The demonstration on this machine as the README walks it on the command line: a program folder
// set up by the first start, emissor-simulador serving on 127.0.0.1, the company written from its
// INI file, then the order, its note authorised (the DANFE's barcode read back as the key),
// corrected and cancelled. The test's own connection stays open on the database the whole time:
// the window and the tools share it through the engine's settings the first start put there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QSqlQuery>
#include <QVariant>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_conexao.h"
#include "app/tests/chave_ead_teste.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/pasta_do_simulador.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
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
  const testsupport::CommandResult resultado =
      testsupport::runCommand(argumentos, {}, testsupport::kToolTimeOutSeconds);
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
  fs::path servicos() const { return pasta_ / "FiscalNFeServicos.ini"; }
  fs::path trava() const { return pasta_ / "simulador" / "simulador.pid"; }

  // Starts the folder's simulator, on the folder marked as the demonstration's as ./run.sh marks
  // it (unless `marca` is off), and waits until it serves: its services table and the company's
  // certificate written, and its pid file holding its process number.
  void ligaSimulador(bool marca = true) {
    if (marca) fiscal::MarcaPastaDaDemonstracao(pasta_.path());
    fs::remove(servicos());
    simulador_ = std::make_unique<testsupport::BackgroundProcess>(
        std::vector<std::string>{ferramenta("emissor-simulador"), "--pasta", pasta()});
    const fs::path certificado = pasta_ / "simulador" / "empresa-11222333000181.pfx";
    const auto limite =
        std::chrono::steady_clock::now() + std::chrono::seconds(testsupport::kToolTimeOutSeconds);
    while (!(fs::exists(servicos()) && fs::exists(certificado) && !processo().empty()) &&
           std::chrono::steady_clock::now() < limite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(fs::exists(servicos())) << "the simulator did not start";
    EXPECT_THAT(testsupport::readFile(servicos()), HasSubstr("=https://127.0.0.1:"));
  }
  // The process number in the simulator's pid file; empty without one.
  std::string processo() const {
    std::error_code ausente;
    if (!fs::exists(trava(), ausente)) return {};
    std::string texto;
    try {
      texto = testsupport::readFile(trava());
    } catch (const std::runtime_error&) {
      return {};  // removed meanwhile
    }
    while (!texto.empty() && texto.back() == '\n')
      texto.pop_back();
    return texto;
  }

  // The folder as the very first start leaves it, the simulator serving it and the demonstration
  // company written with the simulator's certificate.
  void preparaPasta() {
    // The EAD key that signs the list of the program's files, made beside it as ./run.sh makes it.
    apptest::gravaChaveEAD(pasta_.path());
    const Saida criado =
        roda({ferramenta("emissor-criabanco"), "--dados-iniciais", "--primeiro-inicio", pasta()});
    ASSERT_EQ(criado.codigo, 0) << criado.erros;
    EXPECT_EQ(testsupport::readFile(pasta_ / "firebird.conf"),
              testsupport::readFile(EMISSOR_FIREBIRD_CONF));
    // This process and the tools it starts share the engine's state and the folder's settings,
    // named in the environment once per process (every folder has the same firebird.conf).
    static const testsupport::TempDir estado;
    app::prepareEmbeddedEngine(estado.path(), pasta_.path());
    ASSERT_NO_FATAL_FAILURE(ligaSimulador());
    // The demonstration's own company file, with its accountant, as ./run.sh writes it.
    const Saida arquivo =
        roda({"bash", "-c", "source \"$1\" && emissor_demonstracao_empresa \"$2\" \"$3\"", "bash",
              (testsupport::sourceDir() / "scripts" / "demonstracao.sh").string(), pasta(),
              "simulador/empresa-11222333000181.pfx"});
    ASSERT_EQ(arquivo.codigo, 0) << arquivo.erros;
    const Saida empresa = roda({ferramenta("emissor-criabanco"), "--pasta", pasta(), "--empresa",
                                (pasta_ / "empresa-demonstracao.ini").string()});
    ASSERT_EQ(empresa.codigo, 0) << empresa.erros
                                 << (empresa.linhas.empty() ? "" : empresa.linhas[0]);
  }

  testsupport::TempDir pasta_;
  std::unique_ptr<testsupport::BackgroundProcess> simulador_;
  QCoreApplication* application_ = nullptr;
};

TEST_F(DemonstracaoTest, TheCommandLineRoadEndsAuthorisedCorrectedAndCancelled) {
  ASSERT_NO_FATAL_FAILURE(preparaPasta());
  const Saida demonstracao =
      roda({ferramenta("emissor-criabanco"), "--pasta", pasta(), "--demonstracao"});
  ASSERT_EQ(demonstracao.codigo, 0) << demonstracao.erros;

  // The database stays open here while the tools work on it.
  app::Database aberto(QStringLiteral("demonstracao"));
  const app::ConfigDados config = app::readConfigIni(pasta_.path());
  aberto.open({app::resolveDatabasePath(config.path, pasta_.path()), config.usuario, config.senha});

  const std::string pedidoTool = ferramenta("emissor-pedido");
  const Saida novo = roda({pedidoTool, "--pasta", pasta(), "--entrada", "1001", "novo", "1"});
  ASSERT_EQ(novo.codigo, 0) << novo.erros;
  const std::string pedido = novo.valor("pedido");
  ASSERT_FALSE(pedido.empty());
  // Names longer than the colour-and-size form keeps (29 characters) reach the note whole on a
  // new database, whose setting of that grid is empty: product 2's, and a 60-character one cut
  // only by the item's 50.
  aberto.execute(QStringLiteral("update produtos set descricao = ? where id = 3"),
                 {QStringLiteral("PAPEL SULFITE A4 75 G/M² BRANCO 500 FOLHAS CAIXA COM 10 PCTS")});
  for (const char* produto : {"1", "2", "3"}) {
    SCOPED_TRACE(produto);
    ASSERT_EQ(roda({pedidoTool, "--pasta", pasta(), "item", pedido, produto, "2"}).codigo, 0);
  }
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
  std::vector<std::string> nomes;
  const std::string nota = testsupport::readFile(validada.valor("arquivo"));
  for (std::size_t inicio = nota.find("<xProd>"); inicio != std::string::npos;
       inicio = nota.find("<xProd>", inicio + 1)) {
    const std::size_t texto = inicio + std::string("<xProd>").size();
    nomes.push_back(nota.substr(texto, nota.find("</xProd>", texto) - texto));
  }
  EXPECT_THAT(nomes,
              ::testing::ElementsAre("CANETA ESFEROGRÁFICA AZUL", "CADERNO UNIVERSITÁRIO 96 FOLHAS",
                                     "PAPEL SULFITE A4 75 G/M² BRANCO 500 FOLHAS CAIXA C"));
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

// The month's three files as the README's operator part writes them on the demonstration folder:
// the first start, the demonstration's company with its accountant and its data, a note
// authorised on the command line; then emissor-sped on the program folder writes the EFD
// ICMS/IPI, the EFD-Contribuições and the Sintegra file of the note's month, each with the sale
// in it and passing the consistency reader.
TEST_F(DemonstracaoTest, TheMonthsThreeFilesComeFromTheProgramFolder) {
  ASSERT_NO_FATAL_FAILURE(preparaPasta());
  const std::string pedidoTool = ferramenta("emissor-pedido");
  const std::string emissao = ferramenta("emissor-emissao");
  ASSERT_EQ(roda({ferramenta("emissor-criabanco"), "--pasta", pasta(), "--demonstracao"}).codigo,
            0);
  // The EFD's revenue code of the ICMS due is São Paulo's, the demonstration company's state,
  // kept under that state's key alone.
  const fiscal::IniStore configIni = fiscal::IniStore::fromFile(pasta_ / "config.ini");
  EXPECT_EQ(configIni.readString("SPED", "CODREC_SP", ""), "046-2");
  EXPECT_EQ(configIni.readString("SPED", "CODREC", ""), "");
  const Saida novo = roda({pedidoTool, "--pasta", pasta(), "--entrada", "1001", "novo", "1"});
  ASSERT_EQ(novo.codigo, 0) << novo.erros;
  const std::string pedido = novo.valor("pedido");
  const std::vector<std::string> passos[] = {
      {pedidoTool, "--pasta", pasta(), "item", pedido, "1", "2"},
      {pedidoTool, "--pasta", pasta(), "item", pedido, "2", "1"},
      {pedidoTool, "--pasta", pasta(), "finalizar", pedido},
      {emissao, "--pasta", pasta(), "validar", pedido},
      {emissao, "--pasta", pasta(), "enviar", pedido},
  };
  Saida ultima;
  for (const auto& passo : passos) {
    SCOPED_TRACE(passo[3]);
    ultima = roda(passo);
    ASSERT_EQ(ultima.codigo, 0) << ultima.erros;
  }
  ASSERT_EQ(ultima.valor("status"), "100");
  const std::string chave = ultima.valor("chave");

  // The month of the sale, as the files select it.
  app::Database aberto(QStringLiteral("demonstracao"));
  const app::ConfigDados config = app::readConfigIni(pasta_.path());
  aberto.open({app::resolveDatabasePath(config.path, pasta_.path()), config.usuario, config.senha});
  QSqlQuery dia = aberto.execute(QStringLiteral("select data_entrega from pedido where id = ?"),
                                 {std::stoi(pedido)});
  ASSERT_TRUE(dia.next());
  const QDate primeiro = dia.value(0).toDate().addDays(1 - dia.value(0).toDate().day());
  const std::string de = primeiro.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  const std::string ate =
      primeiro.addMonths(1).addDays(-1).toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  aberto.close();

  const struct {
    const char* comando;
    const char* venda;  // what the sale is in the file
  } arquivos[] = {
      {"efd", "|C100|1|0|"},
      {"contribuicoes", "|C180|55|"},
      {"sintegra", "50"},
  };
  for (const auto& a : arquivos) {
    SCOPED_TRACE(a.comando);
    const fs::path saida = pasta_ / (std::string(a.comando) + ".txt");
    // The month of the sale has not ended yet: the files take its last day as today.
    const Saida escrito =
        roda({ferramenta("emissor-sped"), a.comando, "--pasta", pasta(), "--empresa", "1", "--de",
              de, "--ate", ate, "--saida", saida.string(), "--relogio", ate});
    ASSERT_EQ(escrito.codigo, 0) << escrito.erros;
    EXPECT_EQ(escrito.valor("arquivo"), saida.string());
    EXPECT_THAT(fiscaltest::ConsisteArquivoFiscal(saida), ::testing::IsEmpty());
    const std::vector<std::string> linhas =
        testsupport::completeLines(testsupport::readFile(saida));
    EXPECT_THAT(linhas, Contains(::testing::StartsWith(a.venda)));
  }
  EXPECT_THAT(testsupport::completeLines(testsupport::readFile(pasta_ / "efd.txt")),
              Contains(::testing::AllOf(::testing::StartsWith("|C100|1|0|"),
                                        HasSubstr("|" + chave + "|"))));
}

// The simulator serves only the demonstration's folder: on any other, such as the real
// programa/, it writes nothing and names the demonstration's road; once the folder is marked as
// the demonstration's preparation marks it, it serves it.
TEST_F(DemonstracaoTest, TheSimulatorServesOnlyTheDemonstrationsFolder) {
  testsupport::writeFile(pasta_ / "ICP-Brasil.pem", "a cadeia ICP-Brasil\n");
  const Saida recusada = roda({ferramenta("emissor-simulador"), "--pasta", pasta()});
  EXPECT_EQ(recusada.codigo, 1) << recusada.erros;
  EXPECT_THAT(recusada.linhas,
              Contains(::testing::AllOf(::testing::StartsWith("A pasta "),
                                        HasSubstr(" não é a da demonstração: o simulador da SEFAZ "
                                                  "não escreve nela"))));
  EXPECT_THAT(recusada.linhas, Contains(HasSubstr("./run.sh --demonstracao prepara a pasta "
                                                  "programa-demonstracao/")));
  EXPECT_FALSE(fs::exists(servicos()));
  EXPECT_FALSE(fs::exists(pasta_ / "simulador"));
  EXPECT_EQ(testsupport::readFile(pasta_ / "ICP-Brasil.pem"), "a cadeia ICP-Brasil\n");

  const Saida marcada =
      roda({ferramenta("emissor-criabanco"), "--pasta", pasta(), "--marca-demonstracao"});
  ASSERT_EQ(marcada.codigo, 0) << marcada.erros;
  EXPECT_TRUE(fiscal::EPastaDaDemonstracao(pasta_.path()));
  ASSERT_NO_FATAL_FAILURE(ligaSimulador(false));
}

// A simulator started for a folder that another one serves says so and leaves the folder to it:
// the services table keeps pointing at the one that serves, and the demonstration's script uses
// that one and leaves it running.
TEST_F(DemonstracaoTest, ASecondSimulatorLeavesTheFolderToTheOneThatServesIt) {
  ASSERT_NO_FATAL_FAILURE(ligaSimulador());
  const std::string tabela = testsupport::readFile(servicos());
  const std::string processo = this->processo();
  ASSERT_FALSE(processo.empty());

  const Saida segundo = roda({ferramenta("emissor-simulador"), "--pasta", pasta()});
  EXPECT_EQ(segundo.codigo, 1);
  EXPECT_THAT(segundo.linhas, Contains("processo=" + processo));
  EXPECT_EQ(testsupport::readFile(servicos()), tabela);
  EXPECT_EQ(this->processo(), processo);  // the pid file is the first one's, still there

  fs::create_symlink(ferramenta("emissor-simulador"), pasta_ / "emissor-simulador");
  const Saida script =
      roda({"bash", "-c", "source \"$1\" && emissor_demonstracao_simulador \"$2\"", "bash",
            (testsupport::sourceDir() / "scripts" / "demonstracao.sh").string(), pasta()});
  EXPECT_EQ(script.codigo, 0) << script.erros;
  EXPECT_THAT(script.linhas, Contains("Simulador da SEFAZ já em execução nesta pasta (processo " +
                                      processo + "): a demonstração usa esse."));
  EXPECT_EQ(testsupport::readFile(servicos()), tabela);
  EXPECT_EQ(::kill(std::stoi(processo), 0), 0);  // still serving
}

// A later start of the demonstration keeps what the shop registered: the company and the
// demonstration data are written on the folder's first preparation only.
TEST_F(DemonstracaoTest, ALaterStartKeepsWhatWasRegistered) {
  apptest::gravaChaveEAD(pasta_.path());
  ASSERT_EQ(
      roda({ferramenta("emissor-criabanco"), "--dados-iniciais", "--primeiro-inicio", pasta()})
          .codigo,
      0);
  static const testsupport::TempDir estado;
  app::prepareEmbeddedEngine(estado.path(), pasta_.path());
  ASSERT_NO_FATAL_FAILURE(ligaSimulador());
  for (const char* nome : {"emissor-simulador", "emissor-criabanco"})
    fs::create_symlink(ferramenta(nome), pasta_ / nome);
  const auto prepara = [&] {
    return roda({"bash", "-c",
                 "set -euo pipefail; source \"$1\" && emissor_demonstracao_prepara "
                 "\"$2\"",
                 "bash", (testsupport::sourceDir() / "scripts" / "demonstracao.sh").string(),
                 pasta()});
  };
  const Saida primeira = prepara();
  ASSERT_EQ(primeira.codigo, 0) << primeira.erros;
  const auto le = [&](const char* sql) {
    app::Database aberto(QStringLiteral("demonstracao"));
    const app::ConfigDados config = app::readConfigIni(pasta_.path());
    aberto.open(
        {app::resolveDatabasePath(config.path, pasta_.path()), config.usuario, config.senha});
    QSqlQuery q = aberto.execute(QString::fromUtf8(sql));
    const std::string valor = q.next() ? q.value(0).toString().trimmed().toStdString() : "";
    aberto.close();
    return valor;
  };
  ASSERT_EQ(le("select razao_social from empresa where id = 1"), "EMPRESA DE DEMONSTRACAO LTDA");
  {
    app::Database aberto(QStringLiteral("demonstracao"));
    const app::ConfigDados config = app::readConfigIni(pasta_.path());
    aberto.open(
        {app::resolveDatabasePath(config.path, pasta_.path()), config.usuario, config.senha});
    aberto.execute(QStringLiteral("update empresa set telefone = '1140000000' where id = 1"));
    aberto.execute(QStringLiteral("update produtos set descricao = 'PARAFUSO INOX' where id = 1"));
    aberto.close();
  }
  const Saida segunda = prepara();
  ASSERT_EQ(segunda.codigo, 0) << segunda.erros;
  EXPECT_EQ(le("select telefone from empresa where id = 1"), "1140000000");
  EXPECT_EQ(le("select descricao from produtos where id = 1"), "PARAFUSO INOX");
}

// Stopped by SIGTERM or by SIGINT, the simulator ends well and removes its pid file; started again
// for the folder, it numbers on from where it stopped, so that no protocol is answered twice.
TEST_F(DemonstracaoTest, TheSimulatorNumbersOnAcrossRestartsAndRemovesItsPidFile) {
  ASSERT_NO_FATAL_FAILURE(preparaPasta());
  // A voiding is the protocol that asks for nothing before it: one number at a time.
  int numero = 0;
  const auto protocolo = [&]() -> long long {
    const std::string n = std::to_string(++numero);
    const Saida inutilizada =
        roda({ferramenta("emissor-emissao"), "--pasta", pasta(), "inutilizar", "11222333000181",
              "55", "1", "24", n, n, "Numeracao perdida na troca do sistema"});
    EXPECT_EQ(inutilizada.codigo, 0) << inutilizada.erros;
    const std::string marca = "Protocolo ";
    for (const std::string& linha : inutilizada.linhas) {
      const std::size_t onde = linha.rfind("resposta=", 0) == 0 ? linha.find(marca) : linha.npos;
      if (onde == std::string::npos) continue;
      const std::string digitos = linha.substr(onde + marca.size(), 15);
      EXPECT_EQ(digitos.find_first_not_of("0123456789"), std::string::npos) << linha;
      return std::stoll(digitos);
    }
    ADD_FAILURE() << "no protocol: " << ::testing::PrintToString(inutilizada.linhas);
    return 0;
  };
  long long anterior = protocolo();
  ASSERT_GT(anterior, 0);
  for (const int sinal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sinal == SIGTERM ? "SIGTERM" : "SIGINT");
    EXPECT_EQ(simulador_->stop(sinal, std::chrono::seconds(testsupport::kToolTimeOutSeconds)), 0);
    EXPECT_FALSE(fs::exists(trava()));
    ASSERT_NO_FATAL_FAILURE(ligaSimulador());
    const long long seguinte = protocolo();
    EXPECT_GT(seguinte, anterior);
    anterior = seguinte;
  }
}

// run.sh installs the program folder beside what runs from it: a running program keeps running
// on the file it started from, the next start takes the new one, an equal file is not touched
// and nothing is left half-written or printed.
TEST(InstalacaoTest, ARunningProgramIsReplacedBesideItAndKeepsRunning) {
  testsupport::TempDir origem;
  testsupport::TempDir destino;
  // As the system names the running program's file.
  const fs::path programa = fs::canonical(destino.path()) / "emissor-simulador";
  fs::copy_file("/bin/sleep", programa);
  fs::copy_file("/bin/true", origem / "emissor-simulador");
  testsupport::writeFile(origem / "Schemas" / "novo" / "leiaute.xsd", "<schema/>");
  testsupport::writeFile(origem / "firebird.conf", "ServerMode = SuperClassic\n");
  testsupport::writeFile(destino / "firebird.conf", "ServerMode = SuperClassic\n");
  testsupport::writeFile(destino / "config.ini", "[DADOS]\n");
  struct stat igual {};
  ASSERT_EQ(::stat((destino / "firebird.conf").c_str(), &igual), 0);

  testsupport::BackgroundProcess rodando({programa.string(), "600"});
  const fs::path executavel = "/proc/" + std::to_string(rodando.pid()) + "/exe";
  const auto limite =
      std::chrono::steady_clock::now() + std::chrono::seconds(testsupport::kToolTimeOutSeconds);
  std::error_code erro;
  while (fs::read_symlink(executavel, erro) != programa &&
         std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(fs::read_symlink(executavel, erro), programa) << "the program did not start";

  const Saida instalada =
      roda({"bash", "-c", "source \"$1\" && emissor_instala_arquivos \"$2\" \"$3\"", "bash",
            (testsupport::sourceDir() / "scripts" / "instalacao.sh").string(),
            origem.path().string(), destino.path().string()});
  EXPECT_EQ(instalada.codigo, 0);
  EXPECT_EQ(instalada.erros, "");
  EXPECT_THAT(instalada.linhas, ::testing::IsEmpty());

  EXPECT_EQ(::kill(rodando.pid(), 0), 0);  // still running, on the file it started from
  EXPECT_EQ(fs::read_symlink(executavel, erro).string(), programa.string() + " (deleted)");
  EXPECT_EQ(testsupport::readFile(programa), testsupport::readFile(origem / "emissor-simulador"));
  EXPECT_EQ(roda({programa.string()}).codigo, 0);  // the next start is the new program's
  EXPECT_EQ(testsupport::readFile(destino / "Schemas" / "novo" / "leiaute.xsd"), "<schema/>");
  EXPECT_EQ(testsupport::readFile(destino / "config.ini"), "[DADOS]\n");
  struct stat depois {};
  ASSERT_EQ(::stat((destino / "firebird.conf").c_str(), &depois), 0);
  EXPECT_EQ(depois.st_ino, igual.st_ino);  // equal: left as it was
  std::vector<std::string> nomes;
  for (const auto& entrada : fs::recursive_directory_iterator(destino.path()))
    nomes.push_back(fs::relative(entrada.path(), destino.path()).string());
  EXPECT_THAT(nomes, ::testing::UnorderedElementsAre("emissor-simulador", "firebird.conf",
                                                     "config.ini", "Schemas", "Schemas/novo",
                                                     "Schemas/novo/leiaute.xsd"));
}

// run.sh configures its build folder again only when it was configured otherwise: by another
// generator, from another source folder, or with an option at another value.
TEST(InstalacaoTest, TheBuildFolderIsConfiguredAgainOnlyWhenItsOptionsDiffer) {
  testsupport::TempDir fonte;
  const fs::path build = fonte / "build-run";
  const std::string fonteReal = fs::canonical(fonte.path()).string();
  const struct {
    const char* caso;
    std::string cache;
    bool configurado;
  } casos[] = {
      {"the same options",
       "CMAKE_GENERATOR:INTERNAL=Ninja\nCMAKE_HOME_DIRECTORY:INTERNAL=" + fonteReal +
           "\nCMAKE_BUILD_TYPE:STRING=Release\nEMISSOR_BENCH:BOOL=OFF\n",
       true},
      {"an option at another value",
       "CMAKE_GENERATOR:INTERNAL=Ninja\nCMAKE_HOME_DIRECTORY:INTERNAL=" + fonteReal +
           "\nCMAKE_BUILD_TYPE:STRING=Debug\nEMISSOR_BENCH:BOOL=OFF\n",
       false},
      {"an option missing",
       "CMAKE_GENERATOR:INTERNAL=Ninja\nCMAKE_HOME_DIRECTORY:INTERNAL=" + fonteReal +
           "\nCMAKE_BUILD_TYPE:STRING=Release\n",
       false},
      {"another generator",
       "CMAKE_GENERATOR:INTERNAL=Unix Makefiles\nCMAKE_HOME_DIRECTORY:INTERNAL=" + fonteReal +
           "\nCMAKE_BUILD_TYPE:STRING=Release\nEMISSOR_BENCH:BOOL=OFF\n",
       false},
      {"another source folder",
       "CMAKE_GENERATOR:INTERNAL=Ninja\nCMAKE_HOME_DIRECTORY:INTERNAL=/outra"
       "\nCMAKE_BUILD_TYPE:STRING=Release\nEMISSOR_BENCH:BOOL=OFF\n",
       false},
      {"never configured", "", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    fs::remove_all(build);
    if (!c.cache.empty()) testsupport::writeFile(build / "CMakeCache.txt", c.cache);
    const Saida configurado = roda(
        {"bash", "-c",
         "cd \"$2\" && source \"$1\" && emissor_configurado build-run "
         "-DCMAKE_BUILD_TYPE=Release -DEMISSOR_BENCH=OFF",
         "bash", (testsupport::sourceDir() / "scripts" / "instalacao.sh").string(), fonteReal});
    EXPECT_EQ(configurado.codigo, c.configurado ? 0 : 1) << configurado.erros;
  }
}

// The packages run.sh needs are checked in one query: those unknown or removed are installed, in
// the order asked; one installed for any architecture is there.
TEST(InstalacaoTest, OnlyThePackagesNotInstalledAreInstalled) {
  // dpkg-query as the system answers for the names asked (unknown names left out), and apt-get
  // saying what it was asked to install.
  const char* sistema =
      "dpkg-query() { printf 'g++\\tinstall ok installed\\nlibssl-dev\\tinstall ok "
      "installed\\nlibssl-dev\\tdeinstall ok config-files\\nclang-format\\tdeinstall ok "
      "config-files\\n'; return 1; }; apt-get() { [ \"$1\" = update ] || echo \"apt-get $*\" >&2; "
      "}; "
      "sudo() { \"$@\"; }; ";
  const Saida instalados =
      roda({"bash", "-c",
            std::string("source \"$1\" && ") + sistema +
                "emissor_install_packages g++ clang-format libssl-dev zbar-tools",
            "bash", (testsupport::sourceDir() / "scripts" / "setup.sh").string()});
  EXPECT_EQ(instalados.codigo, 0) << instalados.erros;
  EXPECT_THAT(instalados.linhas,
              ::testing::ElementsAre("Instalando pacotes: clang-format zbar-tools"));
  EXPECT_THAT(
      instalados.erros,
      HasSubstr("apt-get install -y -qq --no-install-recommends clang-format zbar-tools\n"));
}

}  // namespace
