/*
 * Checks the TXT form of a note at two levels. The first tests take the template that LayoutTXT
 * gives for a version and drive TGerador by hand: the template goes in first, then the group and
 * field calls of writeSmallNote, then gtAjustarRegistros, and the text is compared with one golden
 * file per version. The later table test goes through the whole TNFeW writer instead, filling one
 * group at a time on the base note and looking for its records in the output. A version without a
 * template must give no TXT and still give XML.
 */
#include "fiscal/nfe/nfe_txt_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fiscal/base/xml/gerador.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

// The golden TXT of `name` under tests/data/nfe_txt.
void expectGolden(const std::string& name, const std::string& actual) {
  testsupport::expectGolden(testsupport::testDataDir() / "nfe_txt" / name, actual);
}

// The version is matched as exact text: "4.0" finds no template although "4.00" has one, and
// neither does an empty string. 3.00 is a layout the writer knows but one that has no TXT form.
TEST(NFeTxtLayout, ExistsForTheFourTxtVersionsOnly) {
  const struct {
    const char* versao;
    const char* recordA;  // "" when there is no template
  } cases[] = {
      {"4.00", "<B01>    A|4.00|^ID^"},
      {"3.10", "<B01>    A|3.10|^ID^"},
      {"2.00", "<B01>    A|2.00|^ID^"},
      {"1.10", "<B01>    A|1.10|^ID^"},
      {"3.00", ""},
      {"4.0", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versao);
    const std::vector<std::string> layout = LayoutTXT(c.versao);
    // An empty expected record marks a version without a template, so the whole layout must be
    // empty and the checks on its lines are skipped.
    if (*c.recordA == '\0') {
      EXPECT_TRUE(layout.empty());
      continue;
    }
    // Counted over the whole template, so both a missing A record and a repeated one fail.
    int recordsA = 0;
    for (const std::string& line : layout) {
      SCOPED_TRACE(line);
      EXPECT_EQ(line.front(), '<');
      // Names in a template are all upper case, as in ^ID^, while the calls in writeSmallNote pass
      // mixed-case tags such as natOp.
      EXPECT_EQ(line.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
      if (line == c.recordA) ++recordsA;
    }
    EXPECT_EQ(recordsA, 1);
  }
}

// The calls a writer makes for a small note: an emitter with a CNPJ, a recipient with a CPF, one
// item with ICMS00 and PIS and COFINS by rate, totals, transport, a payment and an empty infAdic.
// The same calls for every version; each template takes the fields it has.
void writeSmallNote(TGerador& gerador, const std::string& versao) {
  TGerador& g = gerador;
  g.wGrupo("NFe");
  // Attributes travel inside the group name. Only the version changes between runs; the Id stays
  // the same and must match the one handed to gtAjustarRegistros afterwards.
  g.wGrupo(
      "infNFe versao=\"" + versao + "\" Id=\"NFe35191211222333000181550010000012341000012340\"",
      "A01");
  g.wGrupo("ide", "B01");
  g.wCampo(tcInt, "B02", "cUF", 2, 2, 1, 35);
  g.wCampo(tcInt, "B03", "cNF", 8, 8, 1, 1234);
  g.wCampo(tcStr, "B04", "natOp", 1, 60, 1, "VENDA & REMESSA");
  g.wCampo(tcInt, "B05", "indPag", 1, 1, 1, 0);
  g.wCampo(tcInt, "B06", "mod", 2, 2, 1, 55);
  g.wCampo(tcInt, "B07", "serie", 1, 3, 1, 1);
  g.wCampo(tcInt, "B08", "nNF", 1, 9, 1, 1234);
  // The issue date is sent in both forms, with time and offset as dhEmi and as a bare date as
  // dEmi. Both carry the ID B09, so only the tag tells them apart.
  g.wCampo(tcStr, "B09", "dhEmi", 25, 25, 1, "2019-12-10T14:30:15-03:00");
  g.wCampo(tcStr, "B09", "dEmi", 10, 10, 1, "2019-12-10");
  g.wCampo(tcInt, "B11", "tpNF", 1, 1, 1, 1);
  g.wCampo(tcInt, "B11a", "idDest", 1, 1, 1, 2);
  g.wCampo(tcInt, "B12", "cMunFG", 7, 7, 1, 3550308);
  g.wGrupo("NFref", "B12a");
  g.wCampo(tcEsp, "B13", "refNFe", 44, 44, 1, "35191111222333000181550010000011111000000011");
  g.wGrupo("/NFref");
  // NFref was opened inside ide with the ID B12a. The level is put back to B01 by hand, because
  // the fields from tpImp to verProc belong to ide again.
  g.IDNivel = "B01";
  g.wCampo(tcInt, "B21", "tpImp", 1, 1, 1, 1);
  g.wCampo(tcInt, "B22", "tpEmis", 1, 1, 1, 1);
  g.wCampo(tcInt, "B23", "cDV", 1, 1, 1, 0);
  g.wCampo(tcInt, "B24", "tpAmb", 1, 1, 1, 2);
  g.wCampo(tcInt, "B25", "finNFe", 1, 1, 1, 1);
  g.wCampo(tcInt, "B25a", "indFinal", 1, 1, 1, 1);
  g.wCampo(tcInt, "B25b", "indPres", 1, 1, 1, 1);
  g.wCampo(tcInt, "B26", "procEmi", 1, 1, 1, 0);
  g.wCampo(tcStr, "B27", "verProc", 1, 20, 1, "Emissor 1.0");
  g.wGrupo("/ide");

  g.wGrupo("emit", "C01");
  // Takes one ID for a CNPJ and one for a CPF. The 14 digits here make it a CNPJ under C02; the
  // recipient's 11 digits further down take the other way, to E03.
  g.wCampoCNPJCPF("C02", "C02a", "11222333000181");
  g.wCampo(tcStr, "C03", "xNome", 2, 60, 1, "LOJA LTDA");
  g.wGrupo("enderEmit", "C05");
  g.wCampo(tcStr, "C06", "xLgr", 2, 60, 1, "RUA DAS FLORES");
  g.wCampo(tcStr, "C07", "nro", 1, 60, 1, "100");
  g.wCampo(tcStr, "C09", "xBairro", 2, 60, 1, "CENTRO");
  g.wCampo(tcInt, "C10", "cMun", 7, 7, 1, 3550308);
  g.wCampo(tcStr, "C11", "xMun", 2, 60, 1, "SAO PAULO");
  g.wCampo(tcStr, "C12", "UF", 2, 2, 1, "SP");
  g.wCampo(tcInt, "C13", "CEP", 8, 8, 1, 1001000);
  g.wCampo(tcInt, "C14", "cPais", 4, 4, 0, 1058);
  g.wCampo(tcStr, "C15", "xPais", 1, 60, 0, "BRASIL");
  g.wGrupo("/enderEmit");
  g.IDNivel = "C01";
  g.wCampo(tcStr, "C17", "IE", 2, 14, 1, "111222333444");
  g.wCampo(tcInt, "C21", "CRT", 1, 1, 1, 3);
  g.wGrupo("/emit");

  g.wGrupo("dest", "E01");
  g.wCampoCNPJCPF("E02", "E03", "12345678909");
  g.wCampo(tcStr, "E04", "xNome", 2, 60, 1, "JOSE DA SILVA");
  g.wGrupo("enderDest", "E05");
  g.wCampo(tcStr, "E06", "xLgr", 2, 60, 1, "AV BRASIL");
  g.wCampo(tcStr, "E07", "nro", 1, 60, 1, "SN");
  g.wCampo(tcStr, "E09", "xBairro", 2, 60, 1, "JARDIM");
  g.wCampo(tcInt, "E10", "cMun", 7, 7, 1, 3106200);
  g.wCampo(tcStr, "E11", "xMun", 2, 60, 1, "BELO HORIZONTE");
  g.wCampo(tcStr, "E12", "UF", 2, 2, 1, "MG");
  g.wGrupo("/enderDest");
  // Same step as after enderEmit: the address group has closed, and indIEDest and email are fields
  // of dest itself.
  g.IDNivel = "E01";
  g.wCampo(tcInt, "E16a", "indIEDest", 1, 1, 1, 9);
  g.wCampo(tcStr, "E19", "email", 1, 60, 0, "jose@example.com");
  g.wGrupo("/dest");

  g.wGrupo("det nItem=\"1\"", "H01");
  g.wGrupo("prod", "I01");
  g.wCampo(tcStr, "I02", "cProd", 1, 60, 1, "001");
  g.wCampo(tcStr, "I03", "cEAN", 0, 14, 1, "SEM GTIN");
  g.wCampo(tcStr, "I04", "xProd", 1, 120, 1, "CANETA AZUL");
  g.wCampo(tcStr, "I05", "NCM", 2, 8, 1, "96081000");
  g.wCampo(tcEsp, "I08", "CFOP", 4, 4, 1, "6102");
  g.wCampo(tcStr, "I09", "uCom", 1, 6, 1, "UN");
  g.wCampo(tcDe4, "I10", "qCom", 1, 15, 1, 2.0);
  g.wCampo(tcDe10, "I10a", "vUnCom", 1, 21, 1, 1.5);
  g.wCampo(tcDe2, "I11", "vProd", 1, 15, 1, 3.0);
  g.wCampo(tcStr, "I12", "cEANTrib", 0, 14, 1, "SEM GTIN");
  g.wCampo(tcStr, "I13", "uTrib", 1, 6, 1, "UN");
  g.wCampo(tcDe4, "I14", "qTrib", 1, 15, 1, 2.0);
  g.wCampo(tcDe10, "I14a", "vUnTrib", 1, 21, 1, 1.5);
  g.wCampo(tcInt, "I17b", "indTot", 1, 1, 1, 1);
  g.wGrupo("/prod");
  g.wGrupo("imposto", "M01");
  g.wCampo(tcDe2, "M02", "vTotTrib", 1, 15, 0, 0.45);
  g.wGrupo("ICMS", "N01");
  g.wGrupo("ICMS00", "N02");
  g.wCampo(tcStr, "N11", "orig", 1, 1, 1, "0");
  g.wCampo(tcStr, "N12", "CST", 2, 2, 1, "00");
  g.wCampo(tcStr, "N13", "modBC", 1, 1, 1, "3");
  g.wCampo(tcDe2, "N15", "vBC", 1, 15, 1, 3.0);
  g.wCampo(tcDe4, "N16", "pICMS", 1, 7, 1, 12.0);
  g.wCampo(tcDe2, "N17", "vICMS", 1, 15, 1, 0.36);
  g.wGrupo("/ICMS00");
  g.wGrupo("/ICMS");
  g.wGrupo("PIS", "Q01");
  g.wGrupo("PISAliq", "Q02");
  g.wCampo(tcStr, "Q06", "CST", 2, 2, 1, "01");
  g.wCampo(tcDe2, "Q07", "vBC", 1, 15, 1, 3.0);
  g.wCampo(tcDe4, "Q08", "pPIS", 1, 7, 1, 1.65);
  g.wCampo(tcDe2, "Q09", "vPIS", 1, 15, 1, 0.05);
  g.wGrupo("/PISAliq");
  g.wGrupo("/PIS");
  g.wGrupo("COFINS", "S01");
  g.wGrupo("COFINSAliq", "S02");
  g.wCampo(tcStr, "S06", "CST", 2, 2, 1, "01");
  g.wCampo(tcDe2, "S07", "vBC", 1, 15, 1, 3.0);
  g.wCampo(tcDe4, "S08", "pCOFINS", 1, 7, 1, 7.6);
  g.wCampo(tcDe2, "S11", "vCOFINS", 1, 15, 1, 0.23);
  g.wGrupo("/COFINSAliq");
  g.wGrupo("/COFINS");
  g.wGrupo("/imposto");
  // infAdProd has an ID from another series, V01, yet it is a field of det. The level therefore
  // returns to H01 after prod and imposto, which were opened inside the item.
  g.IDNivel = "H01";
  g.wCampo(tcStr, "V01", "infAdProd", 1, 500, 0, "COR AZUL");
  g.wGrupo("/det");

  g.wGrupo("total", "W01");
  g.wGrupo("ICMSTot", "W02");
  g.wCampo(tcDe2, "W03", "vBC", 1, 15, 1, 3.0);
  g.wCampo(tcDe2, "W04", "vICMS", 1, 15, 1, 0.36);
  g.wCampo(tcDe2, "W07", "vProd", 1, 15, 1, 3.0);
  g.wCampo(tcDe2, "W16", "vNF", 1, 15, 1, 3.0);
  g.wGrupo("/ICMSTot");
  g.wGrupo("/total");
  g.wGrupo("transp", "X01");
  g.wCampo(tcStr, "X02", "modFrete", 1, 1, 1, "9");
  g.wGrupo("/transp");
  g.wGrupo("pag", "YA01");
  g.wGrupo("detPag", "YA01a");
  g.wCampo(tcStr, "YA02", "tPag", 2, 2, 1, "01");
  g.wCampo(tcDe2, "YA03", "vPag", 1, 15, 1, 3.0);
  g.wGrupo("/detPag");
  g.wGrupo("/pag");
  g.wGrupo("infAdic", "Z01");
  g.wGrupo("/infAdic");
  g.wGrupo("/infNFe");
  g.wGrupo("/NFe");
}

TEST(NFeTxtLayout, TurnsTheWritersCallsIntoTheTxtOfEachVersion) {
  for (const char* versao : {"4.00", "3.10", "2.00", "1.10"}) {
    SCOPED_TRACE(versao);
    // A new generator for each version, so no text or level is carried over from the one before.
    TGerador gerador;
    // The template has to be in place before the first call of writeSmallNote, since the records
    // are built from it.
    gerador.LayoutArquivoTXT = LayoutTXT(versao);
    writeSmallNote(gerador, versao);
    // Runs once all groups are closed and before the text is read; it gets the same Id that infNFe
    // was opened with.
    gerador.gtAjustarRegistros("NFe35191211222333000181550010000012341000012340");
    expectGolden("small_note_" + std::string(versao) + ".txt", gerador.ArquivoFormatoTXT);
  }
}

// The TXT records of a note written by the NF-e writer, one per element.
std::vector<std::string> registros(TNFe& nfe) {
  // Held until the function returns, so the process-wide time-zone setting is on the state rules
  // while the note is written and is restored afterwards.
  nfetest::TimeZoneByState fuso;
  TNFeW escritor(nfe);
  // Without this option the writer is only asked for the XML, and there would be no records to
  // split.
  escritor.Opcoes.GerarTXTSimultaneamente = true;
  escritor.GerarXml();
  std::vector<std::string> linhas;
  const std::string& texto = escritor.Gerador.ArquivoFormatoTXT;
  // Splits on CRLF. For "A\r\nB" the first pass takes "A" and moves to 3, the second finds no
  // CRLF, takes the rest and stops. A CRLF at the very end adds no empty record, because the start
  // then equals the size.
  for (std::size_t inicio = 0; inicio < texto.size();) {
    const std::size_t fim = texto.find("\r\n", inicio);
    linhas.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim == std::string::npos ? texto.size() : fim + 2;
  }
  return linhas;
}

// Each case starts from the plain sale of notaBase, changes only the group under test and lists
// the records it must cause, formatted as in the file.
TEST(NFeTxt, EveryGroupOfTheNoteReachesTheFile) {
  using nfetest::momento;
  using nfetest::valor;
  const struct {
    const char* name;
    double versao;
    std::function<void(TNFe&)> grupo;
    std::vector<std::string> esperados;  // records, in order
  } cases[] = {
      {"referenced documents",
       4.00,
       [](TNFe& n) {
         n.Ide.NFref.New().refNFe = "35260311222333000181550010000009991123456783";
         n.Ide.NFref.New().RefNF = {{}, 35, "2601", "11222333000181", 1, 2, 345};
         // The producer's note splits into two records: BA10 holds its data without the document,
         // and the 11-digit CPF follows in BA14.
         n.Ide.NFref.New().RefNFP = {{}, 35, "2602", "12345678909", "110042490114", "04", 3, 77};
         n.Ide.NFref.New().refCTe = "35260311222333000181570010000000011000000019";
         n.Ide.NFref.New().RefECF = {{}, ECFModRef2D, "001", "000123"};
       },
       {"BA02|35260311222333000181550010000009991123456783", "BA03|35|2601|11222333000181|01|2|345",
        "BA10|35|2602|110042490114|04|3|77", "BA14|12345678909",
        "BA19|35260311222333000181570010000000011000000019", "BA20|2D|001|000123"}},
      {"referenced note, 3.10",
       3.10,
       [](TNFe& n) { n.Ide.NFref.New().refNFe = "35260311222333000181550010000009991123456783"; },
       {"BA02|35260311222333000181550010000009991123456783"}},
      {"authorised readers apart from the delivery place",
       4.00,
       [](TNFe& n) {
         n.Entrega.CNPJCPF = "12345678909";
         n.Entrega.xLgr = "RUA B";
         n.Entrega.nro = "2";
         n.Entrega.xBairro = "C";
         n.Entrega.cMun = 3550308;
         n.Entrega.xMun = "SAO PAULO";
         n.Entrega.UF = "SP";
         // The length of the number picks the record, GA02 for the 14-digit CNPJ and GA03 for the
         // 11-digit CPF. The CPF of the delivery place has its own record, G02a, and must not end
         // up among the readers.
         n.autXML.New().CNPJCPF = "44778899000143";
         n.autXML.New().CNPJCPF = "98765432100";
       },
       {"G02a|12345678909", "GA02|44778899000143", "GA03|98765432100"}},
      {"fuel with CIDE and meter readings",
       4.00,
       [](TNFe& n) {
         TComb& comb = n.Det.Items(0).Prod.comb;
         comb.cProdANP = 320102001;
         comb.descANP = "GASOLINA";
         comb.UFcons = "SP";
         // The quantity and rate come out with four decimals and the amount with two: 10, 0.1 and
         // 1 give 10.0000, 0.1000 and 1.00. The meter readings of the next group have three.
         comb.CIDE = {{}, valor("10"), valor("0.1"), valor("1")};
         comb.encerrante = {{}, 1, 2, 3, valor("100"), valor("110")};
       },
       {"LA|320102001|GASOLINA|||||||SP", "LA07|10.0000|0.1000|1.00",
        "LA11|1|2|3|100.000|110.000"}},
      {"fuel, 3.10",
       3.10,
       [](TNFe& n) {
         // The LA record is narrower in 3.10: five columns after the record name against nine in
         // 4.00, with the state last in both.
         n.Det.Items(0).Prod.comb.cProdANP = 320102001;
         n.Det.Items(0).Prod.comb.UFcons = "SP";
       },
       {"LA|320102001||||SP"}},
      {"share of the destination state and returned goods",
       4.00,
       [](TNFe& n) {
         TDetCollectionItem& det = n.Det.Items(0);
         // Five of the nine amounts are set. The other four are still written as zeros with the
         // decimals of their column, so the positions in the NA record stay fixed.
         det.Imposto.ICMSUFDest.vBCUFDest = valor("125");
         det.Imposto.ICMSUFDest.pICMSUFDest = valor("18");
         det.Imposto.ICMSUFDest.pICMSInter = valor("12");
         det.Imposto.ICMSUFDest.pICMSInterPart = valor("100");
         det.Imposto.ICMSUFDest.vICMSUFDest = valor("7.5");
         det.pDevol = valor("10");
         det.vIPIDevol = valor("1");
       },
       {"NA|125.00|0.00|0.0000|18.0000|12.00|100.0000|0.00|7.50|0.00", "UA||10.00||1.00"}},
      {"seals of two volumes, a brand on the second only",
       4.00,
       [](TNFe& n) {
         TVolCollectionItem& primeiro = n.Transp.Vol.New();
         primeiro.qVol = 1;
         // Seals follow the volume they belong to: X33 for L1 and L2 must come after the first X26
         // and before the second. The first volume leaves its brand column empty.
         primeiro.Lacres.New().nLacre = "L1";
         primeiro.Lacres.New().nLacre = "L2";
         TVolCollectionItem& segundo = n.Transp.Vol.New();
         segundo.qVol = 2;
         segundo.marca = "MARCA";
       },
       {"X26|1|||||", "X33|L1", "X33|L2", "X26|2||MARCA|||"}},
      {"card payment and change",
       4.00,
       [](TNFe& n) {
         // Changes the cash payment that notaBase already holds, which is where the 125.00 and the
         // leading 0 come from. The change is expected in YA09 ahead of the payment record. No
         // card brand is set, so the 01 before A1 is the default value.
         TpagCollectionItem& pagamento = n.pag.Items(0);
         pagamento.tPag = fpCartaoCredito;
         pagamento.tpIntegra = tiPagIntegrado;
         pagamento.CNPJ = "11222333000181";
         pagamento.cAut = "A1";
         n.pag.vTroco = valor("1");
       },
       {"YA09|1.00", "YA|0|03|125.00|1|11222333000181|01|A1"}},
      {"export, purchase and sugar cane",
       4.00,
       [](TNFe& n) {
         n.exporta.UFSaidaPais = "SP";
         n.exporta.xLocExporta = "SANTOS";
         n.compra.xPed = "P1";
         n.cana.safra = "2026";
         n.cana.ref = "03/2026";
         // Each day and each deduction gets a record of its own after ZC. Totals left unset appear
         // there as zeros, quantities with ten decimals and money with two.
         n.cana.fordia.New() = {{}, 1, valor("10")};
         n.cana.deduc.New() = {{}, "D", valor("1")};
       },
       {"ZA|SP|SANTOS|", "ZB||P1|",
        "ZC|2026|03/2026|0.0000000000|0.0000000000|0.0000000000|0.00|0.00|0.00",
        "ZC04|1|10.0000000000", "ZC10|D|1.00"}},
      {"technical contact",
       4.00,
       [](TNFe& n) {
         // No CSRT is given to the writer, so the last two columns of ZD stay empty.
         n.infRespTec.CNPJ = "11222333000181";
         n.infRespTec.xContato = "FULANO";
         n.infRespTec.email = "fulano@example.com";
         n.infRespTec.fone = "1133334444";
       },
       {"ZD|11222333000181|FULANO|fulano@example.com|1133334444||"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    c.grupo(nfe);
    const std::vector<std::string> linhas = registros(nfe);
    auto procura = linhas.begin();
    for (const std::string& esperado : c.esperados) {
      // The search goes on from the last record found, so the expected records must come in this
      // order, while others may stand between them.
      procura = std::find(procura, linhas.end(), esperado);
      EXPECT_NE(procura, linhas.end()) << esperado << " (or out of order)";
      // Once a record is missing the position is at the end, and every later search would fail
      // too; stopping leaves one message per case.
      if (procura == linhas.end()) break;
    }
  }
}

// Makes the same calls as the golden test with an empty template: the generator must accept them
// all, gtAjustarRegistros included, and leave the TXT empty while the XML is still built.
TEST(NFeTxtLayout, Layout300ProducesNoTxt) {
  TGerador gerador;
  gerador.LayoutArquivoTXT = LayoutTXT("3.00");
  writeSmallNote(gerador, "3.00");
  gerador.gtAjustarRegistros("NFe35191211222333000181550010000012341000012340");
  EXPECT_EQ(gerador.ArquivoFormatoTXT, "");
  EXPECT_NE(gerador.ArquivoFormatoXML, "");
}

}  // namespace
}  // namespace fiscal
