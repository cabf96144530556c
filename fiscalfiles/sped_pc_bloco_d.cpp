// Block D of the EFD-Contribuições feeder: the program keeps no transport or communication
// services, so the block is declared without data.

#include "fiscalfiles/sped_pc.h"

namespace fiscalfiles {

void TSPED_PC::DadosBlocoPC_D() {
  sped_.Bloco_D.RegistroD001New().setCodigo("IND_MOV", fiscal::sped::imSemDados);
}

}  // namespace fiscalfiles
