/*
 * Finds and rewrites pieces of XML by plain string search, with no parser and no state between
 * calls. Tag lookups search an upper-cased copy and cut the result from the caller's text, so the
 * original letter case survives. Entity decoding and encoding are single passes that build a new
 * string. The declaration functions all rest on one search for a real declaration, and the UTF-8
 * ones combine that with a look at the head of the text to decide whether bytes need converting.
 */
#include "fiscal/base/xml/xml_text.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_encoding.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {
namespace {

constexpr auto npos = std::string_view::npos;

std::string concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

// One search for the tag; nullopt when the tag (or, for the inner form, its end tag) is absent.
// upperCaseLatin keeps byte positions, so cuts are taken from the caller's text.
std::optional<std::string> findTagValue(std::string_view xml, std::string_view tag,
                                        bool wholeElement) {
  const std::string upperXml = upperCaseLatin(xml);
  const std::string upperTag = upperCaseLatin(tag);
  // Without a closing bracket in the search text, a start tag with attributes is found too.
  const std::size_t start = upperXml.find(concat("<", upperTag));
  if (start == npos) return std::nullopt;
  if (wholeElement) {
    const std::string endTag = concat("</", upperTag, ">");
    const std::size_t end = upperXml.find(endTag, start + 1);
    if (end == npos) return std::nullopt;
    return std::string(xml.substr(start, end + endTag.size() - start));
  }
  const std::size_t closing = upperXml.find('>', start);
  if (closing == npos) return std::nullopt;
  const std::size_t valueStart = closing + 1;
  // The search text begins at the slash, so `end` is one past the "<" of the end tag. For an
  // element a holding xy at the start of the text, valueStart is 3 and end is 6, and the cut takes
  // 6 - 1 - 3 = 2 characters.
  const std::size_t end = upperXml.find(concat("/", upperTag, ">"), valueStart);
  if (end == npos) return std::nullopt;
  // With the slash right at valueStart the unsigned length below would wrap round and take the
  // whole rest of the text.
  if (end < valueStart + 1) return std::string();
  return std::string(xml.substr(valueStart, end - 1 - valueStart));
}

struct NamedEntity {
  std::string_view name;
  std::string_view text;
};
// Names are compared with their case, since "aacute" and "Aacute" stand for different letters.
constexpr NamedEntity kNamedEntities[] = {
    {"amp", "&"},    {"lt", "<"},     {"gt", ">"},     {"quot", "\""},  {"apos", "'"},
    {"aacute", "á"}, {"Aacute", "Á"}, {"acirc", "â"},  {"Acirc", "Â"},  {"atilde", "ã"},
    {"Atilde", "Ã"}, {"agrave", "à"}, {"Agrave", "À"}, {"eacute", "é"}, {"Eacute", "É"},
    {"ecirc", "ê"},  {"Ecirc", "Ê"},  {"iacute", "í"}, {"Iacute", "Í"}, {"oacute", "ó"},
    {"Oacute", "Ó"}, {"otilde", "õ"}, {"Otilde", "Õ"}, {"ocirc", "ô"},  {"Ocirc", "Ô"},
    {"uacute", "ú"}, {"Uacute", "Ú"}, {"uuml", "ü"},   {"Uuml", "Ü"},   {"ccedil", "ç"},
    {"Ccedil", "Ç"},
};

// The character of a numeric reference body ("#39", "#xE7"); nullopt when malformed or not a
// Unicode scalar value.
std::optional<char32_t> numericReference(std::string_view body) {
  // Drops the "#"; the caller has checked that it is there.
  body.remove_prefix(1);
  int base = 10;
  if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
    base = 16;
    body.remove_prefix(1);
  }
  // Eight digits fit in 32 bits in either base, so the conversion below cannot overflow.
  if (body.empty() || body.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, base);
  // The end check refuses trailing characters, as in "#39x", where from_chars alone would accept
  // the 39.
  if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  // Surrogates and values above 0x10FFFF have no valid UTF-8 form, and zero would put a NUL into
  // the text.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

std::string decodeEntities(std::string_view text) {
  constexpr std::size_t kLongestBody = 10;  // "#x10FFFF" and the longest name fit
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == npos) break;
    out.append(text.substr(pos, amp - pos));
    pos = amp + 1;
    // The window ends 11 bytes after the ampersand, enough for a 10-byte body and its semicolon.
    // It keeps a text full of lone ampersands from being searched to its end each time.
    const std::size_t semicolon = text.substr(0, amp + 2 + kLongestBody).find(';', amp + 1);
    if (semicolon == npos) {
      out += '&';
      continue;
    }
    const std::string_view body = text.substr(amp + 1, semicolon - amp - 1);
    bool decoded = false;
    if (!body.empty() && body.front() == '#') {
      if (const auto codePoint = numericReference(body)) {
        utf8::append(out, *codePoint);
        decoded = true;
      }
    } else {
      for (const NamedEntity& entity : kNamedEntities) {
        if (entity.name == body) {
          out.append(entity.text);
          decoded = true;
          break;
        }
      }
    }
    if (decoded) {
      // Continuing behind the semicolon means decoded characters are never decoded again.
      pos = semicolon + 1;
    } else {
      // Only the ampersand is consumed here, so what follows is still examined: "&&lt;" becomes an
      // ampersand and then a less-than sign.
      out += '&';
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::string encodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is fine for UTF-8, because every byte of a multi-byte character is 0x80 or
  // above and matches no case.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::size_t declarationStart(std::string_view text) {
  for (std::size_t pos = text.find("<?xml"); pos != npos; pos = text.find("<?xml", pos + 1)) {
    // Five is the length of the searched text. The next character must end the name, which rules
    // out an xml-stylesheet instruction; the unsigned cast keeps bytes from 0x80 up from counting
    // as blanks.
    const std::size_t next = pos + 5;
    if (next < text.size() &&
        (text[next] == '?' || static_cast<unsigned char>(text[next]) <= ' ')) {
      return pos;
    }
  }
  return npos;
}

}  // namespace

std::string TagValue(std::string_view xml, std::string_view tag, bool wholeElement,
                     bool namespaceRetry) {
  if (auto value = findTagValue(xml, tag, wholeElement)) return std::move(*value);
  if (!namespaceRetry) return {};
  // Unlike the first search, this one respects letter case.
  const std::size_t colon = xml.find(concat(":", tag));
  if (colon == npos || colon == 0) return {};
  // Going back to the nearest "<" gives the prefix: for ns2:cStat it is "ns2", and the second
  // search looks for that full name.
  const std::size_t open = xml.rfind('<', colon);
  if (open == npos) return {};
  std::string_view prefix = xml.substr(open + 1, colon - open - 1);
  // The first match may be an end tag, whose slash is not part of the prefix.
  if (!prefix.empty() && prefix.front() == '/') prefix.remove_prefix(1);
  // Passing false stops the recursion after this one retry.
  return TagValue(xml, concat(prefix, ":", tag), wholeElement, false);
}

std::string FirstTagValue(const std::vector<std::string_view>& tags, std::string_view xml,
                          bool wholeElement, bool namespaceRetry) {
  for (const std::string_view tag : tags) {
    const std::string value = TagValue(xml, tag, wholeElement, namespaceRetry);
    const std::string_view text = trimView(value);
    if (!text.empty()) return std::string(text);
  }
  return {};
}

std::string InnerElementText(std::string_view text, std::string_view tag, bool caseInsensitive) {
  const std::string upperText = caseInsensitive ? upperCaseLatin(text) : std::string(text);
  const std::string upperTag = caseInsensitive ? upperCaseLatin(tag) : std::string(tag);
  const std::string startTag = concat("<", upperTag, ">");
  const std::size_t start = upperText.find(startTag);
  if (start == npos) return {};
  const std::size_t valueStart = start + startTag.size();
  const std::size_t end = upperText.find(concat("</", upperTag, ">"), valueStart);
  if (end != npos) return std::string(text.substr(valueStart, end - valueStart));
  // Leaves at least one character for the cut below, whose unsigned length would otherwise wrap.
  // With valueStart 3 and a text of 6 characters, the cut takes 2 and drops the last one.
  if (valueStart + 1 >= text.size()) return {};
  return std::string(text.substr(valueStart, text.size() - 1 - valueStart));
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, bool withMarkers) {
  // An empty marker would match at once at any position, so it counts as missing.
  if (startMarker.empty() || endMarker.empty()) return {};
  const std::size_t start = text.find(startMarker);
  if (start == npos) return {};
  // Searching behind the start marker lets both markers be equal: "|a|b|" with "|" twice gives
  // "a".
  const std::size_t afterStart = start + startMarker.size();
  const std::size_t end = text.find(endMarker, afterStart);
  if (end == npos) return {};
  if (withMarkers) return std::string(text.substr(start, end + endMarker.size() - start));
  return std::string(text.substr(afterStart, end - afterStart));
}

std::string ConvertXmlEntities(std::string_view bytes, bool decode, bool utf8) {
  // The `utf8` flag has no effect in this direction; it only steers how bytes are read for
  // decoding.
  if (!decode) return encodeEntities(AnsiToNative(bytes));
  return decodeEntities(BytesToText(bytes, utf8));
}

std::string ReplaceAllAnsi(std::string_view text, std::string_view substring,
                           std::string_view replacement) {
  // An empty substring is found at every position without moving forward, so the loop would never
  // end.
  if (substring.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit = text.find(substring); hit != npos; hit = text.find(substring, pos)) {
    out.append(text.substr(pos, hit - pos)).append(replacement);
    // The search goes on in the source behind the match, so inserted text is never searched;
    // replacing "aa" with "b" in "aaa" gives "ba".
    pos = hit + substring.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool DeclaresUtf8(std::string_view text) {
  std::string head = utf8::left(text, 50);
  for (char& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::size_t encoding = head.find("encoding");
  return encoding != npos && head.find("utf-8") != npos && head.find("utf-8") > encoding;
}

std::string EnsureUtf8Declaration(std::string_view text) {
  if (DeclaresUtf8(text)) return std::string(text);
  // The old declaration goes before the conversion, so its encoding name cannot contradict the new
  // one.
  return concat(kUtf8Declaration, NativeToUtf8Bytes(StripXmlDeclaration(text)));
}

std::string DecodeUtf8Xml(std::string_view text) {
  if (!DeclaresUtf8(text)) return std::string(text);
  return StripXmlDeclaration(Utf8BytesToNative(text));
}

std::string XmlDeclarationOf(std::string_view text) {
  const std::size_t start = declarationStart(text);
  if (start == npos) return {};
  const std::size_t end = text.find("?>", start + 2);
  if (end == npos) return {};
  return std::string(text.substr(start, end + 2 - start));
}

std::string StripXmlDeclaration(std::string_view text) {
  const std::string declaration = XmlDeclarationOf(text);
  if (declaration.empty()) return std::string(text);
  // A non-empty declaration proves that this search succeeds. Text in front of the declaration is
  // kept.
  const std::size_t start = declarationStart(text);
  return concat(text.substr(0, start), text.substr(start + declaration.size()));
}

std::string AddXmlDeclaration(std::string_view text, std::string_view declaration) {
  if (!declaration.starts_with("<?") || !declaration.ends_with("?>") ||
      !XmlDeclarationOf(text).empty()) {
    return std::string(text);
  }
  return concat(declaration, text);
}

}  // namespace fiscal
