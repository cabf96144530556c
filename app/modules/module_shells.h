#pragma once
// The data module the program creates at start for the fuel station, present as a (nearly) empty
// module until that part fills it; and the report module, whose only routine on this road is the
// period of a report's heading.

#include "app/data/client_dataset.h"
#include "app/modules/combustivel_nfe.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// The fuel station. Until its tables and routines are built, an NF-e's fuel items change
// nothing.
class TDmPosto : public CombustivelNFe {
 public:
  void VerificaGeraAbsProdCombustivel(int /*IDPedido*/, const QString& /*NumeroDoc*/) override {}
  void VerificaAlteraStatusAbastecimento(int /*pIDPedido*/, bool /*Cancelamento*/) override {}
};

class TDmRelatorios {
 public:
  TDmRelatorios();

  // CdsPeriodo holds one record: data_inicio = pDatai, data_final = pDataf.
  void PassaPeriodoRelatorio(fiscal::DateTime pDatai, fiscal::DateTime pDataf);

  ClientDataSet CdsPeriodo;
};

}  // namespace app
