/*
 * Converts between UTF-8 text and code page bytes. Windows-1252 goes through the cp1252 tables;
 * every other code page goes through an iconv converter opened for the call and closed by its
 * owner. The shared convert() loop stops at the first bad sequence, and each caller then resets
 * the converter, writes its own replacement and carries on. ConvertCodePage chains the two
 * directions with UTF-8 in between.
 */
#include "fiscal/base/text/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

constexpr int kWindows1252 = 1252;
constexpr int kUtf8 = 65001;

std::string converterName(int codePage) {
  if (codePage == kUtf8) return "UTF-8";
  if (codePage == 1200) return "UTF-16LE";
  if (codePage == 1201) return "UTF-16BE";
  if (codePage == 20127) return "ASCII";
  // These numbers map onto the ISO-8859 parts by their offset: 28591 gives ISO-8859-1 and 28605
  // gives ISO-8859-15.
  if (codePage >= 28591 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

struct IconvCloser {
  void operator()(iconv_t handle) const { iconv_close(handle); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

Converter openConverter(int codePage, bool toCodePage) {
  const std::string name = converterName(codePage);
  iconv_t handle =
      toCodePage ? iconv_open(name.c_str(), "UTF-8") : iconv_open("UTF-8", name.c_str());
  // iconv_open reports failure as -1, not null, so the check must come before the handle is
  // wrapped; otherwise the closer would be run on an invalid handle.
  if (handle == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)))
    throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
  return Converter(handle);
}

// Converts `input` as far as it goes; returns false when it stopped at an invalid or incomplete
// sequence, leaving `input` at it.
bool convert(iconv_t handle, std::string_view& input, std::string& output) {
  char buffer[256];
  while (!input.empty()) {
    char* in = const_cast<char*>(input.data());  // iconv's interface; it does not write to it
    std::size_t inLeft = input.size();
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = iconv(handle, &in, &inLeft, &out, &outLeft);
    output.append(buffer, static_cast<std::size_t>(out - buffer));
    input.remove_prefix(input.size() - inLeft);
    // E2BIG only means that the 256-byte buffer is full. What was produced is already appended and
    // the input advanced, so the loop goes on with the rest.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
  }
  return true;
}

}  // namespace

std::string WideToCodePage(std::string_view text, int codePage) {
  if (codePage == kWindows1252) return utf8ToCp1252(text, '?');
  const Converter converter = openConverter(codePage, true);
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Converts one character at a time, so a character the code page lacks costs exactly one '?'
    // and leaves its neighbours intact. decode() advances pos.
    const std::string character = utf8::fromCodePoint(utf8::decode(text, pos));
    std::string_view input = character;
    std::string bytes;
    if (convert(converter.get(), input, bytes)) {
      result += bytes;
    } else {
      // A call with null arguments puts the converter back in its initial state after the failure.
      iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
      result.push_back('?');
    }
  }
  // Close any shift state the code page keeps open.
  char buffer[16];
  char* out = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(converter.get(), nullptr, nullptr, &out, &outLeft);
  result.append(buffer, static_cast<std::size_t>(out - buffer));
  return result;
}

std::string CodePageToWide(std::string_view bytes, int codePage) {
  if (codePage == kWindows1252) return cp1252ToUtf8(bytes);
  const Converter converter = openConverter(codePage, false);
  std::string result;
  std::string_view input = bytes;
  while (!convert(converter.get(), input, result)) {
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    utf8::append(result, utf8::kReplacement);
    // Skipping one byte guarantees progress. In code page 20127, "a\xFF" followed by "b" gives
    // "a", U+FFFD and "b".
    input.remove_prefix(1);
  }
  return result;
}

std::string ConvertCodePage(std::string_view bytes, int targetCodePage, int sourceCodePage) {
  return WideToCodePage(CodePageToWide(bytes, sourceCodePage), targetCodePage);
}

}  // namespace fiscal
