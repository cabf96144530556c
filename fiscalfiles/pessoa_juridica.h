#pragma once
// Which company rows form one legal entity: rows whose CNPJ shares its root (the first eight
// digits) are establishments of the same legal entity, each with its own registration and
// numbering. The EFD-Contribuições is the entity's, written for its head office; the EFD ICMS/IPI
// and the Sintegra file stay each establishment's.

#include <optional>
#include <utility>
#include <vector>

#include "app/data/database.h"

namespace fiscalfiles {

struct PessoaJuridica {
  // The head office's company; none when no row of the root has the order number 0001 (the
  // head office is kept elsewhere, or was never registered here).
  std::optional<int> matriz;
  // Every establishment's company, the head office first, then by company number.
  std::vector<int> estabelecimentos;
  // Two companies of the entity with one whole CNPJ (the lower number first), when there are:
  // one establishment registered twice, which no file of the entity can declare.
  std::optional<std::pair<int, int>> cnpjRepetido;
};

// The legal entity company `empresa` is an establishment of; nullopt when there is no such
// company. The head office is the row whose CNPJ has the order number (digits 9 to 12) 0001. A
// company without a 14-digit CNPJ (a CPF, none) is an entity of its own, its own head office.
// Database errors propagate.
std::optional<PessoaJuridica> PessoaJuridicaDaEmpresa(const app::Database& conexao, int empresa);

}  // namespace fiscalfiles
