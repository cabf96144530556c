#pragma once
// Cases of the generated month (mes_fiscal.h) for the ICMS situations and the participants: the
// purchases of a Simples Nacional supplier with its CSOSN in the situation column, a return of
// goods sold under ICMS-ST, and a customer abroad to whom the company exports.

#include "app/data/database.h"

namespace fiscaltest {

// Changes the generated documents of `banco` into those cases, inside the caller's transaction.
// Throws app::EDatabaseError.
void AcrescentaSituacoesEExportacao(app::Database& banco);

}  // namespace fiscaltest
