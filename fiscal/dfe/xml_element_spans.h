#pragma once
// Where elements stand in the bytes of a well-formed XML text, so that a signed document can be
// edited in its own bytes instead of being written again from a parsed tree.

#include <cstddef>
#include <string_view>
#include <vector>

namespace fiscal {

struct XmlElementSpan {
  std::size_t start = 0;        // the "<" of the start tag
  std::size_t endTagStart = 0;  // the "</" of the end tag; the "/>" of an empty-element tag
  std::size_t end = 0;          // just after the last ">"
  bool emptyTag = false;        // written as one empty-element tag ("<a/>")
};

// The spans of the elements that are the `ordinals`-th start tags of the text, counted from 0 in
// document order (the order of a pre-order walk of the parsed tree). `ordinals` must be
// ascending; an ordinal beyond the last element gives a default span. The text must be
// well-formed (parse it first): comments, processing instructions, CDATA sections and quoted
// attribute values are skipped, nothing else is checked.
std::vector<XmlElementSpan> FindXmlElementSpans(std::string_view xml,
                                                const std::vector<std::size_t>& ordinals);

}  // namespace fiscal
