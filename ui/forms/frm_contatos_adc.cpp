#include "ui/forms/frm_contatos_adc.h"

#include <QShowEvent>

#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

TFrmContatosADC::TFrmContatosADC(app::TDmClientes& dmClientes, app::DialogService& dialogs,
                                 QWidget* parent)
    : TFrmCadPadrao(dialogs, parent), dmClientes_(dmClientes) {
  setWindowTitle(QStringLiteral("Contatos Adicionais"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(4, 4, 672, 384);

  DBGrid1 = new DBGrid(DataWork);
  DBGrid1->setRowSelect(true);
  DBGrid1->setReadOnly(true);
  DBGrid1->setColumns({{QStringLiteral("ID"), QStringLiteral("ID"), 50, {}},
                       {QStringLiteral("NOME"), QStringLiteral("Nome do Contato"), 200, {}},
                       {QStringLiteral("TELEFONE"), QStringLiteral("Telefone"), 100, {}},
                       {QStringLiteral("RAMAL"), QStringLiteral("Ramal"), 60, {}},
                       {QStringLiteral("EMAIL1"), QStringLiteral("Email Principal"), 200, {}},
                       {QStringLiteral("EMAIL2"), QStringLiteral("Email Alternativo"), 200, {}},
                       {QStringLiteral("SITE"), QStringLiteral("Site"), 200, {}}});
  PageControl1->addTab(DBGrid1, QStringLiteral("Contatos Cadastrados"));

  auto* cadastro = new QWidget;
  PageControl1->addTab(cadastro, QStringLiteral("Cadastro"));
  auto* enterComoTab = new EnterComoTabFilter(this);
  const auto campo = [&](const char* field, const char* caption, int x, int y, int width) {
    Rotulo(caption, cadastro, x, y, width);
    auto* edit = new DBEdit(DataWork, QString::fromUtf8(field), cadastro);
    edit->setGeometry(x, y + 18, width, 24);
    edit->installEventFilter(enterComoTab);  // DbIDKeyPress
    return edit;
  };
  DbID = campo("ID", "ID", 16, 12, 80);
  DbIDContato = campo("ID_CONTATO", "ID Contato", 112, 12, 80);
  DbNome = campo("NOME", "Nome do Contato", 16, 62, 420);
  DbTelefone = campo("TELEFONE", "Telefone", 16, 112, 130);
  DbRamall = campo("RAMAL", "Ramal", 162, 112, 80);
  DbEmail1 = campo("EMAIL1", "Email Principal", 16, 162, 420);
  DbEmail2 = campo("EMAIL2", "Email Alternativo", 16, 212, 420);
  DbSite = campo("SITE", "Site", 16, 262, 420);
  DbID->setEnabled(false);
  DbIDContato->setEnabled(false);

  Frame = new TFrameBotaoHorizontal(this);
  Frame->setGeometry(4, 392, 672, 48);
  Frame->LigaAcoes(*this);
}

void TFrmContatosADC::showEvent(QShowEvent* event) {
  TFrmCadPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmContatosADC::FormShow() {
  DataWork.setDataSet(&dmClientes_.CdsContatosADC);
  DataWork.run([this] { dmClientes_.Dados_ContatoADC(sIDContato); });
  PageControl1->setCurrentIndex(0);
}

void TFrmContatosADC::ActIncluirExecute() {
  PageControl1->setCurrentIndex(1);
  TFrmCadPadrao::ActIncluirExecute();
  DbNome->setFocus();
}

void TFrmContatosADC::ActionList1Update() {
  HabilitaBotoesCadastro(Frame, DataWork.dataSet());
}

bool TFrmContatosADC::FormClose() {
  if (!TFrmCadPadrao::FormClose()) return false;
  if (DataWork.dataSet() != nullptr) DataWork.dataSet()->close();
  return true;
}

}  // namespace ui
