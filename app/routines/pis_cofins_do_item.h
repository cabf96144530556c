#pragma once
// PIS and COFINS of an order item, one rule for the item's row, its note and the order screen:
// the product's situation codes and rates over the item's base, but for an item sold abroad (CFOP
// 7xxx), whose revenue is outside both contributions (Lei 10.637/2002 art. 5 I, Lei 10.833/2003
// art. 6 I): situation 08, no base, no rate, no amount, whatever the product's codes for sales at
// home. And what a note needs of its items before it takes a number.

#include <QString>

#include <optional>

#include "app/data/database.h"

namespace app {

// Whether an item of CFOP `cfop` is a sale to a customer abroad.
bool vendaAoExterior(const QString& cfop);

// The contributions of an item, amounts cut at two decimals as every item tax is.
struct PisCofinsDoItem {
  QString cstPis, cstCofins;
  double aliquotaPis = 0, aliquotaCofins = 0, base = 0, valorPis = 0, valorCofins = 0;
};

// The product's codes and rates (`cstPis`, `cstCofins`, percent rates) over `base`, or situation
// 08 with nothing for a sale abroad.
PisCofinsDoItem pisCofinsDoItem(const QString& cstPis, const QString& cstCofins, double aliquotaPis,
                                double aliquotaCofins, double base, const QString& cfop);

// Where the operator sets a product's PIS and COFINS codes, as the refusals name it.
QString ondeInformarPisCofins();

// The sentence that refuses the note (NF-e or NFC-e) of order `pedido` of company `empresa`, or
// nothing when it may be made: an item (not cancelled) without a PIS or COFINS situation code, a
// service (CFOP x933, a service taxed by the municipality's ISSQN) in an order that is not a
// service order: a note of goods carries no service; or an item without the CEST its situation
// asks for (recusaDoCestDaNota). Names the item, the product and the way forward.
std::optional<QString> recusaDosItensDaNota(const Database& database, int empresa, int pedido);

}  // namespace app
