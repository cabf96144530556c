#pragma once
// The consistency reader's rules of the EFD ICMS/IPI documents and their amounts, beside those of
// consistencia_fiscal.cpp: 0002 with an industrial activity, every inventory account declared, no
// negative fuel volume, cancelled notes with their key fields only, each note's value from its
// own amounts, the IPI consolidation from the analytic records, consumer notes' items worth their
// totals, and the freight indicator against the freight.

#include <string>
#include <vector>

#include "fiscal/sped/tests/verificador_sped.h"

namespace fiscaltest {

// Appends to `problemas` one message per fault the rules find in the lines of an EFD ICMS/IPI.
void ConsisteDocumentosEfdIcmsIpi(const std::vector<spedtest::LinhaSped>& linhas,
                                  std::vector<std::string>& problemas);

}  // namespace fiscaltest
