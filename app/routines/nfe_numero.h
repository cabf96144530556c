#pragma once
// NF-e numbers: each company, document model and environment has one sequence in NFE_NUMERO,
// taken through RETORNA_NUMERO_NFE in a short transaction of its own. Workstations that take a
// number at the same moment wait for one another on the sequence's row; the one that loses the
// race tries again (the procedure itself, then the whole transaction here), so every number is
// given once and none is skipped: a transaction that fails takes its number back with it.

#include <QString>

#include "app/data/database.h"

namespace app {

// How many times the transaction that takes a number is run before a lock conflict is reported.
// Each conflict means that another workstation took a number or numbered the order meanwhile.
inline constexpr int kTentativasNumeroNFe = 10;

// Takes the next number of company `idEmpresa`, model `modelo` ("55" or "65") and environment
// `ambiente` (1 production, 2 homologation) and commits it. Throws EDatabaseError (nothing
// taken), also when called inside an open transaction, which could not be retried.
int RetornaNumeroNFe(Database& database, int idEmpresa, const QString& modelo, int ambiente);

// The NF-e number of order `idPedido`: its NUMERO_DOC when it has one; otherwise the next number
// of the sequence, zero-filled to 6, written on the order in the same transaction and committed
// before this returns. Answers the order's number; throws EAbort when there is no such order and
// EDatabaseError when the number could not be taken (then the order has none).
QString NumeraPedidoNFe(Database& database, int idEmpresa, int idPedido, const QString& modelo,
                        int ambiente);

}  // namespace app
