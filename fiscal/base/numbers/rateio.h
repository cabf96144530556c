#pragma once
// Sharing an amount over weights in whole cents, as a note's freight, insurance, other charges and
// discount are shared over its items.

#include <vector>

#include "fiscal/base/numbers/money.h"

namespace fiscal {

// `total` (rounded to cents) shared over `pesos` in proportion, each share in whole cents, the
// rounding rest on the last share, so the shares add up to the total; without weight the last
// share takes it all. No shares for no weights.
std::vector<Money> RateioEmCentavos(Money total, const std::vector<Money>& pesos);

}  // namespace fiscal
