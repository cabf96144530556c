#pragma once
// Field access shared by the reading and the writing of the NF-e INI form: keys tried in their
// order of precedence, value kinds, list counters and the writer's value forms.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fiscal/base/codes/code_table.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/nfe/nfe.h"

namespace fiscal::nfe_ini {

using Keys = std::initializer_list<std::string_view>;

// The most entries a list holds: its counter has three digits.
inline constexpr int kMaxEntries = 999;

// The counter of a list entry: three digits, zero-filled.
std::string counter(int value);

// The end test shared by most lists and presence tests: neither "FIM" nor the empty text.
bool notEnd(std::string_view value);

class IniFields {
 public:
  explicit IniFields(const IniStore& ini) : ini_(ini) {}

  bool sectionExists(std::string_view section) const { return ini_.sectionExists(section); }
  // `first` + suffix when such a section exists, else `second` + suffix.
  std::string pick(std::string_view first, std::string_view second, std::string_view suffix) const;

  // The value of the first key present in the section.
  std::optional<std::string> firstPresent(std::string_view section, Keys keys) const;
  // Whether one of the keys holds a non-empty value.
  bool anyFilled(std::string_view section, Keys keys) const;

  std::string text(std::string_view section, Keys keys, std::string_view fallback = {}) const;
  // The first key holding an integer (decimal, or hexadecimal after "0x"); else `fallback`.
  // integer64 for the fields that hold up to 15 digits; integer skips a value beyond int.
  int integer(std::string_view section, Keys keys, int fallback) const;
  std::int64_t integer64(std::string_view section, Keys keys, std::int64_t fallback) const;
  // The first present key's value as a decimal integer. Throws EConvertError otherwise, also
  // when no key is present or the value does not fit the result.
  int strictInteger(std::string_view section, Keys keys) const;
  std::int64_t strictInteger64(std::string_view section, Keys keys) const;
  // "." or "," as decimal separator; `fallback` when missing, empty or unreadable.
  double number(std::string_view section, Keys keys, double fallback = 0) const;
  Money money(std::string_view section, Keys keys, Money fallback = {}) const;
  // "0" or empty gives the empty date. Throws EConvertError for a text that does not parse.
  DateTime date(std::string_view section, Keys keys) const;

  template <typename E>
  E code(std::string_view section, Keys keys, std::string_view fallback,
         CodeReading<E> (*converter)(std::string_view)) const {
    return converter(text(section, keys, fallback)).value;
  }

 private:
  const IniStore& ini_;
};

// Writes the keys of one section in the value forms of the INI form.
class IniSectionWriter {
 public:
  IniSectionWriter(IniStore& ini, std::string section) : ini_(ini), section_(std::move(section)) {}

  void text(std::string_view key, std::string_view value);
  void integer(std::string_view key, long long value);
  // The general format: up to 15 significant digits, "," as decimal separator.
  void number(std::string_view key, double value);
  void money(std::string_view key, Money value) { number(key, value.toDouble()); }
  // dd/mm/yyyy, then " hh:nn:ss" when the time of day is not zero.
  void dateTime(std::string_view key, DateTime value);
  void date(std::string_view key, DateTime value);

 private:
  IniStore& ini_;
  std::string section_;
};

// The parts of the reading and the writing, in the order of the text.
void lerItens(const IniFields& ini, TNFe& nfe);
void lerImpostos(const IniFields& ini, const std::string& item, TDetCollectionItem& det);
void lerFechamento(const IniFields& ini, TNFe& nfe);
void gravarItens(IniStore& ini, const TNFe& nfe);
void gravarImpostos(IniStore& ini, const std::string& item, const TDetCollectionItem& det);
void gravarFechamento(IniStore& ini, const TNFe& nfe);

}  // namespace fiscal::nfe_ini
