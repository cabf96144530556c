/*
 * Converts between UTF-8 bytes and code points without ever failing: bad input turns into U+FFFD.
 * Everything that reads text goes through decode, which moves a byte position forward by at least
 * one, so the loops over it end on any input and agree on what counts as one character. Everything
 * that writes code points goes through append.
 */
#include "fiscal/base/text/utf8.h"

namespace fiscal::utf8 {

namespace {

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

}  // namespace

// `pos` must be below text.size(), as the lead byte is read unchecked. The lead byte gives the
// sequence length and the top bits, and each continuation byte adds six more: C3 A9 gives 3, then
// 3 * 64 + 0x29 = 0xE9.
char32_t decode(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80U) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  char32_t codePoint = 0;
  // The smallest code point that needs this length; a lower result is an overlong form, such as C0
  // 80 for 0, and is refused below.
  char32_t minimum = 0;
  if ((lead & 0xE0U) == 0xC0U) {
    extra = 1;
    codePoint = lead & 0x1FU;
    minimum = 0x80;
  } else if ((lead & 0xF0U) == 0xE0U) {
    extra = 2;
    codePoint = lead & 0x0FU;
    minimum = 0x800;
  } else if ((lead & 0xF8U) == 0xF0U) {
    extra = 3;
    codePoint = lead & 0x07U;
    minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // The last byte needed is at pos + extra. Only the lead byte is skipped on failure, so a text
  // that ends in E2 82 yields two U+FFFD.
  if (pos + extra >= text.size()) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(byte)) {
      ++pos;
      return kReplacement;
    }
    codePoint = (codePoint << 6U) | (byte & 0x3FU);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return codePoint;
}

void append(std::string& out, char32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    codePoint = kReplacement;
  }
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (codePoint >> 6U)));
    out.push_back(static_cast<char>(0x80U | (codePoint & 0x3FU)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0U | (codePoint >> 12U)));
    out.push_back(static_cast<char>(0x80U | ((codePoint >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (codePoint & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0U | (codePoint >> 18U)));
    out.push_back(static_cast<char>(0x80U | ((codePoint >> 12U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | ((codePoint >> 6U) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (codePoint & 0x3FU)));
  }
}

std::u32string toCodePoints(std::string_view text) {
  std::u32string result;
  // A code point takes at least one byte, so the byte count is an upper bound.
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size())
    result.push_back(decode(text, pos));
  return result;
}

std::string fromCodePoints(std::u32string_view codePoints) {
  std::string result;
  result.reserve(codePoints.size());
  for (const char32_t codePoint : codePoints)
    append(result, codePoint);
  return result;
}

std::string fromCodePoint(char32_t codePoint) {
  std::string result;
  append(result, codePoint);
  return result;
}

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    decode(text, pos);
    ++count;
  }
  return count;
}

std::string substr(std::string_view text, std::size_t first, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t skipped = 0; skipped < first && pos < text.size(); ++skipped)
    decode(text, pos);
  const std::size_t start = pos;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken)
    decode(text, pos);
  // The bytes are copied as they stand, so malformed ones inside the range are kept and not
  // replaced.
  return std::string(text.substr(start, pos - start));
}

bool isValid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t before = pos;
    const char32_t codePoint = decode(text, pos);
    // U+FFFD can also be real text. It counts as an error only when the bytes at that place are
    // not its own encoding, EF BF BD.
    if (codePoint == kReplacement && text.substr(before, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

}  // namespace fiscal::utf8
