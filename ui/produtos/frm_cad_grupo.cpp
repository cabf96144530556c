/*
 * Edits product groups on one tab and the sub-groups of the current group on the other, over two
 * datasets of the products module. DataWork carries CdsGrupo and DataSubGrupo carries CdsSubGrupo;
 * the sub-groups are loaded by the group's id when the window shows and again when the second tab
 * opens. Keys in the sub-group grid pass through eventFilter, which turns Enter into a save and
 * Insert, or Down on the last row, into a new row. Closing the window closes both datasets.
 */
#include "ui/produtos/frm_cad_grupo.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/routines/library.h"
#include "ui/data/textos_lista.h"
#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// The sub-group's kind chosen from "0" to "5".
class TipoDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* combo = new QComboBox(parent);
    combo->addItems({s("0"), s("1"), s("2"), s("3"), s("4"), s("5")});
    return combo;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* combo = static_cast<QComboBox*>(editor);
    // findText gives -1 for an empty or unknown kind, and the max turns that into position 0, so
    // the editor opens on "0" instead of blank.
    combo->setCurrentIndex(std::max(0, combo->findText(index.data(Qt::EditRole).toString())));
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
  }
};

}  // namespace

TFrmCadGrupo::TFrmCadGrupo(app::TDmProdutos& produtos, app::DialogService& dialogs, QWidget* parent)
    : TFrmCadPadrao(dialogs, parent), DataSubGrupo(dialogs), produtos_(produtos) {
  setWindowTitle(s("Cadastro de Grupos/SubGrupos"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(4, 4, 536, 436);

  auto* grupos = new QWidget;
  PageControl1->addTab(grupos, s("&Grupos"));
  auto* enterComoTab = new EnterComoTabFilter(this);
  Rotulo("ID", grupos, 12, 8, 70);
  DbID = new DBEdit(DataWork, s("ID"), grupos);
  DbID->setGeometry(12, 26, 70, 24);
  DbID->setReadOnly(true);
  DbID->setFocusPolicy(Qt::NoFocus);
  Rotulo("Descrição", grupos, 92, 8, 200);
  DbDescricao = new DBEdit(DataWork, s("DESCRICAO"), grupos);
  DbDescricao->setGeometry(92, 26, 250, 24);
  DbDescricao->setUpperCase(true);
  DbDescricao->installEventFilter(enterComoTab);
  DbAtivo = new DBCheckBox(DataWork, s("ATIVO"), s("Ativo"), s("T"), s("F"), grupos);
  DbAtivo->setGeometry(356, 28, 70, 22);
  DbAtivoVenda =
      new DBCheckBox(DataWork, s("ATIVO_VENDA"), s("Ativo para Venda"), s("T"), s("F"), grupos);
  DbAtivoVenda->setGeometry(12, 58, 160, 22);
  GridGrupo = new DBGrid(DataWork, grupos);
  GridGrupo->setGeometry(12, 90, 506, 300);
  GridGrupo->setRowSelect(true);
  GridGrupo->setReadOnly(true);
  GridGrupo->setColumns({{s("DESCRICAO"), s("Descrição"), 280, {}},
                         {s("ATIVO"), s("Ativo"), 60, {}, TextoSimNao},
                         {s("ATIVO_VENDA"), s("Ativo Venda"), 80, {}, TextoSimNao}});

  auto* subgrupos = new QWidget;
  PageControl1->addTab(subgrupos, s("&SubGrupo"));
  Rotulo("Grupo", subgrupos, 12, 8, 200);
  // Bound to the same field as DbDescricao, so the second tab shows which group its rows belong
  // to; read-only and out of the focus order.
  DbGrupo = new DBEdit(DataWork, s("DESCRICAO"), subgrupos);
  DbGrupo->setGeometry(12, 26, 250, 24);
  DbGrupo->setReadOnly(true);
  DbGrupo->setFocusPolicy(Qt::NoFocus);
  DBGrid1 = new DBGrid(DataSubGrupo, subgrupos);
  DBGrid1->setObjectName(s("DBGrid1"));
  DBGrid1->setGeometry(12, 60, 330, 330);
  DBGrid1->setColumns({{s("DESCRICAO"), s("Descricao"), 180, {}},
                       {s("ATIVO"), s("Ativo"), 50, {}},
                       {s("TIPO"), s("Tipo"), 50, {}}});
  // Column 2 is TIPO in the list just above; moving the columns means moving this index too.
  DBGrid1->setItemDelegateForColumn(2, new TipoDelegate(DBGrid1));
  DBGrid1->installEventFilter(this);
  auto* tipos = new QGroupBox(s(" Tipos "), subgrupos);
  tipos->setGeometry(352, 60, 166, 170);
  auto* legenda = new QVBoxLayout(tipos);
  for (const char* tipo :
       {"0 - Marca", "1 - Modelo", "2 - Detalhe", "3 - Cor", "4 - Categoria", "5 - Derivação"})
    legenda->addWidget(new QLabel(s(tipo), tipos));
  Button1 = new QPushButton(s("Confirmar os Dados"), subgrupos);
  Button1->setGeometry(352, 240, 166, 32);
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, guarded(dialogs_, [this] { GravaSubGrupos(); }));
  // Tab 1 is the sub-groups page. Returning to tab 0 loads nothing.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int aba) {
    if (aba == 1) runGuarded(dialogs_, [this] { TabSheet2Enter(); });
  });

  Frame = new TFrameBotaoVertical(this);
  Frame->setGeometry(544, 4, 132, 436);
  Frame->LigaAcoes(*this);
}

// The grid and edits on the pages use DataSubGrupo, a member destroyed right after this body, so
// the pages are deleted first instead of waiting for the QWidget destructor.
TFrmCadGrupo::~TFrmCadGrupo() {
  delete PageControl1;
}

void TFrmCadGrupo::showEvent(QShowEvent* event) {
  TFrmCadPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmCadGrupo::FormShow() {
  DataWork.setDataSet(&produtos_.CdsGrupo);
  DataSubGrupo.setDataSet(&produtos_.CdsSubGrupo);
  produtos_.Dados_Grupo();
  // Needs Dados_Grupo to have run, because the id is read from the group's current row.
  produtos_.Dados_SubGrupo(produtos_.CdsGrupo.fieldByName(s("ID")).asInteger());
  PageControl1->setCurrentIndex(0);
  DbDescricao->setFocus();
}

void TFrmCadGrupo::TabSheet2Enter() {
  // The operator may have moved to another group on the first tab since the last load.
  produtos_.Dados_SubGrupo(produtos_.CdsGrupo.fieldByName(s("ID")).asInteger());
}

void TFrmCadGrupo::GravaSubGrupos() {
  (void)app::GravaClientDataSet(produtos_.CdsSubGrupo, dialogs_);
}

bool TFrmCadGrupo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
    app::ClientDataSet& subgrupos = produtos_.CdsSubGrupo;
    const int tecla = static_cast<QKeyEvent*>(event)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      runGuarded(dialogs_, [this] { GravaSubGrupos(); });
      // Returning true consumes the key, so the grid does not also act on Enter.
      return true;
    }
    // True on the last row when that row is not a new one still being typed. With 3 records, Down
    // on record 3 appends, while on record 2 it just moves; the dsInsert test keeps repeated Down
    // presses from piling up blank rows.
    const bool ultima = subgrupos.active() && subgrupos.recNo() >= subgrupos.recordCount() &&
                        subgrupos.state() != app::TDataSetState::dsInsert;
    if (tecla == Qt::Key_Insert || (tecla == Qt::Key_Down && ultima)) {
      DataSubGrupo.run([&subgrupos] { subgrupos.append(); });
      return true;
    }
  }
  return TFrmCadPadrao::eventFilter(watched, event);
}

void TFrmCadGrupo::ActionList1Update() {
  HabilitaBotoesCadastro(Frame, DataWork.dataSet());
}

bool TFrmCadGrupo::FormClose() {
  // The base form may refuse to close; the datasets then stay open for the window that remains.
  if (!TFrmCadPadrao::FormClose()) return false;
  produtos_.CdsSubGrupo.close();
  produtos_.CdsGrupo.close();
  return true;
}

}  // namespace ui
