#pragma once
// The products of a Sintegra file by the code its records name them with (the product's EAN13,
// or its id when it has none), as both ways of writing the file describe them in record 75.

#include <cstdint>
#include <optional>
#include <string>

#include "app/data/database.h"

namespace app {

struct ProdutoSintegra {
  std::int64_t id = 0;
  std::string ncm, descricao, unidade;  // trimmed
  double aliquotaIpi = 0, aliquotaIcms = 0, reducaoBase = 0;
};

// The product of `codigo`: the product of that EAN13 with the lowest id, or the product of that
// id when it has no EAN13; none for a code no product has. Its ICMS rate and base reduction are
// those of internal operations: of its row for the company's state `ufInterna`, which its notes
// take, where it has one with a rate; else its own. Database errors propagate.
std::optional<ProdutoSintegra> ProdutoDoCodigoSintegra(Database& db, const std::string& codigo,
                                                       const std::string& ufInterna);

}  // namespace app
