#pragma once
// The consistency reader's rules on a Sintegra file's bytes and on its notes, read from the
// reference layout apart from the writers: every record is one line of 126 characters ended by
// CR LF, in single-byte text (printable ISO 8859-1, no control byte); the records 50 of a note
// add up to its records 54 (the items' value less discount plus IPI, and the charges numbered
// 991 to 999) and the ICMS its records 53 retain; a cancelled note (situation "S") has no
// record 54.

#include <string>
#include <string_view>
#include <vector>

namespace fiscaltest {

// Adds to `problemas` one message per fault found in the Sintegra file `bytes`.
void ConsisteValoresSintegra(std::string_view bytes, std::vector<std::string>& problemas);

}  // namespace fiscaltest
