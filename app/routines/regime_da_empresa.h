#pragma once
// The company's tax regime as the notes and the fiscal files read it: EMPRESA.CRT, 0 Simples
// Nacional, 1 Simples Nacional over the revenue sub-limit, 2 normal regime (the note's <CRT> 1, 2,
// 3), and whether it still waits for the operator's word (CRT_A_CONFIRMAR). The one decision of
// whether a note or a fiscal file may be made under it stands here.

#include <QString>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "app/data/database.h"
#include "fiscal/base/codes/codes_identification.h"

namespace app {

// What is made under the company's regime.
enum class DocumentoDoRegime { nota, efdIcmsIpi, efdContribuicoes, sintegra };

// The sentence that refuses `documento` of company `empresa`, or nothing when it may be made:
// every document while the company's regime is to be confirmed (it names the setting and the
// commands that confirm it, emissor-criabanco of `pastaDoPrograma` on that folder's database,
// the company file for company 1 only), and the EFD-Contribuições of a Simples Nacional company
// (CRT 0 or 1), which files none. Nothing for a company that is not there: the caller refuses
// that as such.
std::optional<QString> recusaPeloRegime(const Database& database, int empresa,
                                        DocumentoDoRegime documento,
                                        const std::filesystem::path& pastaDoPrograma);

// Records the regime of company `empresa` as the operator confirms it, given as the note's code
// (1 Simples Nacional, 2 Simples Nacional over the sub-limit, 3 normal regime), in a transaction
// of its own. Throws ERegimeRecusado for another code or a company that is not there.
void confirmaRegime(Database& database, int empresa, int crtDaNota);

// A confirmation refused, with the operator's message.
class ERegimeRecusado : public std::runtime_error {
 public:
  explicit ERegimeRecusado(const QString& message);
};

// The company row's code of the note's code 1, 2 or 3 (0, 1, 2); nothing for another one.
std::optional<int> crtDaEmpresaPelaNota(int crtDaNota);

// The note's <CRT> of the company row's EMPRESA.CRT (0 Simples Nacional, 1 over the sub-limit,
// 2 normal regime); the normal regime for an empty or unknown code.
fiscal::TpcnCRT regimeDaNota(const QString& crtDaEmpresa);

// The note's <CRT> of company `empresa` as its row keeps it (by PK_EMPRESA); the normal regime
// for a company that is not there or keeps none.
fiscal::TpcnCRT regimeDaNotaDaEmpresa(const Database& database, int empresa);

}  // namespace app
