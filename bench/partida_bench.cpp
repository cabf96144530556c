// A later start of the demonstration with nothing to build, timed to its login window: what
// ./run.sh --demonstracao runs once its build finds nothing to do (the packages checked, the
// program folder installed again from the installation the build made, the first-start tool, the
// authority simulator started, the program started), from the start of the shell to the line
// "Janela de login aberta." of the program's log. Next to it, in the same iteration, its floor:
// the program alone started in the same folder up to the same line. Counters: `partida_s`,
// `programa_s` and `ratio` (start / program).
//
// In an ordinary run a start that takes more than 5 seconds stops the benchmark with an error
// (exit status 1): that is the limit a start with nothing to build must keep on an idle machine.
//
//   partida_bench [--pasta=DIR] [benchmark options]
//
// --pasta keeps the installation and the prepared program folder for the next run (its first run
// installs and prepares them: the schema applied and the demonstration's data written).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/interrupcao.h"
#include "bench/run_benchmarks.h"

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr double kLimiteSegundos = 5.0;
constexpr std::chrono::seconds kTempoMaximo(120);
constexpr const char* kLinhaDoLogin = "Janela de login aberta.";

std::string gPasta;

// The scripts ./run.sh sources, and the commands that follow them.
std::string comScripts(const std::string& comandos) {
  const fs::path scripts = fs::path(EMISSOR_SOURCE_DIR) / "scripts";
  return "set -euo pipefail; source '" + (scripts / "setup.sh").string() + "'; source '" +
         (scripts / "demonstracao.sh").string() + "'; source '" +
         (scripts / "instalacao.sh").string() + "'; " + comandos;
}

// Starts `argumentos` in a process group of its own (its children with it), its output in
// `saida`, on Qt's offscreen platform.
pid_t inicia(const std::vector<std::string>& argumentos, const fs::path& saida) {
  const pid_t filho = ::fork();
  if (filho < 0) throw std::runtime_error("fork falhou");
  if (filho == 0) {
    ::setpgid(0, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int arquivo = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (arquivo >= 0) {
      ::dup2(arquivo, 1);
      ::dup2(arquivo, 2);
      ::close(arquivo);
    }
    std::vector<char*> args;
    for (const std::string& argumento : argumentos)
      args.push_back(const_cast<char*>(argumento.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::setpgid(filho, filho);
  return filho;
}

std::string leDesde(const fs::path& arquivo, std::uintmax_t inicio) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) return {};
  entrada.seekg(static_cast<std::streamoff>(inicio));
  return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

std::uintmax_t tamanho(const fs::path& arquivo) {
  std::error_code ausente;
  const std::uintmax_t bytes = fs::file_size(arquivo, ausente);
  return ausente ? 0 : bytes;
}

std::string conteudo(const fs::path& arquivo) {
  return leDesde(arquivo, 0);
}

// Runs `argumentos` to its end; throws with its output when it fails.
void executa(const std::vector<std::string>& argumentos, const fs::path& saida) {
  const pid_t filho = inicia(argumentos, saida);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
    throw std::runtime_error("falhou: " + argumentos.back() + "\n" + conteudo(saida));
}

// Starts `argumentos` and waits for the login line in the program's log: the seconds it took.
// The whole group (the shell, the simulator, the program) is ended then, or on a failure.
double ateOLogin(const std::vector<std::string>& argumentos, const fs::path& pasta) {
  const fs::path log = pasta / "emissor-nfe.log";
  const std::uintmax_t antes = tamanho(log);
  const auto inicio = Relogio::now();
  const fs::path saida = pasta.parent_path() / "partida.out";
  const pid_t grupo = inicia(argumentos, saida);
  const auto encerra = [grupo] {
    ::kill(-grupo, SIGKILL);
    int estado = 0;
    ::waitpid(grupo, &estado, 0);
  };
  for (;;) {
    if (leDesde(log, antes).find(kLinhaDoLogin) != std::string::npos) break;
    int estado = 0;
    if (::waitpid(grupo, &estado, WNOHANG) == grupo) {
      ::kill(-grupo, SIGKILL);  // what it left running
      throw std::runtime_error("terminou antes do login:\n" + conteudo(saida));
    }
    if (Relogio::now() - inicio > kTempoMaximo || bench::paradaPedida()) {
      encerra();
      throw std::runtime_error("sem login em 120 s:\n" + conteudo(saida));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  encerra();
  return segundos;
}

// The installation the build made (as ./run.sh makes it, without symbols) and the demonstration's
// folder after its first start: made once per folder.
struct Demonstracao {
  bench::WorkFolder pasta{gPasta, "partida-bench"};
  fs::path instalacao = pasta.path() / "instalacao";
  fs::path programa = pasta.path() / "programa-demonstracao";

  Demonstracao() {
    if (fs::exists(programa / "demonstracao-preparada")) return;
    fs::remove_all(instalacao);
#ifdef EMISSOR_TEST_DATABASE_TEMPLATE
    // The short run takes the tests' database for the one the first start would make.
    if (bench::shortRun() && !fs::exists(programa / "config.ini")) {
      fs::create_directories(programa / "Dados");
      fs::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, programa / "Dados" / "DADOS.GDB",
                    fs::copy_options::overwrite_existing);
    }
#endif
    executa({"cmake", "--install", EMISSOR_BINARY_DIR, "--prefix", instalacao.string(), "--strip"},
            pasta.path() / "instalacao.out");
    executa({"bash", "-c",
             comScripts("emissor_instala_arquivos \"$1\" \"$2\" && emissor_inicia \"$2\" 1 "
                        "--somente-iniciar"),
             "bash", instalacao.string(), programa.string()},
            pasta.path() / "preparo.out");
  }
};

void PartidaDaDemonstracao(benchmark::State& state) {
  static std::optional<Demonstracao> preparada;
  try {
    if (!preparada) preparada.emplace();
  } catch (const std::exception& erro) {
    state.SkipWithError(erro.what());
    return;
  }
  const Demonstracao& demonstracao = *preparada;
  const std::vector<std::string> partida = {
      "bash",
      "-c",
      comScripts("emissor_install_packages \"${EMISSOR_PACKAGES[@]}\" openssl && "
                 "emissor_instala_arquivos \"$1\" \"$2\" && emissor_inicia \"$2\" 1"),
      "bash",
      demonstracao.instalacao.string(),
      demonstracao.programa.string()};
  const std::vector<std::string> programa = {(demonstracao.programa / "emissor-nfe").string()};
  double partida_s = 0;
  double programa_s = 0;
  for (auto _ : state) {
    try {
      const double segundos = ateOLogin(partida, demonstracao.programa);
      programa_s = ateOLogin(programa, demonstracao.programa);
      partida_s = segundos;
      state.SetIterationTime(segundos);
    } catch (const std::exception& erro) {
      state.SkipWithError(erro.what());
      return;
    }
    if (!bench::shortRun() && partida_s > kLimiteSegundos) {
      const std::string acima =
          "a partida levou " + std::to_string(partida_s) + " s, acima do limite de 5 s";
      state.SkipWithError(acima.c_str());
      return;
    }
  }
  state.counters["partida_s"] = partida_s;
  state.counters["programa_s"] = programa_s;
  state.counters["ratio"] = programa_s > 0 ? partida_s / programa_s : 0;
}
BENCHMARK(PartidaDaDemonstracao)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->Apply(bench::onceInAShortRun);

}  // namespace

int main(int argc, char** argv) {
  gPasta = bench::takeOption(argc, argv, "pasta", "");
  bench::instalaParada();
  const int resultado = bench::runWithLibraries(argc, argv);
  bench::terminaPelaParada();
  return resultado;
}
