#pragma once
// ICMS situation codes as documents store them: two digits ("00", the situation alone) or three
// ("000", origin and situation), sometimes with blanks around. The feeders compare them on the
// situation: the last two characters of the trimmed code, so "000", "00" and " 100 " all read
// "00", for purchases as for sales. Standard C++ only.

#include <initializer_list>
#include <string_view>

namespace fiscalfiles {

// The situation of a stored code: the last two characters of the code without blanks around it;
// a shorter code as it stands ("" stays "").
constexpr std::string_view SituacaoICMS(std::string_view cst) {
  constexpr std::string_view brancos = " \t\r\n";
  const auto inicio = cst.find_first_not_of(brancos);
  if (inicio == std::string_view::npos) return {};
  cst = cst.substr(inicio, cst.find_last_not_of(brancos) - inicio + 1);
  return cst.size() > 2 ? cst.substr(cst.size() - 2) : cst;
}

// Whether the situation of `cst` is one of `situacoes` (each of two characters).
constexpr bool SituacaoEntre(std::string_view cst,
                             std::initializer_list<std::string_view> situacoes) {
  const std::string_view situacao = SituacaoICMS(cst);
  for (const std::string_view candidata : situacoes)
    if (situacao == candidata) return true;
  return false;
}

// The operation's own ICMS is due: taxed (00), taxed with ST (10), with a reduced base (20),
// with a reduced base and ST (70).
constexpr bool SituacaoComICMSProprio(std::string_view cst) {
  return SituacaoEntre(cst, {"00", "10", "20", "70"});
}

// ICMS by tax substitution: 10, 30, 60, 70.
constexpr bool SituacaoComICMSST(std::string_view cst) {
  return SituacaoEntre(cst, {"10", "30", "60", "70"});
}

// The ICMS base is reduced: 20, 70.
constexpr bool SituacaoComReducaoBase(std::string_view cst) {
  return SituacaoEntre(cst, {"20", "70"});
}

}  // namespace fiscalfiles
