#include "fiscal/base/codes/state_codes.h"

namespace fiscal {

int SiglaUFToCodigoUF(std::string_view sigla) {
  for (std::size_t i = 0; i < TabelaSiglasUF.size(); ++i) {
    if (TabelaSiglasUF[i] == sigla) return TabelaCodigosUF[i];
  }
  return -1;
}

std::string CodigoUFToSiglaUF(int codigo) {
  for (std::size_t i = 0; i < TabelaCodigosUF.size(); ++i) {
    if (TabelaCodigosUF[i] == codigo) return std::string(TabelaSiglasUF[i]);
  }
  return {};
}

}  // namespace fiscal
