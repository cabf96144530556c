#pragma once
// The freight indicator (IND_FRT) of a note's C100, the same in the EFD ICMS/IPI and the
// EFD-Contribuições, from the freight kind an order or purchase stores (TIPO_FRETE) and the
// freight the note charges (VALOR_FRETE). TIPO_FRETE holds the freight modality code the NF-e and
// both EFD files share: 0 by the sender (CIF), 1 by the recipient (FOB), 2 by a third party,
// 3 own transport of the sender, 4 own transport of the recipient, 9 no freight.

#include <cstdint>
#include <optional>

#include "fiscal/base/numbers/money.h"
#include "fiscal/sped/efd_icms_ipi_tipos.h"

namespace fiscalfiles {

// A stored kind of 0 to 4 as it is. No kind (a null column), 9 or any other value: "no freight"
// (9) when the note charges none, and "by the sender" (0) when it charges some, since the one who
// charged it on the note contracted it. Never 9 with freight charged.
inline fiscal::sped::TIndicadorFrete IndicadorFrete(std::optional<std::int64_t> tipoFrete,
                                                    fiscal::Money valorFrete) {
  using enum fiscal::sped::TIndicadorFrete;
  if (tipoFrete) {
    switch (*tipoFrete) {
      case 0:
        return tfPorContaEmitente;
      case 1:
        return tfPorContaDestinatario;
      case 2:
        return tfPorContaTerceiros;
      case 3:
        return tfProprioPorContaRemetente;
      case 4:
        return tfProprioPorContaDestinatario;
      default:
        break;
    }
  }
  return valorFrete > fiscal::Money() ? tfPorContaEmitente : tfSemCobrancaFrete;
}

}  // namespace fiscalfiles
