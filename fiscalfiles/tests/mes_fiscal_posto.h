#pragma once
// The varied month's fuel station as it measured its tanks and serviced a pump, and its car-wash
// services (mes_fiscal.h).

#include "app/data/database.h"

namespace fiscaltest {

// Adds to the generated month in `banco` (its stock already written), in one transaction of its
// own: a loss on gasoline tank 1 (with the LMC page that measured it), a gain on gasoline tank 3
// late in the month, a loss on diesel tank 2, an intervention that replaced nozzle 02's totaliser
// at the month's last minute, and a car-wash service order of 625,50 (classification 2, a
// service) whose product, order and item take the next numbers free in the month. Throws
// app::EDatabaseError.
void GeraMedicoesEServicosDoPosto(app::Database& banco);

}  // namespace fiscaltest
