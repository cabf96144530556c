#include "ui/produtos/frm_produto_cores.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/routines/library.h"
#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// The key column is shown, never edited.
class SemEdicao final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
    return nullptr;
  }
};

}  // namespace

FrmGradeProduto::FrmGradeProduto(app::TDmProdutos& produtos, app::DialogService& dialogs,
                                 QWidget* parent)
    : TFrmPadrao(parent), DataGrade(dialogs), produtos_(produtos), dialogs_(dialogs) {
  setFixedSize(420, 380);
  GridCor = new DBGrid(DataGrade, this);
  GridCor->setObjectName(s("GridCor"));
  GridCor->setItemDelegateForColumn(0, new SemEdicao(GridCor));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(GridCor);
  connect(GridCor, &QAbstractItemView::doubleClicked, this,
          guarded(dialogs_, [this] { GridCorDblClick(); }));
  GridCor->installEventFilter(this);
}

FrmGradeProduto::~FrmGradeProduto() {
  delete GridCor;
}

void FrmGradeProduto::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  if (event->spontaneous()) return;
  runGuarded(dialogs_, [this] {
    DataGrade.setDataSet(&grade());
    carrega();
    // A picker does not edit: a double click chooses.
    GridCor->setReadOnly(sApenasConsulta);
    GridCor->setRowSelect(sApenasConsulta);
    GridCor->setFocus();
  });
}

void FrmGradeProduto::GridCorDblClick() {
  if (!sApenasConsulta || !grade().active() || grade().isEmpty()) return;
  escolhe();
  accept();
}

void FrmGradeProduto::confirma() {
  if (!Confirma(dialogs_, s("Confirma os dados?"))) return;
  if (app::GravaClientDataSet(grade(), dialogs_)) carrega();
}

bool FrmGradeProduto::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GridCor && event->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(event)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      runGuarded(dialogs_, [this] {
        if (sApenasConsulta) {
          GridCorDblClick();
        } else {
          confirma();
        }
      });
      return true;
    }
    const bool ultima = grade().active() && grade().recNo() >= grade().recordCount() &&
                        grade().state() != app::TDataSetState::dsInsert;
    if (!sApenasConsulta && (tecla == Qt::Key_Insert || (tecla == Qt::Key_Down && ultima))) {
      DataGrade.run([this] { grade().append(); });
      return true;
    }
  }
  return TFrmPadrao::eventFilter(watched, event);
}

TFrmProdutoCores::TFrmProdutoCores(app::TDmProdutos& produtos, app::DialogService& dialogs,
                                   QWidget* parent)
    : FrmGradeProduto(produtos, dialogs, parent) {
  setWindowTitle(s("Cores para produtos"));
  GridCor->setColumns({{s("ID"), s("Código"), 70, {}}, {s("NOME"), s("Nome da Cor"), 280, {}}});
}

void TFrmProdutoCores::escolhe() {
  sIDCor = grade().fieldByName(s("ID")).asInteger();
  sNomeCor = grade().fieldByName(s("NOME")).asString();
}

TFrmProdutoTamanho::TFrmProdutoTamanho(app::TDmProdutos& produtos, app::DialogService& dialogs,
                                       QWidget* parent)
    : FrmGradeProduto(produtos, dialogs, parent) {
  setWindowTitle(s("Tamanhos para produtos"));
  GridCor->setColumns({{s("ID"), s("Código"), 70, {}},
                       {s("NUMERO"), s("Número"), 90, {}},
                       {s("METRAGEM"), s("Metragem"), 120, {}}});
}

void TFrmProdutoTamanho::escolhe() {
  sIDTamanho = grade().fieldByName(s("ID")).asInteger();
  xTamanho = grade().fieldByName(s("METRAGEM")).asString();
}

}  // namespace ui
