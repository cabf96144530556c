#pragma once
// The sums of an order: its products total, its total, the approximate tax burden of its items
// and the split of the total into instalments.

#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_torvane.h"
#include "fiscal/base/numbers/money.h"

namespace app {

// `total` rounded to cents in `quantidade` instalments, each the share rounded to cents and the
// last the rest (100.00 in three: 33.33, 33.33, 33.34). Empty for a quantity below 1.
std::vector<fiscal::Money> ParcelasDoTotal(fiscal::Money total, int quantidade);

// The approximate tax burden of an order's items (the transparency law), in four decimals.
struct CargaTributaria {
  fiscal::Money total, federal, estadual, municipal;
};

// Over the items of the order that are not cancelled, each with the NCM rates of its own
// product: T = QUANTIDADE x VALOR - DESCONTO + ACRESCIMO cut to two decimals, federal =
// ALIQ_NACIONAL x T / 100, state and municipal likewise. An item whose product or NCM row is
// missing adds nothing. Database errors propagate.
CargaTributaria CargaTributariaPedido(Database& database, int idPedido);

// Puts the current order of CdsPedidos in edit mode and recomputes VALOR (the stored totals of
// its items not cancelled), VALOR_TOTAL (VALOR + OUTRAS_DESPESAS + ACRESCIMO - DESCONTO) and the
// approximate tax columns; the caller saves. Reads what the open transaction has written.
void RecalculaTotaisPedido(TDmTorvane& dm, Database& database);

// VALOR_TOTAL of the current order := VALOR + OUTRAS_DESPESAS + ACRESCIMO - DESCONTO (edit mode).
void RecalculaTotalPedido(ClientDataSet& pedidos);

}  // namespace app
