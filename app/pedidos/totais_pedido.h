#pragma once
// The sums of an order: its products total, its total and the approximate tax burden of its
// items (its split into instalments is app/routines/parcelas.h).

#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/parcelas.h"
#include "fiscal/base/numbers/money.h"

namespace app {

// The approximate tax burden of an order's items (the transparency law), in four decimals.
struct CargaTributaria {
  fiscal::Money total, federal, estadual, municipal;
};

// Over the items of the order that are not cancelled, each with the NCM rates of its own
// product, on what the consumer pays for the item: T = QUANTIDADE x VALOR - DESCONTO + ACRESCIMO
// cut to two decimals, less its shares of the order's discount (DESCONTO_TOTAL, RATEIO_DESCONTO)
// plus its share of the order's other charges (RATEIO_OUTROS); federal = ALIQ_NACIONAL x T / 100,
// state and municipal likewise. An item whose product or NCM row is
// missing adds nothing. Database errors propagate.
CargaTributaria CargaTributariaPedido(Database& database, int idPedido);

// What the note of an NF-e sale (type 0, model 55) charges beyond its goods, so that the order's
// total is the note's (vNF): the order's freight and insurance, and its items' ICMS-ST, FCP-ST
// and IPI less the ICMS given up where its reason takes it off the price (the Zona Franca's), as
// the open transaction has written them; a return to the supplier of a purchase stored here with
// the purchase's ST and IPI in their place (ImpostosDaDevolucaoDeCompra). Nothing for any other
// order.
fiscal::Money EncargosDaNota(Database& database, ClientDataSet& pedidos);
// The same from the order's items as `itens` holds them, saved or not (the order entry's items
// after their taxes were computed again for values not saved yet).
fiscal::Money EncargosDaNota(ClientDataSet& pedidos, ClientDataSet& itens);

// Puts the current order of CdsPedidos in edit mode and recomputes VALOR (the stored totals of
// its items not cancelled), VALOR_TOTAL (as RecalculaTotalPedido) and the approximate tax
// columns; the caller saves. Reads what the open transaction has written.
void RecalculaTotaisPedido(TDmTorvane& dm, Database& database);

// VALOR_TOTAL of the current order := VALOR + OUTRAS_DESPESAS + ACRESCIMO - DESCONTO plus what its
// note charges beyond its goods (EncargosDaNota), in edit mode; of a customer's return of an NF-e
// order whose sold notes are stored here, its note's total (TotalDaDevolucao).
void RecalculaTotalPedido(ClientDataSet& pedidos, Database& database);
// The same with the items' taxes as `itens` holds them.
void RecalculaTotalPedido(ClientDataSet& pedidos, ClientDataSet& itens);
// The same, but a customer's return whose sold notes are stored here takes its note's total
// (TotalDaDevolucao), as RecalculaTotalPedido(pedidos, database) gives it.
void RecalculaTotalPedido(ClientDataSet& pedidos, ClientDataSet& itens, Database& database);

}  // namespace app
