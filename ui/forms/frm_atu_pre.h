#pragma once
// The price confirmation of a purchased product: its description, bar code, purchase price, old
// sale price, margin and suggested new price, and the price to use, which closes the dialog with
// Enter or Escape once it is a value above zero. AtualizaPrecoDialogo is the main data module's
// price question answered with this dialog.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include "app/modules/atualiza_preco.h"
#include "app/routines/dialog_service.h"

namespace ui {

class TFrmAtuPre final : public QDialog {
 public:
  explicit TFrmAtuPre(app::DialogService& dialogs, QWidget* parent = nullptr);

  void preenche(const app::AtualizacaoPreco& dados);

  QLabel* lbdescricao;
  QLabel* lbean13;
  QLabel* lbprecompra;
  QLabel* lbpreantigo;
  QLabel* lbmargem;
  QLabel* lbprenovo;
  QLineEdit* edpreusado;

  void edpreusadoKeyPress();  // Enter or Escape in the price to use

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}  // only a valid price closes the dialog

 private:
  app::DialogService& dialogs_;
  bool aceito_ = false;
};

class AtualizaPrecoDialogo final : public app::AtualizaPrecoPrompt {
 public:
  explicit AtualizaPrecoDialogo(app::DialogService& dialogs) : dialogs_(dialogs) {}
  QString precoUtilizado(const app::AtualizacaoPreco& dados) override;

 private:
  app::DialogService& dialogs_;
};

}  // namespace ui
