#pragma once
// The consistency reader's rules on where the participants are, read from the reference layouts
// apart from the writers. SPED (both files, 0150): a country code of digits; CNPJ and CPF not
// both; a participant in Brazil (01058) with its municipality of seven digits other than the
// exterior's 9999999; one abroad with neither municipality, CNPJ, CPF nor registration. Sintegra
// (records 50, 51 and 53): a party of state "EX" with a CNPJ of zeros and registration "ISENTO";
// an operation with the exterior (CFOP 3xxx or 7xxx) with a party of state "EX".

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/sped/tests/verificador_sped.h"

namespace fiscaltest {

// Adds to `problemas` one message per participant (0150) of `linhas` out of place.
void ConsisteParticipantesSped(const std::vector<spedtest::LinhaSped>& linhas,
                               std::vector<std::string>& problemas);
// Adds to `problemas` one message per record of the Sintegra file `bytes` out of place.
void ConsisteExteriorSintegra(std::string_view bytes, std::vector<std::string>& problemas);

}  // namespace fiscaltest
