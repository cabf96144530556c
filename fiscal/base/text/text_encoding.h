#pragma once
// Text identity and encodings. Text is UTF-8 everywhere, and the "ANSI" side of the program is
// UTF-8 too: bytes that are not valid UTF-8 are read as Windows-1252, the legacy encoding of the
// files they come from. Byte formats that need Windows-1252 use cp1252.h or code_page.h.

#include <string>
#include <string_view>

namespace fiscal {

// The text unchanged; messages of the document and DANFE code pass through it.
std::string NativeText(std::string_view text);

// The UTF-8 bytes of the text (the same bytes).
std::string NativeToUtf8Bytes(std::string_view text);

// The bytes read as UTF-8; bytes that are not valid UTF-8 are read as Windows-1252 instead.
std::string Utf8BytesToNative(std::string_view bytes);

// The text made valid UTF-8: a malformed byte becomes U+FFFD.
std::string ThroughAnsiCodePage(std::string_view text);

std::string NativeToAnsi(std::string_view text);   // the text's UTF-8 bytes
std::string AnsiToNative(std::string_view bytes);  // as Utf8BytesToNative

char ByteAsChar(unsigned char byte);

// `isUtf8`: Utf8BytesToNative, else AnsiToNative.
std::string BytesToText(std::string_view bytes, bool isUtf8);

// Number of characters.
int TextLength(std::string_view text);

// The trimmed text read as hexadecimal pairs: a pair that is not hexadecimal gives a blank byte,
// an odd last digit is dropped ("414" gives "A", "4G41" gives " A").
std::string HexTextToBytes(std::string_view text);

// Two upper-case hexadecimal digits per byte.
std::string BytesToHexText(std::string_view bytes);

}  // namespace fiscal
