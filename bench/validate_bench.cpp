// Validating a note against the official schema with the security facade, next to the raw
// floor: libxml2 parsing the same bytes and validating them with a schema compiled once.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <string>

#include "bench/bench_notes.h"
#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "fiscal/dfe/dfe_ssl.h"

namespace {

void ignoreErrors(void*, xmlErrorPtr) {}

// The schema requires a signature: the placeholder values stand in for one.
std::string noteWithSignature(int items) {
  std::string note = bench::unsignedNote(items);
  const std::string signature =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
      "<Reference URI=\"#NFe1\"><Transforms><Transform "
      "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
      "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
      "<DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAA=</DigestValue></Reference></SignedInfo>"
      "<SignatureValue>QUJDRA==</SignatureValue><KeyInfo><X509Data>"
      "<X509Certificate>TUlJQg==</X509Certificate></X509Data></KeyInfo></Signature>";
  note.insert(note.rfind("</NFe>"), signature);
  return note;
}

void validateNote(benchmark::State& state) {
  const std::string note = noteWithSignature(static_cast<int>(state.range(0)));
  const std::string schemaPath = EMISSOR_SCHEMAS_DIR "/nfe_v4.00.xsd";
  fiscal::TDFeSSL ssl;
  ssl.SetSSLXmlSignLib(fiscal::xsLibXml2);
  std::string message;
  if (!ssl.Validar(note, schemaPath, message)) state.SkipWithError(message.c_str());

  std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
      xmlSchemaNewParserCtxt(schemaPath.c_str()), xmlSchemaFreeParserCtxt);
  std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()),
                                                              xmlSchemaFree);
  const auto rawValidation = [&] {
    xmlDoc* doc = xmlReadMemory(note.data(), static_cast<int>(note.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlSchemaValidCtxt* context = xmlSchemaNewValidCtxt(schema.get());
    xmlSchemaSetValidStructuredErrors(context, ignoreErrors, nullptr);
    const int status = xmlSchemaValidateDoc(context, doc);
    xmlSchemaFreeValidCtxt(context);
    xmlFreeDoc(doc);
    return status;
  };
  if (rawValidation() != 0) state.SkipWithError("the floor refuses the note");
  bench::compareWithFloor(
      state, [&] { benchmark::DoNotOptimize(ssl.Validar(note, schemaPath, message)); },
      [&] { benchmark::DoNotOptimize(rawValidation()); });
  state.counters["bytes"] = static_cast<double>(note.size());
}
BENCHMARK(validateNote)->Apply(bench::notesOf5And990Items);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithLibraries(argc, argv);
}
