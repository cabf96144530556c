#pragma once
// The frame of the windows a return takes its items in ("Itens da nota vendida", "Itens da nota
// de compra"): a box to choose the note or purchase with "Buscar itens", the grid of its products
// with what each may still go back, read-only but the quantity to return, and "Incluir no
// pedido". Each window gives its box and columns and calls its app::ItensPedido rule.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>

#include <string>
#include <vector>

#include "app/routines/dialog_service.h"
#include "fiscal/base/numbers/money.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmItensDevolvidos : public TFrmPadrao {
 public:
  QPushButton* BtnBuscar;
  QTableWidget* GridItens;
  QLabel* LblNota;
  QPushButton* BtnIncluir;
  QPushButton* BtnFechar;

  // "Buscar itens": the note or purchase chosen, listed (nothing listed after a refusal).
  virtual void BtnBuscarClick() = 0;
  // "Incluir no pedido": the quantities typed become the order's items; the window closes when
  // they did.
  virtual void BtnIncluirClick() = 0;

 protected:
  // The window titled `titulo`: `escolha` (a line edit or an editable combo box made without a
  // parent; this window takes it) after the label `rotulo`, Enter in it searching; the grid's
  // `titulos`, `colDescricao` taking the width left; `instrucao` below it until something is
  // listed.
  TFrmItensDevolvidos(app::DialogService& dialogs, const QString& titulo, const QString& rotulo,
                      QWidget* escolha, const QStringList& titulos, int colDescricao,
                      const QString& instrucao, QWidget* parent);

  // The first columns of row `linha`, read-only: code, description, unit, what the note or the
  // purchase brought (`origem`), returned before, in the order, what may go back, unit price.
  struct Saldo {
    const std::string& produto;
    const std::string& descricao;
    const std::string& unidade;
    fiscal::Money origem;
    fiscal::Money devolvidoAntes;
    fiscal::Money noPedido;
    fiscal::Money admite;
    fiscal::Money valorUnitario;
  };
  void mostraSaldo(int linha, const Saldo& saldo);
  // A read-only cell of row `linha`.
  void mostraTexto(int linha, int coluna, const QString& texto);
  // The cell of row `linha` the quantity to return is typed in; closed when nothing may go back.
  void abreDevolver(int linha, int coluna, fiscal::Money admite);
  // The texts typed in `coluna`, one a row.
  std::vector<QString> quantidadesDigitadas(int coluna) const;

  app::DialogService& dialogs_;
};

}  // namespace ui
