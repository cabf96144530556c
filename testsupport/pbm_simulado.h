#pragma once
// A stand-in for the pharmacy-benefit (PBM) software: it watches the send folder, takes each
// request file ("TesteDeAtividade.txt", "Consulta.txt", "Venda.txt") out of it, keeps its bytes
// and writes the scripted answer under the same name into the answer folder, whole (written
// under another name first), in Windows-1252 with CR LF line ends.

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct PedidoPBM {
  std::string arquivo;              // the request's file name
  std::string bytes;                // as written, line ends included
  std::vector<std::string> linhas;  // its lines (UTF-8), without line ends
};

class PbmSimulado {
 public:
  // The answer's lines (UTF-8) to a request; nullopt: no answer at all.
  using Roteiro = std::function<std::optional<std::vector<std::string>>(const PedidoPBM&)>;

  // Watches `envio` (every 10 ms, on a thread of its own) and answers into `resposta`; both
  // folders are created. Until a script is given, every request is answered "OK" with the
  // request's own sequence.
  PbmSimulado(std::filesystem::path envio, std::filesystem::path resposta);
  ~PbmSimulado();
  PbmSimulado(const PbmSimulado&) = delete;
  PbmSimulado& operator=(const PbmSimulado&) = delete;

  void roteiro(Roteiro roteiro);
  std::vector<PedidoPBM> pedidos() const;

  // The first line of an answer: sequence (4), function (2), code (2), message (40).
  static std::string cabecalho(const std::string& sequencia, const std::string& funcao,
                               const std::string& codigo, const std::string& mensagem);

 private:
  void vigia();

  std::filesystem::path envio_;
  std::filesystem::path resposta_;
  mutable std::mutex mutex_;
  Roteiro roteiro_;
  std::vector<PedidoPBM> pedidos_;
  std::atomic<bool> parar_{false};
  std::thread thread_;
};

}  // namespace testsupport
