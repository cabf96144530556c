/*
 * Maps between Windows-1252 bytes and Unicode with one 32-entry table for 0x80..0x9F; elsewhere
 * byte and code point are equal. The string functions apply the single-character ones in a loop.
 */
#include "fiscal/base/text/cp1252.h"

#include <array>

#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

// Bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

}  // namespace

char32_t cp1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80U];
  return byte;
}

int codePointToCp1252(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<int>(codePoint);
  }
  // Searches the table backwards: U+20AC sits at index 0 and gives byte 0x80. The controls U+0081,
  // U+008D, U+008F, U+0090 and U+009D are found as themselves, while U+0080 is not in the table
  // and gives -1.
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == codePoint) return static_cast<int>(0x80 + i);
  }
  return -1;
}

std::string utf8ToCp1252(std::string_view utf8Text, char replacement) {
  std::string result;
  result.reserve(utf8Text.size());
  std::size_t pos = 0;
  while (pos < utf8Text.size()) {
    const int byte = codePointToCp1252(utf8::decode(utf8Text, pos));
    result.push_back(byte < 0 ? replacement : static_cast<char>(byte));
  }
  return result;
}

std::string cp1252ToUtf8(std::string_view bytes) {
  std::string result;
  // The extra quarter is only an estimate, as bytes from 0x80 up take two or three bytes in UTF-8;
  // the string grows if needed.
  result.reserve(bytes.size() + bytes.size() / 4);
  for (const char byte : bytes)
    utf8::append(result, cp1252ToCodePoint(static_cast<unsigned char>(byte)));
  return result;
}

}  // namespace fiscal
