#include "fiscal/nfe/nfe_txt_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fiscal/base/xml/gerador.h"
#include "testsupport/golden.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

// The golden TXT of `name` under tests/data/nfe_txt.
void expectGolden(const std::string& name, const std::string& actual) {
  testsupport::expectGolden(testsupport::testDataDir() / "nfe_txt" / name, actual);
}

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
    if (*c.recordA == '\0') {
      EXPECT_TRUE(layout.empty());
      continue;
    }
    int recordsA = 0;
    for (const std::string& line : layout) {
      SCOPED_TRACE(line);
      EXPECT_EQ(line.front(), '<');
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
  g.wCampo(tcStr, "B09", "dhEmi", 25, 25, 1, "2019-12-10T14:30:15-03:00");
  g.wCampo(tcStr, "B09", "dEmi", 10, 10, 1, "2019-12-10");
  g.wCampo(tcInt, "B11", "tpNF", 1, 1, 1, 1);
  g.wCampo(tcInt, "B11a", "idDest", 1, 1, 1, 2);
  g.wCampo(tcInt, "B12", "cMunFG", 7, 7, 1, 3550308);
  g.wGrupo("NFref", "B12a");
  g.wCampo(tcEsp, "B13", "refNFe", 44, 44, 1, "35191111222333000181550010000011111000000011");
  g.wGrupo("/NFref");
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
    TGerador gerador;
    gerador.LayoutArquivoTXT = LayoutTXT(versao);
    writeSmallNote(gerador, versao);
    gerador.gtAjustarRegistros("NFe35191211222333000181550010000012341000012340");
    expectGolden("small_note_" + std::string(versao) + ".txt", gerador.ArquivoFormatoTXT);
  }
}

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
