/*
 * Keeps the suppliers of one product, with a list on one tab and the edit on the other. The caller
 * sets sIDProduto before showing; FormShow loads that product's rows and then fills the supplier
 * list through the general query of torvane_, which the lookup reads through DataFornecedores. New
 * rows receive the product's id on insertion.
 */
#include "ui/produtos/frm_cad_prod_fornecedor.h"

#include "ui/form_routines.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmCadProdFornecedor::TFrmCadProdFornecedor(app::TDmProdutos& produtos, app::TDmTorvane& torvane,
                                             app::DialogService& dialogs, QWidget* parent)
    : TFrmCadAbas(dialogs, parent, "Cadastro de Fornecedores do produto", "Consultar", "Cadastrar"),
      DataFornecedores(dialogs),
      produtos_(produtos),
      torvane_(torvane) {
  DBGrid1->setColumns({{s("IDFORNECEDOR"), s("Cód. Fornecedor"), 110, {}},
                       {s("NOME_FORNECEDOR"), s("Fornecedor"), 190, {}},
                       {s("VALOR_COMPRA"), s("Valor Compra"), 90, {}},
                       {s("DATA_ULTCOMPRA"), s("Data Ult. Compra"), 100, {}}});
  DBGrid1->onTitleClick = [this](int coluna) {
    OrdenaGridTitulo(produtos_.CdsProdutoFornecedor, *DBGrid1, coluna);
  };

  DbID = CampoRotulado("ID", "ID", 12, 8, 70);
  DbIDProduto = CampoRotulado("IDPRODUTO", "Cód. Produto", 92, 8, 90);
  for (DBEdit* somenteLeitura : {DbID, DbIDProduto}) {
    somenteLeitura->setReadOnly(true);
    somenteLeitura->setFocusPolicy(Qt::NoFocus);
  }
  DbIDFornecedor = CampoRotulado("IDFORNECEDOR", "Cód. Fornecedor", 12, 58, 100);
  // Shares IDFORNECEDOR with the code edit beside it: the list shows NOME and stores ID, so either
  // control sets the supplier.
  DbFornecedor = new DBLookupComboBox(DataWork, s("IDFORNECEDOR"), DataFornecedores, s("ID"),
                                      s("NOME"), PaginaCadastro);
  DbFornecedor->setGeometry(122, 76, 390, 24);
  DbValorCompra = CampoRotulado("VALOR_COMPRA", "Valor Compra", 12, 108, 110);
  DbDataUltCompra = CampoRotulado("DATA_ULTCOMPRA", "Data Ult. Compra", 132, 108, 110);
  MontaBotoes();
}

// The lookup uses DataFornecedores, a member that is destroyed before Qt would delete the child
// widgets.
TFrmCadProdFornecedor::~TFrmCadProdFornecedor() {
  delete PageControl1;
}

void TFrmCadProdFornecedor::FormShow() {
  DataWork.setDataSet(&produtos_.CdsProdutoFornecedor);
  produtos_.Dados_ProdFornecedor(sIDProduto);
  app::DataSetTriplet& lista = torvane_.Consulta;
  // This query object is shared, so it is closed and its old parameters are cleared before the new
  // text and values go in.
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
  TFrmCadAbas::ActIncluirExecute();
  // The row belongs to the product this form shows.
  if (DataWork.editing() && sIDProduto > 0) {
    // IDPRODUTO is read-only on screen, so this is where a new row gets it; with sIDProduto at 0
    // it is left alone.
    DataWork.run([this] { DataWork.field(s("IDPRODUTO"))->setAsInteger(sIDProduto); });
  }
  DbIDFornecedor->setFocus();
}

bool TFrmCadProdFornecedor::FormClose() {
  if (!TFrmCadPadrao::FormClose()) return false;
  produtos_.CdsProdutoFornecedor.close();
  return true;
}

}  // namespace ui
