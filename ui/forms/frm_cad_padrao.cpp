#include "ui/forms/frm_cad_padrao.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "app/routines/library.h"
#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

TFrmCadPadrao::TFrmCadPadrao(app::DialogService& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      DataWork(dialogs),
      ActIncluir(acao(dialogs, "F2 - &Incluir", Qt::Key_F2,
                      "Incluir um novo registro no banco de dados",
                      &TFrmCadPadrao::ActIncluirExecute)),
      ActExcluir(acao(dialogs, "F3 - &Excluir", Qt::Key_F3, "Excluir um registro do banco de dados",
                      &TFrmCadPadrao::ActExcluirExecute)),
      ActConfirmar(acao(dialogs, "F4 - &Confirmar", Qt::Key_F4,
                        "Confirmar o registro no banco de dados",
                        &TFrmCadPadrao::ActConfirmarExecute)),
      ActCancelar(acao(dialogs, "F5 - C&ancelar", Qt::Key_F5,
                       "Cancelar o registro no banco de dados",
                       &TFrmCadPadrao::ActCancelarExecute)),
      ActPesquisar(acao(dialogs, "F6 - &Pesquisar", Qt::Key_F6, "Consultar dados no banco de dados",
                        &TFrmCadPadrao::ActPesquisarExecute)),
      ActRelatorio(acao(dialogs, "F7 - &Relatorio", Qt::Key_F7,
                        "Imprimir relatório dos dados registrados",
                        &TFrmCadPadrao::ActRelatorioExecute)),
      ActEncerrar(acao(dialogs, "F10 - &Encerrar", Qt::Key_F10, "Encerrar a tela de cadastro ativa",
                       &TFrmCadPadrao::ActEncerrarExecute)),
      dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("FrmCadPadrao"));
  setFixedSize(680, 444);
  updateLink_ = DataWork.listen([this](app::DataEvent event, const app::Field*) {
    if (event != app::DataEvent::updateRecord && event != app::DataEvent::fieldChanged) {
      ActionList1Update();
    }
  });
}

TFrmCadPadrao::~TFrmCadPadrao() {
  // The screen's controls go first, while the data source they are bound to still exists.
  const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children)
    delete child;
}

QAction* TFrmCadPadrao::acao(app::DialogService& dialogs, const char* caption, Qt::Key key,
                             const char* hint, void (TFrmCadPadrao::*execute)()) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  action->setShortcut(QKeySequence(key));
  action->setShortcutContext(Qt::WindowShortcut);
  action->setToolTip(QString::fromUtf8(hint));
  action->setStatusTip(QString::fromUtf8(hint));
  addAction(action);
  connect(action, &QAction::triggered, this,
          guarded(dialogs, [this, execute] { (this->*execute)(); }));
  return action;
}

void TFrmCadPadrao::ActIncluirExecute() {
  if (!DataWork.active() || DataWork.editing()) return;
  DataWork.run([this] { DataWork.dataSet()->append(); });
}

// A record being edited or inserted is never deleted, nor saved by a deletion: the key does
// nothing then.
void TFrmCadPadrao::ActExcluirExecute() {
  if (!DataWork.active() || DataWork.editing() || DataWork.dataSet()->isEmpty()) return;
  if (!Confirma(dialogs_, QStringLiteral("Confirma a exclusão deste registro?"))) return;
  app::ClientDataSet& dataSet = *DataWork.dataSet();
  const auto before = dataSet.snapshot();
  if (!DataWork.run([&] { dataSet.deleteRecord(); })) return;
  if (!app::GravaClientDataSet(dataSet, dialogs_)) dataSet.restore(*before);
}

void TFrmCadPadrao::ActConfirmarExecute() {
  if (!DataWork.active()) return;
  (void)app::GravaClientDataSet(*DataWork.dataSet(), dialogs_);
}

void TFrmCadPadrao::ActCancelarExecute() {
  if (!Confirma(dialogs_, QStringLiteral("Confirma o cancelamento dos dados informados?"))) return;
  if (!DataWork.active()) return;
  app::ClientDataSet& dataSet = *DataWork.dataSet();
  if (DataWork.editing()) DataWork.run([&] { dataSet.cancel(); });
  (void)app::GravaClientDataSet(dataSet, dialogs_);
}

void TFrmCadPadrao::ActEncerrarExecute() {
  close();
}

bool TFrmCadPadrao::FormClose() {
  if (DataWork.editing()) {
    dialogs_.warning(QStringLiteral("É necessário confirmar ou cancelar os dados do cadastro!!!"));
    return false;
  }
  return true;
}

void TFrmCadPadrao::closeEvent(QCloseEvent* event) {
  bool podeFechar = false;
  runGuarded(dialogs_, [&] { podeFechar = FormClose(); });
  if (!podeFechar) {
    event->ignore();
    return;
  }
  closing_ = true;
  QDialog::closeEvent(event);
  closing_ = false;
}

// Escape does not close a register screen: F10 does, through the close check.
void TFrmCadPadrao::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFrmCadPadrao::reject() {
  if (closing_) {
    QDialog::reject();
  } else {
    close();
  }
}

}  // namespace ui
