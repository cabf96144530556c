#pragma once
// The EFD-Contribuições rules of the consistency reader on the amounts and documents the
// validator recomputes: the PIS and COFINS of every consolidated or analytic line within a cent of
// its base times its rate; a note's header (C100) as in the EFD ICMS/IPI (a cancelled document with
// its key fields only and no children, VL_DOC from the note's own amounts, IND_FRT against the
// freight); and the credits of the period (M100/M105, M500/M505) from the entry records with a
// credit situation: none in the cumulative incidence, each rate's bases those of the entry records,
// each credit its base times its rate, its adjustments those its M110/M510 list, and what
// M200/M600 take of them.

#include <string>
#include <vector>

#include "fiscal/sped/tests/verificador_sped.h"

namespace fiscaltest {

// Appends to `problemas` one message per fault of `linhas` (an EFD-Contribuições file as the
// tests' reader split it), "linha N: ..." where the fault is on one line.
void ConsisteValoresContribuicoes(const std::vector<spedtest::LinhaSped>& linhas,
                                  std::vector<std::string>& problemas);

}  // namespace fiscaltest
