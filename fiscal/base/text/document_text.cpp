/*
 * Small text helpers for documents: ISO dates, zero-filled numbers, hexadecimal parsing, entity
 * decoding and substring search. Most are thin wrappers over the shared text and XML functions.
 * Hexadecimal text is decoded pair by pair through the integer parser, so both fail with the same
 * EConvertError.
 */
#include "fiscal/base/text/document_text.h"

#include <limits>
#include <optional>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/xml/xml_text.h"

namespace fiscal {

namespace {

std::optional<int> hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Byte offset of the 0-based character index `index` (the text's size when it is shorter).
std::size_t byteOffsetOfCharacter(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < index && pos < text.size(); ++i)
    utf8::decode(text, pos);
  return pos;
}

}  // namespace

std::string DataHoraToISO(DateTime dataHora) {
  const DateTimeParts p = dataHora.parts();
  return ZeroFilledInt(4, p.year) + "-" + ZeroFilledInt(2, p.month) + "-" +
         ZeroFilledInt(2, p.day) + "T" + ZeroFilledInt(2, p.hour) + ":" +
         ZeroFilledInt(2, p.minute) + ":" + ZeroFilledInt(2, p.second);
}

std::string AplicarAjusteNro(bool ajustarTagNro, std::string_view numero) {
  std::string trimmed = trimText(numero);
  // Only numbers shorter than three digits are filled, so "7" becomes "007" while "1234" and "1a"
  // stay as they are.
  if (ajustarTagNro && IsAllDigits(trimmed) && trimmed.size() < 3) {
    trimmed.insert(0, 3 - trimmed.size(), '0');
  }
  return trimmed;
}

std::string PreencherZeros(std::int64_t valor, int largura) {
  return ZeroFilledInt(largura, valor);
}

std::int64_t HexParaInteiro(std::string_view hex) {
  const auto fail = [hex] {
    return EConvertError("'" + std::string(hex) + "' is not a valid integer value");
  };
  if (hex.empty()) throw fail();
  std::uint64_t value = 0;
  for (const char c : hex) {
    const auto digit = hexDigitValue(c);
    // Tests before shifting whether the top four bits are still free, since the shift would
    // silently lose them. Leading zeros do not count against the limit, but a seventeenth
    // significant digit throws.
    if (!digit || value > (std::numeric_limits<std::uint64_t>::max() >> 4)) throw fail();
    value = value << 4 | static_cast<std::uint64_t>(*digit);
  }
  // Sixteen digits may name a negative 64-bit value, as in two's complement ("FFFFFFFFFFFFFFFF").
  return static_cast<std::int64_t>(value);
}

std::string HexParaTexto(std::string_view hex) {
  std::string text;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // Each pair is a code point, not a UTF-8 byte: "E7" gives ç, stored as two bytes. With an odd
    // length the last digit is read alone.
    utf8::append(text, static_cast<char32_t>(HexParaInteiro(hex.substr(i, 2))));
  }
  return text;
}

std::string DecodificarEntidadesXML(std::string_view texto) {
  // Trimming comes after decoding, so it also acts on blanks that were written as entities.
  return trimText(ConvertXmlEntities(texto, true));
}

bool ContemSoDigitos(std::string_view texto) {
  return IsAllDigits(texto);
}

bool DataVazia(int ano, int mes, int dia) {
  // 1899-12-30 is day zero of the OLE Automation date format.
  return ano == 1899 && mes == 12 && dia == 30;
}

int PosAPartirDe(std::string_view subTexto, std::string_view texto, int inicio) {
  if (subTexto.empty()) return 0;
  // inicio is a 1-based character position, and values below 1 count as 1.
  const std::size_t start =
      byteOffsetOfCharacter(texto, inicio < 1 ? 0 : static_cast<std::size_t>(inicio - 1));
  const std::size_t found = texto.find(subTexto, start);
  if (found == std::string_view::npos) return 0;
  // Turns the byte offset back into a 1-based character position counted from the start of texto,
  // not from inicio. For "o" in "Ação" the offset is 5, the text before it has 3 characters, and
  // the result is 4.
  return static_cast<int>(utf8::length(texto.substr(0, found))) + 1;
}

}  // namespace fiscal
