// Signing a note with the security facade (libxml2 strategy, OpenSSL RSA-SHA1), next to the raw
// floor of the same work done directly with libxml2 and OpenSSL on the same bytes and key:
// parse, Canonical XML of infNFe, SHA-1, Canonical XML of SignedInfo, RSA-2048.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "bench/bench_notes.h"
#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "bench/sign_floor.h"
#include "fiscal/dfe/dfe_ssl.h"

namespace {

constexpr const char* kPassword = "bench";

void signNote(benchmark::State& state) {
  const std::string note = bench::unsignedNote(static_cast<int>(state.range(0)));
  const bench::Key key(EVP_RSA_gen(2048));
  fiscal::TDFeSSL ssl;
  ssl.SetSSLCryptLib(fiscal::cryOpenSSL);
  ssl.SetSSLXmlSignLib(fiscal::xsLibXml2);
  ssl.SetDadosPFX(bench::selfSignedPfx(key, kPassword));
  ssl.SetSenha(kPassword);
  ssl.CarregarCertificado();
  // Both sides must sign alike, or the comparison means nothing.
  const std::string signed_ = ssl.Assinar(note, "NFe", "infNFe");
  if (signed_.find(bench::rawSignatureValue(note, key.get())) == std::string::npos)
    state.SkipWithError("the floor signs other bytes than the project");
  bench::compareWithFloor(
      state, [&] { benchmark::DoNotOptimize(ssl.Assinar(note, "NFe", "infNFe")); },
      [&] { benchmark::DoNotOptimize(bench::rawSignatureValue(note, key.get())); });
  state.counters["bytes"] = static_cast<double>(note.size());
}
BENCHMARK(signNote)->Apply(bench::notesOf5And990Items);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithLibraries(argc, argv);
}
