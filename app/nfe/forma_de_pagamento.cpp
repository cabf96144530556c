#include "app/nfe/forma_de_pagamento.h"

namespace app::nfe {

std::optional<fiscal::TpcnFormaPagamento> FormaPagamentoDoDocumento(int tipoDocumento,
                                                                    bool cartaoDeCredito,
                                                                    bool pixEstatico) {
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
      return pixEstatico ? fpPIXEstatico : fpPIX;
  }
  return std::nullopt;
}

std::string DescricaoDoPagamento(fiscal::TpcnFormaPagamento forma, const QString& descricao) {
  if (forma != fiscal::fpOutro) return {};
  // The layout takes only the characters from the space to 'ÿ' (no control character, nothing
  // beyond Latin-1, which would leave the note outside its schema): any other is a space. It
  // counts characters, not bytes; whitespace inside is made single so that no cut leaves a space
  // at the end.
  QString texto = descricao;
  for (QChar& c : texto) {
    if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || c.unicode() > 0xff)
      c = u' ';
  }
  texto = texto.simplified();
  if (texto.size() > 60) texto = texto.left(60).trimmed();
  if (texto.size() < 2) texto = QStringLiteral("OUTROS");
  return texto.toStdString();
}

}  // namespace app::nfe
