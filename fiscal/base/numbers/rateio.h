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

// What an order gives its note over the items: its discount (DESCONTO, of which the items already
// carry `descontoJaRateado` as their own shares), its other charges (surcharge and other
// expenses), freight and insurance.
struct EncargosDoPedido {
  Money desconto;
  Money descontoJaRateado;
  Money outros;
  Money frete;
  Money seguro;
};

// One item's shares of them.
struct ParteDoItem {
  Money desconto;  // of the discount not yet shared
  Money outros;
  Money frete;
  Money seguro;
};

// The order's amounts shared over its note's items by their gross values (`pesos`, the vProd), in
// whole cents, as the note shares them: the discount the items do not carry yet (never below
// zero), the other charges, the freight and the insurance.
std::vector<ParteDoItem> RateioDoPedido(const EncargosDoPedido& pedido,
                                        const std::vector<Money>& pesos);

}  // namespace fiscal
