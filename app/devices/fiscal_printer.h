#pragma once
// The fiscal printer (ECF) as the program's handlers and the point-of-sale routines see it: its
// clock, and the states a printer reports.

#include "fiscal/base/time/date_time.h"

namespace app {

// What the printer is doing, as it reports it.
enum TEstadoECF {
  estNaoInicializada,
  estDesconhecido,
  estLivre,
  estVenda,
  estPagamento,
  estRelatorio,
  estBloqueada,
  estRequerZ,
  estRequerX,
  estNaoFiscal
};

class FiscalPrinter {
 public:
  virtual ~FiscalPrinter() = default;
  // The printer's clock: one request to the printer. Throws when the printer does not answer.
  virtual fiscal::DateTime DataHora() = 0;
};

}  // namespace app
