/*
 * Checks that FindXmlElementSpans turns element ordinals into the right offsets in the raw text.
 * Each row gives a document, the ordinals asked for and the expected cuts. cut() renders a span as
 * the element's text, a bar and the two characters at endTagStart, so one string comparison covers
 * all three offsets.
 */
#include "fiscal/dfe/xml_element_spans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each element's text as cut from the document by its span.
std::vector<std::string> cut(std::string_view xml, const std::vector<std::size_t>& ordinals) {
  std::vector<std::string> texts;
  for (const auto& span : fiscal::FindXmlElementSpans(xml, ordinals)) {
    texts.emplace_back(xml.substr(span.start, span.end - span.start));
    // The end tag (or the "/>") starts where the span says.
    texts.back() += "|" + std::string(xml.substr(span.endTagStart, 2));
  }
  return texts;
}

// Ordinals count elements in document order from 0, empty ones included: in the first row the
// outer a is 0, the nested a is 1, <a/> is 2 and b is 3.
TEST(XmlElementSpans, MarkupInsideCommentsTextAndValuesIsNotAnElement) {
  const struct {
    const char* name;
    std::string xml;
    std::vector<std::size_t> ordinals;
    std::vector<std::string> expected;
  } cases[] = {
      {"nested elements of one name",
       "<a><a><a/></a><b></b></a>",
       {1, 3},
       {"<a><a/></a>|</", "<b></b>|</"}},
      {"root", "<?xml version=\"1.0\"?>\n<r x='>'>t</r >\n", {0}, {"<r x='>'>t</r >|</"}},
      {"comment, instruction and CDATA with tags",
       "<r><!-- <x> </r> --><?p <y>?><![CDATA[<z></r>]]><s/></r>",
       {1},
       {"<s/>|/>"}},
      {"quotes of either kind",
       "<r a=\"'>\" b='\">'><s c=\"/>\"></s></r>",
       {1},
       {"<s c=\"/>\"></s>|</"}},
      {"prefixed names and blanks",
       "<p:r xmlns:p=\"u\">\n <p:s\n/>\n</p:r\n>",
       {0, 1},
       {"<p:r xmlns:p=\"u\">\n <p:s\n/>\n</p:r\n>|</", "<p:s\n/>|/>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut(c.xml, c.ordinals), c.expected);
  }
}

}  // namespace
