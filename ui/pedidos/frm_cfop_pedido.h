#pragma once
// The prompt "Alteração do CFOP dos Produtos": the CST and CFOP of an order item, filled and read
// back by the caller. Enter in the CST goes to the CFOP; Enter in the CFOP closes it.

#include <QLineEdit>

#include "app/pedidos/itens_pedido.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmCFOPPedido final : public TFrmPadrao {
 public:
  explicit TFrmCFOPPedido(QWidget* parent = nullptr);

  QLineEdit* EdCST;
  QLineEdit* EdCFOP;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The item rules' prompt shown in that window: the texts go in, the window is shown modally and
// whatever it holds when closed comes back.
class PromptCFOPJanela final : public app::PromptCFOP {
 public:
  explicit PromptCFOPJanela(TFrmCFOPPedido& janela) : janela_(janela) {}
  void pergunta(QString& cst, QString& cfop) override;

 private:
  TFrmCFOPPedido& janela_;
};

}  // namespace ui
