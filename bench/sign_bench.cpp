// Signing a note with the security facade (libxml2 strategy, OpenSSL RSA-SHA1), next to the raw
// floor of the same work done directly with libxml2 and OpenSSL on the same bytes and key:
// parse, Canonical XML of infNFe, SHA-1, Canonical XML of SignedInfo, RSA-2048.
#include <benchmark/benchmark.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_notes.h"
#include "bench/interleaved.h"
#include "fiscal/base/core/library_scope.h"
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

struct Subtree {
  const xmlNode* top;
  const xmlNode* parent = nullptr;
  int inside = 0;
};

int insideSubtree(void* user, xmlNodePtr node, xmlNodePtr parent) {
  auto* s = static_cast<Subtree*>(user);
  const xmlNode* n = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
  if (n == nullptr) return 0;
  if (n == s->top) return 1;
  if (n->parent != s->parent) {
    s->parent = n->parent;
    s->inside = 0;
    for (const xmlNode* p = n->parent; p != nullptr; p = p->parent) {
      if (p == s->top) s->inside = 1;
    }
  }
  return s->inside;
}

std::string canonical(xmlDoc* doc, xmlNode* element) {
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  Subtree subtree{element};
  if (element == nullptr) {
    xmlC14NExecute(doc, nullptr, nullptr, XML_C14N_1_0, nullptr, 0, buffer);
  } else {
    xmlC14NExecute(doc, insideSubtree, &subtree, XML_C14N_1_0, nullptr, 0, buffer);
  }
  std::string out(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                  xmlOutputBufferGetSize(buffer));
  xmlOutputBufferClose(buffer);
  return out;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string out(4 * ((size + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  return out;
}

// The floor: what any signer of this note has to do, with nothing around it.
std::string rawSignatureValue(const std::string& xml, EVP_PKEY* key) {
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlNode* infNFe = xmlFirstElementChild(xmlDocGetRootElement(doc));
  const std::string content = canonical(doc, infNFe);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_Digest(content.data(), content.size(), digest, &digestLength, EVP_sha1(), nullptr);
  xmlChar* id = xmlGetProp(infNFe, reinterpret_cast<const xmlChar*>("Id"));
  const std::string signedInfoText =
      std::string(
          "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
          "<CanonicalizationMethod "
          "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
          "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
          "<Reference URI=\"#") +
      reinterpret_cast<const char*>(id) +
      "\"><Transforms><Transform "
      "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
      "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>" +
      base64(digest, digestLength) + "</DigestValue></Reference></SignedInfo>";
  xmlFree(id);
  xmlFreeDoc(doc);
  xmlDoc* signedInfoDoc =
      xmlReadMemory(signedInfoText.data(), static_cast<int>(signedInfoText.size()), nullptr,
                    nullptr, XML_PARSE_NONET);
  const std::string signedInfo = canonical(signedInfoDoc, nullptr);
  xmlFreeDoc(signedInfoDoc);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  unsigned char signature[512];
  std::size_t signatureLength = sizeof signature;
  EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key);
  EVP_DigestSign(context.get(), signature, &signatureLength,
                 reinterpret_cast<const unsigned char*>(signedInfo.data()), signedInfo.size());
  return base64(signature, signatureLength);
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
  if (signed_.find(rawSignatureValue(note, key.get())) == std::string::npos)
    state.SkipWithError("the floor signs other bytes than the project");
  bench::compareWithFloor(
      state, [&] { benchmark::DoNotOptimize(ssl.Assinar(note, "NFe", "infNFe")); },
      [&] { benchmark::DoNotOptimize(rawSignatureValue(note, key.get())); });
  state.counters["bytes"] = static_cast<double>(note.size());
}
BENCHMARK(signNote)
    ->Arg(5)
    ->Arg(990)
    ->ArgName("items")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
