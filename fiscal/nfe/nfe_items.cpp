#include "fiscal/nfe/nfe_items.h"

#include <array>
#include <charconv>
#include <string_view>

namespace fiscal {

namespace {

constexpr std::array<std::string_view, 18> kCombustiveis = {
    "01 - ALCOOL",
    "02 - GASOLINA",
    "03 - DIESEL",
    "04 - GASOGENIO",
    "05 - GAS METANO",
    "06 - ELETRICO/FONTE INTERNA",
    "07 - ELETRICO/FONTE EXTERNA",
    "08 - GASOL/GAS NATURAL COMBUSTIVEL",
    "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
    "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
    "11 - VIDE/CAMPO/OBSERVACAO",
    "12 - ALCOOL/GAS NATURAL VEICULAR",
    "13 - GASOLINA/GAS NATURAL VEICULAR",
    "14 - DIESEL/GAS NATURAL VEICULAR",
    "15 - GAS NATURAL VEICULAR",
    "16 - ALCOOL/GASOLINA",
    "17 - GASOLINA/ALCOOL/GAS NATURAL",
    "18 - GASOLINA/ELETRICO",
};

// tpComb as an integer; 0 when it is not one.
int fuelCode(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int code = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return code;
}

}  // namespace

std::string TveicProd::CombDescricao() const {
  const int code = fuelCode(tpComb);
  if (code < 1 || code > static_cast<int>(kCombustiveis.size())) return tpComb;
  return std::string(kCombustiveis[static_cast<std::size_t>(code - 1)]);
}

}  // namespace fiscal
