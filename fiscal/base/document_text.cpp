#include "fiscal/base/document_text.h"

#include <limits>
#include <optional>

#include "fiscal/base/exceptions.h"
#include "fiscal/base/text_filters.h"
#include "fiscal/base/text_layout.h"
#include "fiscal/base/utf8.h"

namespace fiscal {

namespace {

std::optional<int> hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The code point of a numeric reference body ("#x41", "#65"); nullopt when malformed or not a
// character XML allows.
std::optional<char32_t> numericReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  char32_t value = 0;
  for (const char c : digits) {
    const auto digit = hexDigitValue(c);
    if (!digit || (!hex && *digit > 9)) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(*digit);
  }
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                       (value >= 0x20 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) ||
                       (value >= 0x10000 && value <= 0x10FFFF);
  return allowed ? std::optional<char32_t>(value) : std::nullopt;
}

std::optional<char32_t> namedReference(std::string_view name) {
  if (name == "amp") return U'&';
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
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
    if (!digit || value > (std::numeric_limits<std::uint64_t>::max() >> 4)) throw fail();
    value = value << 4 | static_cast<std::uint64_t>(*digit);
  }
  // Sixteen digits may name a negative 64-bit value, as in two's complement ("FFFFFFFFFFFFFFFF").
  return static_cast<std::int64_t>(value);
}

std::string HexParaTexto(std::string_view hex) {
  std::string text;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    utf8::append(text, static_cast<char32_t>(HexParaInteiro(hex.substr(i, 2))));
  }
  return text;
}

std::string DecodificarEntidadesXML(std::string_view texto) {
  std::string decoded;
  decoded.reserve(texto.size());
  std::size_t pos = 0;
  while (pos < texto.size()) {
    const std::size_t amp = texto.find('&', pos);
    if (amp == std::string_view::npos) {
      decoded.append(texto.substr(pos));
      break;
    }
    decoded.append(texto.substr(pos, amp - pos));
    const std::size_t semicolon = texto.find(';', amp + 1);
    std::optional<char32_t> character;
    if (semicolon != std::string_view::npos && semicolon - amp <= 12) {
      const std::string_view body = texto.substr(amp + 1, semicolon - amp - 1);
      character = body.starts_with('#') ? numericReference(body) : namedReference(body);
    }
    if (character) {
      utf8::append(decoded, *character);
      pos = semicolon + 1;
    } else {
      decoded += '&';
      pos = amp + 1;
    }
  }
  return trimText(decoded);
}

bool ContemSoDigitos(std::string_view texto) {
  return IsAllDigits(texto);
}

bool DataVazia(int ano, int mes, int dia) {
  return ano == 1899 && mes == 12 && dia == 30;
}

int PosAPartirDe(std::string_view subTexto, std::string_view texto, int inicio) {
  if (subTexto.empty()) return 0;
  const std::size_t start =
      byteOffsetOfCharacter(texto, inicio < 1 ? 0 : static_cast<std::size_t>(inicio - 1));
  const std::size_t found = texto.find(subTexto, start);
  if (found == std::string_view::npos) return 0;
  return static_cast<int>(utf8::length(texto.substr(0, found))) + 1;
}

}  // namespace fiscal
