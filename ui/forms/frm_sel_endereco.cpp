#include "ui/forms/frm_sel_endereco.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace ui {

TFrmSelEndereco::TFrmSelEndereco(app::ClientDataSet& enderecos, app::DialogService& dialogs,
                                 QWidget* parent)
    : TFrmPadrao(parent), DataEndereco(dialogs), enderecos_(enderecos) {
  setWindowTitle(QStringLiteral("Endereços"));
  DBGrid1 = new DBGrid(DataEndereco, this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setRowSelect(true);
  DBGrid1->setReadOnly(true);
  DBGrid1->setColumns({{QStringLiteral("ENDERECO"), QStringLiteral("Endereço"), 250, {}},
                       {QStringLiteral("BAIRRO"), QStringLiteral("Bairro"), 150, {}},
                       {QStringLiteral("CIDADE"), QStringLiteral("Cidade"), 130, {}},
                       {QStringLiteral("UF"), QStringLiteral("UF"), 30, {}},
                       {QStringLiteral("CEP"), QStringLiteral("CEP"), 70, {}}});
  DBGrid1->onEnter = [this] { DBGrid1->Tag = 1; };
  DBGrid1->onExit = [this] { DBGrid1->Tag = 0; };
  DBGrid1->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(DBGrid1);
}

TFrmSelEndereco::~TFrmSelEndereco() {
  delete DBGrid1;
}

void TFrmSelEndereco::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  DataEndereco.run([this] { DataEndereco.setDataSet(&enderecos_); });
  sOK = false;
  DBGrid1->setFocus();
}

bool TFrmSelEndereco::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
    const auto* tecla = static_cast<QKeyEvent*>(event);
    // Only keys that type a character close the picker; the arrows move in the list.
    const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
    const bool escape = tecla->key() == Qt::Key_Escape;
    const bool tab = tecla->key() == Qt::Key_Tab || tecla->key() == Qt::Key_Backtab;
    if (enter || escape || (!tab && !tecla->text().isEmpty())) {
      if (enter) sOK = true;
      if (escape) sOK = false;
      done(sOK ? QDialog::Accepted : QDialog::Rejected);
      return true;
    }
  }
  return TFrmPadrao::eventFilter(watched, event);
}

}  // namespace ui
