/*
 * Moves text between UTF-8, Windows-1252 and hexadecimal digits. The functions that read bytes
 * share one decision: valid UTF-8 passes untouched and anything else is converted from
 * Windows-1252. The outgoing functions copy the text as it is, because it is already UTF-8.
 */
#include "fiscal/base/text/text_encoding.h"

#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string NativeText(std::string_view text) {
  return std::string(text);
}

std::string NativeToUtf8Bytes(std::string_view text) {
  return std::string(text);
}

std::string Utf8BytesToNative(std::string_view bytes) {
  // The test covers the whole input, so one malformed byte makes all of it read as Windows-1252,
  // its valid UTF-8 sequences included.
  return utf8::isValid(bytes) ? std::string(bytes) : cp1252ToUtf8(bytes);
}

std::string ThroughAnsiCodePage(std::string_view text) {
  return utf8::isValid(text) ? std::string(text) : utf8::fromCodePoints(utf8::toCodePoints(text));
}

std::string NativeToAnsi(std::string_view text) {
  return std::string(text);
}

std::string AnsiToNative(std::string_view bytes) {
  return Utf8BytesToNative(bytes);
}

char ByteAsChar(unsigned char byte) {
  return static_cast<char>(byte);
}

std::string BytesToText(std::string_view bytes, bool isUtf8) {
  return isUtf8 ? Utf8BytesToNative(bytes) : AnsiToNative(bytes);
}

int TextLength(std::string_view text) {
  return static_cast<int>(utf8::length(text));
}

std::string HexTextToBytes(std::string_view text) {
  const std::string trimmed = trimText(text);
  std::string result;
  // The bound keeps i + 1 inside the text, and the step of two passes over a bad pair too, so
  // later pairs stay aligned.
  for (std::size_t i = 0; i + 1 < trimmed.size(); i += 2) {
    const int high = hexValue(trimmed[i]);
    const int low = hexValue(trimmed[i + 1]);
    result.push_back(high < 0 || low < 0 ? ' ' : static_cast<char>(high * 16 + low));
  }
  return result;
}

std::string BytesToHexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Unsigned first: a byte from 0x80 up may be negative as a char and would index outside the
    // digit table.
    const auto byte = static_cast<unsigned char>(c);
    result.push_back(kDigits[byte >> 4U]);
    result.push_back(kDigits[byte & 0x0FU]);
  }
  return result;
}

}  // namespace fiscal
