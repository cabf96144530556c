#include "app/nfe/forma_de_pagamento.h"

namespace app::nfe {

std::optional<fiscal::TpcnFormaPagamento> FormaPagamentoDoDocumento(int tipoDocumento,
                                                                    bool cartaoDeCredito) {
  using namespace fiscal;
  switch (static_cast<TipoDocumento>(tipoDocumento)) {
    case TipoDocumento::dinheiro:
      return fpDinheiro;
    case TipoDocumento::cheque:
      return fpCheque;
    case TipoDocumento::cartao:
      return cartaoDeCredito ? fpCartaoCredito : fpCartaoDebito;
    case TipoDocumento::promissoria:
    case TipoDocumento::carne:
      return fpCreditoLoja;
    case TipoDocumento::boleto:
      return fpBoletoBancario;
    case TipoDocumento::outros:
      return fpOutro;
    case TipoDocumento::pix:
      return fpPIX;
  }
  return std::nullopt;
}

}  // namespace app::nfe
