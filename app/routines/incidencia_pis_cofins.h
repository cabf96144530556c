#pragma once
// The company's incidence of PIS and COFINS as the operator gives it where the company is
// registered (the company file, the company's screen): kept in config.ini's [REGIME_APURACAO]
// INCIDENCIA, which the EFD-Contribuições reads too, with INCIDENCIA_INFORMADA=1 beside it.
//
// A first start no longer writes INCIDENCIA. Earlier versions wrote INCIDENCIA=0 on every first
// start, so a 0 without the mark may be a default nobody chose: it is taken as not given, and a
// customer's return asks for it once. A 1 or a 2 no first start ever wrote: the operator put it
// there, and it stands as given.

#include <QString>

#include <filesystem>
#include <optional>

#include "app/data/database.h"
#include "app/routines/pis_cofins_do_item.h"

namespace fiscal {
class IniStore;
}

namespace app {

// The incidence config.ini of folder `pastaDoPrograma` holds as given by the operator; nothing
// when the file or the key is missing, the value is none of 0, 1, 2, or it is the 0 of an earlier
// first start (without the mark).
std::optional<IncidenciaPisCofins> incidenciaInformada(
    const std::filesystem::path& pastaDoPrograma);
// The same of settings `ini` already read, whatever file they came from (the --config of a
// headless driver, a settings screen's).
std::optional<IncidenciaPisCofins> incidenciaInformada(const fiscal::IniStore& ini);

// The incidence read from text `texto` ("0", "1", "2", as the company file and the screen take
// it); nothing for any other text.
std::optional<IncidenciaPisCofins> incidenciaDoTexto(const QString& texto);

// Writes `incidencia` into config.ini of `pastaDoPrograma` (created when missing), with its mark.
void gravaIncidencia(const std::filesystem::path& pastaDoPrograma, IncidenciaPisCofins incidencia);
// Writes `incidencia` with its mark into settings `ini`, which the caller saves.
void gravaIncidencia(fiscal::IniStore& ini, IncidenciaPisCofins incidencia);

// What the operator is told of the ways to give the incidence in the program.
QString ondeInformarIncidencia();

// The sentence that refuses a customer's return of company `empresa` while the incidence is not
// given (incidenciaInformada of `pastaDoPrograma`): it decides the PIS and COFINS the return's
// items take back. Nothing for a Simples Nacional company (CRT 1 or 2: its returns are 99,
// whatever the incidence) or once the incidence is given.
std::optional<QString> recusaDaDevolucaoSemIncidencia(const Database& database, int empresa,
                                                      const std::filesystem::path& pastaDoPrograma);

}  // namespace app
