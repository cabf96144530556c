// Signing a note with the security facade (libxml2 strategy, OpenSSL RSA-SHA1), next to the raw
// floor of the same work done directly with libxml2 and OpenSSL on the same bytes and key:
// parse, Canonical XML of infNFe, SHA-1, Canonical XML of SignedInfo, RSA-2048.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_notes.h"
#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "bench/sign_floor.h"
#include "fiscal/dfe/dfe_ssl.h"

namespace {

constexpr const char* kPassword = "bench";

struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// A self-signed RSA-2048 certificate with its key as PKCS#12 bytes.
std::string makePfx(const Key& key) {
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("BENCH:11222333000181"), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("X509_sign");
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
      PKCS12_create(kPassword, "bench", key.get(), cert.get(), nullptr, 0, 0, 0, 0, 0),
      PKCS12_free);
  if (!p12) throw std::runtime_error("PKCS12_create");
  unsigned char* bytes = nullptr;
  const int length = i2d_PKCS12(p12.get(), &bytes);
  std::string pfx(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return pfx;
}

void signNote(benchmark::State& state) {
  const std::string note = bench::unsignedNote(static_cast<int>(state.range(0)));
  Key key(EVP_RSA_gen(2048));
  fiscal::TDFeSSL ssl;
  ssl.SetSSLCryptLib(fiscal::cryOpenSSL);
  ssl.SetSSLXmlSignLib(fiscal::xsLibXml2);
  ssl.SetDadosPFX(makePfx(key));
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
