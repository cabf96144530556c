#pragma once
// One company row per establishment: a CNPJ is the registration of one establishment, and the
// fiscal files declare each establishment once. A CNPJ a row takes at registration (a new row,
// or a row whose CNPJ changes) that another row already holds is refused, on the company screen
// and from the company file alike; rows stored so by earlier versions are refused by the legal
// entity's EFD-Contribuições, which names both.

#include <QString>

#include <optional>

#include "app/data/database.h"

namespace app {

// Where the company is being registered: the way forward the refusal gives differs.
enum class CadastroDaEmpresa { tela, arquivo };

// The refusal of CNPJ `cnpj` (any mask) for company `idEmpresa` (a row being written, stored or
// not): it names the other row that holds the same 14 digits and says how to register a branch,
// by `cadastro`. Nothing when no other row holds it, when `cnpj` is no 14-digit CNPJ (one person
// registers each rural property of one CPF) and when the row already holds it (left as an earlier
// version stored it). Database errors propagate.
std::optional<QString> RecusaCnpjDeOutraEmpresa(const Database& database, int idEmpresa,
                                                const QString& cnpj, CadastroDaEmpresa cadastro);

}  // namespace app
