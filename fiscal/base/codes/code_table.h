#pragma once
// The lookup shared by every fiscal code table. A table is a list of rows, each a code text and an
// enumeration value; a value may stand in several rows and a code in several rows, and the row
// order decides: reading and writing take the LAST matching row, a reading miss the FIRST row.

#include <cstddef>
#include <string_view>

namespace fiscal {

template <typename E>
struct CodeRow {
  std::string_view code;
  E value;
};

// What reading a code gives: the value, and whether some row matched (`ok`).
template <typename E>
struct CodeReading {
  E value;
  bool ok;
};

namespace code_table_detail {

constexpr char foldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Code texts are ASCII: letters compare without case, every other byte as it stands.
constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace code_table_detail

// Reads `text` (untrimmed, case-insensitive) over every row; the last matching row wins. No match
// answers the first row's value with ok = false.
template <typename E, std::size_t N>
constexpr CodeReading<E> TextoParaValorEnum(std::string_view text, const CodeRow<E> (&rows)[N]) {
  static_assert(N > 0, "a code table has at least one row");
  const CodeRow<E>* found = nullptr;
  for (const auto& row : rows) {
    if (code_table_detail::equalsIgnoringCase(text, row.code)) found = &row;
  }
  if (found == nullptr) return {rows[0].value, false};
  return {found->value, true};
}

// The code of the last row holding `value`; "" when no row holds it.
template <typename E, std::size_t N>
constexpr std::string_view ValorEnumParaTexto(E value, const CodeRow<E> (&rows)[N]) {
  std::string_view code;
  for (const auto& row : rows) {
    if (row.value == value) code = row.code;
  }
  return code;
}

// Index tables: the code at position n belongs to the enumeration's n-th value. Reading stops at
// the FIRST code equal to `text` (case-insensitive); no match gives position 0 with ok = false.
template <std::size_t N>
constexpr CodeReading<int> TextoParaIndiceEnum(std::string_view text,
                                               const std::string_view (&codes)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (code_table_detail::equalsIgnoringCase(text, codes[i])) return {static_cast<int>(i), true};
  }
  return {0, false};
}

// The code at the value's position; "" for a position outside the list.
template <std::size_t N>
constexpr std::string_view IndiceEnumParaTexto(int index, const std::string_view (&codes)[N]) {
  if (index < 0 || static_cast<std::size_t>(index) >= N) return {};
  return codes[static_cast<std::size_t>(index)];
}

}  // namespace fiscal
