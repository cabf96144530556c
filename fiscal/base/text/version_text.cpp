/*
 * Orders version texts by walking both from the left, one part at a time. Each pair of parts is
 * padded to a common form by PadVersionPart and compared as strings, and the differences are
 * summed with powers of ten.
 */
#include "fiscal/base/text/version_text.h"

#include <algorithm>
#include <cmath>

#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"

namespace fiscal {

namespace {

// The text up to the next separator, consumed; the empty text once the text has run out.
std::string nextPart(std::string_view& text, char separator) {
  const std::size_t stop = text.find(separator);
  const std::string part(text.substr(0, stop));
  text.remove_prefix(stop == std::string_view::npos ? text.size() : stop + 1);
  return part;
}

}  // namespace

std::string PadVersionPart(std::string_view part) {
  if (part.empty()) return "000000000";
  const std::string trimmed = trimText(part);
  // Zero-filling makes string order match number order: "10" sorts before "9", but "000000010"
  // after "000000009".
  return IsAllDigits(trimmed) ? ZeroFillLeft(trimmed, 9) : trimmed;
}

double CompareVersionTexts(std::string_view versionA, std::string_view versionB, char separator) {
  const std::string a = trimText(versionA);
  const std::string b = trimText(versionB);
  if (a == b) return 0;
  const auto separators = std::max(std::count(a.begin(), a.end(), separator),
                                   std::count(b.begin(), b.end(), separator));
  std::string_view restA = a;
  std::string_view restB = b;
  double result = 0;
  // The shorter text runs out first and then yields empty parts, which count as zeros, so "1.2"
  // against "1.2.0" gives 0.
  for (auto place = separators; place >= 0; --place) {
    const std::string partA = PadVersionPart(nextPart(restA, separator));
    const std::string partB = PadVersionPart(nextPart(restB, separator));
    if (partA == partB) continue;
    // A higher place outweighs all lower ones together, so the first difference sets the sign.
    // "1.10.0" against "1.9.0" differs at place 1 only and gives 10.
    const double weight = std::pow(10.0, static_cast<double>(place));
    result += partA > partB ? weight : -weight;
  }
  return result;
}

}  // namespace fiscal
