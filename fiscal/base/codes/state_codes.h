#pragma once
// The 27 Brazilian states: abbreviations and IBGE codes, row for row in one fixed order.

#include <array>
#include <string>
#include <string_view>

namespace fiscal {

inline constexpr std::array<std::string_view, 27> TabelaSiglasUF = {
    "AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
    "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};

inline constexpr std::array<int, 27> TabelaCodigosUF = {12, 27, 16, 13, 29, 23, 53, 32, 52,
                                                        21, 51, 50, 31, 15, 25, 41, 26, 22,
                                                        33, 24, 43, 11, 14, 42, 35, 28, 17};

// The IBGE code of an abbreviation compared exactly (no trimming, upper case); -1 when absent.
int SiglaUFToCodigoUF(std::string_view sigla);
// The abbreviation of an IBGE state code; the empty text when absent.
std::string CodigoUFToSiglaUF(int codigo);

}  // namespace fiscal
