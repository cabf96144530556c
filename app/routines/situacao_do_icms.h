#pragma once
// An item's ICMS situation as the note writes it: read once here for the note's builder and for
// the checks made before the note takes its number (the company's regime is regimeDaNota).

#include <QString>

#include "app/routines/icms_monofasico.h"
#include "fiscal/base/codes/codes_tax.h"
#include "fiscal/nfe/nfe_items.h"

namespace app {

// The two digits of a situation stored with the goods' origin before it ("010" gives "10").
inline QString cstSemOrigem(const QString& cst) {
  const QString codigo = cst.trimmed();
  return codigo.size() == 3 ? codigo.mid(1) : codigo;
}

// Puts on `icms` the situation the note gives an item of stored CST `cst` (with or without its
// origin digit) and CSOSN `csosn` under regime `crt`: the CSOSN in the Simples Nacional, but for
// a fuel (`combustivel` "S") whose ICMS was retained before, which goes out under CST 61 (the
// authority takes no CSOSN for it); the CST in the other regimes.
inline void poeSituacaoDoIcms(fiscal::TpcnCRT crt, const QString& cst, const QString& csosn,
                              const QString& combustivel, fiscal::TICMS& icms) {
  using namespace fiscal;
  if (crt == crtSimplesNacional) {
    icms.CSOSN = StrToCSOSNIcms(csosn.trimmed().toStdString()).value;
    if (combustivel.trimmed() == QLatin1String("S") && retidaAnteriormente(cst)) icms.CST = cst61;
  } else if (crt == crtSimplesExcessoReceita || crt == crtRegimeNormal) {
    icms.CST = StrToCSTIcms(cstSemOrigem(cst).toStdString()).value;
  }
}

}  // namespace app
