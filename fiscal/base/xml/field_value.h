#pragma once
// The value of one XML field as the generator takes it and the reader answers it: a text, an
// integer, a floating value, a money amount, an exact ten-place decimal, a date-time or a boolean.
// Conversions between the kinds follow the fiscal rules: "." or "," as decimal separator, never the
// machine's locale.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fiscal/base/numbers/decimal10.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace fiscal {

class FieldValue {
 public:
  using Storage = std::variant<std::string, std::int64_t, double, Money, Decimal10, DateTime, bool>;

  FieldValue() = default;  // the empty text
  FieldValue(std::string text) : value_(std::move(text)) {}
  FieldValue(std::string_view text) : value_(std::string(text)) {}
  FieldValue(const char* text) : value_(std::string(text)) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) FieldValue(T value)
      : value_(static_cast<std::int64_t>(value)) {}
  FieldValue(double value) : value_(value) {}
  FieldValue(Money value) : value_(value) {}
  FieldValue(Decimal10 value) : value_(value) {}
  FieldValue(DateTime value) : value_(value) {}
  FieldValue(bool value) : value_(value) {}

  const Storage& storage() const { return value_; }
  bool isText() const { return std::holds_alternative<std::string>(value_); }

  // The value as text: texts as they are, numbers in shortest form with "." ("12.5", "-3"),
  // dates as "dd/mm/yyyy" (with " hh:nn:ss" when the time is not midnight), "true"/"false".
  std::string toText() const;

  // Integers as they are; floating and money values rounded half away from zero; a text of an
  // optional sign and digits (blanks around allowed); a date-time its day number. nullopt when
  // the text or a floating value does not convert.
  std::optional<std::int64_t> tryInteger() const;
  // A floating value; a text with "." or "," as decimal separator. nullopt when it does not
  // convert.
  std::optional<double> tryDouble() const;

  // As the try forms; throw EConvertError when the value does not convert.
  std::int64_t toInteger() const;
  double toDouble() const;
  // Money values exactly; others through toDouble.
  Money toMoney() const;
  // Date-times as they are; numbers as day numbers; texts as ParseDateTimeText reads them
  // ("25/12/2019 10:30"). Throws EConvertError for anything else.
  DateTime toDateTime() const;
  // Booleans as they are; numbers true when not zero; texts "true" (any case) or a non-zero number.
  bool toBoolean() const;

  friend bool operator==(const FieldValue&, const FieldValue&) = default;

 private:
  Storage value_;
};

}  // namespace fiscal
