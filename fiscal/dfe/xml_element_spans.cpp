#include "fiscal/dfe/xml_element_spans.h"

#include <cstring>

namespace fiscal {
namespace {

constexpr auto npos = std::string_view::npos;

// The position just after `terminator` at or after `from`; the end of the text when missing.
std::size_t after(std::string_view xml, std::size_t from, std::string_view terminator) {
  const std::size_t at = xml.find(terminator, from);
  return at == npos ? xml.size() : at + terminator.size();
}

// The position of the ">" that closes the tag starting at `from`, quotes respected.
std::size_t tagClose(std::string_view xml, std::size_t from) {
  char quote = 0;
  for (std::size_t at = from; at < xml.size(); ++at) {
    const char c = xml[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at;
    }
  }
  return xml.size();
}

}  // namespace

std::vector<XmlElementSpan> FindXmlElementSpans(std::string_view xml,
                                                const std::vector<std::size_t>& ordinals) {
  std::vector<XmlElementSpan> spans(ordinals.size());
  if (ordinals.empty()) return spans;
  // Open elements: the index into `spans` of each wanted one, -1 for the others.
  std::vector<long> open;
  std::size_t next = 0;     // the next wanted ordinal, as an index into `ordinals`
  std::size_t count = 0;    // start tags seen
  std::size_t pending = 0;  // wanted elements whose end is not yet known
  std::size_t at = 0;
  while (at < xml.size()) {
    const void* found = std::memchr(xml.data() + at, '<', xml.size() - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - xml.data());
    const std::string_view rest = xml.substr(at);
    if (rest.starts_with("<?")) {
      at = after(xml, at + 2, "?>");
    } else if (rest.starts_with("<!--")) {
      at = after(xml, at + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at = after(xml, at + 9, "]]>");
    } else if (rest.starts_with("<!")) {
      at = tagClose(xml, at + 2) + 1;
    } else if (rest.starts_with("</")) {
      const std::size_t close = tagClose(xml, at + 2);
      if (!open.empty()) {
        if (open.back() >= 0) {
          auto& span = spans[static_cast<std::size_t>(open.back())];
          span.endTagStart = at;
          span.end = close + 1;
          if (--pending == 0 && next == ordinals.size()) return spans;
        }
        open.pop_back();
      }
      at = close + 1;
    } else {
      const std::size_t close = tagClose(xml, at + 1);
      const bool emptyTag = close < xml.size() && xml[close - 1] == '/';
      long wanted = -1;
      if (next < ordinals.size() && ordinals[next] == count) {
        wanted = static_cast<long>(next++);
        auto& span = spans[static_cast<std::size_t>(wanted)];
        span.start = at;
        span.emptyTag = emptyTag;
        if (emptyTag) {
          span.endTagStart = close - 1;
          span.end = close + 1;
        } else {
          ++pending;
        }
      }
      ++count;
      if (!emptyTag) open.push_back(wanted);
      if (emptyTag && pending == 0 && next == ordinals.size()) return spans;
      at = close + 1;
    }
  }
  return spans;
}

}  // namespace fiscal
