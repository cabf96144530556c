#pragma once
// The type of an item (0200 TIPO_ITEM) as both SPED files declare it: what the operations of the
// period tell of the product. The product register keeps no type of its own.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "app/data/database.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/sped/efd_icms_ipi_tipos.h"

namespace fiscalfiles {

// The type one operation tells of its product: sold under a CFOP of own production (x101, x103,
// x105, x109, x111, x116, x118, x122, x401, x402) a finished product (04); bought for the fixed
// assets (a purchase whose classification appropriates ICMS, `ativo`, or CFOP x406, x551) an asset
// (08); bought as an input of production (x101, x111, x116, x120, x122, x401, x651) a raw material
// (01); bought for use and consumption (x407, x556) 07; a service taken or given (x933) 09.
// Nothing for any other operation or a text that is no CFOP.
std::optional<fiscal::sped::TTipoItem> TipoPelaOperacao(std::string_view cfop, bool ativo);

// The products' types by what the period's operations tell: when several tell different types,
// a finished product before an asset, a raw material, use and consumption and a service.
class TiposDosItens {
 public:
  TiposDosItens() = default;
  // The items of the sales and purchases of company `empresa` from `de` to the whole of `ate`,
  // cancelled documents left out. Database errors propagate.
  TiposDosItens(app::Database& conexao, fiscal::DateTime de, fiscal::DateTime ate, int empresa);

  // Adds what one operation tells of `produto`.
  void soma(std::int64_t produto, std::string_view cfop, bool ativo);
  // The product's type: goods for resale (00) when no operation told another one.
  fiscal::sped::TTipoItem tipo(std::int64_t produto) const;

 private:
  std::map<std::int64_t, fiscal::sped::TTipoItem> tipos_;
};

}  // namespace fiscalfiles
