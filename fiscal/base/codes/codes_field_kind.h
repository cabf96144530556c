#pragma once
// Field kinds of the XML generator and reader: a writer and its reader use the same kind for a
// field.

namespace fiscal {

enum TpcnTipoCampo {
  tcStr,
  tcInt,
  tcDat,
  tcDatHor,
  tcEsp,
  tcDe2,
  tcDe3,
  tcDe4,
  tcDe10,
  tcHor,
  tcDe6,
  tcDatCFe,
  tcHorCFe,
  tcDatVcto,
  tcDatHorCFe,
  tcBoolStr,
  tcStrOrig,
  tcNumStr,
};

}  // namespace fiscal
