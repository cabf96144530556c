// The dial-TEF manager's stand-in as a program of its own, for the test that runs the exchange
// across processes with real pauses:
//
//   tef-simulado PASTA SEGUNDOS
//
// It answers every request of the TEF path PASTA: the status, and for a sale, an administrative
// request, a top-up or a cancellation an approved response with a two-line receipt. Each request
// taken is appended to PASTA/simulador.log (its operation and whether it was whole). It ends when
// the file PASTA/PARAR appears or after SEGUNDOS, and leaves PASTA/simulador.fim behind.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testsupport/tef_simulado.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path pasta = argv[1];
  const long limite = std::atol(argv[2]) * 1000;
  testsupport::TefSimulado gerenciador(pasta);
  gerenciador.roteiro([](const testsupport::RequisicaoTEF& r) {
    if (r.operacao == "ATV" || r.operacao == "CNF" || r.operacao == "NCN")
      return testsupport::RespostaTEF::SoStatus();
    return testsupport::RespostaTEF::Aprovada(
        r, {"010-000 = REDE TESTE", "012-000 = 000123456", "028-000 = 2",
            "029-001 = \"COMPROVANTE TEF\"", "029-002 = \"VALOR APROVADO\"",
            "030-000 = TRANSACAO APROVADA"});
  });
  std::size_t registradas = 0;
  constexpr long kPasso = 5;
  for (long decorrido = 0; decorrido < limite; decorrido += kPasso) {
    if (std::filesystem::exists(pasta / "PARAR")) break;
    gerenciador.avanca(kPasso);
    const auto& requisicoes = gerenciador.requisicoes();
    for (; registradas < requisicoes.size(); ++registradas) {
      const std::string& bytes = requisicoes[registradas].bytes;
      const bool inteira =
          bytes.size() >= 13 && bytes.substr(bytes.size() - 13) == "999-999 = 0\r\n";
      std::ofstream(pasta / "simulador.log", std::ios::app)
          << requisicoes[registradas].operacao << (inteira ? " inteira" : " parcial") << '\n';
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPasso));
  }
  std::ofstream(pasta / "simulador.fim") << "fim\n";
  return 0;
}
