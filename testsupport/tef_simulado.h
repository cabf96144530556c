#pragma once
// A stand-in for the dial-TEF card-payment manager. It watches the request folder of a TEF path
// ("Req/IntPos.001"), takes each request away, keeps what it read, and answers by script in the
// response folder ("Resp/"): the status file "INTPOS.STS" and the response "INTPOS.001" (written
// under another name first, so it appears whole), in Windows-1252 with CR LF line ends.
//
// Its time is the caller's: as a fiscal::Sleeper handed to the code under test, every pause of
// that code moves the manager's clock and lets it act, so nothing waits in real time. The
// separate-process stand-in (tef_simulado_main.cpp) drives the same class with real pauses.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fiscal/base/time/sleeper.h"

namespace testsupport {

struct RequisicaoTEF {
  std::string bytes;                // the request as read, line ends included
  std::vector<std::string> linhas;  // its lines (UTF-8), without line ends
  std::string operacao;             // the value of 000-000
  std::string identificacao;        // the value of 001-000
  long instante = 0;                // the manager's clock (ms) when it was taken
};

// How the manager answers one request. Delays count from the moment the request was taken.
struct RespostaTEF {
  bool status = true;  // writes the status file
  long atrasoStatus = 0;
  // A response of another request written first; ours follows once the system deleted it.
  std::optional<std::vector<std::string>> estrangeira;
  std::optional<std::vector<std::string>> linhas;  // the response; nullopt: none (silence)
  long atrasoResposta = 0;                         // after the status

  // Only the status (an activity test, a confirmation); silence: nothing at all.
  static RespostaTEF SoStatus() { return {}; }
  static RespostaTEF Silencio() {
    RespostaTEF r;
    r.status = false;
    return r;
  }
  // An approved answer of `requisicao` with `campos` after its 000, 001 and "009-000 = 0" lines,
  // ended by "999-999 = 0".
  static RespostaTEF Aprovada(const RequisicaoTEF& requisicao,
                              const std::vector<std::string>& campos);
  // A refusal: "009-000 = FF" and the operator message in 030.
  static RespostaTEF Recusada(const RequisicaoTEF& requisicao, const std::string& mensagem);
};

class TefSimulado final : public fiscal::Sleeper {
 public:
  using Roteiro = std::function<RespostaTEF(const RequisicaoTEF&)>;

  // The manager of the TEF path `pasta` ("Req/" and "Resp/" are created). Until a script is
  // given every request gets its status and no response.
  explicit TefSimulado(std::filesystem::path pasta);

  ~TefSimulado() override;
  TefSimulado(const TefSimulado&) = delete;
  TefSimulado& operator=(const TefSimulado&) = delete;

  void roteiro(Roteiro roteiro);
  // Moves the manager's clock by `milissegundos`: takes a waiting request, then writes what is
  // due by then.
  void avanca(long milissegundos) const;
  // fiscal::Sleeper: each pause of the code under test is the manager's time (and is recorded).
  void sleep(std::chrono::milliseconds duracao) const override;

  const std::vector<RequisicaoTEF>& requisicoes() const;
  // Every pause asked of the Sleeper, in ms.
  const std::vector<long>& pausas() const;
  long agora() const;  // the manager's clock, ms

  std::filesystem::path requisicao() const { return pasta_ / "Req" / "IntPos.001"; }
  std::filesystem::path status() const { return pasta_ / "Resp" / "INTPOS.STS"; }
  std::filesystem::path resposta() const { return pasta_ / "Resp" / "INTPOS.001"; }

  // Writes `linhas` as a response-format file (CR LF after each line, Windows-1252).
  static void gravaArquivo(const std::filesystem::path& arquivo,
                           const std::vector<std::string>& linhas);

 private:
  struct Estado;
  void tomaRequisicao() const;
  void escreveDevido() const;

  std::filesystem::path pasta_;
  std::unique_ptr<Estado> estado_;  // changed by the const pauses of the code under test
};

}  // namespace testsupport
