#include "ui/frm_liberacao.h"

#include <QKeyEvent>
#include <QLabel>

#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

TFrmLiberacao::TFrmLiberacao(app::UsuariosLookup& usuarios, app::DialogService& dialogs,
                             QWidget* parent)
    : TFrmPadrao(parent), dialogs_(dialogs), regras_(usuarios, dialogs) {
  setWindowTitle(QStringLiteral("MÓDULO SUPERVISOR DE CAIXA"));
  setFixedSize(374, 152);
  GrpDados = new QGroupBox(this);
  GrpDados->setGeometry(8, 8, 358, 136);
  auto* lbUsuario = new QLabel(QStringLiteral("Usuário"), GrpDados);
  lbUsuario->setGeometry(24, 30, 80, 20);
  EdtUsuario = new QLineEdit(GrpDados);
  EdtUsuario->setObjectName(QStringLiteral("EdtUsuario"));
  EdtUsuario->setGeometry(110, 28, 200, 24);
  EdtUsuario->setMaxLength(app::kTamanhoUsuario);
  auto* lbSenha = new QLabel(QStringLiteral("Senha"), GrpDados);
  lbSenha->setGeometry(24, 74, 80, 20);
  EdtSenha = new QLineEdit(GrpDados);
  EdtSenha->setObjectName(QStringLiteral("EdtSenha"));
  EdtSenha->setGeometry(110, 72, 200, 24);
  EdtSenha->setEchoMode(QLineEdit::Password);
  EdtSenha->setMaxLength(app::kTamanhoSenha);
  EdtSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
  EdtUsuario->installEventFilter(this);
  EdtSenha->installEventFilter(this);
}

void TFrmLiberacao::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  EdtUsuario->setFocus();
}

bool TFrmLiberacao::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* tecla = static_cast<QKeyEvent*>(event);
    if (tecla->key() == Qt::Key_Escape) {
      regras_.cancela();
      reject();
      return true;
    }
    if (watched == EdtUsuario && EnterComoTab(this, tecla)) return true;
    if (watched == EdtSenha && (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter)) {
      runGuarded(dialogs_, [this] { EdtSenhaKeyPress(); });
      return true;
    }
  }
  return TFrmPadrao::eventFilter(watched, event);
}

void TFrmLiberacao::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    regras_.cancela();
    reject();
    return;
  }
  TFrmPadrao::keyPressEvent(event);
}

void TFrmLiberacao::EdtSenhaKeyPress() {
  switch (regras_.confirmar(EdtUsuario->text(), EdtSenha->text())) {
    case app::TLiberacao::Resultado::usuarioNaoEncontrado:
      EdtUsuario->selectAll();
      EdtUsuario->setFocus();
      return;
    case app::TLiberacao::Resultado::senhaInvalida:
      EdtSenha->selectAll();
      EdtSenha->setFocus();
      return;
    case app::TLiberacao::Resultado::fecha:
      done(regras_.sOk ? QDialog::Accepted : QDialog::Rejected);
      return;
  }
}

bool LiberacaoSupervisorJanela::libera() {
  TFrmLiberacao janela(usuarios_, dialogs_, parent_);
  janela.exec();
  return janela.sOk();
}

}  // namespace ui
