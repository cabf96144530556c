#include "ui/pedidos/frm_cfop_pedido.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>

namespace ui {

TFrmCFOPPedido::TFrmCFOPPedido(QWidget* parent) : TFrmPadrao(parent) {
  setWindowTitle(QStringLiteral("Alteração do CFOP dos Produtos"));
  setFixedSize(360, 130);
  EdCST = new QLineEdit(this);
  EdCST->setObjectName(QStringLiteral("EdCST"));
  EdCST->setMaxLength(3);
  EdCFOP = new QLineEdit(this);
  EdCFOP->setObjectName(QStringLiteral("EdCFOP"));
  EdCFOP->setMaxLength(4);
  auto* layout = new QFormLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->addRow(new QLabel(QStringLiteral("CÓDIGO CST"), this), EdCST);
  layout->addRow(new QLabel(QStringLiteral("CÓDIGO CFOP"), this), EdCFOP);
  EdCST->installEventFilter(this);
  EdCFOP->installEventFilter(this);
}

void TFrmCFOPPedido::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  EdCST->setFocus();
  EdCST->selectAll();
}

bool TFrmCFOPPedido::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(event)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      if (watched == EdCST) {
        EdCFOP->setFocus();
        EdCFOP->selectAll();
        return true;
      }
      if (watched == EdCFOP) {
        accept();
        return true;
      }
    }
  }
  return TFrmPadrao::eventFilter(watched, event);
}

void PromptCFOPJanela::pergunta(QString& cst, QString& cfop) {
  janela_.EdCST->setText(cst);
  janela_.EdCFOP->setText(cfop);
  janela_.exec();
  cst = janela_.EdCST->text();
  cfop = janela_.EdCFOP->text();
}

}  // namespace ui
