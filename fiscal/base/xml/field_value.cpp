#include "fiscal/base/xml/field_value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"

namespace fiscal {

namespace {

// Joins the call operators of several lambdas in one object for std::visit. The handler is picked
// by overload resolution, where an exact type match wins, so a bool reaches the bool handler and
// not the integer one.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets Overloaded{...} be written without naming its lambda types, which have no names to write.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void appendTwoDigits(std::string& out, unsigned value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

std::string doubleText(double value) {
  // Catches negative zero as well, which compares equal to 0 and would otherwise print as "-0".
  if (value == 0) return "0";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // The shortest form may be scientific for very large or small values: give the plain decimal.
  if (text.find('e') == std::string::npos) return text;
  // Even 100000 comes here, since "1e+05" is shorter than its plain digits. Asking for 15 places
  // puts a decimal point in the text, so the loop below stops there and leaves the zeros of the
  // whole part alone; the point itself goes last.
  std::string plain = fixedDecimalText(value, 15);
  while (plain.back() == '0')
    plain.pop_back();
  if (plain.back() == '.') plain.pop_back();
  return plain;
}

// A fixed-point text without the zeros after its last significant decimal ("12.50" -> "12.5").
std::string shortestText(std::string text) {
  // Without this test "100" would lose its zeros and become "1".
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string moneyText(Money value) {
  return shortestText(value.toXml(Money::kDecimals));
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  text = trimView(text);
  // std::from_chars reads a minus sign but no plus, so the plus is taken off by hand. The digit
  // test after it keeps "+-5" from passing as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: "12a" and "12.0" answer nullopt, as do an empty text and a
  // number beyond 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> roundedInteger(double value) {
  // Rounds before the range test, so 2.5 gives 3 and -2.5 gives -3. The test must precede the
  // cast, because casting a double that does not fit the integer is undefined; infinity and NaN
  // are refused with it.
  const double rounded = roundHalfAwayFromZero(value, 0);
  // 2^63 is exactly representable; every double below it in magnitude fits.
  if (!std::isfinite(rounded) || rounded >= 9223372036854775808.0 ||
      rounded < -9223372036854775808.0)
    return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::string FieldValue::toText() const {
  return std::visit(Overloaded{
                        [](const std::string& text) { return text; },
                        [](std::int64_t value) { return std::to_string(value); },
                        [](double value) { return doubleText(value); },
                        [](Money value) { return moneyText(value); },
                        [](Decimal10 value) { return shortestText(value.toXml()); },
                        [](DateTime value) {
                          const DateTimeParts p = value.parts();
                          std::string text;
                          appendTwoDigits(text, p.day);
                          text.push_back('/');
                          appendTwoDigits(text, p.month);
                          text.push_back('/');
                          text += std::to_string(p.year);
                          // Midnight is taken as a date without a time: 10:30 on 25/12/2019 gives
                          // "25/12/2019 10:30:00", while 00:00:00 gives "25/12/2019".
                          if (p.hour != 0 || p.minute != 0 || p.second != 0) {
                            text.push_back(' ');
                            appendTwoDigits(text, p.hour);
                            text.push_back(':');
                            appendTwoDigits(text, p.minute);
                            text.push_back(':');
                            appendTwoDigits(text, p.second);
                          }
                          return text;
                        },
                        [](bool value) { return std::string(value ? "true" : "false"); },
                    },
                    value_);
}

std::optional<std::int64_t> FieldValue::tryInteger() const {
  return std::visit(
      Overloaded{
          [](const std::string& text) { return parseInteger(text); },
          [](std::int64_t value) { return std::optional<std::int64_t>(value); },
          [](double value) { return roundedInteger(value); },
          [](Money value) {
            // After rounding to whole amounts the units are a multiple of kScale, so the division
            // leaves no remainder.
            return std::optional<std::int64_t>(value.rounded(0).units() / Money::kScale);
          },
          [](Decimal10 value) { return parseInteger(value.toXml(0)); },
          [](DateTime value) { return roundedInteger(std::trunc(value.dayNumber())); },
          [](bool value) { return std::optional<std::int64_t>(value ? 1 : 0); },
      },
      value_);
}

std::optional<double> FieldValue::tryDouble() const {
  return std::visit(
      Overloaded{
          [](const std::string& text) -> std::optional<double> {
            // ParseFloatAnySep reports an unreadable text by throwing; the exception ends here
            // because the try form promises nullopt.
            try {
              return ParseFloatAnySep(text);
            } catch (const EConvertError&) {
              return std::nullopt;
            }
          },
          [](std::int64_t value) { return std::optional<double>(static_cast<double>(value)); },
          [](double value) {
            // Infinity and NaN have no decimal form, so they answer nullopt like an unreadable
            // text.
            return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
          },
          [](Money value) { return std::optional<double>(value.toDouble()); },
          [](Decimal10 value) { return std::optional<double>(value.toDouble()); },
          [](DateTime value) { return std::optional<double>(value.dayNumber()); },
          [](bool value) { return std::optional<double>(value ? 1.0 : 0.0); },
      },
      value_);
}

std::int64_t FieldValue::toInteger() const {
  if (const auto value = tryInteger()) return *value;
  throw EConvertError("'" + toText() + "' is not a valid integer value");
}

double FieldValue::toDouble() const {
  if (const auto value = tryDouble()) return *value;
  throw EConvertError("'" + toText() + "' is not a valid floating point value");
}

Money FieldValue::toMoney() const {
  if (const auto* money = std::get_if<Money>(&value_)) return *money;
  // Goes through the decimal text at Money's own number of places, which avoids the binary
  // rounding of a double. The double is used when that text does not parse as Money.
  if (const auto* decimal = std::get_if<Decimal10>(&value_))
    return Money::parse(decimal->toXml(Money::kDecimals))
        .value_or(Money::fromDouble(decimal->toDouble()));
  return Money::fromDouble(toDouble());
}

DateTime FieldValue::toDateTime() const {
  return std::visit(
      Overloaded{
          [](const std::string& text) { return ParseDateTimeText(text, ""); },
          [](std::int64_t value) { return DateTime::fromDayNumber(static_cast<double>(value)); },
          [](double value) { return DateTime::fromDayNumber(value); },
          [](Money value) { return DateTime::fromDayNumber(value.toDouble()); },
          [](Decimal10 value) { return DateTime::fromDayNumber(value.toDouble()); },
          [](DateTime value) { return value; },
          [this](bool) -> DateTime {
            // The handler names DateTime as its return type because std::visit needs the same type
            // from each handler, and this one only throws.
            throw EConvertError("'" + toText() + "' is not a valid date and time");
          },
      },
      value_);
}

bool FieldValue::toBoolean() const {
  return std::visit(Overloaded{
                        [](const std::string& text) {
                          const std::string_view t = trimView(text);
                          // The size is tested first, so the four indexes exist. Setting bit 0x20
                          // turns an upper-case ASCII letter into its lower-case form, which makes
                          // "TRUE" and "True" match.
                          if (t.size() == 4 && (t[0] | 0x20) == 't' && (t[1] | 0x20) == 'r' &&
                              (t[2] | 0x20) == 'u' && (t[3] | 0x20) == 'e')
                            return true;
                          const auto number = parseInteger(t);
                          // A text that is neither "true" nor an integer, such as "sim", answers
                          // false and raises no error.
                          return number.has_value() && *number != 0;
                        },
                        [](std::int64_t value) { return value != 0; },
                        [](double value) { return value != 0; },
                        [](Money value) { return !value.isZero(); },
                        [](Decimal10 value) { return !value.isZero(); },
                        [](DateTime value) { return !value.isEmpty(); },
                        [](bool value) { return value; },
                    },
                    value_);
}

}  // namespace fiscal
