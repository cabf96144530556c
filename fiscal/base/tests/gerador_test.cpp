/*
 * Checks a writer that builds fiscal XML as text, and a matching TXT file, from calls that open
 * groups, write fields and close groups. Each field call converts its value by kind, checks it
 * against the given limits, appends the element to ArquivoFormatoXML and collects complaints in
 * ListaDeAlertas, so most bad content is reported while the writing goes on. The path of open
 * groups feeds the alerts, and the options set on the generator shape the output of later calls.
 */
#include "fiscal/base/xml/gerador.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Leaving out the time gives midnight, which the optional tcHor row relies on: there a midnight
// time counts as empty.
DateTime at(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
            unsigned second = 0) {
  return DateTime::fromParts({year, month, day, hour, minute, second, 0}).value();
}

constexpr const char* kSystemFormat = "Campo:%DESCRICAO% - %MSG%";

// One call of wCampo with its expected result. For an empty text or a zero number, ocorrencias 0
// leaves the element out and 1 writes it, empty or as zero.
struct FieldCase {
  const char* name;
  TpcnTipoCampo kind;
  int min;
  int max;
  int ocorrencias;
  FieldValue value;
  std::string xml;                  // what wCampo writes
  std::vector<std::string> alerts;  // the %MSG% of each alert raised
  // Set to false for content that is already markup, such as the CDATA row, whose ampersand must
  // go out unescaped.
  bool parse = true;
  std::string atributo = {};
};

// Every row is written inside the group "ide" as field "x" with ID "B99" and description
// "Campo de teste", once with the default alert format and once with this system's.
TEST(Gerador, WritesAndChecksEachFieldKind) {
  const std::string sixtyOne(61, 'x');
  // A value outside its limits is reported but not cut, and numeric kinds are filled with zeros up
  // to min. With the separator counted, min 5 turns 1.5 into the six characters 001.50, and max 4
  // allows five, which 123.45 exceeds. A sign counts too: -5 with min 3 is -05. 2.675 gives 2.68
  // although its binary double lies slightly below the half. Money units are ten-thousandths, so
  // 12345000 is 1234.50.
  const FieldCase cases[] = {
      // Texts.
      {"text trimmed", tcStr, 1, 60, 1, "  Loja  ", "<x>Loja</x>", {}},
      {"mandatory empty text", tcStr, 1, 60, 1, "", "<x/>", {"Nenhum valor informado"}},
      {"mandatory empty text, min 0", tcStr, 0, 60, 1, "", "<x/>", {}},
      {"optional empty text", tcStr, 1, 60, 0, "", "", {}},
      {"one character under min 2", tcStr, 2, 60, 1, "A", "<x>A</x>", {}},
      {"two characters under min 3",
       tcStr,
       3,
       60,
       1,
       "AB",
       "<x>AB</x>",
       {"Tamanho menor que o mínimo permitido [AB]"}},
      {"61 characters over max 60, written whole",
       tcStr,
       1,
       60,
       1,
       sixtyOne,
       "<x>" + sixtyOne + "</x>",
       {"Tamanho maior que o máximo permitido [" + sixtyOne + "]"}},
      {"prepared text: blanks, entities, line breaks",
       tcStr,
       1,
       60,
       1,
       "A  & B\r\nC<D>\"'",
       "<x>A &amp; B;C&lt;D&gt;&quot;&#39;</x>",
       {}},
      {"text without preparation",
       tcStr,
       1,
       60,
       1,
       "<![CDATA[a&b]]>",
       "<x><![CDATA[a&b]]></x>",
       {},
       false},
      {"attribute", tcStr, 1, 60, 1, "v", "<x Id=\"1\">v</x>", {}, true, " Id=\"1\" "},
      {"attribute of an empty mandatory element",
       tcStr,
       1,
       60,
       1,
       "",
       "<x Id=\"1\"/>",
       {"Nenhum valor informado"},
       true,
       "Id=\"1\""},
      {"accents folded", tcStr, 1, 60, 1, "Ação – nº 5", "<x>Acao n 5</x>", {}},
      {"length counts characters", tcStr, 1, 4, 1, "Ação", "<x>Acao</x>", {}},
      {"number as text", tcStr, 1, 60, 1, 12.5, "<x>12.5</x>", {}},
      {"original text kept untrimmed", tcStrOrig, 1, 60, 1, " a ", "<x> a </x>", {}, false},
      {"digits text zero filled", tcNumStr, 4, 4, 1, "12", "<x>0012</x>", {}},
      {"optional empty digits text", tcNumStr, 4, 4, 0, "", "", {}},
      // Integers.
      {"integer zero filled to min", tcInt, 4, 4, 1, 7, "<x>0007</x>", {}},
      {"mandatory zero integer", tcInt, 1, 9, 1, 0, "<x>0</x>", {}},
      {"optional zero integer", tcInt, 1, 9, 0, 0, "", {}},
      {"integer from text", tcInt, 1, 9, 1, "42", "<x>42</x>", {}},
      {"integer that does not convert", tcInt, 1, 9, 1, "4x2", "<x>0</x>", {"Conteúdo inválido"}},
      {"integer over max",
       tcInt,
       1,
       2,
       1,
       123,
       "<x>123</x>",
       {"Tamanho maior que o máximo permitido [123]"}},
      {"negative integer keeps its sign first", tcInt, 3, 9, 1, -5, "<x>-05</x>", {}},
      // Decimals: min and max grow by one for the separator.
      {"two decimals", tcDe2, 1, 13, 1, 12.5, "<x>12.50</x>", {}},
      {"optional zero decimal", tcDe2, 1, 13, 0, 0.0, "", {}},
      {"mandatory zero decimal", tcDe2, 1, 13, 1, 0.0, "<x>0.00</x>", {}},
      {"half away from zero on the decimal value", tcDe2, 1, 13, 1, 2.675, "<x>2.68</x>", {}},
      {"money", tcDe2, 1, 13, 1, Money::fromUnits(12345000), "<x>1234.50</x>", {}},
      {"money with ten decimals",
       tcDe10,
       1,
       15,
       1,
       Money::fromUnits(12345),
       "<x>1.2345000000</x>",
       {}},
      {"decimal text with a comma", tcDe2, 1, 13, 1, "1,5", "<x>1.50</x>", {}},
      {"decimal that does not convert",
       tcDe4,
       1,
       13,
       1,
       "abc",
       "<x>0.0000</x>",
       {"Conteúdo inválido"}},
      {"optional decimal that does not convert", tcDe2, 1, 13, 0, "abc", "", {"Conteúdo inválido"}},
      {"three decimals", tcDe3, 1, 13, 1, 1.2345, "<x>1.235</x>", {}},
      {"six decimals", tcDe6, 1, 13, 1, 0.5, "<x>0.500000</x>", {}},
      {"decimal over max",
       tcDe2,
       1,
       4,
       1,
       123.45,
       "<x>123.45</x>",
       {"Tamanho maior que o máximo permitido [123.45]"}},
      {"decimal zero filled to min", tcDe2, 5, 13, 1, 1.5, "<x>001.50</x>", {}},
      // Dates and times.
      {"date", tcDat, 10, 10, 1, at(2019, 12, 25, 10, 30), "<x>2019-12-25</x>", {}},
      {"mandatory empty date", tcDat, 10, 10, 1, DateTime(), "<x/>", {"Nenhum valor informado"}},
      {"optional empty date", tcDat, 10, 10, 0, DateTime(), "", {}},
      {"date-time",
       tcDatHor,
       19,
       19,
       1,
       at(2019, 12, 25, 10, 30, 5),
       "<x>2019-12-25T10:30:05</x>",
       {}},
      {"compact date", tcDatCFe, 8, 8, 1, at(2019, 1, 5), "<x>20190105</x>", {}},
      {"due date", tcDatVcto, 10, 10, 1, at(2019, 1, 5), "<x>05/01/2019</x>", {}},
      {"time", tcHor, 8, 8, 1, at(2019, 1, 5, 7, 8, 9), "<x>07:08:09</x>", {}},
      {"optional midnight", tcHor, 8, 8, 0, at(2019, 1, 5), "", {}},
      {"compact time", tcHorCFe, 6, 6, 1, at(2019, 1, 5, 7, 8, 9), "<x>070809</x>", {}},
      {"compact date-time",
       tcDatHorCFe,
       14,
       14,
       1,
       at(2019, 12, 25, 10, 30, 5),
       "<x>20191225103005</x>",
       {}},
      {"optional empty compact date-time", tcDatHorCFe, 14, 14, 0, DateTime(), "", {}},
      // Digits-only texts.
      {"digits", tcEsp, 4, 4, 1, "0123", "<x>0123</x>", {}},
      {"digits with a letter", tcEsp, 3, 3, 1, "12a", "<x>12a</x>", {"Conteúdo inválido"}},
      {"optional empty digits", tcEsp, 1, 3, 0, "", "", {"Conteúdo inválido"}},
      {"mandatory empty digits",
       tcEsp,
       1,
       3,
       1,
       "",
       "<x/>",
       {"Conteúdo inválido", "Nenhum valor informado"}},
      // Booleans are never empty.
      {"true", tcBoolStr, 4, 5, 1, true, "<x>true</x>", {}},
      {"optional false", tcBoolStr, 4, 5, 0, false, "<x>false</x>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool systemFormat : {false, true}) {
      TGerador gerador;
      if (systemFormat) gerador.Opcoes.FormatoAlerta = kSystemFormat;
      gerador.wGrupo("ide", "B01");
      // Drops the opening tag from the text but leaves the group open, so the comparison covers
      // the field alone while the alerts still name ide.
      gerador.ArquivoFormatoXML.clear();
      gerador.wCampo(c.kind, "B99", "x", c.min, c.max, c.ocorrencias, c.value, " Campo de teste ",
                     c.parse, c.atributo);
      EXPECT_EQ(gerador.ArquivoFormatoXML, c.xml);
      std::vector<std::string> expected;
      for (const std::string& message : c.alerts) {
        // The system format carries neither ID nor tag and no final period. In both formats the
        // description, passed with blanks around it, is expected trimmed.
        expected.push_back(systemFormat ? "Campo:Campo de teste - " + message
                                        : "TAG:<ide> ID:B99/x(Campo de teste) - " + message + ".");
      }
      EXPECT_EQ(gerador.ListaDeAlertas, expected);
    }
  }
}

// Integers and decimals that do not convert are reported and written as zero or left out; a date
// kind raises EConvertError to the caller instead.
TEST(Gerador, DateKindsRefuseAValueThatIsNotADate) {
  TGerador gerador;
  EXPECT_THROW(gerador.wCampo(tcDat, "B09", "dEmi", 10, 10, 1, "not a date"), EConvertError);
}

TEST(Gerador, AlertNamesTheGroupPathOfTheNote) {
  TGerador gerador;
  // Each item between bars is compared with the beginning of an open tag. Both wrapping groups
  // match, so the alert shows ide alone instead of the path through NFe and infNFe.
  gerador.FIgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
  gerador.wGrupo("NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"");
  gerador.wGrupo("infNFe versao=\"4.00\" Id=\"NFe1\"");
  gerador.wGrupo("ide", "B01");
  gerador.wCampo(tcStr, "B04", "natOp", 1, 60, 1, "", "Descrição da Natureza da Operação");
  EXPECT_THAT(gerador.ListaDeAlertas,
              ElementsAre("TAG:<ide> ID:B04/natOp(Descrição da Natureza da Operação) - Nenhum "
                          "valor informado."));
}

// Closing a group must compare whole names without attributes: /detExport may not remove det, with
// which its own name begins, and /evento has to find the entry that still carries versao. A wrong
// match would leave a false path in later alerts.
TEST(Gerador, KeepsTheTagPathOfOpenGroups) {
  TGerador gerador;
  gerador.wGrupo("det nItem=\"1\"");
  gerador.wGrupo("prod");
  EXPECT_EQ(gerador.tagNivel(), "<det nItem=\"1\"><prod>");
  gerador.wGrupo("detExport");
  gerador.wGrupo("/detExport");  // a sub-group whose name begins like the item's
  EXPECT_EQ(gerador.tagNivel(), "<det nItem=\"1\"><prod>");
  gerador.wGrupo("/prod");
  gerador.wGrupo("/det");
  EXPECT_EQ(gerador.tagNivel(), "");
  gerador.wGrupo("evento versao=\"1.00\"");  // closed without its attribute
  gerador.wGrupo("infEvento");
  gerador.wGrupo("/infEvento");
  gerador.wGrupo("/evento");
  gerador.wGrupo("Transform Algorithm=\"x\"/");  // self-closed
  EXPECT_EQ(gerador.tagNivel(), "");
}

// Opening a group raises the level by one and closing lowers it, each level being three blanks.
// The level is kept in Opcoes, so it has to be back at 0 or a following group would start
// indented.
TEST(Gerador, IndentsGroupsAndFields) {
  TGerador gerador;
  gerador.Opcoes.IdentarXML = true;
  gerador.wGrupo("emit");
  gerador.wCampo(tcStr, "C03", "xNome", 1, 60, 1, "Loja");
  gerador.wCampo(tcStr, "C04", "xFant", 1, 60, 1, "", "", true, "a=\"1\"");
  gerador.wGrupo("/emit");
  EXPECT_EQ(gerador.ArquivoFormatoXML,
            "<emit>\r\n   <xNome>Loja</xNome>\r\n   <xFant a=\"1\"/>\r\n</emit>\r\n");
  EXPECT_EQ(gerador.Opcoes.FNivelIdentacao, 0);
}

TEST(Gerador, OptionsChangeTheOutput) {
  TGerador gerador;
  gerador.Opcoes.TagVaziaNoFormatoResumido = false;
  gerador.wCampo(tcStr, "X", "a", 0, 5, 1, "");
  EXPECT_EQ(gerador.ArquivoFormatoXML, "<a></a>");

  gerador.ArquivoFormatoXML.clear();
  // Decimals are dropped when they are zeros alone: 12.0 becomes 12, while 12.5 keeps both places
  // as 12.50. Money follows the same rule at four decimals.
  gerador.Opcoes.SuprimirDecimais = true;
  gerador.wCampo(tcDe2, "X", "q", 1, 15, 1, 12.0);
  gerador.wCampo(tcDe2, "X", "q", 1, 15, 1, 12.5);
  gerador.wCampo(tcDe4, "X", "q", 1, 15, 1, Money::fromInteger(3));
  EXPECT_EQ(gerador.ArquivoFormatoXML, "<q>12</q><q>12.50</q><q>3</q>");

  gerador.ArquivoFormatoXML.clear();
  gerador.Opcoes.SuprimirDecimais = false;
  gerador.Opcoes.DecimalChar = ',';
  gerador.wCampo(tcDe2, "X", "v", 1, 15, 1, 1.5);
  EXPECT_EQ(gerador.ArquivoFormatoXML, "<v>1,50</v>");

  gerador.ArquivoFormatoXML.clear();
  gerador.Opcoes.RetirarEspacos = false;
  gerador.wCampo(tcStr, "X", "t", 1, 15, 1, "a  b");
  EXPECT_EQ(gerador.ArquivoFormatoXML, "<t>a  b</t>");
  EXPECT_THAT(gerador.ListaDeAlertas, IsEmpty());
}

// The checks run as usual and just the output is held back: the empty natOp gives the one alert,
// the filled xNome passes silently.
TEST(Gerador, OnlyValidatingRaisesAlertsAndWritesNothing) {
  TGerador gerador;
  gerador.Opcoes.SomenteValidar = true;
  gerador.wCampo(tcStr, "B04", "natOp", 1, 60, 1, "");
  gerador.wCampo(tcStr, "B05", "xNome", 1, 60, 1, "Loja");
  EXPECT_EQ(gerador.ArquivoFormatoXML, "");
  EXPECT_EQ(gerador.ListaDeAlertas.size(), 1u);
}

TEST(Gerador, AlertNeedsAMessage) {
  TGerador gerador;
  gerador.Opcoes.FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%";
  gerador.wAlerta("B01", "cUF", "  Código da UF  ", "   ");
  gerador.wAlerta("B01", "cUF", "  Código da UF  ", "Conteúdo inválido");
  EXPECT_THAT(gerador.ListaDeAlertas, ElementsAre("B01|cUF|Código da UF|Conteúdo inválido"));
}

// In a closing group the prefix goes after the slash; in front of it, the tag would no longer
// close the group it belongs to.
TEST(Gerador, PrefixedVariantsPutThePrefixBeforeTheName) {
  TGerador gerador;
  gerador.Prefixo = "ns2:";
  gerador.wGrupoNFSe("Rps");
  gerador.wCampoNFSe(tcStr, "1", "Numero", 1, 5, 1, "10");
  gerador.wGrupoNFSe("/Rps");
  EXPECT_EQ(gerador.ArquivoFormatoXML, "<ns2:Rps><ns2:Numero>10</ns2:Numero></ns2:Rps>");
}

// The digit count picks the element: ten or eleven digits give a CPF, thirteen or fourteen a CNPJ.
// For 123456789 the sums are 210, remainder 1, digit 0, and 255, remainder 2, digit 9, so 09
// passes and 00 is reported. Thirteen digits left unfilled cause two alerts, one under the CNPJ
// tag and one under both tags.
TEST(Gerador, WritesCnpjOrCpfByTheNumberOfDigits) {
  const struct {
    const char* name;
    const char* number;
    bool obrigatorio;
    bool preencheZeros;
    const char* xml;
    std::vector<std::string> alerts;
  } cases[] = {
      {"formatted CPF", "123.456.789-09", true, true, "<CPF>12345678909</CPF>", {}},
      {"formatted CNPJ", "11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
      {"CPF with a wrong digit",
       "12345678900",
       true,
       true,
       "<CPF>12345678900</CPF>",
       {"E03|CPF|CPF|Conteúdo inválido"}},
      {"CPF zero filled", "1234567890", true, true, "<CPF>01234567890</CPF>", {}},
      {"13 digits",
       "1122233300018",
       true,
       false,
       "<CNPJ>1122233300018</CNPJ>",
       {"E02|CNPJ|CNPJ|Conteúdo inválido", "E02-E03|CNPJ-CPF|CNPJ/CPF|Conteúdo inválido"}},
      {"optional and empty", "", false, true, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGerador gerador;
    gerador.Opcoes.FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%";
    gerador.wCampoCNPJCPF("E02", "E03", c.number, c.obrigatorio, c.preencheZeros);
    EXPECT_EQ(gerador.ArquivoFormatoXML, c.xml);
    EXPECT_EQ(gerador.ListaDeAlertas, c.alerts);
  }
}

// The country code decides whether the number counts. With 1058 it is cleaned and checked; with
// 5860 the element is written empty, and the 99 passed along raises no alert although it is far
// too short for either document.
TEST(Gerador, WritesACnpjOrCpfOnlyForBrazil) {
  TGerador gerador;
  gerador.Opcoes.FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%";
  gerador.wCampoCNPJ("C02", "11.222.333/0001-81", 1058, true);
  gerador.wCampoCPF("C02a", "123.456.789-09", 1058, true);
  gerador.wCampoCNPJ("C02", "99", 5860, true);
  gerador.wCampoCPF("C02a", "99", 5860, true);
  EXPECT_EQ(gerador.ArquivoFormatoXML,
            "<CNPJ>11222333000181</CNPJ><CPF>12345678909</CPF><CNPJ/><CPF/>");
  EXPECT_THAT(gerador.ListaDeAlertas, IsEmpty());

  gerador.wCampoCNPJ("C02", "11.222.333/0001-80", 1058, true);
  EXPECT_THAT(gerador.ListaDeAlertas, ElementsAre("C02|CNPJ|CNPJ(MF)|Conteúdo inválido"));
}

// An item must be contained whole at the start of the tag, so infNFe without its attribute is too
// short to match the item infNFe versao.
TEST(Gerador, TagListMatchesTagBeginnings) {
  const struct {
    const char* tag;
    const char* list;
    bool match;
  } cases[] = {
      {"infNFe versao=\"4.00\"", "|NFe xmlns|infNFe versao|", true},
      {"NFe xmlns=\"x\"", "|NFe xmlns|infNFe versao|", true},
      {"infNFe", "|NFe xmlns|infNFe versao|", false},
      {"nfe xmlns", "|NFe xmlns|", false},  // case-sensitive
      {"ide", "||", false},                 // empty items match nothing
      {"ide", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(TagNaLista(c.tag, c.list), c.match);
  }
}

// Line breaks turn into semicolons, the pair CR LF into a single one. Blanks are collapsed after
// accents are folded: the dash in the Ação row disappears between two blanks, which would
// otherwise both remain. An ampersand is escaped even when it begins an entity, so text passed
// through twice is escaped twice.
TEST(Gerador, PreparesTextForXml) {
  const struct {
    const char* text;
    bool retirarEspacos;
    bool retirarAcentos;
    const char* prepared;
  } cases[] = {
      {"  a   b  ", true, false, "a b"},
      {"a   b", false, false, "a   b"},
      {"a&b<c>d\"e'f", true, false, "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
      {"&amp;", true, false, "&amp;amp;"},  // escaped once, as given
      {"l1\r\nl2\rl3\nl4", true, false, "l1;l2;l3;l4"},
      {"Ação", true, false, "Ação"},
      {"Ação – nº 5\tfim", true, true, "Acao n 5 fim"},
      {"  ", true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PrepararTextoXML(c.retirarEspacos, c.text, c.retirarAcentos), c.prepared);
  }
}

TEST(Gerador, FillsTheTxtLayoutFromTheSameCalls) {
  TGerador gerador;
  // The ID in angle brackets links a record to the wGrupo call with that ID, letter case aside:
  // C02A takes the field written under C02a. A name followed by the bytes C2 A8, the character ¨
  // in UTF-8, is a place to fill, from a field or, as with versao, from an attribute of the group.
  gerador.LayoutArquivoTXT = {
      "<A01>A|versao\xC2\xA8|Id\xC2\xA8|^ID^",
      "<B01>B|cUF\xC2\xA8|natOp\xC2\xA8",
      "<C02A>C02A|CPF\xC2\xA8",
      "<Z01>Z|infCpl\xC2\xA8",
  };
  gerador.wGrupo("infNFe versao=\"4.00\"", "A01");
  gerador.wGrupo("ide", "B01");
  gerador.wCampo(tcInt, "B02", "cUF", 2, 2, 1, 35);
  gerador.wCampo(tcStr, "B04", "natOp", 1, 60, 1, "Venda & cia");
  gerador.wGrupo("/ide");
  gerador.wGrupo("dest", "C02a");
  gerador.wCampo(tcStr, "C02", "CPF", 11, 11, 1, "12345678909");
  gerador.wGrupo("/dest");
  gerador.wGrupo("infAdic", "Z01");
  gerador.wGrupo("/infAdic");
  // Comes after the last group because it finishes the records already collected. It puts NFe35 in
  // place of ^ID^, and the Id that no call supplied leaves the empty place in A|4.00||NFe35.
  gerador.gtAjustarRegistros("NFe35");
  // The record none of whose fields was filled (Z) is dropped, an unfilled field becomes empty,
  // and the values are the texts before XML escaping.
  EXPECT_EQ(gerador.ArquivoFormatoTXT, "A|4.00||NFe35\r\nB|35|Venda & cia\r\nC02a|12345678909\r\n");
}

// Saving adds CR LF after the text and leaves its UTF-8 bytes as they are. Without a second
// argument the XML text is written; fgTXT selects the other one.
TEST(Gerador, SavesTheTextWithALineBreak) {
  const testsupport::TempDir dir;
  TGerador gerador;
  gerador.ArquivoFormatoXML = "<a>ção</a>";
  ASSERT_TRUE(gerador.SalvarArquivo((dir / "a.xml").string()));
  EXPECT_EQ(testsupport::readFile(dir / "a.xml"), "<a>ção</a>\r\n");
  gerador.ArquivoFormatoTXT = "A|1|";
  ASSERT_TRUE(gerador.SalvarArquivo((dir / "a.txt").string(), fgTXT));
  EXPECT_EQ(testsupport::readFile(dir / "a.txt"), "A|1|\r\n");
}

}  // namespace
}  // namespace fiscal
