#pragma once
// The partial totalisers of a fiscal printer's Reducao Z as block C declares them (C420), from
// the names the point of sale stores in registro60a ("T1800", "1800", "FF", "desc", ...) or a
// SPED import stores ("01T1800", "F1", "Can-T", ...). Standard C++ only.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fiscalfiles {

struct TotalizadorParcial {
  std::string codigo;    // COD_TOT_PAR: "01T1800", "F1", "DT", "Can-T", ...
  int numero = 0;        // NR_TOT: the rate's number for "nnT…" and "nnS…", otherwise 0
  std::string situacao;  // the ICMS situation of the items it sums ("000", "060", "040",
                         // "041"); empty when it sums no goods (discounts, services, ...)
  double aliquota = 0;   // the rate of the items it sums, in percent
};

// Names the totalisers of one Reducao Z in the order they come. Each kind is numbered on its own
// from 1 (the first "F" is F1 and the first "I" is I1); a stored rate becomes the next rate
// number, "T" and its digits ("T1800" → "01T1800", rate 18); an imported code keeps its own
// number and the next of its kind follows it.
class NumeracaoTotalizadores {
 public:
  // The totaliser of a stored name (blanks around and letter case ignored); nullopt for a name
  // of no known kind that holds no digit.
  std::optional<TotalizadorParcial> classifica(std::string_view nome);

 private:
  int proximaTaxa_ = 1;
  std::map<std::string, int, std::less<>> proximos_;  // by kind: "F", "I", "N", "FS", "IS", "NS"
};

}  // namespace fiscalfiles
