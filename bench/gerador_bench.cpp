// Every document the program writes goes through the generator: measure writing a note of 990
// items of about 40 fields each, next to the time libxml2 needs to parse the same output.
//
// The two are compared in like conditions: the generator keeps its text buffer from one note to
// the next, so the parse keeps its parser context, and the process keeps the memory it frees
// (otherwise every parse pays for handing its pages back and faulting them in again, and the
// comparison measures the allocator more than libxml2).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "fiscal/base/xml/gerador.h"
#include "fiscal/base/xml/leitor.h"

namespace {

using fiscal::Money;
using fiscal::TGerador;

constexpr int kItems = 990;

void writeItem(TGerador& g, int item) {
  const std::string number = std::to_string(item);
  const Money unitPrice = Money::fromUnits(123456 + item);
  g.wGrupo("det nItem=\"" + number + "\"", "H01");
  g.wGrupo("prod", "I01");
  g.wCampo(fiscal::tcStr, "I02", "cProd", 1, 60, 1, "PROD-" + number, "Código do produto");
  g.wCampo(fiscal::tcStr, "I03", "cEAN", 0, 14, 1, "7891234567895", "GTIN");
  g.wCampo(fiscal::tcStr, "I04", "xProd", 1, 120, 1,
           item % 10 == 0 ? "Parafuso sextavado nº " + number + " – aço & zinco"
                          : "PARAFUSO SEXTAVADO M8 X 40 ZINCADO " + number,
           "Descrição do produto");
  g.wCampo(fiscal::tcStr, "I05", "NCM", 2, 8, 1, "73181500", "NCM");
  g.wCampo(fiscal::tcStr, "I05w", "CEST", 7, 7, 0, "0100100", "CEST");
  g.wCampo(fiscal::tcEsp, "I08", "CFOP", 4, 4, 1, "5102", "CFOP");
  g.wCampo(fiscal::tcStr, "I09", "uCom", 1, 6, 1, "UN", "Unidade comercial");
  g.wCampo(fiscal::tcDe4, "I10", "qCom", 1, 15, 1, 3.0 + item % 7, "Quantidade comercial");
  g.wCampo(fiscal::tcDe10, "I10a", "vUnCom", 1, 21, 1, unitPrice, "Valor unitário");
  g.wCampo(fiscal::tcDe2, "I11", "vProd", 1, 15, 1, unitPrice.times(3.0 + item % 7),
           "Valor total bruto");
  g.wCampo(fiscal::tcStr, "I12", "cEANTrib", 0, 14, 1, "7891234567895", "GTIN tributável");
  g.wCampo(fiscal::tcStr, "I13", "uTrib", 1, 6, 1, "UN", "Unidade tributável");
  g.wCampo(fiscal::tcDe4, "I14", "qTrib", 1, 15, 1, 3.0 + item % 7, "Quantidade tributável");
  g.wCampo(fiscal::tcDe10, "I14a", "vUnTrib", 1, 21, 1, unitPrice, "Valor unitário tributável");
  g.wCampo(fiscal::tcDe2, "I15", "vFrete", 1, 15, 0, Money::fromUnits(item % 3 * 10000), "Frete");
  g.wCampo(fiscal::tcDe2, "I16", "vSeg", 1, 15, 0, Money(), "Seguro");
  g.wCampo(fiscal::tcDe2, "I17", "vDesc", 1, 15, 0, Money::fromUnits(500), "Desconto");
  g.wCampo(fiscal::tcDe2, "I17a", "vOutro", 1, 15, 0, Money(), "Outras despesas");
  g.wCampo(fiscal::tcStr, "I17b", "indTot", 1, 1, 1, "1", "Compõe o total");
  g.wCampo(fiscal::tcStr, "I60", "xPed", 1, 15, 0, "PED" + number, "Pedido de compra");
  g.wCampo(fiscal::tcInt, "I61", "nItemPed", 1, 6, 0, item, "Item do pedido");
  g.wGrupo("/prod");
  g.wGrupo("imposto", "M01");
  g.wCampo(fiscal::tcDe2, "M02", "vTotTrib", 1, 15, 0, Money::fromUnits(45600), "Tributos");
  g.wGrupo("ICMS", "N01");
  g.wGrupo("ICMS00", "N02");
  g.wCampo(fiscal::tcStr, "N11", "orig", 1, 1, 1, "0", "Origem");
  g.wCampo(fiscal::tcStr, "N12", "CST", 2, 2, 1, "00", "CST");
  g.wCampo(fiscal::tcStr, "N13", "modBC", 1, 1, 1, "3", "Modalidade da BC");
  g.wCampo(fiscal::tcDe2, "N15", "vBC", 1, 15, 1, unitPrice, "BC do ICMS");
  g.wCampo(fiscal::tcDe4, "N16", "pICMS", 1, 7, 1, 18.0, "Alíquota do ICMS");
  g.wCampo(fiscal::tcDe2, "N17", "vICMS", 1, 15, 1, unitPrice.times(0.18), "Valor do ICMS");
  g.wGrupo("/ICMS00");
  g.wGrupo("/ICMS");
  g.wGrupo("IPI", "O01");
  g.wCampo(fiscal::tcStr, "O06", "cEnq", 1, 3, 1, "999", "Enquadramento");
  g.wGrupo("IPITrib", "O07");
  g.wCampo(fiscal::tcStr, "O09", "CST", 2, 2, 1, "50", "CST do IPI");
  g.wCampo(fiscal::tcDe2, "O10", "vBC", 1, 15, 1, unitPrice, "BC do IPI");
  g.wCampo(fiscal::tcDe4, "O13", "pIPI", 1, 7, 1, 5.0, "Alíquota do IPI");
  g.wCampo(fiscal::tcDe2, "O14", "vIPI", 1, 15, 1, unitPrice.times(0.05), "Valor do IPI");
  g.wGrupo("/IPITrib");
  g.wGrupo("/IPI");
  g.wGrupo("PIS", "Q01");
  g.wGrupo("PISAliq", "Q02");
  g.wCampo(fiscal::tcStr, "Q06", "CST", 2, 2, 1, "01", "CST do PIS");
  g.wCampo(fiscal::tcDe2, "Q07", "vBC", 1, 15, 1, unitPrice, "BC do PIS");
  g.wCampo(fiscal::tcDe4, "Q08", "pPIS", 1, 7, 1, 1.65, "Alíquota do PIS");
  g.wCampo(fiscal::tcDe2, "Q09", "vPIS", 1, 15, 1, unitPrice.times(0.0165), "Valor do PIS");
  g.wGrupo("/PISAliq");
  g.wGrupo("/PIS");
  g.wGrupo("COFINS", "S01");
  g.wGrupo("COFINSAliq", "S02");
  g.wCampo(fiscal::tcStr, "S06", "CST", 2, 2, 1, "01", "CST da COFINS");
  g.wCampo(fiscal::tcDe2, "S07", "vBC", 1, 15, 1, unitPrice, "BC da COFINS");
  g.wCampo(fiscal::tcDe4, "S08", "pCOFINS", 1, 7, 1, 7.6, "Alíquota da COFINS");
  g.wCampo(fiscal::tcDe2, "S11", "vCOFINS", 1, 15, 1, unitPrice.times(0.076), "Valor da COFINS");
  g.wGrupo("/COFINSAliq");
  g.wGrupo("/COFINS");
  g.wGrupo("/imposto");
  g.wCampo(fiscal::tcStr, "V01", "infAdProd", 1, 500, 0, "Lote " + number + "; validade 12/2030",
           "Informações adicionais do produto");
  g.wGrupo("/det");
}

// A note of kItems items as the NF-e writer lays it out; answers the generator's XML.
const std::string& writeDocument(TGerador& g) {
  g.ArquivoFormatoXML.clear();
  g.FIgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
  g.wGrupo("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  g.wGrupo("infNFe versao=\"4.00\" Id=\"NFe35191211222333000181550010000000011000000010\"");
  for (int item = 1; item <= kItems; ++item)
    writeItem(g, item);
  g.wGrupo("/infNFe");
  g.wGrupo("/NFe");
  return g.ArquivoFormatoXML;
}

// A writer keeps its generator and clears the text before each note, as the NF-e writer does.
void generatorWritesNote(benchmark::State& state) {
  TGerador gerador;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = writeDocument(gerador).size();
    benchmark::DoNotOptimize(gerador.ArquivoFormatoXML.data());
  }
  if (!gerador.ListaDeAlertas.empty()) state.SkipWithError(gerador.ListaDeAlertas.front().c_str());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(generatorWritesNote)->Unit(benchmark::kMillisecond)->Apply(bench::onceInAShortRun);

// A new generator for every note: the text grows from nothing each time.
void generatorWritesNoteFresh(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    TGerador gerador;
    bytes = writeDocument(gerador).size();
    benchmark::DoNotOptimize(gerador.ArquivoFormatoXML.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(generatorWritesNoteFresh)->Unit(benchmark::kMillisecond)->Apply(bench::onceInAShortRun);

// Parses with one parser context kept across notes; answers whether the text was accepted.
class NoteParser {
 public:
  bool parse(const std::string& xml) {
    xmlCtxtReset(context_.get());
    xmlDoc* document =
        xmlCtxtReadMemory(context_.get(), xml.data(), static_cast<int>(xml.size()), "nfe.xml",
                          nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(document);
    return document != nullptr;
  }

 private:
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context_{xmlNewParserCtxt(),
                                                                        xmlFreeParserCtxt};
};

void libxml2ParsesNote(benchmark::State& state) {
  TGerador gerador;
  const std::string xml = writeDocument(gerador);
  NoteParser parser;
  for (auto _ : state) {
    if (!parser.parse(xml)) state.SkipWithError("libxml2 refused the generator's output");
  }
  state.counters["bytes"] = static_cast<double>(xml.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(libxml2ParsesNote)->Unit(benchmark::kMillisecond)->Apply(bench::onceInAShortRun);

// Writing the note against parsing the same text, interleaved: `ratio` is write / parse.
void generatorAgainstParse(benchmark::State& state) {
  TGerador gerador;
  const std::string xml = writeDocument(gerador);
  NoteParser parser;
  bench::compareWithFloor(
      state, [&] { benchmark::DoNotOptimize(writeDocument(gerador).data()); },
      [&] { benchmark::DoNotOptimize(parser.parse(xml)); });
  state.counters["bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(generatorAgainstParse)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Apply(bench::onceInAShortRun);

// The NF-e reader cuts every item out of the note in turn and reads its fields.
void leitorReadsNote(benchmark::State& state) {
  TGerador gerador;
  fiscal::TLeitor leitor;
  leitor.Arquivo = writeDocument(gerador);
  double total = 0;
  for (auto _ : state) {
    leitor.rExtrai(1, "infNFe");
    for (int item = 1; item <= kItems; ++item) {
      leitor.rExtrai(2, "det", "", item);
      leitor.rExtrai(3, "prod");
      total += leitor.rCampo(fiscal::tcDe2, "vProd").toDouble();
      benchmark::DoNotOptimize(leitor.rCampo(fiscal::tcStr, "xProd"));
    }
  }
  benchmark::DoNotOptimize(total);
  state.counters["bytes"] = static_cast<double>(leitor.Arquivo.size());
}
BENCHMARK(leitorReadsNote)->Unit(benchmark::kMillisecond)->Apply(bench::onceInAShortRun);

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process instead of going back to the system at each free.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  return bench::runWithLibraries(argc, argv);
}
