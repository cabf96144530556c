#pragma once
// The services table ("FiscalNFeServicos.ini") of a screen that stays open: a local service
// started again on another port rewrites it meanwhile.

#include "fiscal/dfe/fiscal_dfe.h"

namespace app::nfe {

// Reads the services table again before a call to the authority; the component's addresses are
// loaded again only when the table changed. Throws what reading the table throws, and
// fiscal::EPastaComOSimulador, before anything is read, when the table's folder is not the
// demonstration's and holds the authority simulator's files.
void RelerTabelaDeServicos(fiscal::TFiscalDFe& componente);

}  // namespace app::nfe
