#pragma once
// The number of fields (REG included) of each EFD-Contribuições register of layout 006, from the
// summary table of the practical guide and its registers of block M, of the revenue for the
// apportionment of credits (0111) and of the NFC-e (C175), for the tests' reader
// (verificador_sped.h).

#include "fiscal/sped/tests/verificador_sped.h"

namespace spedtest {

inline const QuantidadeCampos& CamposEFDContribuicoes() {
  static const QuantidadeCampos campos{
      {"0000", 14}, {"0001", 2},  {"0100", 14}, {"0110", 5},  {"0111", 6},  {"0140", 9},
      {"0150", 13}, {"0190", 3},  {"0200", 12}, {"0990", 2},  {"A001", 2},  {"A010", 2},
      {"A100", 21}, {"A170", 18}, {"A990", 2},  {"C001", 2},  {"C010", 3},  {"C100", 29},
      {"C120", 6},  {"C170", 37}, {"C175", 18}, {"C180", 8},  {"C181", 11}, {"C185", 11},
      {"C190", 8},  {"C191", 12}, {"C195", 12}, {"C199", 6},  {"C490", 4},  {"C491", 11},
      {"C495", 11}, {"C990", 2},  {"D001", 2},  {"D990", 2},  {"F001", 2},  {"F010", 2},
      {"F500", 16}, {"F525", 11}, {"F550", 16}, {"F990", 2},  {"I001", 2},  {"I990", 2},
      {"M001", 2},  {"M100", 15}, {"M105", 10}, {"M110", 7},  {"M200", 13}, {"M210", 16},
      {"M220", 7},  {"M400", 5},  {"M410", 5},  {"M500", 15}, {"M505", 10}, {"M510", 7},
      {"M600", 13}, {"M610", 16}, {"M620", 7},  {"M800", 5},  {"M810", 5},  {"M990", 2},
      {"P001", 2},  {"P990", 2},  {"1001", 2},  {"1900", 13}, {"1990", 2},  {"9001", 2},
      {"9900", 3},  {"9990", 2},  {"9999", 2}};
  return campos;
}

// The blocks of the EFD-Contribuições in the file's order.
inline constexpr const char* kBlocosEFDContribuicoes = "0ACDFIMP19";

}  // namespace spedtest
