#include "ui/cadastros/frm_cad_class_pedido.h"

#include "ui/form_routines.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmCadClassPedido::TFrmCadClassPedido(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                                       QWidget* parent)
    : TFrmCadAbas(dialogs, parent, "Classificação", "Consultar", "Cadastrar"),
      DataCFOP(dialogs),
      dm_(dmTorvane) {
  DBGrid1->setColumns({{s("ID"), s("Código"), 55, {}},
                       {s("DESCRICAO"), s("Descrição"), 260, {}},
                       {s("MODELO"), s("Modelo Fiscal"), 85, {}},
                       {s("NATOP"), s("Natureza"), 100, {}}});

  Rotulo("Código", PaginaCadastro, 16, 10, 70);
  DbID = new DBEdit(DataWork, s("ID"), PaginaCadastro);
  DbID->setGeometry(16, 28, 70, 24);
  DbID->setReadOnly(true);
  DbID->setFocusPolicy(Qt::NoFocus);
  Rotulo("Descrição", PaginaCadastro, 100, 10, 300);
  DbDescricao = new DBEdit(DataWork, s("DESCRICAO"), PaginaCadastro);
  DbDescricao->setGeometry(100, 28, 410, 24);
  DbDescricao->setUpperCase(true);

  DbTipoMovimento =
      new DBRadioGroup(DataWork, s("TIPO_MOVIMENTO"), s(" Movimento de: "),
                       {s("0 - Entrada"), s("1 - Saída")}, {s("0"), s("1")}, 1, PaginaCadastro);
  DbTipoMovimento->setGeometry(16, 62, 150, 96);
  DbTipo = new DBRadioGroup(DataWork, s("TIPO"), s(" Tipo "),
                            {s("0 - Pedido/Compra"), s("1 - Orçamento"), s("2 - Pre-Venda"),
                             s("3 - DAV"), s("4 - Serviço")},
                            {s("0"), s("1"), s("2"), s("3"), s("4")}, 2, PaginaCadastro);
  DbTipo->setGeometry(176, 62, 334, 96);

  Rotulo("Modelo Fiscal", PaginaCadastro, 16, 168, 100);
  DbModelo = new DBComboBox(DataWork, s("MODELO"),
                            {s("01"), s("1B"), s("02"), s("08"), s("2D"), s("55"), s("65")},
                            PaginaCadastro);
  DbModelo->setGeometry(16, 186, 100, 24);
  Rotulo("Série", PaginaCadastro, 130, 168, 60);
  DbSerie = new DBEdit(DataWork, s("SERIE"), PaginaCadastro);
  DbSerie->setGeometry(130, 186, 50, 24);
  DbSerie->setUpperCase(true);

  Rotulo("Natureza", PaginaCadastro, 16, 220, 200);
  DbNatureza = new DBLookupComboBox(DataWork, s("NATOP"), DataCFOP, s("CFNOME"), s("CFNOME"),
                                    PaginaCadastro);
  DbNatureza->setGeometry(16, 238, 494, 24);

  const auto marca = [&](const char* field, const char* caption, int x, int y) {
    auto* box = new DBCheckBox(DataWork, s(field), s(caption), s("S"), s("N"), PaginaCadastro);
    box->setGeometry(x, y, 240, 22);
    return box;
  };
  DbGerarMovimento = marca("GERAR_MOVIMENTO", "Gerar Movimento de Contas", 16, 280);
  DbBaixarEstoque = marca("BAIXAR_ESTOQUE", "Movimenta Estoque", 16, 306);
  DbDevolucao = marca("DEVOLUCAO", "Devolução de mercadorias", 16, 332);
  DbApropriarICMS = marca("APROPRIAR_ICMS_AP", "Apropriar ICMS de Apuração", 270, 280);
  DbExibeLista = marca("EXIBE_LISTA", "Exibir na lista", 270, 306);
  MontaBotoes();
}

TFrmCadClassPedido::~TFrmCadClassPedido() {
  delete PageControl1;  // the nature box goes while the CFOP list's data source exists
}

void TFrmCadClassPedido::FormShow() {
  DataWork.setDataSet(&dm_.CdsPedidoClass);
  DataCFOP.setDataSet(&dm_.CdsCFOP);
  DataWork.run([this] {
    dm_.Dados_PedidoClassificacao(-1, 0, false);
    dm_.Dados_CFOP();
  });
  PageControl1->setCurrentIndex(0);
  DBGrid1->setFocus();
}

void TFrmCadClassPedido::ActIncluirExecute() {
  TFrmCadAbas::ActIncluirExecute();
  DbDescricao->setFocus();
}

// The classification keeps the code of the nature it shows: the CFOP row the nature box stands
// on. A nature not in the list leaves the code as it was.
void TFrmCadClassPedido::ActConfirmarExecute() {
  const app::Field* nome = DataCFOP.field(s("CFNOME"));
  const app::Field* codigo = DataCFOP.field(s("CFCOD"));
  app::Field* natureza = DataWork.field(s("NATOP"));
  app::Field* cfop = DataWork.field(s("CFOP"));
  if (DataWork.editing() && nome != nullptr && codigo != nullptr && natureza != nullptr &&
      cfop != nullptr && !natureza->isNull() && !dm_.CdsCFOP.isEmpty() &&
      nome->asString() == natureza->asString()) {
    DataWork.run([&] { cfop->setAsString(codigo->asString()); });
  }
  TFrmCadPadrao::ActConfirmarExecute();
}

}  // namespace ui
