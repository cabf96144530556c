#include "ui/cadastros/frm_cad_class_pedido.h"

#include <QCompleter>
#include <QLineEdit>

#include "app/routines/natureza_da_operacao.h"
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

  Rotulo("Natureza (CFOP e descrição: digite parte de um ou de outro)", PaginaCadastro, 16, 220,
         494);
  DbNatureza = new QComboBox(PaginaCadastro);
  DbNatureza->setObjectName(s("DbNatureza"));
  DbNatureza->setGeometry(16, 238, 494, 24);
  DbNatureza->setEditable(true);
  DbNatureza->setInsertPolicy(QComboBox::NoInsert);
  DbNatureza->setMaxVisibleItems(15);
  DbNatureza->completer()->setCompletionMode(QCompleter::PopupCompletion);
  DbNatureza->completer()->setFilterMode(Qt::MatchContains);
  DbNatureza->completer()->setCaseSensitivity(Qt::CaseInsensitive);
  connect(DbNatureza, &QComboBox::activated, this, [this](int linha) { escolheNatureza(linha); });
  registro_ = DataWork.listen([this](app::DataEvent evento, const app::Field*) {
    if (evento != app::DataEvent::updateRecord) mostraNatureza();
  });
  naturezas_ = DataCFOP.listen([this](app::DataEvent evento, const app::Field*) {
    if (evento == app::DataEvent::dataSetChanged) {
      carregaNaturezas();
      mostraNatureza();
    }
  });

  // The note's own text of the nature: the list above proposes one, the operator may type it.
  Rotulo("Natureza da operação na nota (até 60 caracteres)", PaginaCadastro, 16, 270, 494);
  DbNatOp = new DBEdit(DataWork, s("NATOP"), PaginaCadastro);
  DbNatOp->setObjectName(s("DbNatOp"));
  DbNatOp->setGeometry(16, 288, 494, 24);

  const auto marca = [&](const char* field, const char* caption, int x, int y) {
    auto* box = new DBCheckBox(DataWork, s(field), s(caption), s("S"), s("N"), PaginaCadastro);
    box->setGeometry(x, y, 240, 22);
    return box;
  };
  DbGerarMovimento = marca("GERAR_MOVIMENTO", "Gerar Movimento de Contas", 16, 324);
  DbBaixarEstoque = marca("BAIXAR_ESTOQUE", "Movimenta Estoque", 16, 350);
  DbDevolucao = marca("DEVOLUCAO", "Devolução de mercadorias", 16, 376);
  DbApropriarICMS = marca("APROPRIAR_ICMS_AP", "Apropriar ICMS de Apuração", 270, 324);
  DbApropriarICMS->setToolTip(
      s("Marcado: o ICMS das notas desta classificação entra na apuração do imposto. "
        "Desmarcado: não entra."));
  DbExibeLista = marca("EXIBE_LISTA", "Exibir na lista", 270, 350);
  MontaBotoes();
}

TFrmCadClassPedido::~TFrmCadClassPedido() {
  registro_ = {};
  naturezas_ = {};
  delete PageControl1;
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

void TFrmCadClassPedido::carregaNaturezas() {
  const QSignalBlocker bloqueio(DbNatureza);
  DbNatureza->clear();
  const app::Field* codigo = DataCFOP.field(s("CFCOD"));
  const app::Field* nome = DataCFOP.field(s("CFNOME"));
  if (codigo == nullptr || nome == nullptr) return;
  const app::ClientDataSet& lista = *DataCFOP.dataSet();
  for (int linha = 0; linha < lista.recordCount(); ++linha) {
    DbNatureza->addItem(lista.valueAt(linha, codigo->columnIndex()).toString().trimmed() +
                        s(" - ") + lista.valueAt(linha, nome->columnIndex()).toString().trimmed());
  }
}

int TFrmCadClassPedido::linhaDaNatureza() const {
  const app::Field* natureza = DataWork.field(s("NATOP"));
  const app::Field* cfop = DataWork.field(s("CFOP"));
  const app::Field* codigo = DataCFOP.field(s("CFCOD"));
  const app::Field* nome = DataCFOP.field(s("CFNOME"));
  if (natureza == nullptr || cfop == nullptr || codigo == nullptr || nome == nullptr ||
      natureza->isNull() || !DataWork.active() || DataWork.dataSet()->isEmpty()) {
    return -1;
  }
  const QString nomeDoRegistro = natureza->asString().trimmed();
  const QString codigoDoRegistro = cfop->asString().trimmed();
  const app::ClientDataSet& lista = *DataCFOP.dataSet();
  int doNome = -1;
  int doCodigo = -1;
  for (int linha = 0; linha < lista.recordCount(); ++linha) {
    const bool mesmoCodigo =
        !codigoDoRegistro.isEmpty() &&
        lista.valueAt(linha, codigo->columnIndex()).toString().trimmed() == codigoDoRegistro;
    if (mesmoCodigo && doCodigo < 0) doCodigo = linha;
    if (lista.valueAt(linha, nome->columnIndex()).toString().trimmed() != nomeDoRegistro) continue;
    if (mesmoCodigo) return linha;
    if (doNome < 0) doNome = linha;
  }
  // A nature typed or shortened by the operator is shown by its code.
  return doNome >= 0 ? doNome : doCodigo;
}

void TFrmCadClassPedido::mostraNatureza() {
  if (mostrando_) return;
  mostrando_ = true;
  const QSignalBlocker bloqueio(DbNatureza);
  const int linha = linhaDaNatureza();
  DbNatureza->setCurrentIndex(linha);
  if (linha < 0) {
    const app::Field* natureza = DataWork.field(s("NATOP"));
    DbNatureza->setEditText(natureza != nullptr && DataWork.active() &&
                                    !DataWork.dataSet()->isEmpty()
                                ? natureza->asString()
                                : QString());
  }
  mostrando_ = false;
}

// The nature chosen: its description and its code, from the same row of the CFOP list.
void TFrmCadClassPedido::escolheNatureza(int linha) {
  const app::Field* codigo = DataCFOP.field(s("CFCOD"));
  const app::Field* nome = DataCFOP.field(s("CFNOME"));
  if (linha < 0 || codigo == nullptr || nome == nullptr ||
      linha >= DataCFOP.dataSet()->recordCount() || !DataWork.edit()) {
    mostraNatureza();
    return;
  }
  const app::ClientDataSet& lista = *DataCFOP.dataSet();
  const QVariant valorNome = lista.valueAt(linha, nome->columnIndex());
  const QVariant valorCodigo = lista.valueAt(linha, codigo->columnIndex());
  // The list's descriptions run longer than the note's field: the proposal is cut to it.
  const QString proposta = valorNome.toString().trimmed().left(app::kTamanhoNatOp).trimmed();
  DataWork.run([&] {
    DataWork.field(s("NATOP"))->setValue(proposta);
    DataWork.field(s("CFOP"))->setValue(valorCodigo);
  });
  mostraNatureza();
}

// The classification keeps the code of the nature it shows: a nature kept without its code (or
// with another one) takes the code of the row the box shows. A nature not in the list leaves the
// code as it was.
void TFrmCadClassPedido::ActConfirmarExecute() {
  const int linha = linhaDaNatureza();
  app::Field* cfop = DataWork.field(s("CFOP"));
  const app::Field* codigo = DataCFOP.field(s("CFCOD"));
  if (DataWork.editing() && linha >= 0 && cfop != nullptr && codigo != nullptr) {
    const QVariant valor = DataCFOP.dataSet()->valueAt(linha, codigo->columnIndex());
    if (cfop->asString().trimmed() != valor.toString().trimmed())
      DataWork.run([&] { cfop->setValue(valor); });
  }
  TFrmCadPadrao::ActConfirmarExecute();
}

}  // namespace ui
