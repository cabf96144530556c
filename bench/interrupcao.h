#pragma once
// A benchmark that runs programs of its own (fiscal_files_bench) stopped by SIGTERM or SIGINT (a
// time-out, Ctrl+C): the signal only marks the stop, the loop that waits on a child sees it within
// milliseconds, ends the child (SIGTERM, then SIGKILL after a grace) and starts no other; once the
// benchmark library has returned, the program ends by the same signal, as it would have without
// the handler, after its own folder was cleaned.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace bench {

namespace detail {
inline volatile sig_atomic_t sinalDeParada = 0;
inline void marcaParada(int sinal) {
  sinalDeParada = sinal;
}
}  // namespace detail

// Installs the handler of SIGTERM and SIGINT; call once, before the runs of children start.
inline void instalaParada() {
  struct sigaction acao {};
  acao.sa_handler = detail::marcaParada;
  sigemptyset(&acao.sa_mask);
  sigaction(SIGTERM, &acao, nullptr);
  sigaction(SIGINT, &acao, nullptr);
}

// Whether a stop was asked.
inline bool paradaPedida() {
  return detail::sinalDeParada != 0;
}

// Ends the child `filho` (not yet waited for): SIGTERM, and SIGKILL when it has not ended after
// `tolerancia`. Returns once it was reaped.
inline void encerraFilho(pid_t filho,
                         std::chrono::milliseconds tolerancia = std::chrono::seconds(3)) {
  ::kill(filho, SIGTERM);
  const auto limite = std::chrono::steady_clock::now() + tolerancia;
  int status = 0;
  while (::waitpid(filho, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limite) {
      ::kill(filho, SIGKILL);
      ::waitpid(filho, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// After a stop: ends this process by the signal that asked it (its default action), so that the
// caller sees the signal's own status. Does nothing when no stop was asked.
inline void terminaPelaParada() {
  const int sinal = detail::sinalDeParada;
  if (sinal == 0) return;
  ::signal(sinal, SIG_DFL);
  ::raise(sinal);
}

}  // namespace bench
