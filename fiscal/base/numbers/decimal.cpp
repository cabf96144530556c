/*
 * Rounds, cuts, formats and parses doubles by working on their decimal digits instead of on binary
 * fractions. A value is split into sign, digits and point position, the digits are shortened in
 * place, and the result is written as fixed text. That text is returned directly, read back as a
 * double, or, with the point moved, read as a scaled integer. Non-finite values have to be
 * filtered out before the split, which relies on an exponent being present.
 */
#include "fiscal/base/numbers/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace fiscal {

namespace {

// A finite double as sign, decimal digits and the position of the decimal point:
// value = 0.digits × 10^pointPosition.
struct DecimalDigits {
  // May stay set for a negative zero; the text writer ignores it when there are no digits.
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero
  // May be negative or exceed the digit count: 0.05 is "5" with position -1, and 1200 is "12" with
  // position 4.
  int pointPosition = 0;
};

DecimalDigits toDecimalDigits(double value) {
  DecimalDigits result;
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a shortest scientific double
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (!text.empty() && text.front() == '-') {
    result.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t ePos = text.find('e');
  const std::string_view mantissa = text.substr(0, ePos);
  int exponent = 0;
  // std::from_chars does not accept a leading plus sign, so it is stepped over.
  std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0),
                  text.data() + text.size(), exponent);
  for (const char c : mantissa) {
    if (c != '.') result.digits.push_back(c);
  }
  // Scientific text has one digit before its point, while this form has none, hence the extra one:
  // 2.675 becomes "2675" with position 1.
  result.pointPosition = exponent + 1;
  const std::size_t firstNonZero = result.digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) {
    result.digits.clear();
    result.pointPosition = 0;
  }
  while (!result.digits.empty() && result.digits.back() == '0')
    result.digits.pop_back();
  return result;
}

// Rounds the digits so that none is left below 10^-decimals; `awayFromZero` rounds halves up
// in magnitude, otherwise the digits are cut.
void roundDigits(DecimalDigits& number, int decimals, bool awayFromZero) {
  // For 2.675 at two decimals this is 1 + 2 = 3, so "267" stays and the fourth digit, 5, decides
  // the carry to "268".
  const int keep = number.pointPosition + decimals;  // digits that stay
  if (keep >= static_cast<int>(number.digits.size())) return;
  bool carry = false;
  // The value is below a tenth of the last kept place, so it cannot reach a half: 0.09 at zero
  // decimals becomes zero.
  if (keep < 0) {
    number.digits.clear();
  } else {
    // The early return above guarantees that this index exists. With nothing kept, as for 0.5 at
    // zero decimals, the carry alone produces the digit 1.
    carry = awayFromZero && number.digits[static_cast<std::size_t>(keep)] >= '5';
    number.digits.resize(static_cast<std::size_t>(keep));
  }
  if (carry) {
    std::size_t i = number.digits.size();
    while (i > 0 && number.digits[i - 1] == '9') {
      number.digits[i - 1] = '0';
      --i;
    }
    // The carry ran through every kept digit, so the number gains a place: 0.996 at two decimals
    // goes from "99" to "100", with the point one further right.
    if (i == 0) {
      number.digits.insert(number.digits.begin(), '1');
      ++number.pointPosition;
    } else {
      ++number.digits[i - 1];
    }
  }
  while (!number.digits.empty() && number.digits.back() == '0')
    number.digits.pop_back();
  // A result rounded to nothing becomes a plain zero, so -0.004 at two decimals prints without a
  // minus sign.
  if (number.digits.empty()) {
    number.pointPosition = 0;
    number.negative = false;
  }
}

std::string toFixedText(const DecimalDigits& number, int decimals) {
  std::string result;
  if (number.negative && !number.digits.empty()) result.push_back('-');
  const int size = static_cast<int>(number.digits.size());
  // Positions outside the stored digits read as zero. This supplies both the zeros after the point
  // in 0.05 and the trailing zeros of 1200.
  auto digitAt = [&](int index) {  // index 0 = first digit after "0."
    return index >= 0 && index < size ? number.digits[static_cast<std::size_t>(index)] : '0';
  };
  if (number.pointPosition <= 0) {
    result.push_back('0');
  } else {
    for (int i = 0; i < number.pointPosition; ++i)
      result.push_back(digitAt(i));
  }
  if (decimals > 0) {
    result.push_back('.');
    // Digits past `decimals` are dropped without rounding, so the caller has to round first.
    for (int i = 0; i < decimals; ++i)
      result.push_back(digitAt(number.pointPosition + i));
  }
  return result;
}

double parseFixed(const std::string& text) {
  double result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

}  // namespace

double roundHalfAwayFromZero(double value, int decimals) {
  if (!std::isfinite(value) || value == 0) return value;
  DecimalDigits number = toDecimalDigits(value);
  roundDigits(number, decimals, true);
  // Negative `decimals` affect only the rounding; the text then has no decimals. 1250 at -2
  // becomes "1300".
  return parseFixed(toFixedText(number, decimals > 0 ? decimals : 0));
}

std::string fixedDecimalText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) value = 0;
  DecimalDigits number = toDecimalDigits(value);
  roundDigits(number, decimals, true);
  return toFixedText(number, decimals);
}

double truncateDecimal(double value, int decimals) {
  if (!std::isfinite(value) || value == 0) return value;
  DecimalDigits number = toDecimalDigits(value);
  // Cutting the decimal digits keeps 1.15 at two places as 1.15, although its binary value lies
  // slightly below that.
  roundDigits(number, decimals, false);
  return parseFixed(toFixedText(number, decimals > 0 ? decimals : 0));
}

std::optional<std::int64_t> scaledInteger(double value, int decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  DecimalDigits number = toDecimalDigits(value);
  roundDigits(number, decimals, true);
  // Moving the point multiplies by a power of ten without floating-point error: 1.2345 at four
  // decimals reads as "12345". Rounding comes first, because the text writer would simply cut
  // surplus digits.
  number.pointPosition += decimals;
  const std::string text = toFixedText(number, 0);
  std::int64_t result = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  // A number too large for 64 bits fails here and gives no value.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return result;
}

std::optional<double> parseDecimalText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  if (text[0] == '+' || text[0] == '-') pos = 1;
  bool digitSeen = false;
  bool pointSeen = false;
  // The characters are checked first because std::from_chars would also accept exponents, "inf"
  // and "nan". "5." and ".5" pass, while "." and a lone sign do not.
  for (std::size_t i = pos; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digitSeen = true;
    } else if (text[i] == '.' && !pointSeen) {
      pointSeen = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digitSeen) return std::nullopt;
  const std::string_view body = text[0] == '+' ? text.substr(1) : text;
  double result = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), result);
  if (ec != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
  return result;
}

}  // namespace fiscal
