#include "fiscal/nfe/nfe_parties.h"

#include "fiscal/base/numbers/decimal.h"

namespace fiscal {

std::string TInfNFe::VersaoStr() const {
  if (versao_ <= 0) return "versao=\"2.00\"";
  return "versao=\"" + fixedDecimalText(versao_, 2) + "\"";
}

void TInfNFe::Assign(const TInfNFe& source) {
  ID = source.ID;
  versao_ = source.Versao();
}

}  // namespace fiscal
