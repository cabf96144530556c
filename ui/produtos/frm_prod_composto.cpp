#include "ui/produtos/frm_prod_composto.h"

#include <QLabel>
#include "app/modules/cadastro_produtos.h"
#include "ui/form_routines.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmProdComposto::TFrmProdComposto(app::TDmProdutos& produtos, app::TDmTorvane& torvane,
                                   app::DialogService& dialogs, QWidget* parent)
    : TFrmCadAbas(dialogs, parent, "Composição do Produto", "Composição", "Cadastro"),
      DataProdutos(dialogs),
      produtos_(produtos),
      torvane_(torvane) {
  DBGrid1->setColumns({{s("ID_PRODUTO"), s("Produto"), 60, {}},
                       {s("DESCRICAO"), s("Descrição"), 220, {}},
                       {s("QUANTIDADE"), s("Quantidade"), 80, {}},
                       {s("UNIDADE"), s("Und."), 40, {}},
                       {s("VALOR"), s("Valor"), 80, {}}});

  DbID = CampoRotulado("ID", "ID", 12, 8, 70);
  DbID->setReadOnly(true);
  DbID->setFocusPolicy(Qt::NoFocus);
  DbIDProduto = CampoRotulado("ID_PRODUTO", "ID Produto", 92, 8, 90);
  DbQuantidade = CampoRotulado("QUANTIDADE", "Quantidade", 192, 8, 100);
  Rotulo("Descrição", PaginaCadastro, 12, 58, 300);
  DbDescricao = new DBLookupComboBox(DataWork, s("ID_PRODUTO"), DataProdutos, s("ID"),
                                     s("DESCRICAO"), PaginaCadastro);
  DbDescricao->setGeometry(12, 76, 400, 24);
  DbUnidade = CampoRotulado("UNIDADE", "Unidade", 12, 108, 70);
  DbValor = CampoRotulado("VALOR", "Valor", 92, 108, 110);
  for (DBEdit* somenteLeitura : {DbUnidade, DbValor}) {
    somenteLeitura->setReadOnly(true);
    somenteLeitura->setFocusPolicy(Qt::NoFocus);
  }
  MontaBotoes();
}

TFrmProdComposto::~TFrmProdComposto() {
  delete PageControl1;
}

void TFrmProdComposto::FormShow() {
  DataWork.setDataSet(&produtos_.CdsProdutoComposto);
  produtos_.Dados_ProdComposto(sIdProduto);
  app::DataSetTriplet& lista = torvane_.Consulta;
  lista.Cds.close();
  lista.Qry.setSql(
      s("select produtos.id,produtos.descricao,produtos.unidade,produtos.PRECO_COMPRA "
        "from produtos order by produtos.descricao"));
  lista.Qry.params().clear();
  lista.reopen();
  DataProdutos.setDataSet(&lista.Cds);
  PageControl1->setCurrentIndex(0);
}

void TFrmProdComposto::ActIncluirExecute() {
  TFrmCadAbas::ActIncluirExecute();
  // The row belongs to the product this form shows.
  if (DataWork.editing() && sIdProduto > 0) {
    DataWork.run([this] { DataWork.field(s("ID"))->setAsInteger(sIdProduto); });
  }
  DbIDProduto->setFocus();
}

void TFrmProdComposto::ActConfirmarExecute() {
  GravaTextosPendentes(*this);
  app::ClientDataSet& lista = torvane_.CdsConsulta;
  app::Field* componente = DataWork.field(s("ID_PRODUTO"));
  if (DataWork.editing() && componente != nullptr && lista.active() &&
      lista.locate(s("ID"), {componente->value()})) {
    app::ClientDataSet& linha = *DataWork.dataSet();
    linha.fieldByName(s("UNIDADE")).setAsString(lista.fieldByName(s("UNIDADE")).asString());
    linha.fieldByName(s("VALOR"))
        .setAsMoney(app::ValorComposicao(linha.fieldByName(s("QUANTIDADE")).asFloat(),
                                         lista.fieldByName(s("PRECO_COMPRA")).asMoney()));
  }
  TFrmCadPadrao::ActConfirmarExecute();
}

bool TFrmProdComposto::FormClose() {
  if (!TFrmCadPadrao::FormClose()) return false;
  produtos_.CdsProdutoComposto.close();
  return true;
}

}  // namespace ui
