#pragma once
// The varied month's own notes at the turn of the month and with what their answers left on the
// order (mes_fiscal.h).

#include "app/data/database.h"

namespace fiscaltest {

// Changes the generated month in `banco`, in one transaction of its own: the month's last NF-e
// emitted at 23:59 of 31/03 (its stored note saying so) and authorised on 01/04; a cancelled note
// whose order was never flagged; an ICMS-ST note whose total carries 2 % of FCP-ST apart from the
// ICMS-ST; a sale in instalments; every keyed order's emission as its recorded answer keeps it.
// Throws app::EDatabaseError.
void GeraNotasNaViradaDoMes(app::Database& banco);

}  // namespace fiscaltest
