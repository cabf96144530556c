#pragma once
// The DANFE settings in section "DANFE" of the tool's configuration, one key per property of the
// DANFE bases, named as the property ("PathPDF", "NumCopias", "CasasDecimais.qCom"...). Booleans
// are "1"/"0", enumerations their position, numbers with "." as decimal point.

#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/report/danfe_report.h"

namespace emissorcli {

inline constexpr const char* kSecaoDANFE = "DANFE";

// Reads the keys present into `danfe` through its setters; a missing key keeps the value, a
// position outside its enumeration is ignored. The A4 options are read when `danfe` is an A4
// DANFE, the roll options when it is a roll DANFE.
void LerIniDANFE(const fiscal::IniStore& ini, fiscal::TFiscalDFeDANFeReport& danfe);
// Writes every key; `danfe` is left as it is.
void GravarIniDANFE(fiscal::IniStore& ini, fiscal::TFiscalDFeDANFeReport& danfe);

}  // namespace emissorcli
