#pragma once
// The layouts the engine draws: each reads the engine's datasets by user name and appends the
// pages of one preparation (one note, the events of the list, one voiding).

#include <vector>

#include "fiscal/danfe/render/relatorio.h"

namespace fiscal {

// The page every layout starts from: the layout's orientation on A4, the engine's margins.
PaginaRelatorio NovaPagina(const MotorRelatorio& motor);

// The A4 DANFE of the NF-e, portrait or landscape, with its continuation sheets.
void DesenharDANFE(const MotorRelatorio& motor, std::vector<PaginaRelatorio>& paginas);
// One page per event of the Eventos dataset.
void DesenharEvento(const MotorRelatorio& motor, std::vector<PaginaRelatorio>& paginas);
// The voiding of a range of numbers.
void DesenharInutilizacao(const MotorRelatorio& motor, std::vector<PaginaRelatorio>& paginas);

}  // namespace fiscal
