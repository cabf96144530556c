#pragma once
// The INI form of one NF-e: one section per group or list entry, one key per field. The reading
// fills a TNFe in place (it clears nothing and appends to the lists); the writing renders a note
// with the fixed Brazilian number and date formats.

#include <string>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/nfe/nfe.h"

namespace fiscal {

// What the INI form falls back on for a note that does not say: the configured layout version,
// emission type and environment.
struct TNFeIniPadroes {
  TpcnVersaoDF VersaoDF = ve400;
  TpcnTipoEmissao FormaEmissao = teNormal;
  TpcnTipoAmbiente Ambiente = taHomologacao;
};

// Reads every group of the INI form into `nfe`; the layout version, emission type and
// environment default to `padroes`. Throws EConvertError for a date or a strict integer that
// does not convert; what was read until then stays in `nfe`.
void LerNFeIni(const IniStore& ini, const TNFeIniPadroes& padroes, TNFe& nfe);

// The INI text of `nfe`: CR LF line ends, no empty lines. Checks nothing (the caller checks the
// access key). Lists are written up to their 999th entry, the most a three-digit counter names.
std::string GerarNFeIniTexto(const TNFe& nfe);

}  // namespace fiscal
