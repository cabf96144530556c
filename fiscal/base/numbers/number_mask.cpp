/*
 * Formats a number by a mask of digit placeholders with literal text around them, or in a general
 * form of up to 15 significant digits when the mask is empty. The mask is first reduced to a
 * layout of prefix, suffix, grouping and digit counts. The value is then rounded to the largest
 * number of decimals the layout allows, and its digits are trimmed or filled to the minimum
 * counts. The separators come from the caller; inside the mask the point and comma have fixed
 * roles.
 */
#include "fiscal/base/numbers/number_mask.h"

#include <charconv>
#include <cmath>

#include "fiscal/base/numbers/decimal.h"

namespace fiscal {

namespace {

constexpr std::string_view kPlaceholders = "0#.,";

// The views point into the mask, so a layout must not outlive the mask text.
struct MaskLayout {
  std::string_view prefix;
  std::string_view suffix;
  bool grouping = false;
  std::size_t minimumIntegerDigits = 0;
  // The most decimals that can appear, and the place at which the value is rounded.
  int decimals = 0;
  std::size_t minimumDecimals = 0;
};

MaskLayout parseMask(std::string_view mask) {
  MaskLayout layout;
  const std::size_t first = mask.find_first_of(kPlaceholders);
  if (first == std::string_view::npos) {
    layout.prefix = mask;
    return layout;
  }
  const std::size_t last = mask.find_last_of(kPlaceholders);
  layout.prefix = mask.substr(0, first);
  layout.suffix = mask.substr(last + 1);
  const std::string_view body = mask.substr(first, last - first + 1);
  const std::size_t point = body.find('.');
  const std::string_view integerPart = body.substr(0, point);
  const std::string_view decimalPart =
      point == std::string_view::npos ? std::string_view() : body.substr(point + 1);

  layout.grouping = integerPart.find(',') != std::string_view::npos;
  bool zeroSeen = false;
  for (const char c : integerPart) {
    zeroSeen = zeroSeen || c == '0';
    // Each placeholder from the first '0' on forces a digit, so "#,##0" needs one and "0##" needs
    // three.
    if (zeroSeen && (c == '0' || c == '#')) ++layout.minimumIntegerDigits;
  }
  for (const char c : decimalPart) {
    if (c != '0' && c != '#') continue;
    ++layout.decimals;
    // Decimals are required up to the last '0': "0.0#" allows two and requires one, while "0.#0"
    // requires both.
    if (c == '0') layout.minimumDecimals = static_cast<std::size_t>(layout.decimals);
  }
  return layout;
}

std::string grouped(const std::string& digits, char separator) {
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in wherever a multiple of three digits remains, except at the start:
    // "1234567" is split before the 2 and before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) result.push_back(separator);
    result.push_back(digits[i]);
  }
  return result;
}

// Up to 15 significant digits: fixed between 1E-5 and 1E15, exponent form outside.
std::string generalText(double value, char decimalSeparator) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  // This also gives negative zero as "0", without a sign.
  if (value == 0) return "0";
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  (void)ec;  // 64 bytes hold any 15-digit scientific double
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const bool negative = text.front() == '-';
  const std::size_t ePos = text.find('e');
  std::string digits;
  // The position of the 'e' counts a leading minus sign, so the length has to be reduced by it.
  for (const char c : text.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  int exponent = 0;
  const std::string_view exponentText = text.substr(ePos + (text[ePos + 1] == '+' ? 2 : 1));
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  std::string result = negative ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      result += "0";
      result.push_back(decimalSeparator);
      // 0.00125 has digits "125" and exponent -3, so two zeros follow the separator.
      result.append(static_cast<std::size_t>(-exponent - 1), '0');
      result += digits;
    } else {
      const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= integerDigits) {
        // The digits ran out before the point: 1500 is "15" with exponent 3 and is filled to four
        // digits.
        result += digits + std::string(integerDigits - digits.size(), '0');
      } else {
        result += digits.substr(0, integerDigits);
        result.push_back(decimalSeparator);
        result += digits.substr(integerDigits);
      }
    }
    return result;
  }
  result.push_back(digits.front());
  if (digits.size() > 1) {
    result.push_back(decimalSeparator);
    result += digits.substr(1);
  }
  return result + "E" + std::to_string(exponent);
}

}  // namespace

std::string formatNumberMask(std::string_view mask, double value, char decimalSeparator,
                             char thousandSeparator) {
  if (mask.empty()) return generalText(value, decimalSeparator);
  const MaskLayout layout = parseMask(mask);
  // With a mask, a non-finite value is formatted as zero, unlike in the general form.
  const std::string fixed = fixedDecimalText(value, layout.decimals);
  const bool negative = fixed.front() == '-';
  const std::size_t start = negative ? 1 : 0;
  const std::size_t point = fixed.find('.');
  std::string integerDigits =
      fixed.substr(start, point == std::string::npos ? point : point - start);
  std::string decimalDigits = point == std::string::npos ? std::string() : fixed.substr(point + 1);

  // The lone "0" of a value below one is removed as well, since the search then finds nothing and
  // the whole text is erased. The minimum count restores it, so 0.5 has no integer digit under
  // "#.##" but shows 0 under "0.00".
  integerDigits.erase(0, integerDigits.find_first_not_of('0'));
  if (integerDigits.size() < layout.minimumIntegerDigits)
    integerDigits.insert(0, layout.minimumIntegerDigits - integerDigits.size(), '0');
  // Under "0.00##" the value 1.5 is first "1.5000" and is trimmed to "1.50".
  while (decimalDigits.size() > layout.minimumDecimals && decimalDigits.back() == '0')
    decimalDigits.pop_back();

  // The minus sign goes before the prefix, not directly before the digits.
  std::string result(negative ? "-" : "");
  result += layout.prefix;
  // Grouping follows the zero fill, so filled zeros are grouped too. A null separator turns
  // grouping off.
  result += layout.grouping && thousandSeparator != '\0' ? grouped(integerDigits, thousandSeparator)
                                                         : integerDigits;
  // The separator is left out when no decimals remain, so 1 under "0.##" gives "1".
  if (!decimalDigits.empty()) {
    result.push_back(decimalSeparator);
    result += decimalDigits;
  }
  result += layout.suffix;
  return result;
}

}  // namespace fiscal
