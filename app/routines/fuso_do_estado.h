#pragma once
// The company's state decides the time of its notes: the process time zone (TZ) is set to the
// zone of the state, so the clock, the notes' dates and the lists' default period are the
// state's day whatever the computer's own time zone.

#include <string>
#include <string_view>

namespace app {

// The tz database zone of the Brazilian state `uf` ("MG" gives "America/Sao_Paulo", "AM"
// "America/Manaus"); empty for a text that is no state.
std::string FusoDoEstado(std::string_view uf);

// Makes the zone of `uf` the process time zone. A text that is no state changes nothing.
void AdotaFusoDoEstado(std::string_view uf);

}  // namespace app
