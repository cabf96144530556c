/*
 * Checks the XML text helpers, which work on strings rather than on a parsed tree: reading tag
 * values, cutting between markers, converting entities, replacing text and handling the XML
 * declaration. Most tests run a table of cases and use SCOPED_TRACE to name the failing row.
 * Canned SOAP answers come from the test data directory, one with plain and one with prefixed
 * element names. The last declaration test also passes its results to the external xmllint
 * program.
 */
#include "fiscal/base/xml/xml_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

std::string fixture(const char* name) {
  return testsupport::readFile(testsupport::testDataDir() / "xmlfiles" / name);
}

// Resumes one byte after each hit, so overlapping occurrences count too: "aa" is found twice in
// "aaa".
std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t pos = text.find(part); pos != std::string_view::npos;
       pos = text.find(part, pos + 1)) {
    ++count;
  }
  return count;
}

TEST(TagValue, ReadsCannedSoapAnswers) {
  const std::string plain = fixture("soap_status_plain.xml");
  const std::string prefixed = fixture("soap_status_prefixed.xml");
  // The xml member is a reference. Rows that give a literal bind it to a temporary std::string,
  // which brace initialization of the aggregate keeps alive as long as the array.
  const struct {
    const char* name;
    const std::string& xml;
    const char* tag;
    bool whole;
    bool retry;
    std::string expected;
  } cases[] = {
      {"plain", plain, "cStat", false, false, "107"},
      {"tag case ignored", plain, "CSTAT", false, false, "107"},
      {"accented value", plain, "xMotivo", false, false, "Serviço em Operação"},
      {"attributes skipped", plain, "retConsStatServ", false, false,
       "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>Serviço "
       "em Operação</xMotivo><cUF>35</cUF><dhRecbto>2026-12-12T08:15:30-03:00</dhRecbto><tMed>1"
       "</tMed><xObs>   </xObs>"},
      {"whole element", plain, "cUF", true, false, "<cUF>35</cUF>"},
      {"whole element keeps attributes and the namespace URI is no end tag", plain,
       "retConsStatServ", true, false,
       "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2"
       "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat><xMotivo>Serviço em "
       "Operação</xMotivo><cUF>35</cUF><dhRecbto>2026-12-12T08:15:30-03:00</dhRecbto><tMed>1"
       "</tMed><xObs>   </xObs></retConsStatServ>"},
      {"missing tag", plain, "chNFe", false, true, ""},
      {"prefixed without retry", prefixed, "cStat", false, false, ""},
      {"prefixed with retry", prefixed, "cStat", false, true, "107"},
      {"prefixed value keeps entities", prefixed, "xMotivo", false, true,
       "Servico em Operacao &amp; ok"},
      {"prefixed whole element", prefixed, "cUF", true, true, "<ns2:cUF>43</ns2:cUF>"},
      {"retry only when absent", "<cStat></cStat><ns2:cStat>1</ns2:cStat>", "cStat", false, true,
       ""},
      {"name prefix matches a longer element", "<nfeProc versao=\"4.00\"><NFe><infNFe/></NFe>",
       "nfe", false, false, "<NFe><infNFe/>"},
      {"end tag missing", "<cStat>107", "cStat", false, false, ""},
      {"start tag not closed", "<cStat", "cStat", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The start tag is matched by the beginning of its name and without regard to case. With
    // "nfe", the match is <nfeProc ...>, the value starts after its closing bracket and runs up to
    // </NFe>, giving "<NFe><infNFe/>". The retry with a namespace prefix happens only when the
    // plain tag is absent; an empty plain element still answers with an empty string.
    EXPECT_EQ(TagValue(c.xml, c.tag, c.whole, c.retry), c.expected);
  }
}

TEST(TagValue, FirstTagValueSkipsBlankValues) {
  const std::string plain = fixture("soap_status_plain.xml");
  // Names are tried in the order of the list, not of the document. xObs holds only blanks and nRec
  // is absent, so xMotivo answers before cStat is considered.
  EXPECT_EQ(FirstTagValue({"xObs", "nRec", "xMotivo", "cStat"}, plain), "Serviço em Operação");
  EXPECT_EQ(FirstTagValue({"xObs", "nRec"}, plain), "");
  EXPECT_EQ(FirstTagValue({"nRec", "cStat"}, fixture("soap_status_prefixed.xml"), false, true),
            "107");
}

TEST(XmlText, InnerElementText) {
  // The start tag must be exactly the name in angle brackets, unlike for TagValue, which skips
  // attributes. When the end tag is missing, the result is the rest of the text without its last
  // character, which is why "</a" remains in one row.
  const struct {
    const char* text;
    const char* tag;
    bool caseInsensitive;
    const char* expected;
  } cases[] = {
      {"<a><x>1</x><x>2</x></a>", "x", false, "1"},
      {"<a><X>1</X></a>", "x", false, ""},
      {"<a><X>ção</x></a>", "x", true, "ção"},
      {"<x a=\"1\">1</x>", "x", false, ""},                            // attributes are not allowed
      {"<x>everything after</a>", "x", false, "everything after</a"},  // no end tag
      {"<x>", "x", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(InnerElementText(c.text, c.tag, c.caseInsensitive), c.expected);
  }
}

TEST(XmlText, TextBetween) {
  // Both markers are needed: with the end marker missing the result is empty, not the rest of the
  // text as in InnerElementText.
  const struct {
    const char* text;
    const char* start;
    const char* end;
    bool withMarkers;
    const char* expected;
  } cases[] = {
      {"a[b]c", "[", "]", false, "b"},
      {"a[b]c", "[", "]", true, "[b]"},
      {"a[bc", "[", "]", false, ""},
      {"a]b[c]", "[", "]", false, "c"},  // the end marker must follow the start
      {"abc", "[", "]", false, ""},
      {"<Signature>ção</Signature>", "<Signature>", "</Signature>", true,
       "<Signature>ção</Signature>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.withMarkers), c.expected);
  }
}

TEST(XmlEntities, DecodesOnceInOneScan) {
  // Decoded output is not scanned again, so "&amp;amp;" becomes "&amp;" and not "&". Entity names
  // are case-sensitive: &Ccedil; is known but &CCEDIL; stays as written. Numbers that name no
  // usable character (zero, a surrogate, anything above U+10FFFF or too large to hold) are also
  // left untouched, and an unknown entity does not stop the decoding of later ones.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"&amp;amp;", "&amp;"},
      {"&amp;lt;", "&lt;"},
      {"a &lt;b&gt; &quot;c&quot; &#39;d&apos;", "a <b> \"c\" 'd'"},
      {"a&ccedil;&atilde;o &Ccedil;&Atilde;O &uuml;&Eacute;", "ação ÇÃO üÉ"},
      {"&#231;&#xE7;&#XE7;&#x20AC;&#128512;", "ççç€😀"},
      {"Ω &amp; 😀 ✓", "Ω & 😀 ✓"},  // outside Windows-1252: kept
      {"AT&T & co", "AT&T & co"},
      {"&amp", "&amp"},
      {"&nbsp;&CCEDIL;", "&nbsp;&CCEDIL;"},
      {"&#;&#x;&#xZZ;&#12a;", "&#;&#x;&#xZZ;&#12a;"},
      {"&#0;&#xD800;&#x110000;&#99999999999;", "&#0;&#xD800;&#x110000;&#99999999999;"},
      {"&&lt;", "&<"},
      {"&a very long text before; &lt;", "&a very long text before; <"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConvertXmlEntities(c.text, true), c.expected);
  }
  // With the third argument false the input is read as Windows-1252 bytes, so 0xE7 becomes ç and
  // 0x80 becomes €; the result is UTF-8 either way.
  EXPECT_EQ(ConvertXmlEntities("a\xE7\x80&amp;", true, false), "aç€&");  // Windows-1252 bytes
}

TEST(XmlEntities, EncodeThenDecodeReturnsTheText) {
  // Encoding escapes every ampersand, even one that already begins an entity: "&lt;" becomes
  // "&amp;lt;". Without that, decoding could not give back the original text. Characters outside
  // ASCII pass through unchanged.
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"a<b", "a&lt;b"},
      {"R&D > \"x\" 'y'", "R&amp;D &gt; &quot;x&quot; &#39;y&#39;"},
      {"&lt; já escrito", "&amp;lt; já escrito"},
      {"Preço € 10 – Ω", "Preço € 10 – Ω"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string encoded = ConvertXmlEntities(c.text, false);
    EXPECT_EQ(encoded, c.encoded);
    EXPECT_EQ(ConvertXmlEntities(encoded, true), c.text);
  }
}

TEST(XmlText, ReplaceAllAnsiKeepsUtf8) {
  // Matches are taken from left to right without overlap, and replaced text is not searched again:
  // "aaa" with "aa" to "b" gives "ba". An empty search text changes nothing.
  const struct {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"aaa", "aa", "b", "ba"},    {"€ e Ω e €", "€", "EUR", "EUR e Ω e EUR"},
      {"ação", "ç", "c", "acão"},  {"nothing", "x", "y", "nothing"},
      {"empty", "", "y", "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReplaceAllAnsi(c.text, c.from, c.to), c.expected);
  }
}

TEST(XmlDeclaration, DetectsAndStrips) {
  // Only the declaration itself counts: "utf-8" in the body of an ISO-8859-1 document does not
  // make it UTF-8. A processing instruction such as <?xml-stylesheet ...?> is not a declaration,
  // and neither is one that lacks its closing "?>".
  const struct {
    const char* text;
    bool declaresUtf8;
    const char* declaration;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", true,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      {"<?xml version='1.0' encoding='utf-8' ?>\n<a/>", true,
       "<?xml version='1.0' encoding='utf-8' ?>"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>utf-8</a>", false,
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
      {"<?xml version=\"1.0\"?><a/>", false, "<?xml version=\"1.0\"?>"},
      {"<?xml-stylesheet href=\"a.xsl\"?><a/>", false, ""},
      {"<a>utf-8 encoding</a>", false, ""},
      {"<?xml version=\"1.0\"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DeclaresUtf8(c.text), c.declaresUtf8);
    EXPECT_EQ(XmlDeclarationOf(c.text), c.declaration);
    const std::string stripped = StripXmlDeclaration(c.text);
    // The sizes must add up, so stripping removes the declaration and nothing else; a line break
    // after it stays in the text.
    EXPECT_EQ(stripped.size() + std::string_view(c.declaration).size(),
              std::string_view(c.text).size());
    // DecodeUtf8Xml drops the declaration only if it names UTF-8. Otherwise the text comes back
    // whole, declaration included.
    EXPECT_EQ(DecodeUtf8Xml(c.text), c.declaresUtf8 ? stripped : c.text);
  }
}

TEST(XmlDeclaration, HelpersLeaveExactlyOneDeclarationThatXmllintAccepts) {
  // Stops the test here when xmllint is not installed, since the checks below depend on it.
  ASSERT_TRUE(testsupport::haveProgram("xmllint"));
  const std::string utf8Declaration(kUtf8Declaration);
  const struct {
    const char* name;
    std::string result;
  } cases[] = {
      {"ensure, none", EnsureUtf8Declaration("<a>ação € Ω</a>")},
      {"ensure, other encoding",
       EnsureUtf8Declaration("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>ç</a>")},
      {"ensure, version only", EnsureUtf8Declaration("<?xml version=\"1.0\"?><a/>")},
      {"ensure, already UTF-8", EnsureUtf8Declaration(utf8Declaration + "<a>ç</a>")},
      {"ensure, processing instruction kept",
       EnsureUtf8Declaration("<?xml-stylesheet href=\"a.xsl\"?><a/>")},
      {"add to none", AddXmlDeclaration("<a>ç</a>", kUtf8Declaration)},
      {"add to declared",
       AddXmlDeclaration("<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\"?>")},
      {"strip then add",
       AddXmlDeclaration(StripXmlDeclaration(fixture("soap_status_plain.xml")), kUtf8Declaration)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The space in "<?xml " keeps <?xml-stylesheet from being counted as a declaration.
    EXPECT_EQ(countOf(c.result, "<?xml "), 1u) << c.result;
    // The "-" makes xmllint read the document from standard input. XML allows a declaration only
    // at the very start, so a second or displaced one makes it exit with an error.
    const auto lint = testsupport::runCommand({"xmllint", "--noout", "-"}, c.result,
                                              testsupport::kToolTimeOutSeconds);
    EXPECT_EQ(lint.exitCode, 0) << lint.errors;
  }
  EXPECT_EQ(EnsureUtf8Declaration("ç"), utf8Declaration + "ç");
  // A declaration argument without its "?>" end or its "<?xml" start is ignored, and the text is
  // returned as it was.
  EXPECT_EQ(AddXmlDeclaration("<a/>", "<?xml version=\"1.0\""), "<a/>");
  EXPECT_EQ(AddXmlDeclaration("<a/>", "xml?>"), "<a/>");
}

}  // namespace
}  // namespace fiscal
