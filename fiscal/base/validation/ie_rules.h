#pragma once
// The state-registration (IE) rule of the document validator, one table of layouts per UF.

#include <string>
#include <string_view>

namespace fiscal {

struct IEValidation {
  std::string message;          // empty when valid
  std::string docto;            // the registration after the fills the rule applies
  std::string digitoCalculado;  // the last check digit computed
};

// Checks a cleaned registration (no punctuation, upper case) against the layouts of `uf`.
IEValidation validateInscricaoEstadual(std::string_view docto, std::string_view uf,
                                       bool ajustarTamanho, bool exibeDigitoCorreto);

}  // namespace fiscal
