// The fiscal files of a big month next to those of a small one: emissor-sped writes the EFD
// ICMS/IPI ("efd", industrial, with the purchases and the inventory), the EFD-Contribuições
// ("contribuicoes", non-cumulative, the notes themselves with the purchases; "contribuicoes_
// consolidada" the same with the notes consolidated) and the Sintegra file
// ("sintegra", with the coupons' records and the inventory) of a generated month of 1,000 notes
// and of one of N (20,000 unless "--notas=N" says otherwise), as varied as an ordinary shop's
// (fiscalfiles/tests/mes_fiscal.h): notes of every kind of operation, some cancelled, denied, with
// IPI or freight, a quarter as many NFC-e, half as many coupons of three fiscal printers with their
// Reducao Z and the fuel of their nozzles, a fifth as many purchases, consumer notes, the stock.
// The documents are the orders, purchases and consumer notes. Each benchmark runs the program on
// both months, one after the other (bench/interleaved.h): the project side is the big month, the
// floor the small one. Counters: `por_documento_us` and `por_documento_piso_us` the time per
// document of each side, `ratio` = the big month's per-document time / the small one's,
// `partida_us` the time of a run on a month without documents, `cpu_ratio_sem_partida` the ratio of
// the processor time per document once that run's is taken from both,
// `cpu_s` the big month's processor time (user + system), `pico_mb` and `pico_piso_mb` the
// program's peak resident memory on each side. Every file written goes through the consistency
// reader of the tests; a fault found stops the benchmark with an error.
//
//   fiscal_files_bench [--notas=N] [--pasta=DIR] [benchmark options]
//
// With "--pasta" the databases are made in DIR once and used again by later runs. The short run
// (EMISSOR_BENCH_CURTO, run_benchmarks.h) writes each file once on months of 100 and 200 notes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "bench/bench_database.h"
#include "bench/interleaved.h"
#include "bench/interrupcao.h"
#include "bench/run_benchmarks.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/tests/mes_fiscal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The small month, and the short run's two months (run_benchmarks.h).
constexpr int kNotasPequeno = 1000;
constexpr int kNotasPequenoCurto = 100;
constexpr int kNotasCurto = 200;

// One month of `notas` notes (fiscalfiles/tests/mes_fiscal.h) in its own embedded database.
class Mes {
 public:
  Mes(const fs::path& arquivo, int notas) : arquivo_(arquivo) {
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString(arquivo.string());
    const bool novo = !fs::exists(arquivo);
    if (novo) bench::createDatabase(settings, {});
    app::Database banco(QStringLiteral("mes%1").arg(notas));
    banco.open(settings);
    if (novo) fiscaltest::GeraMesFiscal(banco, notas);
    // Every document counts once: orders (notes, NFC-e, coupons), purchases, consumer notes.
    QSqlQuery contagem = banco.execute(
        QStringLiteral("select (select count(*) from pedido) + (select count(*) from compras) + "
                       "(select count(distinct num_ordem) from registro61) from rdb$database"));
    documentos_ = contagem.next() ? contagem.value(0).toInt() : 0;
  }

  const fs::path& arquivo() const { return arquivo_; }
  int documentos() const { return documentos_; }

 private:
  fs::path arquivo_;
  int documentos_ = 0;
};

struct Contexto {
  fs::path pasta;
  std::unique_ptr<Mes> vazio;  // no document: what a run costs whatever the month holds
  std::unique_ptr<Mes> pequeno;
  std::unique_ptr<Mes> grande;
};
Contexto* contexto = nullptr;

struct Execucao {
  double segundos = 0;
  double cpu = 0;     // user + system
  double picoMb = 0;  // peak resident set (VmHWM)
  int status = -1;
};

// Runs `argumentos` with standard output and error to `log`; at most 15 minutes.
Execucao executa(const std::vector<std::string>& argumentos, const fs::path& log) {
  std::vector<char*> argv;
  argv.reserve(argumentos.size() + 1);
  for (const std::string& argumento : argumentos)
    argv.push_back(const_cast<char*>(argumento.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&acoes, 1, 2);
  Execucao execucao;
  // A benchmark stopped starts no other run.
  if (bench::paradaPedida()) throw std::runtime_error("stopped by a signal");
  const auto inicio = std::chrono::steady_clock::now();
  pid_t filho = 0;
  const int erro = posix_spawn(&filho, argv[0], &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (erro != 0) return execucao;
  int status = 0;
  rusage uso{};
  const auto limite = inicio + std::chrono::minutes(15);
  // The child's peak is read from its VmHWM while it runs: the peak wait4 reports counts the
  // memory of this process too, whose pages the child shares until it loads the program.
  const std::string estado = "/proc/" + std::to_string(filho) + "/status";
  while (wait4(filho, &status, WNOHANG, &uso) == 0) {
    std::ifstream linhas(estado);
    for (std::string linha; std::getline(linhas, linha);) {
      if (linha.rfind("VmHWM:", 0) == 0)
        execucao.picoMb = std::max(execucao.picoMb, std::stod(linha.substr(6)) / 1024.0);
    }
    if (std::chrono::steady_clock::now() > limite) {
      kill(filho, SIGKILL);
      wait4(filho, &status, 0, &uso);
      return execucao;
    }
    // SIGTERM or SIGINT on the benchmark: the child ends with it, within seconds.
    if (bench::paradaPedida()) {
      bench::encerraFilho(filho);
      throw std::runtime_error("stopped by a signal");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  execucao.segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  const auto segundos = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  execucao.cpu = segundos(uso.ru_utime) + segundos(uso.ru_stime);
  execucao.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return execucao;
}

// The configuration file of a month: its database and the settings of every file kind.
fs::path configuracao(const Mes& mes) {
  fs::path ini = mes.arquivo().parent_path() / (mes.arquivo().stem().string() + ".ini");
  std::ofstream(ini) << "[DADOS]\r\nPATH=" << mes.arquivo().string()
                     << "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n"
                        "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=0\r\n"
                        "CLAS_ESTAB_IND=00\r\nCODREC=046-2\r\nCODREC_ST_SP=063-2\r\n"
                        "[SPEDPC]\r\nCOD_VERPC=5\r\n"
                        "[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_INFORMADA=1\r\n"
                        "ESCRITURAAPUR=2\r\n";
  return ini;
}

// emissor-sped's `comando` on `mes`, its file checked by the consistency reader after the first
// run. Throws std::runtime_error when the program fails or the file is not consistent.
// "contribuicoes_consolidada" is the EFD-Contribuições with the notes consolidated (without
// "--individual").
Execucao escreve(const char* comando, const Mes& mes, bool confere) {
  const fs::path saida = contexto->pasta / (mes.arquivo().stem().string() + "-" + comando + ".txt");
  const fs::path log = contexto->pasta / (mes.arquivo().stem().string() + "-" + comando + ".log");
  const bool consolidada = std::strcmp(comando, "contribuicoes_consolidada") == 0;
  std::vector<std::string> argumentos = {EMISSOR_SPED_TOOL,
                                         consolidada ? "contribuicoes" : comando,
                                         "--config",
                                         configuracao(mes).string(),
                                         "--empresa",
                                         "1",
                                         "--de",
                                         "01/03/2026",
                                         "--ate",
                                         "31/03/2026",
                                         "--saida",
                                         saida.string()};
  // Every record the month can give: the purchases, the inventory, the notes themselves.
  if (std::strcmp(comando, "efd") == 0)
    argumentos.insert(argumentos.end(), {"--entradas", "--bloco-h"});
  if (std::strcmp(comando, "contribuicoes") == 0)
    argumentos.insert(argumentos.end(), {"--entradas", "--individual"});
  if (consolidada) argumentos.insert(argumentos.end(), {"--entradas"});
  if (std::strcmp(comando, "sintegra") == 0)
    argumentos.insert(argumentos.end(), {"--60d", "--60i", "--60r", "--inventario", "31/03/2026"});
  const Execucao execucao = executa(argumentos, log);
  if (execucao.status != 0) {
    throw std::runtime_error(std::string(comando) + " on " + mes.arquivo().string() +
                             " ended with " + std::to_string(execucao.status) + ", see " +
                             log.string());
  }
  if (confere) {
    const std::vector<std::string> falhas = fiscaltest::ConsisteArquivoFiscal(saida);
    if (!falhas.empty()) {
      std::string texto = saida.string() + " is not consistent:";
      for (std::size_t i = 0; i < falhas.size() && i < 20; ++i)
        texto += "\n  " + falhas[i];
      throw std::runtime_error(texto);
    }
  }
  return execucao;
}

void arquivoDoMes(benchmark::State& state, const char* comando) {
  double picoGrande = 0;
  double picoPequeno = 0;
  std::vector<double> cpuGrande;
  std::vector<double> cpuPequeno;
  std::vector<double> cpuVazio;
  bool primeira = true;
  try {
    // After the small month, every iteration also runs the month without documents: what a run
    // costs whatever the month holds (starting, connecting, the fixed records).
    bench::compareWithFloor(
        state,
        [&] {
          const Execucao e = escreve(comando, *contexto->grande, primeira);
          picoGrande = std::max(picoGrande, e.picoMb);
          cpuGrande.push_back(e.cpu);
        },
        [&] {
          const Execucao e = escreve(comando, *contexto->pequeno, primeira);
          picoPequeno = std::max(picoPequeno, e.picoMb);
          cpuPequeno.push_back(e.cpu);
        },
        "partida",
        [&] {
          cpuVazio.push_back(escreve(comando, *contexto->vazio, primeira).cpu);
          primeira = false;
        });
  } catch (const std::exception& erro) {
    state.SkipWithError(erro.what());
    return;
  }
  state.counters.erase("partida_floor_us");
  state.counters.erase("partida_ratio");
  const double grande = state.counters["project_us"] / contexto->grande->documentos();
  const double pequeno = state.counters["floor_us"] / contexto->pequeno->documentos();
  state.counters["por_documento_us"] = grande;
  state.counters["por_documento_piso_us"] = pequeno;
  state.counters["ratio"] = pequeno > 0 ? grande / pequeno : 0;
  // Processor time per document without the run's own, which waits on nothing the machine's
  // load adds.
  const double vazio = bench::percentile(cpuVazio, 0.5);
  const double cpuPorDocumentoGrande =
      (bench::percentile(cpuGrande, 0.5) - vazio) / contexto->grande->documentos();
  const double cpuPorDocumentoPequeno =
      (bench::percentile(cpuPequeno, 0.5) - vazio) / contexto->pequeno->documentos();
  state.counters["cpu_s"] = bench::percentile(cpuGrande, 0.5);
  state.counters["cpu_ratio_sem_partida"] =
      cpuPorDocumentoPequeno > 0 ? cpuPorDocumentoGrande / cpuPorDocumentoPequeno : 0;
  state.counters["pico_mb"] = picoGrande;
  state.counters["pico_piso_mb"] = picoPequeno;
}

// The whole run: the months made or found, the three files benchmarked.
int corre(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  const int pequeno = bench::sized(kNotasPequeno, kNotasPequenoCurto);
  const int notas = std::atoi(
      bench::takeOption(argc, argv, "notas", std::to_string(bench::sized(20000, kNotasCurto)))
          .c_str());
  const std::string pastaDada = bench::takeOption(argc, argv, "pasta", "");
  if (notas < pequeno) {
    std::fprintf(stderr, "--notas: at least %d\n", pequeno);
    return 1;
  }
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const bench::WorkFolder trabalho(pastaDada, "emissor-arquivos-fiscais");
  const fs::path& pasta = trabalho.path();
  app::prepareEmbeddedEngine(pasta / "engine");
  Contexto montado;
  montado.pasta = pasta;
  try {
    std::fprintf(stderr, "months of %d and %d notes in %s\n", pequeno, notas, pasta.c_str());
    // Named by what made them, so a folder of an earlier month's databases is not taken for these.
    montado.vazio = std::make_unique<Mes>(pasta / "MES-VARIADO-0.FDB", 0);
    montado.pequeno =
        std::make_unique<Mes>(pasta / ("MES-VARIADO-" + std::to_string(pequeno) + ".FDB"), pequeno);
    montado.grande =
        std::make_unique<Mes>(pasta / ("MES-VARIADO-" + std::to_string(notas) + ".FDB"), notas);
  } catch (const std::exception& erro) {
    std::fprintf(stderr, "%s\n", erro.what());
    return 1;
  }
  contexto = &montado;
  for (const char* comando : {"efd", "contribuicoes", "contribuicoes_consolidada", "sintegra"}) {
    benchmark::RegisterBenchmark(comando, arquivoDoMes, comando)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(bench::sized(5, 1));
  }
  // The months are made in this process, which a signal ends at once; from here on the runs are
  // children, which a signal ends with it.
  bench::instalaParada();
  const int resultado = bench::runSpecified();
  contexto = nullptr;
  return resultado;
}

}  // namespace

int main(int argc, char** argv) {
  const int resultado = corre(argc, argv);
  // Stopped by a signal: the databases' folder is gone (with corre's scope), the child ended.
  bench::terminaPelaParada();
  return resultado;
}
