// Block 9 of the EFD-Contribuições feeder: the writer closes the file with its record counts.

#include "fiscalfiles/sped_pc.h"

namespace fiscalfiles {

void TSPED_PC::DadosBlocoPC_9() {
  sped_.WriteBloco_9();
  CdsConsolidacao.reset();
}

}  // namespace fiscalfiles
