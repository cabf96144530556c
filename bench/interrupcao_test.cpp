// A benchmark's loop that waits on a child of its own, stopped by SIGTERM or SIGINT: the loop and
// its child end within seconds, and the loop's process ends by the signal.
#include "bench/interrupcao.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

// What fiscal_files_bench's loop does: a child that would run for a minute, waited on in steps,
// ended when a stop is asked. Writes the child's pid to `aviso` once it runs.
[[noreturn]] void loopComFilho(int aviso) {
  bench::instalaParada();
  char programa[] = "/bin/sleep";
  char segundos[] = "60";
  char* argv[] = {programa, segundos, nullptr};
  pid_t filho = 0;
  if (posix_spawn(&filho, programa, nullptr, nullptr, argv, environ) != 0) std::_Exit(3);
  if (::write(aviso, &filho, sizeof filho) != sizeof filho) std::_Exit(4);
  int status = 0;
  while (::waitpid(filho, &status, WNOHANG) == 0) {
    if (bench::paradaPedida()) {
      bench::encerraFilho(filho);
      bench::terminaPelaParada();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::_Exit(0);
}

// Waits at most `limite` for `processo` (a child of this one): its status, or -1.
int esperaFim(pid_t processo, std::chrono::seconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  int status = 0;
  while (std::chrono::steady_clock::now() < fim) {
    if (::waitpid(processo, &status, WNOHANG) == processo) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(processo, SIGKILL);
  ::waitpid(processo, &status, 0);
  return -1;
}

class ParadaDoBenchmark : public ::testing::TestWithParam<int> {};

TEST_P(ParadaDoBenchmark, TerminaOLacoEOFilhoEmSegundos) {
  const int sinal = GetParam();
  int canal[2];
  ASSERT_EQ(::pipe(canal), 0);
  const pid_t laco = ::fork();
  ASSERT_GE(laco, 0);
  if (laco == 0) {
    ::close(canal[0]);
    loopComFilho(canal[1]);
  }
  ::close(canal[1]);
  pid_t filho = 0;
  ASSERT_EQ(::read(canal[0], &filho, sizeof filho), static_cast<ssize_t>(sizeof filho));
  ::close(canal[0]);
  ASSERT_EQ(::kill(laco, sinal), 0);
  const int status = esperaFim(laco, std::chrono::seconds(10));
  ASSERT_NE(status, -1) << "the loop did not end within 10 s";
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), sinal);
  }
  // The loop reaped its child: no such process is left.
  EXPECT_EQ(::kill(filho, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(SigtermESigint, ParadaDoBenchmark, ::testing::Values(SIGTERM, SIGINT));

}  // namespace
