#pragma once
// The price-update question of a purchase item: what the dialog shows for the product and the
// price the operator leaves in it. The program answers it with a window; tests with a script.

#include <QString>

namespace app {

// The dialog's texts, ready for its labels.
struct AtualizacaoPreco {
  QString descricao;    // "Código do Produto: " + id, a carriage return, the description
  QString ean13;        // the product's bar code
  QString precoCompra;  // the purchase price, "#,##0.00"
  QString precoAntigo;  // the current sale price, "#,##0.00"
  QString margem;       // the margin value on the purchase price, "#,##0.00"
  QString precoNovo;    // the suggested sale price, "0.00"; also the editable field's start
};

class AtualizaPrecoPrompt {
 public:
  virtual ~AtualizaPrecoPrompt() = default;
  // Shows the dialog and answers the text of the price to use (the dialog accepts only a price
  // above zero).
  virtual QString precoUtilizado(const AtualizacaoPreco& dados) = 0;
};

}  // namespace app
