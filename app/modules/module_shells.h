#pragma once
// The report module the program creates at start, whose only routine on this road is the period
// of a report's heading.

#include "app/data/client_dataset.h"
#include "fiscal/base/time/date_time.h"

namespace app {

class TDmRelatorios {
 public:
  TDmRelatorios();

  // CdsPeriodo holds one record: data_inicio = pDatai, data_final = pDataf.
  void PassaPeriodoRelatorio(fiscal::DateTime pDatai, fiscal::DateTime pDataf);

  ClientDataSet CdsPeriodo;
};

}  // namespace app
