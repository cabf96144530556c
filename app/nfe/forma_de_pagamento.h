#pragma once
// The payment kind of a note (tPag) from the document kind of a payment method, as the payment
// method register and the order's payments keep it.

#include <optional>

#include "fiscal/base/codes/codes_item.h"

namespace app::nfe {

// The document kinds of the payment method register ("Tipo de Documento").
enum class TipoDocumento {
  dinheiro = 0,
  cheque = 1,
  cartao = 2,
  promissoria = 3,
  carne = 4,
  boleto = 5,
  outros = 6,
  pix = 7,
};

// The NF-e payment kind of document kind `tipoDocumento`: 01 cash, 02 cheque, 03 credit card
// (04 debit card when `cartaoDeCredito` is false), 05 store credit for a promissory note or a
// carnê, 15 boleto, 17 PIX, 99 other. Nothing for a number that is no document kind.
std::optional<fiscal::TpcnFormaPagamento> FormaPagamentoDoDocumento(int tipoDocumento,
                                                                    bool cartaoDeCredito);

}  // namespace app::nfe
