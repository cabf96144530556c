#pragma once
// ICMS situation codes as documents store them: two digits ("00", the situation alone) or three
// ("000", origin and situation), sometimes with blanks around. The feeders compare them on the
// situation: the last two characters of the trimmed code, so "000", "00" and " 100 " all read
// "00", for purchases as for sales. Standard C++ only.

#include <initializer_list>
#include <optional>
#include <string>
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

// The codes of the operation in the Simples Nacional (CSOSN, table B of the Simples Nacional) and
// the situation (two digits of table B of the Convênio s/n de 1970) an acquirer outside the
// Simples Nacional declares for each: taxed under the Simples with or without credit and "other"
// give 90, exemption by revenue band 40, immunity and no taxation 41, ST charged by the supplier
// (201 to 203) or before it (500) 60.
struct SituacaoDoCsosn {
  std::string_view csosn;
  std::string_view situacao;
};
inline constexpr SituacaoDoCsosn kSituacoesDoCsosn[] = {
    {"101", "90"}, {"102", "90"}, {"103", "40"}, {"201", "60"}, {"202", "60"},
    {"203", "60"}, {"300", "41"}, {"400", "41"}, {"500", "60"}, {"900", "90"},
};

// The code without the blanks around it.
constexpr std::string_view CodigoAparado(std::string_view codigo) {
  constexpr std::string_view brancos = " \t\r\n";
  const auto inicio = codigo.find_first_not_of(brancos);
  if (inicio == std::string_view::npos) return {};
  return codigo.substr(inicio, codigo.find_last_not_of(brancos) - inicio + 1);
}

// Whether the trimmed code is one of the ten CSOSN.
constexpr bool EhCsosn(std::string_view codigo) {
  codigo = CodigoAparado(codigo);
  for (const SituacaoDoCsosn& linha : kSituacoesDoCsosn)
    if (linha.csosn == codigo) return true;
  return false;
}

// Whether the trimmed code is read as a CSOSN whatever the supplier's register says: one of the
// ten but 300, 400 and 500, which also read as origin 3, 4 or 5 with situation 00. 102 and 202 also
// read as origin 1 or 2 with the fuels' situation 02, but an imported fuel taxed at the source is
// rare in a purchase and the Simples Nacional's 102 is everyday, so they stay CSOSN here.
constexpr bool SoPodeSerCsosn(std::string_view codigo) {
  codigo = CodigoAparado(codigo);
  return EhCsosn(codigo) && codigo != "300" && codigo != "400" && codigo != "500";
}

// The ICMS situation (three digits, origin first) an acquirer outside the Simples Nacional declares
// for goods its supplier sold under `csosn`, with the goods' `origem` (one digit, "0" when empty);
// nullopt when `csosn` is none of the ten or the origin is not one digit.
inline std::optional<std::string> SituacaoDoDeclarante(std::string_view csosn,
                                                       std::string_view origem) {
  csosn = CodigoAparado(csosn);
  origem = CodigoAparado(origem);
  if (origem.empty()) origem = "0";
  if (origem.size() != 1 || origem[0] < '0' || origem[0] > '8') return std::nullopt;
  for (const SituacaoDoCsosn& linha : kSituacoesDoCsosn)
    if (linha.csosn == csosn) return std::string(origem) + std::string(linha.situacao);
  return std::nullopt;
}

// The situations of table B of the Convênio s/n de 1970 as it stands since 2023: with the fuels
// whose ICMS is charged once at the source (LC 192/2022) under 02, 15, 53 and 61.
inline constexpr std::string_view kSituacoesDaTabelaB[] = {
    "00", "02", "10", "15", "20", "30", "40", "41", "50", "51", "53", "60", "61", "70", "90"};

// Whether the trimmed code is an ICMS situation with its origin: an origin from 0 to 8 and a
// situation of table B (kSituacoesDaTabelaB).
constexpr bool EhSituacaoComOrigem(std::string_view codigo) {
  codigo = CodigoAparado(codigo);
  if (codigo.size() != 3 || codigo[0] < '0' || codigo[0] > '8') return false;
  const std::string_view situacao = SituacaoICMS(codigo);
  for (const std::string_view candidata : kSituacoesDaTabelaB)
    if (situacao == candidata) return true;
  return false;
}

// CFOPs of entries whose ICMS-ST is the substitute's return credit (E210 VL_DEVOL_ST): returns of
// goods sold under ST.
constexpr bool CfopDevolucaoST(std::string_view cfop) {
  for (const std::string_view codigo : {"1410", "1411", "1414", "1415", "1660", "1661", "1662",
                                        "2410", "2411", "2414", "2415", "2660", "2661", "2662"})
    if (cfop == codigo) return true;
  return false;
}

// CFOPs of entries whose ICMS-ST is a refund of ST retained (E210 VL_RESSARC_ST).
constexpr bool CfopRessarcimentoST(std::string_view cfop) {
  return cfop == "1603" || cfop == "2603";
}

}  // namespace fiscalfiles
