#include "ui/forms/frm_cad_abas.h"

#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

TFrmCadAbas::TFrmCadAbas(app::DialogService& dialogs, QWidget* parent, const char* titulo,
                         const char* abaLista, const char* abaCadastro)
    : TFrmCadPadrao(dialogs, parent) {
  setWindowTitle(QString::fromUtf8(titulo));
  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(4, 4, 536, 436);
  DBGrid1 = new DBGrid(DataWork);
  DBGrid1->setRowSelect(true);
  DBGrid1->setReadOnly(true);
  PageControl1->addTab(DBGrid1, QString::fromUtf8(abaLista));
  PaginaCadastro = new QWidget;
  PageControl1->addTab(PaginaCadastro, QString::fromUtf8(abaCadastro));
  enterComoTab_ = new EnterComoTabFilter(this);
}

DBEdit* TFrmCadAbas::CampoRotulado(const char* campo, const char* rotulo, int x, int y,
                                   int largura) {
  Rotulo(rotulo, PaginaCadastro, x, y, largura);
  auto* edit = new DBEdit(DataWork, QString::fromUtf8(campo), PaginaCadastro);
  edit->setGeometry(x, y + 18, largura, 24);
  edit->installEventFilter(enterComoTab_);
  return edit;
}

void TFrmCadAbas::MontaBotoes() {
  Frame = new TFrameBotaoVertical(this);
  Frame->setGeometry(544, 4, 132, 436);
  Frame->LigaAcoes(*this);
}

void TFrmCadAbas::showEvent(QShowEvent* event) {
  TFrmCadPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmCadAbas::ActIncluirExecute() {
  PageControl1->setCurrentIndex(1);
  TFrmCadPadrao::ActIncluirExecute();
}

void TFrmCadAbas::ActionList1Update() {
  HabilitaBotoesCadastro(Frame, DataWork.dataSet());
}

bool TFrmCadAbas::FormClose() {
  if (!TFrmCadPadrao::FormClose()) return false;
  if (DataWork.dataSet() != nullptr) DataWork.dataSet()->close();
  return true;
}

}  // namespace ui
