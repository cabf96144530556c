/*
 * Keeps a report's period as the single record of a client dataset, replaced on each call.
 */
#include "app/modules/module_shells.h"

namespace app {

TDmRelatorios::TDmRelatorios() {
  CdsPeriodo.addFieldDef(QStringLiteral("data_inicio"), TFieldType::ftDate);
  CdsPeriodo.addFieldDef(QStringLiteral("data_final"), TFieldType::ftDate);
}

void TDmRelatorios::PassaPeriodoRelatorio(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  // Created on the first call only; later calls reuse it, and emptying it removes the previous
  // period.
  if (!CdsPeriodo.active()) CdsPeriodo.createDataSet();
  CdsPeriodo.emptyDataSet();
  CdsPeriodo.append();
  CdsPeriodo.fieldByName(QStringLiteral("data_inicio")).setAsDateTime(pDatai);
  CdsPeriodo.fieldByName(QStringLiteral("data_final")).setAsDateTime(pDataf);
  CdsPeriodo.post();
}

}  // namespace app
