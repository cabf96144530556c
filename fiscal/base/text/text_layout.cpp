/*
 * Trims, pads, cuts and spreads text to fixed widths for receipts and numeric fields. The Fit
 * functions measure in characters, cut a long text to its first characters and otherwise add
 * repeated fill; centring and the justified line without gaps finish through the left-aligned
 * case. The zero fills work the other way on long input and return it whole, so no digit is lost.
 */
#include "fiscal/base/text/text_layout.h"

#include <algorithm>

#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

std::string repeated(char32_t fill, std::size_t count) {
  // The fill may take several bytes in UTF-8, so it is encoded once and appended count times.
  const std::string one = utf8::fromCodePoint(fill);
  std::string result;
  result.reserve(one.size() * count);
  for (std::size_t i = 0; i < count; ++i)
    result += one;
  return result;
}

bool isAllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `from` must not be empty: it would match at every position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues after the inserted text, so turning LF into CR LF does not find the new LF again.
    pos += to.size();
  }
}

}  // namespace

std::string_view trimRightView(std::string_view text) {
  // Compared as unsigned, since the bytes of accented letters may be negative as char and would be
  // trimmed as if they were control characters.
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
    text.remove_suffix(1);
  return text;
}

std::string_view trimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
    text.remove_prefix(1);
  return trimRightView(text);
}

std::string trimText(std::string_view text) {
  return std::string(trimView(text));
}

std::string NormalizeLineEnds(std::string_view text, std::string_view lineBreak) {
  std::string result(text);
  if (trimText(text).empty()) return result;
  // CR LF has to go before the lone CR; in the other order each pair would become two line feeds.
  replaceAll(result, "\r\n", "\n");
  replaceAll(result, "\r", "\n");
  if (lineBreak != "\n") replaceAll(result, "\n", lineBreak);
  return result;
}

std::string FitLeftAligned(std::string_view text, int width, char32_t fill) {
  if (width <= 0) return {};
  const auto size = static_cast<std::size_t>(width);
  const std::size_t length = utf8::length(text);
  if (length >= size) return utf8::left(text, size);
  return std::string(text) + repeated(fill, size - length);
}

std::string FitRightAligned(std::string_view text, int width, char32_t fill) {
  if (width <= 0) return {};
  const auto size = static_cast<std::size_t>(width);
  const std::size_t length = utf8::length(text);
  if (length >= size) return utf8::left(text, size);
  return repeated(fill, size - length) + std::string(text);
}

std::string FitCentred(std::string_view text, int width, char32_t fill) {
  if (width <= 0) return {};
  const auto size = static_cast<std::size_t>(width);
  const std::size_t length = utf8::length(text);
  if (length >= size) return utf8::left(text, size);
  // Only the front half is added here and FitLeftAligned supplies the rest: "ab" in width 5 gets
  // one blank in front and two behind.
  return FitLeftAligned(repeated(fill, (size - length) / 2) + std::string(text), width, fill);
}

std::string FitJustified(std::string_view text, int width, char32_t separator, char32_t fill,
                         bool trim) {
  if (width <= 0) return {};
  // Held as code points, so that one element is one character in the counts and the arithmetic
  // below.
  std::u32string line = utf8::toCodePoints(utf8::left(text, static_cast<std::size_t>(width)));
  if (separator == fill) {
    std::replace(line.begin(), line.end(), separator, U'\u00FF');
    separator = U'\u00FF';
  }
  const auto gaps = std::count(line.begin(), line.end(), separator);
  // Returning here also keeps the divisions below from dividing by zero.
  if (gaps == 0) return FitLeftAligned(utf8::fromCodePoints(line), width, fill);
  if (trim) line = utf8::toCodePoints(trimText(utf8::fromCodePoints(line)));
  // Room for all gaps together: the width less the characters that are not separators. "A B C" in
  // width 8 has 2 gaps and 5 characters, so spare is 8 + 2 - 5 = 5; gapWidth is 2 and wider is 1,
  // which gives gaps of 2 and 3.
  const auto spare =
      static_cast<std::ptrdiff_t>(width) + gaps - static_cast<std::ptrdiff_t>(line.size());
  const std::ptrdiff_t gapWidth = spare / gaps;
  const std::ptrdiff_t wider = spare - gaps * gapWidth;
  std::u32string result;
  std::ptrdiff_t fromEnd = gaps;  // the last separator is 1
  for (const char32_t c : line) {
    if (c != separator) {
      result.push_back(c);
      continue;
    }
    const std::ptrdiff_t count = std::max<std::ptrdiff_t>(0, gapWidth + (fromEnd <= wider ? 1 : 0));
    result.append(static_cast<std::size_t>(count), fill);
    --fromEnd;
  }
  return utf8::fromCodePoints(result);
}

std::string SpaceString(int count) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), ' ') : std::string();
}

std::string ZeroFillLeft(std::string_view text, int width) {
  std::string trimmed = trimText(text);
  const auto length = static_cast<std::ptrdiff_t>(utf8::length(trimmed));
  if (length >= width) return trimmed;
  // The sign counts towards the width: "-5" in width 4 needs two zeros and gives "-005".
  const auto zeros = static_cast<std::size_t>(width - length);
  // A '-' that is not followed by digits alone is plain text and gets the zeros in front: "-A" in
  // width 4 gives "00-A".
  if (trimmed.size() > 1 && trimmed.front() == '-' && isAllDigits(trimmed.substr(1)))
    return "-" + std::string(zeros, '0') + trimmed.substr(1);
  return std::string(zeros, '0') + trimmed;
}

std::string ZeroFilledInt(int width, std::int64_t value) {
  return ZeroFillLeft(std::to_string(value), width);
}

std::string ZeroFilledNumberFwd(int width, std::int64_t value) {
  return ZeroFilledInt(width, value);
}

std::string StripLeadingZeros(std::string_view text) {
  std::size_t first = 0;
  // first + 1 stops the loop before the last character, so "0" stays "0" and an empty text stays
  // empty.
  while (first + 1 < text.size() && text[first] == '0')
    ++first;
  return std::string(text.substr(first));
}

std::string ZeroPadToByteWidth(std::string_view text, int width) {
  // A width of 300 counts as 255, and a negative one as 0, which returns the text unchanged.
  // Unlike ZeroFillLeft, nothing is trimmed and a sign gets no special place: "-5" in width 4
  // gives "00-5".
  width = std::clamp(width, 0, 255);
  const auto length = static_cast<std::ptrdiff_t>(utf8::length(text));
  if (length >= width) return std::string(text);
  return std::string(static_cast<std::size_t>(width - length), '0') + std::string(text);
}

std::string TextOrDefault(std::string_view text, std::string_view fallback, bool trim) {
  const bool empty = trim ? trimText(text).empty() : text.empty();
  // trim affects the test alone; a text that is chosen comes back with its outer blanks.
  return std::string(empty ? fallback : text);
}

}  // namespace fiscal
