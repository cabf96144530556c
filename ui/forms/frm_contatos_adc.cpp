#include "ui/forms/frm_contatos_adc.h"

#include <QBoxLayout>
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

  auto* lista = new QWidget;
  DBGrid1 = new DBGrid(DataWork, lista);
  DBGrid1->setRowSelect(true);
  DBGrid1->setReadOnly(true);
  // Each column as wide as its values, the name taking the rest; the selected contact's other
  // email and site are told in the line below the list.
  const auto pelaAmostra = [](const char* nome, const char* titulo, const char* amostra) {
    return GridColumn{QString::fromUtf8(nome),   QString::fromUtf8(titulo), 0, {}, {},
                      QString::fromUtf8(amostra)};
  };
  GridColumn nome{QStringLiteral("NOME"), QStringLiteral("Nome do Contato"), 0, {}};
  nome.fills = true;
  DBGrid1->setColumns({pelaAmostra("ID", "ID", "99999"), nome,
                       pelaAmostra("TELEFONE", "Telefone", "000000000000"),
                       pelaAmostra("RAMAL", "Ramal", "0000"),
                       pelaAmostra("EMAIL1", "Email Principal", "financeiro.loja@empresa.com.br")});
  LblContato = new QLabel(lista);
  LblContato->setObjectName(QStringLiteral("LblContato"));
  LblContato->setWordWrap(true);
  LblContato->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* colunaLista = new QVBoxLayout(lista);
  colunaLista->setContentsMargins(0, 0, 0, 0);
  colunaLista->addWidget(DBGrid1, 1);
  colunaLista->addWidget(LblContato);
  PageControl1->addTab(lista, QStringLiteral("Contatos Cadastrados"));
  contatoSelecionado_ = DataWork.listen([this](app::DataEvent evento, const app::Field*) {
    if (evento != app::DataEvent::updateRecord) MostraContatoSelecionado();
  });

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

void TFrmContatosADC::MostraContatoSelecionado() {
  const app::ClientDataSet* contatos = DataWork.dataSet();
  if (contatos == nullptr || !contatos->active() || contatos->isEmpty() ||
      contatos->state() == app::TDataSetState::dsInsert) {
    LblContato->clear();
    return;
  }
  const auto texto = [this](const char* nome) {
    const app::Field* f = DataWork.field(QString::fromUtf8(nome));
    return f == nullptr ? QString() : f->displayText().trimmed();
  };
  const QString email = texto("EMAIL2");
  const QString site = texto("SITE");
  LblContato->setText(
      QStringLiteral("Contato %1: %2, %3.")
          .arg(texto("ID"),
               email.isEmpty() ? QStringLiteral("sem email alternativo")
                               : QStringLiteral("email alternativo ") + email,
               site.isEmpty() ? QStringLiteral("sem site") : QStringLiteral("site ") + site));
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
