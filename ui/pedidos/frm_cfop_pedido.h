#pragma once
// The prompt "Alteração do CFOP dos Produtos": the CST and CFOP of an order item, filled and read
// back by the caller. Enter in the CST goes to the CFOP; Enter in the CFOP confirms; Tab reaches
// "Confirmar" and "Cancelar"; Escape gives up.

#include <QLineEdit>
#include <QPushButton>

#include "app/pedidos/itens_pedido.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmCFOPPedido final : public TFrmPadrao {
 public:
  explicit TFrmCFOPPedido(QWidget* parent = nullptr);

  QLineEdit* EdCST;
  QLineEdit* EdCFOP;
  QPushButton* BtnConfirmar;
  QPushButton* BtnCancelar;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The item rules' prompt shown in that window as a dialog of window `dono` (the order screen): the
// texts go in, and come back when confirmed.
class PromptCFOPJanela final : public app::PromptCFOP {
 public:
  PromptCFOPJanela(TFrmCFOPPedido& janela, QWidget* dono) : janela_(janela), dono_(dono) {}
  bool pergunta(QString& cst, QString& cfop) override;

 private:
  TFrmCFOPPedido& janela_;
  QWidget* dono_;
};

}  // namespace ui
