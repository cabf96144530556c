#pragma once
// The payment kind of a note (tPag) from the document kind of a payment method, as the payment
// method register and the order's payments keep it, and the words that name the payment.

#include <QString>

#include <optional>
#include <string>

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
// carnê, 15 boleto, PIX 17 by a dynamic QR code or 20 by a static one (`pixEstatico`, the
// method's register), 99 other. Nothing for a number that is no document kind.
std::optional<fiscal::TpcnFormaPagamento> FormaPagamentoDoDocumento(int tipoDocumento,
                                                                    bool cartaoDeCredito,
                                                                    bool pixEstatico);

// The words of a payment (xPag): for kind 99 ("other") the payment method's description, a
// character the layout does not take (a control character, one beyond Latin-1) made a space,
// trimmed and cut to the layout's 60 characters, "OUTROS" when it has fewer than 2; empty for
// any other kind, which its code names.
std::string DescricaoDoPagamento(fiscal::TpcnFormaPagamento forma, const QString& descricao);

}  // namespace app::nfe
