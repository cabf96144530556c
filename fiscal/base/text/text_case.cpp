#include "fiscal/base/text/text_case.h"

#include <algorithm>

namespace fiscal {

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = upperAscii(c);
  return out;
}

std::string upperCaseLatin(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte >= 'a' && byte <= 'z') {
      out[i] = static_cast<char>(byte - ('a' - 'A'));
    } else if (byte == 0xC3 && i + 1 < out.size()) {
      // U+00E0..U+00FE (except U+00F7, the division sign) are C3 A0..C3 BE; their capitals are
      // C3 80..C3 9E.
      const auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
        out[i + 1] = static_cast<char>(next - 0x20);
      }
      ++i;
    }
  }
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // ASCII bytes compare in place; the first other byte hands the rest to the full folding.
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) return upperCaseLatin(a.substr(i)) == upperCaseLatin(b.substr(i));
    const auto upperX = x >= 'a' && x <= 'z' ? x - ('a' - 'A') : x;
    const auto upperY = y >= 'a' && y <= 'z' ? y - ('a' - 'A') : y;
    if (upperX != upperY) return false;
  }
  return true;
}

int compareIgnoringCase(std::string_view a, std::string_view b) {
  return upperCaseLatin(a).compare(upperCaseLatin(b));
}

}  // namespace fiscal
