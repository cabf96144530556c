#pragma once
// The ICMS charged once at the source on fuels (situations 02, 15, 53 and 61 of table B): which
// stored situations are of it, and what an order's items need before a note carries them: a
// product marked as a fuel, with its ad rem rate (PRODUTO_MONOFASICO, entered in the product
// register) unless the item's own row of PEDIDO_ITENS_MONOFASICO gives it.

#include <QString>

#include <optional>

#include "app/data/database.h"
#include "fiscal/base/numbers/money.h"

namespace app {

// Whether the code stored in an item's CST column is "102" or "202": a CSOSN of the Simples
// Nacional, never an imported fuel's situation 02, as the fiscal files read them too.
bool csosnNaColunaCst(const QString& cst);

// Whether the ICMS situation stored in an item's CST column ("061", "61", " 002 ") is one of the
// fuels' taxed once at the source: without blanks, two digits 02, 15, 53 or 61, or an origin from
// 0 to 8 before them, but for the CSOSN 102 and 202 (csosnNaColunaCst).
bool situacaoMonofasica(const QString& cst);

// Whether it is the fuels' situation 61, the ICMS retained before: the one a company in the
// Simples Nacional writes as such (group ICMS61) instead of a CSOSN.
bool retidaAnteriormente(const QString& cst);

// Where the operator enters a fuel's ad rem rate, as the refusals name it.
QString ondeInformarAdRem();

// The sentence that refuses the note of order `pedido` of company `empresa`, or nothing when it
// may be made: an item (not cancelled) whose CST column holds one of the fuels' situations while
// its product is not marked as a fuel, a CSOSN 102 or 202 there, or a fuel's item without an ad
// rem rate above zero (for 15 also the rate retained). A company in the Simples Nacional (CRT 0)
// writes its items by their CSOSN, so only its fuels' items of situation 61 are checked, for
// their rate. Names the item, the product and where to correct it.
std::optional<QString> recusaDoIcmsMonofasico(const Database& database, int empresa, int pedido);

// The ad rem rates of a product in reais per unit; empty where none is entered.
struct AdRemDoProduto {
  std::optional<fiscal::Money> adRem;
  std::optional<fiscal::Money> adRemRetencao;
};

// A rate as the operator types it: "1,4700", "1.47", "1.234,5" (reais per unit, up to four
// decimals); the empty text for none. `valido` false for any other text or a negative rate.
struct AdRemDigitado {
  bool valido = false;
  std::optional<fiscal::Money> valor;
};
AdRemDigitado adRemDoTexto(const QString& texto);
// A rate as the register shows it ("1,4700"); the empty text for none.
QString textoDoAdRem(const std::optional<fiscal::Money>& valor);

// The rates of product `produto` (both empty when it has none).
AdRemDoProduto leAdRemDoProduto(const Database& database, int produto);

// Records the rates of product `produto` within the caller's transaction, if any: a product with
// neither rate keeps no row.
void gravaAdRemDoProduto(Database& database, int produto, const AdRemDoProduto& taxas);

}  // namespace app
