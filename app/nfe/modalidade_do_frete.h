#pragma once
// Who pays the transport of an order's goods: the order's code (TRANSP_MODFRETE, as the order
// screen's transport tab keeps it) and the note's modFrete.

#include <QString>

#include "fiscal/base/codes/codes_item.h"

namespace app::nfe {

// The order's freight mode: its own code when it names who pays ("0" the seller, "1" the buyer,
// "2" a third party); else, for an order that charges freight (`cobraFrete`), "0", the seller's,
// whose freight the note charges; else "3", no freight. An order that charges freight is never
// "3": whoever typed it or left it empty.
QString ModalidadeDoFreteDoPedido(const QString& codigo, bool cobraFrete);

// The note's modFrete for the order's code, by the same rule: 0, 1 or 2, or 9 (no transport).
fiscal::TpcnModalidadeFrete ModalidadeDoFreteDaNota(const QString& codigo, bool cobraFrete);

}  // namespace app::nfe
