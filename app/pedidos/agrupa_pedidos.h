#pragma once
// The grouping of orders ("Agrupar"): one new open order made of the items of several, for
// example to issue one NF-e for them.

#include <optional>
#include <vector>

#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/dialog_service.h"

namespace app {

// Builds one new order from the orders `ids`, given newest first as the search lists them: its
// header from the first (customer, salesperson, classification, payment, company, delivery
// address, document data and NF-e observations; open and not delivered), then the items of
// each order in turn, each order's by item id, numbered again from 1; its totals and
// approximate taxes from those items. All in one transaction: an order that is finalized,
// cancelled or carries an NF-e key refuses the whole grouping ("O pedido " + number + " não
// pode ser agrupado. Verifique!!!"), as do an item's product that no longer exists and any
// refusal of the order and item rules; nothing is written then. The source orders are not
// changed. Answers the new order's id, loaded in CdsPedidos with its items, instalments and
// volumes; nullopt when nothing was grouped (no ids, or a refusal already shown).
std::optional<int> AgrupaPedidos(TDmTorvane& dm, DialogService& dialogs,
                                 const std::vector<int>& ids);

}  // namespace app
