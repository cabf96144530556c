#include "ui/pedidos/frm_cfop_pedido.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>

#include "ui/qt_dialog_service.h"

namespace ui {

TFrmCFOPPedido::TFrmCFOPPedido(QWidget* parent) : TFrmPadrao(parent) {
  setWindowTitle(QStringLiteral("Alteração do CFOP dos Produtos"));
  setFixedSize(360, 160);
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
  auto* botoes = new QDialogButtonBox(this);
  BtnConfirmar = botoes->addButton(QStringLiteral("Confirmar"), QDialogButtonBox::AcceptRole);
  BtnCancelar = botoes->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  for (QPushButton* botao : {BtnConfirmar, BtnCancelar}) {
    botao->setFocusPolicy(Qt::StrongFocus);
    botao->setAutoDefault(true);
  }
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addRow(botoes);
  setTabOrder(EdCST, EdCFOP);
  setTabOrder(EdCFOP, BtnConfirmar);
  setTabOrder(BtnConfirmar, BtnCancelar);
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

bool PromptCFOPJanela::pergunta(QString& cst, QString& cfop) {
  janela_.EdCST->setText(cst);
  janela_.EdCFOP->setText(cfop);
  if (ExecDaJanela(janela_, dono_) != QDialog::Accepted) return false;
  cst = janela_.EdCST->text();
  cfop = janela_.EdCFOP->text();
  return true;
}

}  // namespace ui
