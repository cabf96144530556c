#include "ui/frm_login_usuario.h"

#include <QAbstractItemView>
#include <QShowEvent>
#include <QVariant>

#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

TFrmLoginUsuario::TFrmLoginUsuario(app::UsuariosLookup& usuarios, app::EmpresasLookup& empresas,
                                   app::DialogService& dialogs, QWidget* parent)
    : TFrmPadrao(parent), empresas_(empresas), dialogs_(dialogs), regras_(usuarios, dialogs) {
  setWindowTitle(QStringLiteral("VERANTIX 18"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(498, 351);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 498, 150);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setText(QStringLiteral("Emissor de NFe"));
  QFont titulo = Image1->font();
  titulo.setPointSize(18);
  titulo.setBold(true);
  Image1->setFont(titulo);

  GrpDados = new QGroupBox(this);
  GrpDados->setObjectName(QStringLiteral("GrpDados"));
  GrpDados->setGeometry(16, 160, 466, 116);
  auto* lbUsuario = new QLabel(QStringLiteral("Usuário"), GrpDados);
  lbUsuario->setGeometry(16, 16, 80, 20);
  EdtUsuario = new QLineEdit(GrpDados);
  EdtUsuario->setObjectName(QStringLiteral("EdtUsuario"));
  EdtUsuario->setGeometry(100, 14, 200, 24);
  EdtUsuario->setMaxLength(app::kTamanhoUsuario);
  auto* lbSenha = new QLabel(QStringLiteral("Senha"), GrpDados);
  lbSenha->setGeometry(16, 48, 80, 20);
  EdtSenha = new QLineEdit(GrpDados);
  EdtSenha->setObjectName(QStringLiteral("EdtSenha"));
  EdtSenha->setGeometry(100, 46, 200, 24);
  EdtSenha->setEchoMode(QLineEdit::Password);
  EdtSenha->setMaxLength(app::kTamanhoSenha);
  EdtSenha->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
  LbEmpresa = new QLabel(QStringLiteral("Empresa"), GrpDados);
  LbEmpresa->setObjectName(QStringLiteral("LbEmpresa"));
  LbEmpresa->setGeometry(16, 80, 80, 20);
  ComboEmpresa = new QComboBox(GrpDados);
  ComboEmpresa->setObjectName(QStringLiteral("ComboEmpresa"));
  ComboEmpresa->setGeometry(100, 78, 350, 24);
  ComboEmpresa->view()->setMinimumWidth(450);

  BtnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
  BtnConfirmar->setObjectName(QStringLiteral("BtnConfirmar"));
  BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
  // Enter presses the focused button; "Confirmar" is the dialog's default.
  BtnConfirmar->setAutoDefault(true);
  BtnCancelar->setAutoDefault(true);
  BtnConfirmar->setDefault(true);
  ajustaAltura(116, 351);

  auto* enterComoTab = new EnterComoTabFilter(this);
  for (QWidget* campo : {static_cast<QWidget*>(EdtUsuario), static_cast<QWidget*>(EdtSenha),
                         static_cast<QWidget*>(ComboEmpresa)})
    campo->installEventFilter(enterComoTab);
  setTabOrder(EdtUsuario, EdtSenha);
  setTabOrder(EdtSenha, ComboEmpresa);
  setTabOrder(ComboEmpresa, BtnConfirmar);
  setTabOrder(BtnConfirmar, BtnCancelar);

  connect(EdtUsuario, &QLineEdit::textEdited, this, guarded(dialogs_, [this](const QString& texto) {
            const int posicao = EdtUsuario->cursorPosition();
            EdtUsuario->setText(texto.toUpper());
            EdtUsuario->setCursorPosition(posicao);
          }));
  connect(ComboEmpresa, &QComboBox::currentIndexChanged, this,
          guarded(dialogs_, [this](int indice) {
            if (indice < 0) return;
            empresas_.CdsEmpresa().locate(QStringLiteral("ID"), {ComboEmpresa->itemData(indice)});
          }));
  connect(BtnConfirmar, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnConfirmarClick(); }));
  connect(BtnCancelar, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnCancelarClick(); }));
}

void TFrmLoginUsuario::ajustaAltura(int grupo, int cliente) {
  GrpDados->resize(GrpDados->width(), grupo);
  setFixedSize(498, cliente);
  const int topo = GrpDados->y() + grupo + 16;
  BtnConfirmar->setGeometry(262, topo, 105, 32);
  BtnCancelar->setGeometry(377, topo, 105, 32);
}

void TFrmLoginUsuario::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmLoginUsuario::FormShow() {
  ComboEmpresa->blockSignals(true);
  ComboEmpresa->clear();
  app::ClientDataSet& empresas = empresas_.CdsEmpresa();
  if (empresas_.Dados_Empresa()) {
    for (empresas.first(); !empresas.eof(); empresas.next())
      ComboEmpresa->addItem(empresas.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString(),
                            empresas.fieldByName(QStringLiteral("ID")).asInteger());
    empresas.first();
    ComboEmpresa->setCurrentIndex(0);
  }
  ComboEmpresa->blockSignals(false);
  LbEmpresa->setVisible(sSelEmpresa);
  ComboEmpresa->setVisible(sSelEmpresa);
  if (sSelEmpresa)
    ajustaAltura(116, 351);
  else
    ajustaAltura(82, 314);
  regras_.reinicia();
  EdtUsuario->setFocus();
}

int TFrmLoginUsuario::empresaEscolhida() const {
  if (!sSelEmpresa) return 1;
  const app::ClientDataSet& empresas = empresas_.CdsEmpresa();
  if (!empresas.active() || empresas.isEmpty()) return 1;
  return empresas_.CdsEmpresa().fieldByName(QStringLiteral("ID")).asInteger();
}

void TFrmLoginUsuario::BtnConfirmarClick() {
  if (regras_.confirmar(EdtUsuario->text(), EdtSenha->text(), empresaEscolhida())) {
    done(regras_.sOK ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  EdtUsuario->setFocus();
}

void TFrmLoginUsuario::BtnCancelarClick() {
  regras_.sOK = false;
  reject();
}

}  // namespace ui
