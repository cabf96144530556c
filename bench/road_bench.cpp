// One note's whole local road — sign, validate, post to the authority simulator on 127.0.0.1,
// apply the protocol, save — next to, in the same run, a raw libcurl POST of the same request
// bytes to the same simulator (bench/raw_post.h: the simulator closes every connection, so each
// POST of both makes a whole handshake) and the raw signing floor of the same note (see
// sign_floor.h). Each iteration runs the three one after the other, rotating which goes first,
// so that a loaded machine slows them alike.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/pkcs12.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_notes.h"
#include "bench/interleaved.h"
#include "bench/raw_post.h"
#include "bench/run_benchmarks.h"
#include "bench/sign_floor.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/test_paths.h"

namespace {

void roadPerNote(benchmark::State& state) {
  const auto& certificates = dfetest::certificates();
  if (!certificates.error.empty()) {
    state.SkipWithError(certificates.error.c_str());
    return;
  }
  nfetest::TimeZoneByState timeZone;
  testsupport::TempDir dir;
  fiscal::testing::AuthoritySimulator simulator(certificates.caPem.string());
  testsupport::writeFile(dir / "servicos.ini", simulator.servicesTable());
  const std::string caFile = fiscal::testing::testPki().caFile;

  fiscal::TFiscalNFe nfe;
  fiscal::TConfiguracoesNFe& config = nfe.Configuracoes();
  config.Geral().SetSSLLib(fiscal::libOpenSSL);
  config.Certificados().SetArquivoPFX(certificates.validPfx.string());
  config.Certificados().SetSenha(dfetest::kPassword);
  config.Arquivos().SetPathSchemas(testsupport::schemasDir().string());
  config.Arquivos().SetPathSalvar((dir / "Docs").string());
  config.Arquivos().PathNFe = (dir / "NFe").string();
  config.Arquivos().SetIniServicos((dir / "servicos.ini").string());
  config.WebServices().SetCABundle(caFile);
  config.WebServices().Ambiente = fiscal::taHomologacao;
  config.WebServices().TimeZoneConf.setModoDeteccao(fiscal::TTimeZoneModoDeteccao::tzPCN);

  int number = 1000;
  const auto road = [&] {
    nfe.NotasFiscais().Clear();
    fiscal::NotaFiscal& note = nfe.NotasFiscais().Add();
    note.NFe().Assign(nfetest::notaBase());
    note.NFe().Ide.nNF = ++number;
    note.NFe().Ide.tpAmb = fiscal::taHomologacao;
    nfe.Enviar(number, false, true);
    return note.Confirmada();
  };
  if (!road()) {
    state.SkipWithError("the simulator did not authorise the note");
    return;
  }
  const std::string envelope = simulator.server().requests().back().body;
  const std::string url = simulator.url("NFeAutorizacao4");
  const std::string pfx = fiscal::readFileContent(certificates.validPfx);
  bench::RawPoster poster(url, pfx, dfetest::kPassword, caFile);
  if (poster.post(envelope) != 200) {
    state.SkipWithError("the raw POST failed");
    return;
  }
  const std::string unsignedNote = bench::unsignedNote(1);
  const bench::Key key = bench::keyOf(pfx, dfetest::kPassword);

  using Clock = std::chrono::steady_clock;
  const auto timed = [](const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> roads;
  std::vector<double> posts;
  std::vector<double> signatures;
  int first = 0;
  for (auto _ : state) {
    double roadTime = 0;
    for (int i = 0; i < 3; ++i) {
      switch ((first + i) % 3) {
        case 0:
          roadTime = timed([&] { benchmark::DoNotOptimize(road()); });
          break;
        case 1:
          posts.push_back(timed([&] { benchmark::DoNotOptimize(poster.post(envelope)); }));
          break;
        default:
          signatures.push_back(timed([&] {
            benchmark::DoNotOptimize(bench::rawSignatureValue(unsignedNote, key.get()));
          }));
          break;
      }
    }
    first = (first + 1) % 3;
    roads.push_back(roadTime);
    state.SetIterationTime(roadTime);
  }
  const double road_ = bench::percentile(roads, 0.5);
  const double post = bench::percentile(posts, 0.5);
  const double sign = bench::percentile(signatures, 0.5);
  state.counters["road_us"] = road_ * 1e6;
  state.counters["raw_post_us"] = post * 1e6;
  state.counters["raw_sign_us"] = sign * 1e6;
  state.counters["road_over_floors"] = post + sign > 0 ? road_ / (post + sign) : 0;
  state.counters["road_spread"] = bench::spread(roads);
  state.counters["post_spread"] = bench::spread(posts);
}
BENCHMARK(roadPerNote)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Apply(bench::onceInAShortRun);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithLibraries(argc, argv);
}
