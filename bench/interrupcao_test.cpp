// fiscal_files_bench stopped by SIGTERM or SIGINT while emissor-sped writes a file for it: the
// benchmark ends its child, starts no other, removes its folder of months and ends by the signal,
// within seconds. The child is held stopped before the signal, so it can never finish on its own:
// only the benchmark's stop ends it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// What /proc tells of a process: its parent, its name and its state ('T' stopped, 'Z' a zombie).
struct Processo {
  pid_t pai = 0;
  std::string nome;
  char estado = '?';
};

std::optional<Processo> processo(pid_t pid) {
  std::ifstream arquivo("/proc/" + std::to_string(pid) + "/stat");
  std::string linha;
  if (!std::getline(arquivo, linha)) return std::nullopt;
  // "pid (name) state ppid ...": the name may hold blanks and parentheses; it ends at the last ')'.
  const std::size_t abre = linha.find('(');
  const std::size_t fecha = linha.rfind(')');
  if (abre == std::string::npos || fecha == std::string::npos || fecha + 4 > linha.size())
    return std::nullopt;
  Processo p;
  p.nome = linha.substr(abre + 1, fecha - abre - 1);
  p.estado = linha[fecha + 2];
  p.pai = static_cast<pid_t>(std::strtol(linha.c_str() + fecha + 4, nullptr, 10));
  return p;
}

// A child of `pai` named `nome` that is running (not a zombie); nothing when there is none.
std::optional<pid_t> filhoChamado(pid_t pai, const std::string& nome) {
  std::error_code erro;
  for (const auto& entrada : fs::directory_iterator("/proc", erro)) {
    const std::string texto = entrada.path().filename().string();
    if (texto.empty() || texto.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(texto));
    const std::optional<Processo> p = processo(pid);
    if (p && p->pai == pai && p->nome == nome && p->estado != 'Z') return pid;
  }
  return std::nullopt;
}

// Waits at most `limite` for `pid` (a child of this one): its status, or nothing after it was
// killed.
std::optional<int> esperaFim(pid_t pid, std::chrono::seconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  int status = 0;
  while (std::chrono::steady_clock::now() < fim) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

// The folder the benchmark named on its standard error ("months of ... notes in FOLDER").
std::string pastaDosMeses(const fs::path& erros) {
  std::ifstream arquivo(erros);
  for (std::string linha; std::getline(arquivo, linha);) {
    const std::size_t em = linha.find(" notes in ");
    if (linha.rfind("months of ", 0) == 0 && em != std::string::npos)
      return linha.substr(em + std::string(" notes in ").size());
  }
  return {};
}

class ParadaDoBenchmark : public ::testing::TestWithParam<int> {};

TEST_P(ParadaDoBenchmark, EndsItsChildAndItselfBySignal) {
  const int sinal = GetParam();
  char modelo[] = "/tmp/bench-parada-XXXXXX";
  ASSERT_NE(::mkdtemp(modelo), nullptr);
  const fs::path pasta = modelo;
  const fs::path erros = pasta / "erros.txt";

  // The short run: small months, one run of each file.
  ::setenv("EMISSOR_BENCH_CURTO", "1", 1);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char programa[] = FISCAL_FILES_BENCH;
  char* argv[] = {programa, nullptr};
  pid_t benchmark = 0;
  ASSERT_EQ(posix_spawn(&benchmark, programa, &acoes, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&acoes);

  // Its first run of emissor-sped, held stopped: it cannot end by itself.
  std::optional<pid_t> filho;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (!filho && std::chrono::steady_clock::now() < limite) {
    int status = 0;
    if (::waitpid(benchmark, &status, WNOHANG) == benchmark) {
      FAIL() << "the benchmark ended before it ran emissor-sped; see " << erros;
    }
    filho = filhoChamado(benchmark, "emissor-sped");
    if (!filho) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    ::kill(*filho, SIGSTOP);
    // One that ended before it could be stopped is not the one: the next run is looked for.
    std::optional<Processo> p;
    for (int i = 0; i < 100; ++i) {
      p = processo(*filho);
      if (!p || p->estado == 'T' || p->estado == 'Z') break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!p || p->estado != 'T' || p->pai != benchmark) filho.reset();
  }
  if (!filho) {
    esperaFim(benchmark, std::chrono::seconds(0));
    FAIL() << "the benchmark ran no emissor-sped within 240 s; see " << erros;
  }
  const std::string meses = pastaDosMeses(erros);
  EXPECT_FALSE(meses.empty());

  ASSERT_EQ(::kill(benchmark, sinal), 0);
  const std::optional<int> status = esperaFim(benchmark, std::chrono::seconds(30));
  const bool filhoFicou = ::kill(*filho, 0) == 0;
  if (filhoFicou) ::kill(*filho, SIGKILL);
  const bool mesesFicaram = !meses.empty() && fs::exists(meses);
  std::error_code ignorado;
  if (mesesFicaram) fs::remove_all(meses, ignorado);
  fs::remove_all(pasta, ignorado);

  ASSERT_TRUE(status.has_value()) << "the benchmark did not end within 30 s of the signal";
  EXPECT_TRUE(WIFSIGNALED(*status));
  if (WIFSIGNALED(*status)) {
    EXPECT_EQ(WTERMSIG(*status), sinal);
  }
  // The benchmark ended and reaped its child, and took its months with it.
  EXPECT_FALSE(filhoFicou);
  EXPECT_FALSE(mesesFicaram) << meses;
}

INSTANTIATE_TEST_SUITE_P(SigtermESigint, ParadaDoBenchmark, ::testing::Values(SIGTERM, SIGINT));

}  // namespace
