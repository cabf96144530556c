/*
 * Builds the order search window and its grouping variant on one shared base: PesquisaPedidos lays
 * out the filters, the grid and the actions, and the two final classes differ in the agrupamento
 * flag and the extra button. Showing the window resets the dates and closes the result set.
 * Locating gathers the filters into one FiltroConsultaPedidos, fills dm_.CdsConsulta and rebuilds
 * the columns; choosing a row stores its id and accepts. The dataset lives in the data module and
 * done() closes it, so a row has to be read before the window finishes.
 */
#include "ui/pedidos/frm_pedidos_consulta.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

#include "app/modules/dm_torvane_cache.h"
#include "app/pedidos/agrupa_pedidos.h"
#include "app/routines/library_text.h"
#include "ui/form_routines.h"
#include "ui/forms/ao_sair.h"
#include "ui/forms/frames_botoes.h"
#include "ui/handler_guard.h"
#include "ui/pedidos/larguras.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// The day comes from the clock handed in, so the form's dates agree with the clock of the data
// module.
QDate hoje(const fiscal::Clock& clock) {
  return app::toQDate(app::DataAtual(clock));
}

}  // namespace

GrupoOpcoes::GrupoOpcoes(const QString& titulo, const QStringList& itens, int marcado,
                         QWidget* parent)
    : QGroupBox(titulo, parent), grupo_(new QButtonGroup(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(0);
  for (int i = 0; i < itens.size(); ++i) {
    auto* botao = new QRadioButton(itens[i], this);
    // The id given is the button's position, which lets checkedId() serve as the item index;
    // without an explicit id QButtonGroup hands out negative ones.
    grupo_->addButton(botao, i);
    layout->addWidget(botao);
    botoes_.push_back(botao);
  }
  setItemIndex(marcado);
}

// Gives -1 when no button is checked, which is the case if the constructor got a marcado outside
// the list.
int GrupoOpcoes::itemIndex() const {
  return grupo_->checkedId();
}

// An index outside the list is ignored and the earlier choice stays: with five items, 5 and -1
// change nothing.
void GrupoOpcoes::setItemIndex(int index) {
  if (index >= 0 && index < static_cast<int>(botoes_.size()))
    botoes_[static_cast<std::size_t>(index)]->setChecked(true);
}

PesquisaPedidos::PesquisaPedidos(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                                 bool agrupamento, QWidget* parent)
    : TFrmPadrao(parent),
      DataConsulta(dialogs),
      dm_(dmTorvane),
      dialogs_(dialogs),
      agrupamento_(agrupamento) {
  setWindowTitle(s("Consulta de Pedidos"));
  setFixedSize(930, 540);

  auto* periodo = new QGroupBox(s(" Período "), this);
  Datai = new QDateEdit(periodo);
  Dataf = new QDateEdit(periodo);
  for (QDateEdit* campoData : {Datai, Dataf}) {
    campoData->setCalendarPopup(true);
    campoData->setDisplayFormat(s("dd/MM/yyyy"));
  }
  ChkDataEntrega = new QCheckBox(s("Data Entrega Pedido"), periodo);
  ChkSemDataEntrega = new QCheckBox(s("Sem Data de Entrega"), periodo);
  auto* datas = new QHBoxLayout;
  datas->addWidget(Datai);
  datas->addWidget(new QLabel(s("a"), periodo));
  datas->addWidget(Dataf);
  auto* layoutPeriodo = new QVBoxLayout(periodo);
  layoutPeriodo->addLayout(datas);
  layoutPeriodo->addWidget(ChkDataEntrega);
  layoutPeriodo->addWidget(ChkSemDataEntrega);
  layoutPeriodo->addStretch();

  RgTipoConsulta = new GrupoOpcoes(
      s(" Tipo de Consulta "),
      {s("0 - Código do Pedido"), s("1 - Número do Pedido"), s("2 - Código do Cliente"),
       s("3 - Nome do Cliente"), s("4 - Código do Vendedor")},
      3, this);
  RgConfirmados =
      new GrupoOpcoes(s(" Confirmados "), {s("0 - Sim"), s("1 - Não"), s("2 - Todos")}, 2, this);
  RgVendidos =
      new GrupoOpcoes(s(" Vendas "), {s("Vendidos"), s("Não vendidos"), s("Todos")}, 2, this);
  auto* topo = new QHBoxLayout;
  topo->addWidget(periodo);
  topo->addWidget(RgTipoConsulta);
  topo->addWidget(RgConfirmados);
  topo->addWidget(RgVendidos);

  EdtLocalizar = new QLineEdit(this);
  EdtLocalizar->setObjectName(s("EdtLocalizar"));
  BtnLocalizar = new QPushButton(this);
  BtnLocalizar->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  auto* busca = new QHBoxLayout;
  busca->addWidget(new QLabel(s("Localizar:"), this));
  busca->addWidget(EdtLocalizar, 1);
  busca->addWidget(BtnLocalizar);

  GridConsulta = new DBGrid(DataConsulta, this);
  GridConsulta->setObjectName(s("GridConsulta"));
  GridConsulta->setReadOnly(true);
  GridConsulta->setRowSelect(true);
  // Grouping needs several orders at once, so a click toggles its row and leaves the others
  // selected.
  if (agrupamento_) GridConsulta->setSelectionMode(QAbstractItemView::MultiSelection);
  AoEscolherLinha(GridConsulta, dialogs_, [this] { Escolhe(); });

  ActLocalizar = new QAction(s("F2 - Localizar"), this);
  ActLocalizar->setShortcut(Qt::Key_F2);
  ActEncerrar = new QAction(s("F10 - Encerrar"), this);
  ActEncerrar->setShortcut(Qt::Key_F10);
  for (QAction* acao : {ActLocalizar, ActEncerrar}) {
    acao->setShortcutContext(Qt::WindowShortcut);
    addAction(acao);
  }
  connect(ActLocalizar, &QAction::triggered, this,
          guarded(dialogs_, [this] { ActLocalizarExecute(); }));
  connect(ActEncerrar, &QAction::triggered, this, [this] { reject(); });
  LigaBotao(BtnLocalizar, ActLocalizar);
  // Emptied after LigaBotao, so that the small button shows just its icon; the caption goes to the
  // tooltip.
  BtnLocalizar->setText({});
  BtnLocalizar->setToolTip(ActLocalizar->text());

  // A member because TFrmPedidosAgrupa adds its button to this row once the base constructor has
  // run. The sequence button, stretch, button is what its insert position counts on.
  botoes_ = new QWidget(this);
  auto* rodape = new QHBoxLayout(botoes_);
  rodape->setContentsMargins(0, 0, 0, 0);
  auto* localizar = new QPushButton(botoes_);
  LigaBotao(localizar, ActLocalizar);
  localizar->setMinimumSize(130, 30);
  rodape->addWidget(localizar);
  rodape->addStretch();
  BtnEncerrar = new QPushButton(botoes_);
  LigaBotao(BtnEncerrar, ActEncerrar);
  BtnEncerrar->setMinimumSize(130, 30);
  rodape->addWidget(BtnEncerrar);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(topo);
  layout->addLayout(busca);
  layout->addWidget(GridConsulta, 1);
  layout->addWidget(botoes_);

  auto* enterComoTab = new EnterComoTabFilter(this);
  // The grid is left out on purpose: Enter there chooses the row instead of moving to the next
  // control.
  for (QWidget* controle : std::initializer_list<QWidget*>{Datai, Dataf, ChkDataEntrega,
                                                           ChkSemDataEntrega, EdtLocalizar}) {
    controle->installEventFilter(enterComoTab);
  }
  AoSair(EdtLocalizar, dialogs_, [this] { EdtLocalizarExit(); });
  setTabOrder(Datai, Dataf);
  setTabOrder(Dataf, ChkDataEntrega);
  setTabOrder(ChkDataEntrega, ChkSemDataEntrega);
  setTabOrder(ChkSemDataEntrega, EdtLocalizar);
  setTabOrder(EdtLocalizar, GridConsulta);
}

// DataConsulta is a member and is destroyed right after this body, while Qt deletes child widgets
// later, in the QWidget destructor. Left to Qt, the grid would outlive its source.
PesquisaPedidos::~PesquisaPedidos() {
  delete GridConsulta;  // the grid goes while its data source exists
}

// The radio groups travel as positions, so the order of the captions in the constructor is part of
// the search's meaning: inserting or moving one changes what is asked for.
app::FiltroConsultaPedidos PesquisaPedidos::Filtro() const {
  app::FiltroConsultaPedidos filtro;
  filtro.tipo = RgTipoConsulta->itemIndex();
  filtro.confirmados = RgConfirmados->itemIndex();
  filtro.vendidos = RgVendidos->itemIndex();
  filtro.dataEntrega = ChkDataEntrega->isChecked();
  filtro.semDataEntrega = ChkSemDataEntrega->isChecked();
  filtro.datai = app::fromQDate(Datai->date());
  filtro.dataf = app::fromQDate(Dataf->date());
  filtro.texto = EdtLocalizar->text();
  filtro.todasColunas = agrupamento_;
  return filtro;
}

void PesquisaPedidos::ActLocalizarExecute() {
  const app::FiltroConsultaPedidos filtro = Filtro();
  DataConsulta.setDataSet(&dm_.CdsConsulta);
  app::LocalizaPedidos(dm_, filtro);
  // Position 0 is "Vendidos". It narrows the client column from 200 to 70 and drops the currency
  // format, which is why the columns are rebuilt after each search.
  const bool vendidos = filtro.vendidos == 0;
  // Widths are scaled by the window font's digit width over 6 pixels, and never shrink: with a 7
  // pixel digit, 70 becomes 82 and 200 becomes 233.
  GridConsulta->setColumns(ColunasNaFonte(
      {{s("ID"), s("Código"), 30, {}},
       {s("PEDIDO_NUM"), s("Número"), 200, {}},
       {s("CLIENTE"), s("Cliente"), vendidos ? 70 : 200, {}},
       {s("DATA_PEDIDO"), s("Cadastro"), 70, s("dd/mm/yyyy")},
       {s("DATA_ENTREGA"), s("Entrega"), 70, s("dd/mm/yyyy")},
       {s("VALOR_TOTAL"), s("Valor Total"), 100, vendidos ? QString() : s("R$ ###,##0.00")}},
      *this));
  // Hidden by position, so ID has to stay first in the column list here and in FormShow.
  GridConsulta->setColumnHidden(0, true);
  GridConsulta->setFocus();
}

void PesquisaPedidos::EdtLocalizarExit() {
  // Only "1 - Número do Pedido" pads the text; a name or another code must stay as typed.
  if (RgTipoConsulta->itemIndex() != 1) return;
  EdtLocalizar->setText(app::NumeroPedidoDigitado(EdtLocalizar->text(), app::gNumPedSeq));
}

void PesquisaPedidos::Escolhe() {
  app::ClientDataSet& consulta = dm_.CdsConsulta;
  if (!consulta.active() || consulta.isEmpty()) return;
  // Taken before accept(), which ends in done() and closes the dataset.
  sIDPedido = consulta.fieldByName(s("ID")).asInteger();
  accept();
}

void PesquisaPedidos::FormShow() {
  sIDPedido = 0;
  Datai->setDate(hoje(dm_.clock()));
  Dataf->setDate(hoje(dm_.clock()));
  // Drops the rows of an earlier search, since the dataset outlives the window. The columns are
  // still set below so that the empty grid shows its titles.
  dm_.CdsConsulta.close();
  DataConsulta.setDataSet(&dm_.CdsConsulta);
  GridConsulta->setColumns(ColunasNaFonte({{s("ID"), s("Código"), 30, {}},
                                           {s("PEDIDO_NUM"), s("Número"), 200, {}},
                                           {s("CLIENTE"), s("Cliente"), 70, {}},
                                           {s("DATA_PEDIDO"), s("Cadastro"), 70, s("dd/mm/yyyy")},
                                           {s("DATA_ENTREGA"), s("Entrega"), 70, s("dd/mm/yyyy")},
                                           {s("VALOR_TOTAL"), s("Valor Total"), 100, {}}},
                                          *this));
  GridConsulta->setColumnHidden(0, true);
  EdtLocalizar->setFocus();
}

void PesquisaPedidos::FormClose() {
  dm_.CdsConsulta.close();
}

void PesquisaPedidos::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  // A spontaneous show comes from the window system, such as restoring a minimized window; running
  // FormShow then would throw away the dates chosen and the rows found.
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

// Accepting and rejecting both pass here, so the dataset is closed whichever way the window ends.
void PesquisaPedidos::done(int result) {
  runGuarded(dialogs_, [this] { FormClose(); });
  TFrmPadrao::done(result);
}

TFrmPedidosConsulta::TFrmPedidosConsulta(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                                         QWidget* parent)
    : PesquisaPedidos(dmTorvane, dialogs, false, parent) {}

TFrmPedidosAgrupa::TFrmPedidosAgrupa(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                                     QWidget* parent)
    : PesquisaPedidos(dmTorvane, dialogs, true, parent) {
  BtnAgrupar = new QPushButton(s("Agrupar"), botoes_);
  BtnAgrupar->setObjectName(s("BtnAgrupar"));
  // Otherwise Enter in the dialog could press this button, as push buttons in a dialog are
  // auto-default.
  BtnAgrupar->setAutoDefault(false);
  BtnAgrupar->setMinimumSize(130, 30);
  BtnAgrupar->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  // Position 1 falls between "F2 - Localizar" at 0 and the stretch, so the button sits on the left
  // and "F10 - Encerrar" stays on the right.
  static_cast<QHBoxLayout*>(botoes_->layout())->insertWidget(1, BtnAgrupar);
  connect(BtnAgrupar, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnAgruparClick(); }));
}

std::vector<int> TFrmPedidosAgrupa::Selecionados() const {
  std::vector<int> linhas;
  for (const QModelIndex& indice : GridConsulta->selectionModel()->selectedRows())
    linhas.push_back(indice.row());
  // The selection model gives no promise about order, so rows picked as 4, 1, 2 are put back as 1,
  // 2, 4 before their ids are read.
  std::sort(linhas.begin(), linhas.end());
  std::vector<int> ids;
  app::ClientDataSet& consulta = dm_.CdsConsulta;
  const app::Field* id = consulta.findField(s("ID"));
  // Before a search the dataset is closed, and a field without a column has no index to read by;
  // both cases give an empty list.
  if (!consulta.active() || id == nullptr || !id->hasColumn()) return ids;
  for (const int linha : linhas)
    ids.push_back(consulta.valueAt(linha, id->columnIndex()).toInt());
  return ids;
}

void TFrmPedidosAgrupa::BtnAgruparClick() {
  app::AgrupaPedidos(dm_, dialogs_, Selecionados());
}

}  // namespace ui
