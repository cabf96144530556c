#include "ui/produtos/frm_estoque_loja.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmEstoqueLoja::TFrmEstoqueLoja(app::Database& conexao, app::DialogService& dialogs,
                                 QWidget* parent)
    : TFrmPadrao(parent),
      QryEstoque(conexao, s("select e.idempresa,x.razao_social,e.quantidade from estoque e "
                            "inner join empresa x on e.idempresa = x.id "
                            "where e.idproduto = :pIDProduto")),
      DataEstoque(dialogs),
      dialogs_(dialogs) {
  setWindowTitle(s("Estoque por lojas"));
  setFixedSize(560, 320);
  QryEstoque.Cds.declareField(s("QUANTIDADE")).setDisplayFormat(s("###,###,###0.000"));
  GridEstoque = new DBGrid(DataEstoque, this);
  GridEstoque->setObjectName(s("GridEstoque"));
  GridEstoque->setRowSelect(true);
  GridEstoque->setReadOnly(true);
  GridEstoque->setColumns({{s("IDEMPRESA"), s("Empresa"), 70, {}},
                           {s("RAZAO_SOCIAL"), s("Razão Social"), 320, {}},
                           {s("QUANTIDADE"), s("Quantidade"), 110, {}}});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(GridEstoque);
}

TFrmEstoqueLoja::~TFrmEstoqueLoja() {
  delete GridEstoque;
}

void TFrmEstoqueLoja::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  if (event->spontaneous()) return;
  runGuarded(dialogs_, [this] {
    DataEstoque.setDataSet(&QryEstoque.Cds);
    QryEstoque.Qry.params().setValue(s("pIDProduto"), sIDProduto);
    QryEstoque.reopen();
  });
}

}  // namespace ui
