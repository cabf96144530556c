#include "ui/clientes/frm_busca_end.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <string>
#include <vector>

#include "fiscal/base/codes/state_codes.h"
#include "ui/form_routines.h"
#include "ui/forms/ao_sair.h"
#include "ui/forms/frames_botoes.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmBuscaEnd::TFrmBuscaEnd(const app::ServicosCEP& servicos, app::DialogService& dialogs,
                           QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      DataEndereco(dialogs),
      servicos_(servicos),
      dialogs_(dialogs) {
  setWindowTitle(s("Pesquisa de Endereço"));
  resize(720, 440);
  CdsEndereco.addFieldDef(s("CEP"), app::TFieldType::ftString, 10);
  CdsEndereco.addFieldDef(s("ENDERECO"), app::TFieldType::ftString, 50);
  CdsEndereco.addFieldDef(s("CIDADE"), app::TFieldType::ftString, 30);
  CdsEndereco.addFieldDef(s("BAIRRO"), app::TFieldType::ftString, 30);
  CdsEndereco.addFieldDef(s("UF"), app::TFieldType::ftString, 2);
  CdsEndereco.createDataSet();
  DataEndereco.setDataSet(&CdsEndereco);

  auto* opcao = new QGroupBox(s(" Opção "), this);
  RbCep = new QRadioButton(s("0 - Por Cep"), opcao);
  RbLogradouro = new QRadioButton(s("1 - Por Logradouro"), opcao);
  auto* grupo = new QButtonGroup(opcao);
  grupo->addButton(RbCep, 0);
  grupo->addButton(RbLogradouro, 1);
  RbCep->setChecked(true);
  auto* opcoes = new QVBoxLayout(opcao);
  opcoes->addWidget(RbCep);
  opcoes->addWidget(RbLogradouro);
  connect(grupo, &QButtonGroup::idClicked, this, guarded(dialogs_, [this] { OpcaoChange(); }));

  LbPesquisa = new QLabel(s("CEP"), this);
  EdtPesquisa = new QLineEdit(this);
  EdtPesquisa->setObjectName(s("EdtPesquisa"));
  EdtPesquisa->setMaxLength(50);
  auto* lbUF = new QLabel(s("UF"), this);
  CbxUF = new QComboBox(this);
  CbxUF->setObjectName(s("CbxUF"));
  std::vector<std::string> siglas(fiscal::TabelaSiglasUF.begin(), fiscal::TabelaSiglasUF.end());
  std::sort(siglas.begin(), siglas.end());
  CbxUF->addItem(QString());
  for (const std::string& sigla : siglas)
    CbxUF->addItem(QString::fromStdString(sigla));
  auto* registros = new QGroupBox(s(" Registros "), this);
  EdtRegistros = new QLineEdit(registros);
  EdtRegistros->setObjectName(s("EdtRegistros"));
  EdtRegistros->setMaxLength(5);
  auto* registrosLayout = new QVBoxLayout(registros);
  registrosLayout->addWidget(EdtRegistros);

  ActPesquisar = new QAction(s("F2 - Pesquisar"), this);
  ActPesquisar->setShortcut(QKeySequence(Qt::Key_F2));
  ActEncerrar = new QAction(s("F10 - Encerrar"), this);
  ActEncerrar->setShortcut(QKeySequence(Qt::Key_F10));
  for (QAction* acao : {ActPesquisar, ActEncerrar}) {
    acao->setShortcutContext(Qt::WindowShortcut);
    addAction(acao);
  }
  connect(ActPesquisar, &QAction::triggered, this,
          guarded(dialogs_, [this] { ActPesquisarExecute(); }));
  connect(ActEncerrar, &QAction::triggered, this, [this] { close(); });
  const auto botao = [this](QAction* acao) {
    auto* button = new QPushButton(this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setMinimumHeight(30);
    LigaBotao(button, acao);
    return button;
  };
  QPushButton* btnPesquisar = botao(ActPesquisar);
  QPushButton* btnEncerrar = botao(ActEncerrar);

  auto* resultado = new QGroupBox(s(" Resultado da Busca "), this);
  GridEndereco = new DBGrid(DataEndereco, resultado);
  GridEndereco->setObjectName(s("GridEndereco"));
  GridEndereco->setRowSelect(true);
  GridEndereco->setReadOnly(true);
  GridEndereco->setColumns({{s("CEP"), s("CEP"), 80, {}},
                            {s("ENDERECO"), s("Endereço"), 250, {}},
                            {s("CIDADE"), s("Cidade"), 140, {}},
                            {s("BAIRRO"), s("Bairro"), 140, {}},
                            {s("UF"), s("UF"), 35, {}}});
  auto* resultadoLayout = new QVBoxLayout(resultado);
  resultadoLayout->addWidget(GridEndereco);

  auto* campos = new QGridLayout;
  campos->addWidget(LbPesquisa, 0, 0);
  campos->addWidget(lbUF, 0, 1);
  campos->addWidget(EdtPesquisa, 1, 0);
  campos->addWidget(CbxUF, 1, 1);
  campos->setColumnStretch(0, 1);
  campos->setRowStretch(2, 1);
  auto* acoes = new QVBoxLayout;
  acoes->addWidget(btnPesquisar);
  acoes->addWidget(btnEncerrar);
  auto* topo = new QHBoxLayout;
  topo->addWidget(opcao);
  topo->addLayout(campos, 1);
  topo->addWidget(registros);
  topo->addLayout(acoes);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(topo);
  layout->addWidget(resultado, 1);

  auto* enterComoTab = new EnterComoTabFilter(this);
  for (QWidget* campo : std::initializer_list<QWidget*>{EdtPesquisa, CbxUF, EdtRegistros})
    campo->installEventFilter(enterComoTab);
  AoSair(EdtPesquisa, dialogs_, [this] { EdtPesquisaExit(); });
  AoEscolherLinha(GridEndereco, dialogs_, [this] { Escolhe(); });
}

TFrmBuscaEnd::~TFrmBuscaEnd() {
  delete GridEndereco;
}

void TFrmBuscaEnd::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) EdtPesquisa->setFocus();
}

void TFrmBuscaEnd::OpcaoChange() {
  LbPesquisa->setText(RbCep->isChecked() ? s("CEP") : s("Logradouro"));
}

void TFrmBuscaEnd::ActPesquisarExecute() {
  if (RbCep->isChecked()) {
    PesquisaCEP();
  } else {
    PesquisaLogradouro();
  }
}

void TFrmBuscaEnd::EdtPesquisaExit() {
  if (RbCep->isChecked() && !EdtPesquisa->text().trimmed().isEmpty()) PesquisaCEP();
}

void TFrmBuscaEnd::PesquisaCEP() {
  CdsEndereco.emptyDataSet();
  Mostra(app::BuscaEnderecoPorCEP(servicos_, EdtPesquisa->text().trimmed()));
}

void TFrmBuscaEnd::PesquisaLogradouro() {
  CdsEndereco.emptyDataSet();
  Mostra(app::BuscaEnderecoPorLogradouro(servicos_, EdtPesquisa->text().trimmed(),
                                         CbxUF->currentText(), EdtRegistros->text().trimmed()));
}

void TFrmBuscaEnd::Mostra(const app::BuscaEndereco& busca) {
  for (const app::EnderecoLogradouro& endereco : busca.enderecos) {
    CdsEndereco.append();
    CdsEndereco.fieldByName(s("CEP")).setAsString(endereco.CEP);
    CdsEndereco.fieldByName(s("ENDERECO")).setAsString(endereco.ENDERECO);
    CdsEndereco.fieldByName(s("BAIRRO")).setAsString(endereco.BAIRRO);
    CdsEndereco.fieldByName(s("CIDADE")).setAsString(endereco.CIDADE);
    CdsEndereco.fieldByName(s("UF")).setAsString(endereco.UF);
    CdsEndereco.post();
  }
  CdsEndereco.first();
  if (!busca.mensagem.isEmpty()) {
    dialogs_.showMessage(busca.mensagem);
    if (!busca.consultou) return;
  }
  GridEndereco->setFocus();
}

void TFrmBuscaEnd::Escolhe() {
  if (!CdsEndereco.active() || CdsEndereco.isEmpty()) return;
  const auto campo = [this](const char* nome) {
    return CdsEndereco.fieldByName(s(nome)).asString();
  };
  sEndereco = campo("ENDERECO");
  sBairro = campo("BAIRRO");
  sCidade = campo("CIDADE");
  sUF = campo("UF");
  sCEP = campo("CEP");
  accept();
}

void TFrmBuscaEnd::closeEvent(QCloseEvent* event) {
  // One search a window: the results go with it.
  CdsEndereco.emptyDataSet();
  QDialog::closeEvent(event);
}

}  // namespace ui
