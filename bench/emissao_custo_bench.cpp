// The processor time of each emissor-emissao command, as a shop runs it on its program folder,
// next to, in the same iteration, its floor: the processor time of `emissor-emissao --help` (the
// process, its libraries and Qt) and that of the database's start (a process that opens the
// folder's database as the tools do, less the same process that does not). Each is a process of
// its own, its time the user and system time the kernel counted for it (wait4), so that a loaded
// machine adds no time of other processes to it. Counters, in milliseconds of processor time:
// `command_ms`, `help_ms`, `database_ms`, `bound_ms` (1.5 x help + database) and `bound_ratio`
// (command / bound: above 1 the command costs more than it should).
//
// The program folder holds what a shop's holds: config.ini naming a database made as
// emissor-criabanco makes it, the folder's firebird.conf, the certificates, the DANFE layouts
// and the program files (a copy of emissor-emissao, which the signed list reads when a note is
// made), with the authority simulator in this process. Orders are written beforehand; the
// commands that change a note take a fresh order whose preparation (validating, sending) is not
// timed.
//
//   emissao_custo_bench [--ferramenta=PATH] [--iteracoes=N] [benchmark options]
//
// --ferramenta measures another build of emissor-emissao on the same folder; --iteracoes runs
// each command N times (5 unless given; the short run of run_benchmarks.h, three commands once).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_conexao.h"
#include "app/routines/dialog_service.h"
#include "app/tests/emissao_fixture.h"
#include "bench/bench_database.h"
#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/test_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPedidos = 200;
constexpr std::chrono::seconds kTempoMaximo(300);

std::string gFerramenta = EMISSOR_EMISSAO_TOOL;
int gIteracoes = 5;
std::string gEstePrograma;

struct Execucao {
  int codigo = -1;
  double processador = 0;  // seconds of user and system time
  std::string saida;
};

// Runs `argumentos` with its output in a file; its processor time as the kernel counted it. A
// process still running after kTempoMaximo is killed and reported as failed.
Execucao executa(const std::vector<std::string>& argumentos, const fs::path& saida) {
  const pid_t filho = ::fork();
  if (filho < 0) throw std::runtime_error("fork falhou");
  if (filho == 0) {
    const int arquivo = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (arquivo >= 0) {
      ::dup2(arquivo, 1);
      ::dup2(arquivo, 2);
      ::close(arquivo);
    }
    std::vector<char*> args;
    args.reserve(argumentos.size() + 1);
    for (const std::string& argumento : argumentos)
      args.push_back(const_cast<char*>(argumento.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  const auto limite = std::chrono::steady_clock::now() + kTempoMaximo;
  int estado = 0;
  struct rusage uso {};
  for (;;) {
    const pid_t fim = ::wait4(filho, &estado, WNOHANG, &uso);
    if (fim == filho) break;
    if (fim < 0) throw std::runtime_error("wait4 falhou");
    if (std::chrono::steady_clock::now() > limite) {
      ::kill(filho, SIGKILL);
      ::wait4(filho, &estado, 0, &uso);
      return {-1, 0, "tempo esgotado"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto segundos = [](const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  Execucao execucao;
  execucao.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  execucao.processador = segundos(uso.ru_utime) + segundos(uso.ru_stime);
  execucao.saida = testsupport::readFile(saida);
  return execucao;
}

// The value of `chave=` in a driver's output.
std::string valor(const std::string& saida, const std::string& chave) {
  std::size_t inicio = saida.rfind(chave + "=");
  while (inicio != std::string::npos && inicio > 0 && saida[inicio - 1] != ' ' &&
         saida[inicio - 1] != '\n')
    inicio = saida.rfind(chave + "=", inicio - 1);
  if (inicio == std::string::npos) return {};
  inicio += chave.size() + 1;
  return saida.substr(inicio, saida.find_first_of(" \n", inicio) - inicio);
}

struct Pasta {
  testsupport::TempDir pasta;
  std::unique_ptr<fiscal::testing::AuthoritySimulator> simulador;
  int proximoPedido = 2;
  int proximoNumeroInutilizado = 900000;

  void monta() {
    const auto& certificados = dfetest::certificates();
    if (!certificados.error.empty()) throw std::runtime_error(certificados.error);
    simulador = std::make_unique<fiscal::testing::AuthoritySimulator>(certificados.caPem.string());
    apptest::preparaPastaPrograma(pasta.path(), fiscal::testing::testPki().caFile,
                                  simulador->servicesTable("NFe_SP_P"));
    fs::copy(EMISSOR_RELATORIOS_DIR, pasta / "Relatorios", fs::copy_options::recursive);
    fs::copy_file(gFerramenta, pasta / "emissor-emissao");
    app::gravaFirebirdConf(pasta.path());
    app::prepareEmbeddedEngine(pasta / "engine", pasta.path());
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString((pasta / "EMISSOR.FDB").string());
    settings.password = QStringLiteral("masterkey");
    bench::createDatabase(settings, {});
    {
      app::Database banco(QStringLiteral("bench"));
      banco.open(settings);
      apptest::insereEmpresaEClientes(banco);
      {
        app::Transaction transacao(banco);
        for (int pedido = 1; pedido <= kPedidos; ++pedido)
          apptest::inserePedido(banco, pedido);
        transacao.commit();
      }
      apptest::ConfiguracaoDeTeste configuracao;
      configuracao.pastaArquivos = pasta / "Docs";
      configuracao.ambiente = 0;
      apptest::configuraEmissao(banco, configuracao);
      banco.close();
    }
    testsupport::writeFile(pasta / "config.ini", "[DADOS]\nPATH=" + settings.path.toStdString() +
                                                     "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    // Order 1 authorised: what printing, querying and the receipt read.
    autoriza(1);
  }

  Execucao roda(const std::vector<std::string>& argumentos) {
    // A voided range ahead of the counter leaves numbers behind it: the operator confirms.
    std::vector<std::string> linha = {
        gFerramenta, "--pasta", pasta.path().string(), "--usuario", "MARIA", "--responder", "sim"};
    linha.insert(linha.end(), argumentos.begin(), argumentos.end());
    return executa(linha, pasta / "saida.txt");
  }

  void autoriza(int pedido) {
    const Execucao validada = roda({"validar", std::to_string(pedido)});
    const Execucao enviada = roda({"enviar", std::to_string(pedido)});
    if (validada.codigo != 0 || enviada.codigo != 0 || valor(enviada.saida, "status") != "100")
      throw std::runtime_error("pedido não autorizado: " + validada.saida + enviada.saida);
  }

  int novoPedido() {
    if (proximoPedido > kPedidos) throw std::runtime_error("os pedidos acabaram");
    return proximoPedido++;
  }
};

Pasta* gPasta = nullptr;

// A command: what to prepare (untimed) and the arguments to time.
struct Comando {
  const char* nome;
  std::function<std::vector<std::string>(Pasta&)> prepara;
};

const Comando kComandos[] = {
    {"status", [](Pasta&) { return std::vector<std::string>{"status"}; }},
    {"localizar",
     [](Pasta&) {
       return std::vector<std::string>{"localizar", "01/03/2024", "31/03/2024"};
     }},
    {"numero",
     [](Pasta&) {
       return std::vector<std::string>{"numero", "55"};
     }},
    {"validar",
     [](Pasta& p) {
       return std::vector<std::string>{"validar", std::to_string(p.novoPedido())};
     }},
    {"enviar",
     [](Pasta& p) {
       const int pedido = p.novoPedido();
       p.roda({"validar", std::to_string(pedido)});
       return std::vector<std::string>{"enviar", std::to_string(pedido)};
     }},
    {"imprimir",
     [](Pasta&) {
       return std::vector<std::string>{"imprimir", "1"};
     }},
    {"consultar",
     [](Pasta&) {
       return std::vector<std::string>{"consultar", "1"};
     }},
    // A receipt the authority does not know: answered "not found", as a lost one would be.
    {"recibo",
     [](Pasta&) {
       return std::vector<std::string>{"recibo", "351000000001234"};
     }},
    {"cancelar",
     [](Pasta& p) {
       const int pedido = p.novoPedido();
       p.autoriza(pedido);
       return std::vector<std::string>{"cancelar", std::to_string(pedido),
                                       "Cancelamento de teste do custo dos comandos"};
     }},
    {"cce",
     [](Pasta& p) {
       const int pedido = p.novoPedido();
       p.autoriza(pedido);
       return std::vector<std::string>{"cce", std::to_string(pedido),
                                       "Correcao de teste do custo dos comandos"};
     }},
    {"inutilizar",
     [](Pasta& p) {
       const std::string numero = std::to_string(p.proximoNumeroInutilizado++);
       return std::vector<std::string>{
           "inutilizar", "11222333000181", "55",   "1",
           "24",         numero,           numero, "Inutilizacao de teste do custo dos comandos"};
     }},
    {"contingencia", [](Pasta&) { return std::vector<std::string>{"contingencia"}; }},
};

void Custo(benchmark::State& state, const Comando& comando) {
  Pasta& pasta = *gPasta;
  const fs::path saidaDoPiso = pasta.pasta / "piso.txt";
  std::vector<double> tempos, ajuda, banco;
  bool comandoPrimeiro = true;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> argumentos = comando.prepara(pasta);
    state.ResumeTiming();
    // A floor whose database did not open measures nothing: the run stops saying why.
    std::string pisoFalhou;
    const auto piso = [&] {
      ajuda.push_back(executa({gFerramenta, "--help"}, saidaDoPiso).processador);
      const Execucao com =
          executa({gEstePrograma, "--abre-banco", pasta.pasta.path().string()}, saidaDoPiso);
      const Execucao sem =
          executa({gEstePrograma, "--sem-banco", pasta.pasta.path().string()}, saidaDoPiso);
      if (com.codigo != 0 || sem.codigo != 0)
        pisoFalhou = "o piso do banco terminou com " + std::to_string(com.codigo) + "/" +
                     std::to_string(sem.codigo) + ": " + com.saida + sem.saida;
      banco.push_back(std::max(0.0, com.processador - sem.processador));
    };
    Execucao execucao;
    if (!comandoPrimeiro) piso();
    execucao = pasta.roda(argumentos);
    if (comandoPrimeiro) piso();
    comandoPrimeiro = !comandoPrimeiro;
    if (!pisoFalhou.empty()) {
      state.SkipWithError(pisoFalhou.c_str());
      return;
    }
    if (execucao.codigo != 0) {
      state.SkipWithError(
          ("o comando terminou com " + std::to_string(execucao.codigo) + ": " + execucao.saida)
              .c_str());
      return;
    }
    tempos.push_back(execucao.processador);
    state.SetIterationTime(execucao.processador);
  }
  const double comandoMs = bench::percentile(tempos, 0.5) * 1e3;
  const double ajudaMs = bench::percentile(ajuda, 0.5) * 1e3;
  const double bancoMs = bench::percentile(banco, 0.5) * 1e3;
  const double limite = 1.5 * ajudaMs + bancoMs;
  state.counters["command_ms"] = comandoMs;
  state.counters["help_ms"] = ajudaMs;
  state.counters["database_ms"] = bancoMs;
  state.counters["bound_ms"] = limite;
  state.counters["bound_ratio"] = limite > 0 ? comandoMs / limite : 0;
  state.counters["help_ratio"] = ajudaMs > 0 ? comandoMs / ajudaMs : 0;
}

// The floor's process: the database of the program folder opened as the tools open it (with
// `abre`), or the same process without it.
int inicioDoBanco(bool abre, const fs::path& pasta, int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  QCoreApplication application(argc, argv);
  if (!abre) return 0;
  app::ScriptedDialogService dialogos;
  app::TDmConexao conexao(pasta, dialogos);
  return conexao.DataModuleCreate() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 &&
      (std::strcmp(argv[1], "--abre-banco") == 0 || std::strcmp(argv[1], "--sem-banco") == 0))
    return inicioDoBanco(std::strcmp(argv[1], "--abre-banco") == 0, argv[2], argc, argv);
  gFerramenta = bench::takeOption(argc, argv, "ferramenta", gFerramenta);
  gIteracoes = std::max(
      1,
      std::atoi(
          bench::takeOption(argc, argv, "iteracoes", bench::sized<std::string>("5", "1")).c_str()));
  gEstePrograma = fs::canonical("/proc/self/exe").string();
  const fiscal::LibraryScope libraries;
  QCoreApplication application(argc, argv);
  Pasta pasta;
  try {
    pasta.monta();
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "%s\n", erro.what());
    return 1;
  }
  gPasta = &pasta;
  // The short run (run_benchmarks.h) takes the commands whose preparation differs: none, a note
  // validated, a note authorised.
  const std::vector<std::string> curtos = {"status", "enviar", "cancelar"};
  for (const Comando& comando : kComandos) {
    if (bench::shortRun() &&
        std::find(curtos.begin(), curtos.end(), std::string(comando.nome)) == curtos.end())
      continue;
    benchmark::RegisterBenchmark(comando.nome, Custo, comando)
        ->UseManualTime()
        ->Iterations(gIteracoes)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const int resultado = bench::runSpecified();
  gPasta = nullptr;
  return resultado;
}
