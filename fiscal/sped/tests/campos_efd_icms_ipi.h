#pragma once
// The number of fields (REG included) of each EFD ICMS/IPI register of layout 020, from the
// summary table of the practical guide, for the tests' reader (verificador_sped.h).

#include "fiscal/sped/tests/verificador_sped.h"

namespace spedtest {

inline const QuantidadeCampos& CamposEFDICMSIPI() {
  static const QuantidadeCampos campos{
      {"0000", 15}, {"0001", 2},  {"0002", 2},  {"0005", 10}, {"0100", 14}, {"0150", 13},
      {"0190", 3},  {"0200", 13}, {"0300", 7},  {"0305", 4},  {"0450", 3},  {"0500", 7},
      {"0600", 4},  {"0990", 2},  {"B001", 2},  {"B990", 2},  {"C001", 2},  {"C100", 29},
      {"C101", 4},  {"C110", 3},  {"C113", 10}, {"C120", 6},  {"C170", 38}, {"C171", 3},
      {"C190", 12}, {"C300", 11}, {"C320", 9},  {"C321", 10}, {"C350", 12}, {"C370", 7},
      {"C390", 9},  {"C400", 5},  {"C405", 7},  {"C420", 5},  {"C425", 7},  {"C460", 10},
      {"C470", 11}, {"C490", 8},  {"C990", 2},  {"D001", 2},  {"D990", 2},  {"E001", 2},
      {"E100", 3},  {"E110", 15}, {"E111", 4},  {"E116", 10}, {"E200", 4},  {"E210", 15},
      {"E250", 10}, {"E300", 4},  {"E310", 22}, {"E316", 10}, {"E500", 4},  {"E510", 6},
      {"E520", 8},  {"E990", 2},  {"G001", 2},  {"G110", 10}, {"G125", 10}, {"G130", 9},
      {"G140", 9},  {"G990", 2},  {"H001", 2},  {"H005", 4},  {"H010", 11}, {"H990", 2},
      {"K001", 2},  {"K990", 2},  {"1001", 2},  {"1010", 14}, {"1300", 11}, {"1310", 11},
      {"1320", 11}, {"1350", 5},  {"1360", 3},  {"1370", 4},  {"1990", 2},  {"9001", 2},
      {"9900", 3},  {"9990", 2},  {"9999", 2}};
  return campos;
}

// The blocks of the EFD ICMS/IPI in the file's order.
inline constexpr const char* kBlocosEFDICMSIPI = "0BCDEGHK19";

}  // namespace spedtest
