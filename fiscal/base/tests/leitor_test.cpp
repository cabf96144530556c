/*
 * Checks TLeitor, which reads XML text in two steps. rExtrai cuts an element out of the level
 * above, level 1 out of Arquivo, and keeps it both as that level and as Grupo; rCampo,
 * rCampoCNPJCPF and rAtributo then read from Grupo. Parents must therefore be extracted before
 * their children, and a field read always concerns the latest extraction. Tests of the second step
 * set Grupo directly to leave extraction out. The last test writes a document with TGerador and
 * reads it back through both steps.
 */
#include "fiscal/base/xml/leitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/xml/gerador.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The time parts default to midnight, so at(2019, 12, 25) is what a field holding only a date must
// give.
DateTime at(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
            unsigned second = 0) {
  return DateTime::fromParts({year, month, day, hour, minute, second, 0}).value();
}

// The CR LF between the items is part of the expected text: extracting infNFe must return this
// string unchanged, line breaks included.
constexpr const char* kItems =
    "<infNFe Id=\"NFe1\"><det nItem=\"1\"><prod><cProd>A</cProd></prod></det>\r\n"
    "<det nItem=\"2\"><prod><cProd>B</cProd></prod></det>\r\n"
    "<det nItem=\"3\"><prod><cProd>C</cProd></prod></det></infNFe>";

// Items count from 1, and asking for one past the last gives an empty string. That miss also
// empties Grupo and level 2, so the third item does not linger there after the fourth is asked
// for.
TEST(Leitor, ExtractsTheItemThElementFromTheLevelAbove) {
  const struct {
    int item;
    const char* element;
  } cases[] = {
      {1, "<det nItem=\"1\"><prod><cProd>A</cProd></prod></det>"},
      {2, "<det nItem=\"2\"><prod><cProd>B</cProd></prod></det>"},
      {3, "<det nItem=\"3\"><prod><cProd>C</cProd></prod></det>"},
      {4, ""},
  };
  TLeitor leitor;
  leitor.Arquivo = std::string("<NFe>") + kItems + "</NFe>";
  // The loop searches inside level 1, so the test stops here if that level is wrong.
  ASSERT_EQ(leitor.rExtrai(1, "infNFe"), kItems);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(leitor.rExtrai(2, "det", "", c.item), c.element);
    EXPECT_EQ(leitor.Grupo, c.element);
    EXPECT_EQ(leitor.nivel(2), c.element);
    EXPECT_EQ(leitor.nivel(1), kItems);  // the level above stays
  }
}

// Items are found the same whatever was read before: backwards, or after the level above
// changed.
TEST(Leitor, ItemSearchesFollowTheLevelAbove) {
  // Item 3 is read before item 2 on purpose: a search that only went forward from the last hit
  // would miss the second.
  TLeitor leitor;
  leitor.Arquivo = std::string("<NFe>") + kItems + "</NFe>";
  leitor.rExtrai(1, "infNFe");
  EXPECT_EQ(leitor.rExtrai(2, "det", "", 3),
            "<det nItem=\"3\"><prod><cProd>C</cProd></prod></det>");
  EXPECT_EQ(leitor.rExtrai(2, "det", "", 2),
            "<det nItem=\"2\"><prod><cProd>B</cProd></prod></det>");
  // Another name at the same level is counted afresh. The second prod within infNFe is the one
  // inside the second det.
  EXPECT_EQ(leitor.rExtrai(2, "prod", "", 2), "<prod><cProd>B</cProd></prod>");
  // Assigning Arquivo alone does not refresh the levels; level 1 must be extracted again before
  // its items are read. These items are much shorter, so a position kept from the previous text
  // would be wrong.
  leitor.Arquivo = "<NFe><infNFe><det>x</det><det>y</det><det>z</det></infNFe></NFe>";
  leitor.rExtrai(1, "infNFe");
  EXPECT_EQ(leitor.rExtrai(2, "det", "", 3), "<det>z</det>");
  // The items are the same, but level 1 now begins with "<NFe>", which moves each of them five
  // characters further on.
  leitor.rExtrai(1, "NFe");  // level 1 rewritten with a text of other items
  EXPECT_EQ(leitor.rExtrai(2, "det", "", 3), "<det>z</det>");
  leitor.Arquivo = std::string("<NFe>") + kItems + "</NFe>";
  leitor.rExtrai(1, "infNFe");
  EXPECT_EQ(leitor.rExtrai(2, "det", "", 3),
            "<det nItem=\"3\"><prod><cProd>C</cProd></prod></det>");
}

// The name must match as a whole, so "ide" does not find "ideX", though a colon may follow it:
// "soap" finds soap:Body and its closing tag. With an empty tagFim the closing tag takes the name
// of the opening one. An element that is never closed gives an empty string, not the rest of the
// text.
TEST(Leitor, ExtractsElementsByTheirOwnNamesOnly) {
  const struct {
    const char* name;
    const char* text;
    const char* tagInicio;
    const char* tagFim;
    const char* element;
  } cases[] = {
      {"no attributes", "<a><ide><x>1</x></ide></a>", "ide", "", "<ide><x>1</x></ide>"},
      {"attributes with apostrophes", "<a><ide v='1'>2</ide></a>", "ide", "", "<ide v='1'>2</ide>"},
      {"longer name is another element", "<a><ideX>1</ideX></a>", "ide", "", ""},
      {"prefixed element", "<soap:Body><r>1</r></soap:Body>", "soap", "soap",
       "<soap:Body><r>1</r></soap:Body>"},
      {"distinct closing tag", "<a><retEnvEvento v=\"1\"><x/></retEnvEvento></a>", "retEnvEvento",
       "retEnvEvento", "<retEnvEvento v=\"1\"><x/></retEnvEvento>"},
      {"not closed", "<a><ide><x>1</x></a>", "ide", "", ""},
      {"absent", "<a></a>", "ide", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLeitor leitor;
    leitor.Arquivo = c.text;
    EXPECT_EQ(leitor.rExtrai(1, c.tagInicio, c.tagFim), c.element);
  }
}

// Level 0 and level 11 throw, while level 10 is allowed. Nothing was extracted into level 9, so
// the search there finds nothing and returns an empty string without an error.
TEST(Leitor, RefusesLevelsOutsideOneToTen) {
  TLeitor leitor;
  leitor.Arquivo = "<a></a>";
  EXPECT_THROW(leitor.rExtrai(11, "a"), std::out_of_range);
  EXPECT_THROW(leitor.rExtrai(0, "a"), std::out_of_range);
  EXPECT_EQ(leitor.rExtrai(10, "a"), "");  // level 9 is empty
}

// The search covers just the text ahead of the stop tag. In the second row only "<emit>" comes
// before enderEmit, so the result is empty rather than the "Rua" of the address. A stop tag that
// does not occur sets no limit.
TEST(Leitor, ReadsAFieldBeforeItsStopTag) {
  const struct {
    const char* name;
    const char* grupo;
    const char* stop;
    const char* value;
  } cases[] = {
      {"name before the address",
       "<emit><xNome>Loja</xNome><enderEmit><xNome>Rua</xNome>"
       "</enderEmit></emit>",
       "enderEmit", "Loja"},
      {"only the address has a name", "<emit><enderEmit><xNome>Rua</xNome></enderEmit></emit>",
       "enderEmit", ""},
      {"without a stop tag the first one",
       "<emit><enderEmit><xNome>Rua</xNome></enderEmit>"
       "</emit>",
       "", "Rua"},
      {"stop tag absent", "<emit><xNome>Loja</xNome></emit>", "enderEmit", "Loja"},
      {"tag names ignore case", "<emit><XNOME> Loja </xnome></emit>", "", "Loja"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLeitor leitor;
    leitor.Grupo = c.grupo;
    EXPECT_EQ(leitor.rCampo(tcStr, "xNome", c.stop), FieldValue(c.value));
  }
}

// An absent text field gives an empty string, but absent numbers and dates give the integer 0, so
// an absent date does not come back as a DateTime. Entities are decoded in a single pass:
// "&amp;lt;" becomes "&lt;", not "<". The offset of a date-time is dropped without shifting the
// hour, and a time alone carries the date 1899-12-30.
TEST(Leitor, ConvertsFieldsByKind) {
  const struct {
    const char* name;
    TpcnTipoCampo kind;
    const char* content;  // nullptr: the field is absent
    FieldValue value;
  } cases[] = {
      {"absent text", tcStr, nullptr, ""},
      {"text decoded once", tcStr, "a &amp;lt; b &amp; c &quot;d&quot; &#39;e&#39;",
       "a &lt; b & c \"d\" 'e'"},
      {"special text as it stands", tcEsp, "&amp;", "&amp;"},
      {"absent decimal", tcDe2, nullptr, std::int64_t{0}},
      {"decimal with a comma", tcDe2, "1,50", 1.5},
      {"decimal with a point", tcDe10, "0.1234567891", 0.1234567891},
      {"absent integer", tcInt, nullptr, std::int64_t{0}},
      {"negative integer", tcInt, "-12", std::int64_t{-12}},
      {"signed integer", tcInt, "+7", std::int64_t{7}},
      {"date", tcDat, "2019-12-25", at(2019, 12, 25)},
      {"date-time with offset", tcDatHor, "2019-12-25T10:30:05-03:00", at(2019, 12, 25, 10, 30, 5)},
      {"time", tcHor, "10:30:05", at(1899, 12, 30, 10, 30, 5)},
      {"compact date", tcDatCFe, "20191225", at(2019, 12, 25)},
      {"compact time", tcHorCFe, "103005", at(1899, 12, 30, 10, 30, 5)},
      {"due date", tcDatVcto, "25/12/2019", at(2019, 12, 25)},
      {"compact date-time", tcDatHorCFe, "20191225103005", at(2019, 12, 25, 10, 30, 5)},
      {"absent date", tcDat, nullptr, std::int64_t{0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLeitor leitor;
    // A null content leaves the element f out altogether, which is not the same as an empty one.
    leitor.Grupo = c.content ? std::string("<g><f>") + c.content + "</f></g>" : "<g></g>";
    EXPECT_EQ(leitor.rCampo(c.kind, "f"), c.value);
  }
}

// Content that is present but unreadable must throw, unlike an absent field, which gives 0.
// "1.234,50" fails although "1,50" is accepted, and 2019-02-30 fails although its shape is right.
TEST(Leitor, MalformedNumbersAndDatesRaise) {
  const struct {
    const char* name;
    TpcnTipoCampo kind;
    const char* content;
  } cases[] = {
      {"integer with a letter", tcInt, "12a"},
      {"integer with a decimal point", tcInt, "1.5"},
      {"sign alone", tcInt, "-"},
      {"decimal with thousands", tcDe2, "1.234,50"},
      {"decimal with a letter", tcDe2, "1x"},
      {"impossible date", tcDat, "2019-02-30"},
      {"date with a letter", tcDat, "2019-1a-05"},
      {"short date", tcDat, "2019-12"},
      {"impossible time", tcHor, "25:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLeitor leitor;
    leitor.Grupo = std::string("<f>") + c.content + "</f>";
    EXPECT_THROW(leitor.rCampo(c.kind, "f"), EConvertError);
  }
}

// The message shows the tag in capitals, although it was asked for as "indPag", followed by the
// content that was found.
TEST(Leitor, KindsThatAreNeverReadRaise) {
  TLeitor leitor;
  leitor.Grupo = "<pag><indPag>1</indPag></pag>";
  EXPECT_THAT([&] { leitor.rCampo(tcBoolStr, "indPag"); },
              ThrowsMessage<std::runtime_error>("Tag <INDPAG> com conteúdo inválido. 1"));
}

// CNPJ wins when both are filled. One that holds only a blank counts as missing, and the CPF is
// read instead.
TEST(Leitor, ReadsCnpjOrElseCpf) {
  TLeitor leitor;
  leitor.Grupo = "<dest><CNPJ>11222333000181</CNPJ><CPF>1</CPF></dest>";
  EXPECT_EQ(leitor.rCampoCNPJCPF(), "11222333000181");
  leitor.Grupo = "<dest><CNPJ> </CNPJ><CPF>12345678909</CPF></dest>";
  EXPECT_EQ(leitor.rCampoCNPJCPF(), "12345678909");
}

// An opening tag is enough; no closing tag is needed. Naming an element skips attributes of the
// same name on earlier ones, so infEvento gives 2.00 and not the 1.00 of evento. An absent
// attribute, an empty one and a blank name all give an empty string, so a caller cannot tell them
// apart.
TEST(Leitor, ReadsAttributes) {
  const struct {
    const char* name;
    const char* grupo;
    const char* atributo;
    const char* tag;
    const char* value;
  } cases[] = {
      {"Id of infNFe", "<infNFe versao=\"4.00\" Id=\"NFe3519\">", "Id", "infNFe", "NFe3519"},
      {"between apostrophes", "<infNFe versao='4.00' Id='NFe3519'>", "Id", "infNFe", "NFe3519"},
      {"name given with =", "<infNFe versao=\"4.00\">", "versao=", "", "4.00"},
      {"blank before =", "<infNFe versao =\"4.00\">", "versao", "", "4.00"},
      {"of the named element", "<evento versao=\"1.00\"><infEvento versao=\"2.00\">", "versao",
       "infEvento", "2.00"},
      {"decoded", "<a v=\"x &amp; y\">", "v", "", "x & y"},
      {"absent", "<a v=\"1\">", "w", "", ""},
      {"empty", "<a v=\"\">", "v", "", ""},
      {"blank name", "<a v=\"1\">", " ", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLeitor leitor;
    leitor.Grupo = c.grupo;
    EXPECT_EQ(leitor.rAtributo(c.atributo, c.tag), c.value);
  }
}

// Positions count from 1, and 0 means not found. "ab" starts at positions 1 and 4 of "abcab", so
// the last is 4. An empty search text also gives 0.
TEST(Leitor, FindsTheLastOccurrence) {
  EXPECT_EQ(TLeitor::PosLast("ab", "abcab"), 4);
  EXPECT_EQ(TLeitor::PosLast("x", "abc"), 0);
  EXPECT_EQ(TLeitor::PosLast("", "abc"), 0);
}

// Loading by file name rewrites the line ends: the lone LF becomes CR LF, and the last line gains
// one it did not have.
TEST(Leitor, LoadsFilesWithCrLfAfterEachLine) {
  const testsupport::TempDir dir;
  testsupport::writeFile(dir / "a.xml", "<a>\n<b>1</b>\r\n</a>");
  TLeitor leitor;
  ASSERT_TRUE(leitor.CarregarArquivo((dir / "a.xml").string()));
  EXPECT_EQ(leitor.Arquivo, "<a>\r\n<b>1</b>\r\n</a>\r\n");
  // A missing file throws; it is not reported through the bool result.
  EXPECT_THROW(leitor.CarregarArquivo((dir / "missing.xml").string()), std::exception);

  // Loading from a stream, by contrast, keeps the text exactly as it is.
  std::istringstream stream("<a>\n</a>");
  ASSERT_TRUE(leitor.CarregarArquivo(stream));
  EXPECT_EQ(leitor.Arquivo, "<a>\n</a>");
}

// A document of several groups written by the generator is well-formed XML and reads back with
// the values it was given, for every kind that is read.
TEST(Leitor, ReadsBackWhatTheGeneratorWrote) {
  // Holds accents, the euro sign and the characters that XML must escape, so a fault in either
  // escaping or decoding changes the text.
  const std::string hardText = "Ação & <Cia> \"Ltda\" 'ME' €";
  TGerador gerador;
  // Must be set before anything is written, since the text is expected back with its accents.
  gerador.Opcoes.RetirarAcentos = false;
  // wGrupo takes the tag with its attributes already escaped. The caller writes "D&amp;1", and the
  // reader must return "D&1".
  gerador.wGrupo("doc versao=\"1.00\" Id=\"D&amp;1\"");
  // Most values depend on the item number, so reading from the wrong det makes the comparisons
  // fail.
  for (int item = 1; item <= 3; ++item) {
    gerador.wGrupo("det nItem=\"" + std::to_string(item) + "\"");
    gerador.wCampo(tcStr, "1", "xProd", 1, 120, 1, hardText + " " + std::to_string(item));
    gerador.wCampo(tcInt, "2", "nItem", 1, 3, 1, item);
    gerador.wCampo(tcInt, "3", "neg", 1, 5, 1, -item);
    // A Money unit is 0.0001, as the vUn check below relies on, so 123400 units are 12.34 and the
    // third item is 37.02. Two decimals hold these amounts exactly, and nothing is lost to
    // rounding.
    gerador.wCampo(tcDe2, "4", "vProd", 1, 15, 1, Money::fromUnits(123400 * item));
    gerador.wCampo(tcDe3, "5", "qCom", 1, 15, 1, 1.5 * item);
    gerador.wCampo(tcDe4, "6", "vUn", 1, 15, 1, 0.0001 * item);
    gerador.wCampo(tcDe6, "7", "p6", 1, 15, 1, 1.000001);
    gerador.wCampo(tcDe10, "8", "p10", 1, 20, 1, 0.0000000001);
    gerador.wCampo(tcDat, "9", "dEmi", 10, 10, 1, at(2019, 12, item));
    gerador.wCampo(tcDatHor, "10", "dhEmi", 19, 19, 1, at(2019, 12, item, 23, 59, 58));
    gerador.wCampo(tcHor, "11", "hSai", 8, 8, 1, at(1899, 12, 30, 1, 2, item));
    gerador.wCampo(tcDatCFe, "12", "dCFe", 8, 8, 1, at(2020, 2, 29));
    // The date given here is not written. The field keeps only 13:14:15 and must read back on
    // 1899-12-30.
    gerador.wCampo(tcHorCFe, "13", "hCFe", 6, 6, 1, at(2020, 2, 29, 13, 14, 15));
    gerador.wCampo(tcDatVcto, "14", "dVenc", 10, 10, 1, at(2021, 1, 31));
    gerador.wCampo(tcDatHorCFe, "15", "dhCFe", 14, 14, 1, at(2021, 1, 31, 8, 9, 10));
    gerador.wCampo(tcEsp, "16", "cEAN", 13, 13, 1, "7891234567895");
    gerador.wGrupo("/det");
  }
  gerador.wGrupo("/doc");
  // The generator collects problems in this list instead of stopping, so it has to be checked
  // before the output is trusted.
  EXPECT_THAT(gerador.ListaDeAlertas, ::testing::IsEmpty());

  if (testsupport::haveProgram("xmllint")) {
    const auto lint =
        testsupport::runCommand({"xmllint", "--noout", "-"}, gerador.ArquivoFormatoXML);
    EXPECT_EQ(lint.exitCode, 0) << lint.errors;
  } else {
    // A missing xmllint fails the test rather than skipping the check, but the failure is not
    // fatal and the reading below still runs.
    ADD_FAILURE() << "xmllint is not installed";
  }

  TLeitor leitor;
  leitor.Arquivo = gerador.ArquivoFormatoXML;
  // Puts doc into level 1 for the item searches below, and into Grupo for the attribute read that
  // follows.
  leitor.rExtrai(1, "doc");
  EXPECT_EQ(leitor.rAtributo("Id", "doc"), "D&1");
  for (int item = 1; item <= 3; ++item) {
    SCOPED_TRACE(item);
    // This call also moves Grupo to the current det, which all the reads below depend on. An empty
    // result ends the test here.
    ASSERT_NE(leitor.rExtrai(2, "det", "", item), "");
    EXPECT_EQ(leitor.rAtributo("nItem", "det"), std::to_string(item));
    EXPECT_EQ(leitor.rCampo(tcStr, "xProd").toText(), hardText + " " + std::to_string(item));
    EXPECT_EQ(leitor.rCampo(tcInt, "nItem").toInteger(), item);
    EXPECT_EQ(leitor.rCampo(tcInt, "neg").toInteger(), -item);
    EXPECT_EQ(leitor.rCampo(tcDe2, "vProd").toMoney(), Money::fromUnits(123400 * item));
    // Exact comparison of doubles is intended: the decimal text must convert back to the very same
    // value, here 1.5, 3 and 4.5.
    EXPECT_EQ(leitor.rCampo(tcDe3, "qCom").toDouble(), 1.5 * item);
    // Written as the double 0.0001 * item and read as Money, so the third item must be exactly 3
    // units.
    EXPECT_EQ(leitor.rCampo(tcDe4, "vUn").toMoney(), Money::fromUnits(item));
    EXPECT_EQ(leitor.rCampo(tcDe6, "p6").toDouble(), 1.000001);
    EXPECT_EQ(leitor.rCampo(tcDe10, "p10").toDouble(), 0.0000000001);
    EXPECT_EQ(leitor.rCampo(tcDat, "dEmi").toDateTime(), at(2019, 12, item));
    EXPECT_EQ(leitor.rCampo(tcDatHor, "dhEmi").toDateTime(), at(2019, 12, item, 23, 59, 58));
    EXPECT_EQ(leitor.rCampo(tcHor, "hSai").toDateTime(), at(1899, 12, 30, 1, 2, item));
    EXPECT_EQ(leitor.rCampo(tcDatCFe, "dCFe").toDateTime(), at(2020, 2, 29));
    EXPECT_EQ(leitor.rCampo(tcHorCFe, "hCFe").toDateTime(), at(1899, 12, 30, 13, 14, 15));
    EXPECT_EQ(leitor.rCampo(tcDatVcto, "dVenc").toDateTime(), at(2021, 1, 31));
    EXPECT_EQ(leitor.rCampo(tcDatHorCFe, "dhCFe").toDateTime(), at(2021, 1, 31, 8, 9, 10));
    EXPECT_EQ(leitor.rCampo(tcEsp, "cEAN").toText(), "7891234567895");
  }
}

}  // namespace
}  // namespace fiscal
