#include "ui/produtos/frm_cad_prod_fornecedor.h"

#include <QLabel>
#include <QShowEvent>

#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmCadProdFornecedor::TFrmCadProdFornecedor(app::TDmProdutos& produtos, app::TDmTorvane& torvane,
                                             app::DialogService& dialogs, QWidget* parent)
    : TFrmCadPadrao(dialogs, parent),
      DataFornecedores(dialogs),
      produtos_(produtos),
      torvane_(torvane) {
  setWindowTitle(s("Cadastro de Fornecedores do produto"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(4, 4, 536, 436);
  DBGrid1 = new DBGrid(DataWork);
  DBGrid1->setRowSelect(true);
  DBGrid1->setReadOnly(true);
  DBGrid1->setColumns({{s("IDFORNECEDOR"), s("Cód. Fornecedor"), 110, {}},
                       {s("NOME_FORNECEDOR"), s("Fornecedor"), 190, {}},
                       {s("VALOR_COMPRA"), s("Valor Compra"), 90, {}},
                       {s("DATA_ULTCOMPRA"), s("Data Ult. Compra"), 100, {}}});
  DBGrid1->onTitleClick = [this](int coluna) {
    OrdenaGridTitulo(produtos_.CdsProdutoFornecedor, *DBGrid1, coluna);
  };
  PageControl1->addTab(DBGrid1, s("Consultar"));

  auto* cadastro = new QWidget;
  PageControl1->addTab(cadastro, s("Cadastrar"));
  auto* enterComoTab = new EnterComoTabFilter(this);
  const auto campo = [&](const char* field, const char* caption, int x, int y, int width) {
    auto* label = new QLabel(s(caption), cadastro);
    label->setGeometry(x, y, width, 18);
    auto* edit = new DBEdit(DataWork, s(field), cadastro);
    edit->setGeometry(x, y + 18, width, 24);
    edit->installEventFilter(enterComoTab);
    return edit;
  };
  DbID = campo("ID", "ID", 12, 8, 70);
  DbIDProduto = campo("IDPRODUTO", "Cód. Produto", 92, 8, 90);
  for (DBEdit* somenteLeitura : {DbID, DbIDProduto}) {
    somenteLeitura->setReadOnly(true);
    somenteLeitura->setFocusPolicy(Qt::NoFocus);
  }
  DbIDFornecedor = campo("IDFORNECEDOR", "Cód. Fornecedor", 12, 58, 100);
  DbFornecedor = new DBLookupComboBox(DataWork, s("IDFORNECEDOR"), DataFornecedores, s("ID"),
                                      s("NOME"), cadastro);
  DbFornecedor->setGeometry(122, 76, 390, 24);
  DbValorCompra = campo("VALOR_COMPRA", "Valor Compra", 12, 108, 110);
  DbDataUltCompra = campo("DATA_ULTCOMPRA", "Data Ult. Compra", 132, 108, 110);

  Frame = new TFrameBotaoVertical(this);
  Frame->setGeometry(544, 4, 132, 436);
  Frame->LigaAcoes(*this);
}

TFrmCadProdFornecedor::~TFrmCadProdFornecedor() {
  delete PageControl1;
}

void TFrmCadProdFornecedor::showEvent(QShowEvent* event) {
  TFrmCadPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmCadProdFornecedor::FormShow() {
  DataWork.setDataSet(&produtos_.CdsProdutoFornecedor);
  produtos_.Dados_ProdFornecedor(sIDProduto);
  app::DataSetTriplet& lista = torvane_.Consulta;
  lista.Cds.close();
  lista.Qry.setSql(
      s("select contato.id,contato.nome from contato where (contato.tipo_contato = :pFornecedor "
        "or contato.tipo_contato = :pAmbos) order by contato.nome"));
  lista.Qry.params().clear();
  lista.Qry.params().setValue(s("pFornecedor"), s("F"));
  lista.Qry.params().setValue(s("pAmbos"), s("A"));
  lista.reopen();
  DataFornecedores.setDataSet(&lista.Cds);
  produtos_.CdsConsulta = &lista.Cds;
  PageControl1->setCurrentIndex(0);
  DBGrid1->setFocus();
}

void TFrmCadProdFornecedor::ActIncluirExecute() {
  PageControl1->setCurrentIndex(1);
  TFrmCadPadrao::ActIncluirExecute();
  // The row belongs to the product this form shows.
  if (DataWork.editing() && sIDProduto > 0) {
    DataWork.run([this] { DataWork.field(s("IDPRODUTO"))->setAsInteger(sIDProduto); });
  }
  DbIDFornecedor->setFocus();
}

void TFrmCadProdFornecedor::ActionList1Update() {
  HabilitaBotoesCadastro(Frame, DataWork.dataSet());
}

bool TFrmCadProdFornecedor::FormClose() {
  if (!TFrmCadPadrao::FormClose()) return false;
  produtos_.CdsProdutoFornecedor.close();
  return true;
}

}  // namespace ui
