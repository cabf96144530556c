#pragma once
// The records of the demonstration on this machine (run.sh --demonstracao): the customer every
// homologation note goes to and three products with their taxes, each only when its key is free.

#include "app/data/database.h"

namespace app {

// Customer 1, named after the homologation recipient (the note itself carries the whole text the
// homologation environment requires, which is longer than the name column), in São Paulo; products
// 1 to 3 (with their NCM rows, whose approximate tax rates carry the source "exemplo da
// demonstração (não IBPT)", and, per state, CST 000, ICMS 18 % and CFOP 5102 inside São Paulo,
// 6102 outside). One transaction.
void InsereDadosDemonstracao(Database& database);

}  // namespace app
