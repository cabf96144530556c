// Validating a note against the official schema with the security facade, next to the raw
// floor: libxml2 parsing the same bytes and validating them with a schema compiled once.
//
// Validation remembers the last few documents it found valid, so that a note validated, stored
// and sent is not validated twice. Validating the same bytes every iteration would measure that
// memory; each iteration takes the next of a ring of variants of the note instead (another cNF,
// so another access key, each signed before timing), more than validation remembers.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_notes.h"
#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "bench/sign_floor.h"
#include "fiscal/dfe/dfe_ssl.h"

namespace {

constexpr const char* kPassword = "bench";
constexpr int kVariants = 16;

void ignoreErrors(void*, xmlErrorPtr) {}

void validateNote(benchmark::State& state) {
  const bench::Key key(EVP_RSA_gen(2048));
  fiscal::TDFeSSL ssl;
  ssl.SetSSLCryptLib(fiscal::cryOpenSSL);
  ssl.SetSSLXmlSignLib(fiscal::xsLibXml2);
  ssl.SetDadosPFX(bench::selfSignedPfx(key, kPassword));
  ssl.SetSenha(kPassword);
  ssl.CarregarCertificado();
  std::vector<std::string> notes;
  notes.reserve(kVariants);
  for (int variant = 0; variant < kVariants; ++variant) {
    notes.push_back(
        ssl.Assinar(bench::unsignedNote(static_cast<int>(state.range(0)), 10000001 + variant),
                    "NFe", "infNFe"));
  }

  const std::string schemaPath = EMISSOR_SCHEMAS_DIR "/nfe_v4.00.xsd";
  std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
      xmlSchemaNewParserCtxt(schemaPath.c_str()), xmlSchemaFreeParserCtxt);
  std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()),
                                                              xmlSchemaFree);
  const auto rawValidation = [&](const std::string& note) {
    xmlDoc* doc = xmlReadMemory(note.data(), static_cast<int>(note.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlSchemaValidCtxt* context = xmlSchemaNewValidCtxt(schema.get());
    xmlSchemaSetValidStructuredErrors(context, ignoreErrors, nullptr);
    const int status = xmlSchemaValidateDoc(context, doc);
    xmlSchemaFreeValidCtxt(context);
    xmlFreeDoc(doc);
    return status;
  };
  std::string message;
  for (const std::string& note : notes) {
    if (rawValidation(note) != 0) state.SkipWithError("the floor refuses a variant of the note");
    if (!ssl.Validar(note, schemaPath, message)) state.SkipWithError(message.c_str());
  }

  std::size_t projectNext = 0;
  std::size_t floorNext = 0;
  bench::compareWithFloor(
      state,
      [&] {
        benchmark::DoNotOptimize(
            ssl.Validar(notes[projectNext++ % notes.size()], schemaPath, message));
      },
      [&] { benchmark::DoNotOptimize(rawValidation(notes[floorNext++ % notes.size()])); });
  state.counters["bytes"] = static_cast<double>(notes.front().size());
}
BENCHMARK(validateNote)->Apply(bench::notesOf5And990Items);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithLibraries(argc, argv);
}
