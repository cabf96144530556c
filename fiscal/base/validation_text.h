#pragma once
// Small text steps the validators and masks share until the general text utilities land.

#include <string>
#include <string_view>

#include "fiscal/base/utf8.h"

namespace fiscal::validation_text {

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

inline std::string keepDigits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (isDigit(c)) out += c;
  return out;
}

inline bool isAllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isDigit(c)) return false;
  return true;
}

// Drops leading and trailing characters up to the blank (control characters and blanks).
inline std::string trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
    ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
    --last;
  return std::string(text.substr(first, last - first));
}

// Fill in front up to `width` characters; a longer text keeps its first `width` characters.
inline std::string fitRightAligned(std::string_view text, std::size_t width, char fill) {
  const std::size_t length = utf8::length(text);
  if (length >= width) return utf8::left(text, width);
  return std::string(width - length, fill) + std::string(text);
}

inline std::string stripLeadingZeros(std::string_view text) {
  std::size_t first = 0;
  while (first + 1 < text.size() && text[first] == '0')
    ++first;
  return std::string(text.substr(first));
}

}  // namespace fiscal::validation_text
