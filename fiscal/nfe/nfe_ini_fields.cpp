#include "fiscal/nfe/nfe_ini_fields.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_mask.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/format_settings.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"

namespace fiscal::nfe_ini {

namespace {

// Decimal digits with an optional sign, or hexadecimal digits after "0x" or "$".
std::optional<std::int64_t> parseInteger(std::string_view text) {
  int base = 10;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  std::int64_t magnitude = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, magnitude, base);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return negative ? -magnitude : magnitude;
}

bool fitsInt(std::int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace

std::string counter(int value) {
  return ZeroFilledInt(3, value);
}

bool notEnd(std::string_view value) {
  return !value.empty() && value != "FIM";
}

std::string IniFields::pick(std::string_view first, std::string_view second,
                            std::string_view suffix) const {
  std::string name = std::string(first) + std::string(suffix);
  if (ini_.sectionExists(name)) return name;
  return std::string(second) + std::string(suffix);
}

std::optional<std::string> IniFields::firstPresent(std::string_view section, Keys keys) const {
  for (std::string_view key : keys) {
    if (auto value = ini_.value(section, key)) return value;
  }
  return std::nullopt;
}

bool IniFields::anyFilled(std::string_view section, Keys keys) const {
  for (std::string_view key : keys) {
    const auto value = ini_.value(section, key);
    if (value && !value->empty()) return true;
  }
  return false;
}

std::string IniFields::text(std::string_view section, Keys keys, std::string_view fallback) const {
  if (auto value = firstPresent(section, keys)) return *value;
  return std::string(fallback);
}

int IniFields::integer(std::string_view section, Keys keys, int fallback) const {
  for (std::string_view key : keys) {
    const auto value = ini_.value(section, key);
    if (!value) continue;
    if (auto parsed = parseInteger(*value); parsed && fitsInt(*parsed))
      return static_cast<int>(*parsed);
  }
  return fallback;
}

std::int64_t IniFields::integer64(std::string_view section, Keys keys,
                                  std::int64_t fallback) const {
  for (std::string_view key : keys) {
    const auto value = ini_.value(section, key);
    if (!value) continue;
    if (auto parsed = parseInteger(*value)) return *parsed;
  }
  return fallback;
}

int IniFields::strictInteger(std::string_view section, Keys keys) const {
  const std::int64_t value = strictInteger64(section, keys);
  if (!fitsInt(value))
    throw EConvertError("'" + text(section, keys) + "' is not a valid integer value");
  return static_cast<int>(value);
}

std::int64_t IniFields::strictInteger64(std::string_view section, Keys keys) const {
  const std::string value = text(section, keys);
  const std::string_view digits =
      !value.empty() && value.front() == '+' ? std::string_view(value).substr(1) : value;
  std::int64_t result = 0;
  const char* end = digits.data() + digits.size();
  const auto parsed = std::from_chars(digits.data(), end, result);
  if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != end)
    throw EConvertError("'" + value + "' is not a valid integer value");
  return result;
}

double IniFields::number(std::string_view section, Keys keys, double fallback) const {
  const auto value = firstPresent(section, keys);
  if (!value) return fallback;
  return ParseFloatOr(*value, fallback);
}

Money IniFields::money(std::string_view section, Keys keys, Money fallback) const {
  const auto value = firstPresent(section, keys);
  if (!value) return fallback;
  const std::string& trimmed = *value;
  if (trimmed.empty()) return fallback;
  try {
    return Money::fromDouble(ParseFloatAnySep(trimmed));
  } catch (const EConvertError&) {
    return fallback;
  }
}

DateTime IniFields::date(std::string_view section, Keys keys) const {
  return ParseDateTimeText(text(section, keys, "0"));
}

void IniSectionWriter::text(std::string_view key, std::string_view value) {
  ini_.writeString(section_, key, value);
}

void IniSectionWriter::integer(std::string_view key, long long value) {
  ini_.writeString(section_, key, std::to_string(value));
}

void IniSectionWriter::number(std::string_view key, double value) {
  ini_.writeString(section_, key,
                   formatNumberMask("", value, brazilianFormat().decimalSeparator, '\0'));
}

void IniSectionWriter::dateTime(std::string_view key, DateTime value) {
  const bool withTime = value.timePart().dayNumber() != 0;
  ini_.writeString(section_, key,
                   FormatDateTimePtBr(withTime ? "dd/mm/yyyy hh:nn:ss" : "dd/mm/yyyy", value));
}

void IniSectionWriter::date(std::string_view key, DateTime value) {
  ini_.writeString(section_, key, FormatDatePtBr("dd/mm/yyyy", value));
}

}  // namespace fiscal::nfe_ini
