/*
 * Pads, cuts, rewrites and parses text, formats numbers, checks document numbers and derives
 * dates, each function working from its arguments or a clock. Widths arrive as int and pass
 * through one clamp before they meet unsigned lengths. The number formatters build on the padding
 * functions: a value is masked and padded with blanks, and a totaliser is then zero-filled and
 * given its separators. The two tax identifier checks share one path, which strips separators,
 * demands an exact length and recomputes both check digits.
 */
#include "app/routines/library_text.h"

#include <array>
#include <charconv>
#include <chrono>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/numbers/number_mask.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/ean13.h"

namespace app {

namespace {

// Trims U+0020 alone, so a tab or line break stays. The result is a view into `text` and must not
// outlive it.
std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// A negative width counts as 0; cast directly, it would become a huge unsigned number and the
// padding would ask for that many characters.
std::size_t widthOf(int width) {
  return width > 0 ? static_cast<std::size_t>(width) : 0;
}

// Both check digits of a CPF or CNPJ body by modulus 11; `firstWeights` holds the weights of the
// first digit, the second digit uses the same weights shifted by one position.
bool checkDigitsMatch(const std::string& digits, const std::array<int, 13>& weights,
                      std::size_t bodyLength) {
  auto digitFor = [&](std::size_t length, std::size_t weightOffset) {
    int sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
      sum += (digits[i] - '0') * weights[i + weightOffset];
    }
    // A sum of 162 leaves 8 and gives digit 3. Remainders 0 and 1 would give 11 and 10, which are
    // not single digits, so both map to 0.
    const int remainder = sum % 11;
    return remainder < 2 ? 0 : 11 - remainder;
  };
  const int first = digitFor(bodyLength, 1);
  // This sum includes the first check digit as it stands in the text, not the recomputed one; if
  // that digit is wrong, the comparison below fails anyway.
  const int second = digitFor(bodyLength + 1, 0);
  return digits[bodyLength] - '0' == first && digits[bodyLength + 1] - '0' == second;
}

std::string identifierDigits(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c == '.' || c == '-' || c == '/' || c == ' ') continue;
    digits.push_back(c);
  }
  // One character that is not a digit empties the result, so the callers' length test fails
  // instead of the character being dropped and the rest accepted.
  for (const char c : digits) {
    if (c < '0' || c > '9') return {};
  }
  return digits;
}

fiscal::DateTime withDay(fiscal::DateTime value, unsigned day) {
  fiscal::DateTimeParts parts = value.parts();
  parts.day = day;
  // If the parts form no valid date-time, the input comes back unchanged.
  return fiscal::DateTime::fromParts(parts).value_or(value);
}

}  // namespace

std::string SomenteNumeros(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    // Testing bytes is enough for UTF-8: the bytes of a multi-byte character are 0x80 or above and
    // cannot match a digit.
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

std::string ZerosEsquerda(std::string_view text, int width) {
  const std::string_view trimmed = trimBlanks(text);
  const std::size_t length = fiscal::utf8::length(trimmed);
  // This return also guards the unsigned subtraction below, which would wrap for a text longer
  // than the width.
  if (length >= widthOf(width)) return std::string(trimmed);
  return std::string(widthOf(width) - length, '0') + std::string(trimmed);
}

std::string CompletaEspacos(std::string_view text, int mode, int width) {
  const std::size_t length = fiscal::utf8::length(text);
  if (length >= widthOf(width) || (mode != 0 && mode != 1)) return std::string(text);
  const std::string blanks(widthOf(width) - length, ' ');
  return mode == 0 ? blanks + std::string(text) : std::string(text) + blanks;
}

std::string CompletaInterrogacao(std::string_view text, int width) {
  std::string result = fiscal::utf8::left(text, widthOf(width));
  const std::size_t length = fiscal::utf8::length(result);
  result.append(widthOf(width) - length, '?');
  return result;
}

fiscal::Money TruncaDecimais(double value, int decimals) {
  // Fifteen significant digits first, so 2.67 stored as 2.669999... is not cut to 2.66.
  char buffer[40];
  // One digit before the point and 14 after it make the fifteen. to_chars writes no terminating
  // zero, so the reading back is bounded by `end`.
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  double significant = 0;
  if (ec == std::errc()) std::from_chars(buffer, end, significant);
  return fiscal::Money::fromDouble(
      fiscal::truncateDecimal(significant, decimals < 0 ? 0 : decimals));
}

std::string FormataValorAlinhado(double value, int decimals, int width) {
  const std::string mask = "0." + std::string(widthOf(decimals), '0');
  return CompletaEspacos(fiscal::formatNumberMask(mask, value, ',', '\0'), 0, width);
}

std::string FormataEncerrante(double value) {
  // Width 0 adds no blanks: 1234.5 becomes "1234,500", then "01234,500".
  std::string text = ZerosEsquerda(FormataValorAlinhado(value, 3, 0), 9);
  if (text.size() <= 9) return text.substr(0, 2) + "." + text.substr(2);
  // Wider: the integer part grouped by thousands, every digit kept.
  const std::size_t sign = text.front() == '-' ? 1 : 0;
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return text;
  const std::string digits = text.substr(sign, comma - sign);
  std::string grouped = text.substr(0, sign);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A "." goes in where the digits still to come are a multiple of three: "123456" gets it at i
    // = 3. Without `i > 0` it would also start with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  return grouped + text.substr(comma);
}

std::string SubstituiCaractere(std::string_view text, char32_t character,
                               std::string_view replacement) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (fiscal::utf8::decode(text, pos) == character) {
      result.append(replacement);
    } else {
      // The original bytes are copied rather than encoded again; decode has moved `pos` past the
      // character.
      result.append(text.substr(start, pos - start));
    }
  }
  return result;
}

std::string RemoveEComercial(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    if (c != '&') result.push_back(c);
  }
  return result;
}

int CampoData(std::string_view text, int n) {
  std::string part;
  int partsSeen = 0;
  for (const char c : text) {
    if (c != '/') {
      part.push_back(c);
      continue;
    }
    ++partsSeen;
    // Stopping here leaves the n-th part in `part`. When n is never reached, the loop ends with
    // the last part there instead.
    if (partsSeen == n) break;
    part.clear();
  }
  int result = 0;
  const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), result);
  // The whole part must be consumed, so "30 " and "30d" throw, as does a number too large for int.
  if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) {
    throw fiscal::EConvertError("'" + part + "' is not a valid integer value");
  }
  return result;
}

double FatorMargem(std::string_view mode, double margin) {
  if (mode == "P") return (100 + margin) / 100;
  if (mode == "N") return (100 - margin) / 100;
  return 0;
}

bool ValidaCNPJ(std::string_view text) {
  const std::string digits = identifierDigits(text);
  // The length test must come before the digit check, which indexes 14 positions without looking
  // at the size.
  if (digits.size() != 14) return false;
  // Weights of the second digit; the first digit uses them from the second position on.
  static constexpr std::array<int, 13> kWeights = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  return checkDigitsMatch(digits, kWeights, 12);
}

bool ValidaDocumentoEstrangeiro(std::string_view text) {
  std::size_t pos = 0;
  int caracteres = 0;
  while (pos < text.size()) {
    const char32_t c = fiscal::utf8::decode(text, pos);
    if (c < U'!' || c > U'\u00FF') return false;
    ++caracteres;
  }
  return caracteres >= 5 && caracteres <= 20;
}

bool ValidaCPF(std::string_view text) {
  const std::string digits = identifierDigits(text);
  if (digits.size() != 11) return false;
  // The three zeros only fill the shared array size; nine body digits and the first check digit
  // use indexes 0 to 9.
  static constexpr std::array<int, 13> kWeights = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 0, 0, 0};
  return checkDigitsMatch(digits, kWeights, 9);
}

bool ValidaGTIN(std::string_view text) {
  return fiscal::IsValidEAN13(text);
}

// Each call reads the clock anew, so a date and a time taken in two calls can fall on either side
// of midnight.
fiscal::DateTime DataAtual(const fiscal::Clock& clock) {
  return clock.now().datePart();
}
fiscal::DateTime HoraAtual(const fiscal::Clock& clock) {
  return clock.now().timePart();
}
fiscal::DateTime DataAtual() {
  return DataAtual(fiscal::SystemClock());
}
fiscal::DateTime HoraAtual() {
  return HoraAtual(fiscal::SystemClock());
}

fiscal::DateTime PrimeiroDiaMes(fiscal::DateTime value) {
  return withDay(value, 1);
}

fiscal::DateTime UltimoDiaMes(fiscal::DateTime value) {
  const std::chrono::year_month_day ymd = value.toYearMonthDay();
  // The calendar resolves the last day from year and month, so February 2024 gives 29.
  const std::chrono::year_month_day_last last{ymd.year() / ymd.month() / std::chrono::last};
  return withDay(value, static_cast<unsigned>(last.day()));
}

bool AnoBissexto(fiscal::DateTime value) {
  return value.toYearMonthDay().year().is_leap();
}

std::string NomeDiaSemana(fiscal::DateTime value) {
  static constexpr std::array<const char*, 7> kNames = {"DOMINGO", "SEGUNDA", "TERCA", "QUARTA",
                                                        "QUINTA",  "SEXTA",   "SABADO"};
  // The index relies on dayOfWeek counting from 1 for Sunday to 7 for Saturday.
  return kNames[static_cast<std::size_t>(value.dayOfWeek() - 1)];
}

}  // namespace app
