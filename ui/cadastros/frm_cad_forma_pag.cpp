#include "ui/cadastros/frm_cad_forma_pag.h"

#include <QVBoxLayout>

#include "ui/data/textos_lista.h"
#include "ui/form_routines.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmCadFormaPag::TFrmCadFormaPag(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                                 QWidget* parent)
    : TFrmCadAbas(dialogs, parent, "Cadastro de Forma de Pagamento", "Consulta", "Cadastrar"),
      dm_(dmTorvane) {
  DBGrid1->setColumns({{s("ID"), s("Código"), 55, {}},
                       {s("DESCRICAO"), s("Descrição"), 270, {}},
                       {s("GERAR_CONTA"), s("Conta"), 55, {}},
                       {s("MOVIMENO_CAIXA"), s("Caixa"), 55, {}},
                       {s("ATIVO"), s("Ativo"), 55, {}, TextoSimNao}});

  auto* enterComoTab = new EnterComoTabFilter(this);
  const auto campo = [&](const char* field, int x, int y, int width) {
    auto* edit = new DBEdit(DataWork, s(field), PaginaCadastro);
    edit->setGeometry(x, y, width, 24);
    edit->installEventFilter(enterComoTab);
    return edit;
  };
  Rotulo("Código", PaginaCadastro, 16, 10, 70);
  DbID = campo("ID", 16, 28, 70);
  DbID->setReadOnly(true);
  DbID->setFocusPolicy(Qt::NoFocus);
  Rotulo("Descrição", PaginaCadastro, 100, 10, 300);
  DbDescricao = campo("DESCRICAO", 100, 28, 410);
  DbDescricao->setUpperCase(true);
  Rotulo("Forma de Pagamento (Quandidade de Dias separados por \"/\")", PaginaCadastro, 16, 60,
         380);
  DbFormaPagto = campo("FORMA_PAGTO", 16, 78, 380);
  Rotulo("Quant.Pagtos", PaginaCadastro, 410, 60, 100);
  DbQuantPagtos = campo("QUANT_PAGTOS", 410, 78, 100);

  DbTipoPagto = new DBRadioGroup(DataWork, s("TIPO_PAGTO"), s(" Tipo de Pagamento "),
                                 {s("0 - A Vista"), s("1 - A Prazo"), s("2 - Contra-Apresentação")},
                                 {s("0"), s("1"), s("2")}, 1, PaginaCadastro);
  DbTipoPagto->setGeometry(16, 112, 190, 104);
  DbTipoDocumento = new DBRadioGroup(
      DataWork, s("TIPO_DOCUMENTO"), s(" Tipo de Documento "),
      {s("0 - Dinheiro"), s("1 - Cheque"), s("2 - Cartao"), s("3 - NP"), s("4 - Carne"),
       s("5 - Boleto"), s("6 - Outros"), s("7 - PIX")},
      {s("0"), s("1"), s("2"), s("3"), s("4"), s("5"), s("6"), s("7")}, 2, PaginaCadastro);
  DbTipoDocumento->setGeometry(216, 112, 294, 104);
  DbTipoDocumento->onClick = [this] { AtualizaOperadora(); };

  DbGerarConta = new DBCheckBox(DataWork, s("GERAR_CONTA"), s("Gerar Contas a Pagar / Receber"),
                                s("S"), s("N"), PaginaCadastro);
  DbGerarConta->setGeometry(16, 228, 260, 22);
  DbMovimentoCaixa = new DBCheckBox(DataWork, s("MOVIMENO_CAIXA"), s("Gerar Movimento de Caixa"),
                                    s("S"), s("N"), PaginaCadastro);
  DbMovimentoCaixa->setGeometry(16, 254, 260, 22);
  DbAtivo = new DBCheckBox(DataWork, s("ATIVO"), s("Ativo"), s("T"), s("F"), PaginaCadastro);
  DbAtivo->setGeometry(16, 280, 260, 22);

  GrpOperadora = new QGroupBox(s("CNPJ da operadora de cartão"), PaginaCadastro);
  GrpOperadora->setGeometry(16, 314, 250, 58);
  DbCNPJOperadora = new DBEdit(DataWork, s("CNPJ_OPERADORA"), GrpOperadora);
  DbCNPJOperadora->setUpperCase(true);
  DbCNPJOperadora->installEventFilter(enterComoTab);
  auto* operadora = new QVBoxLayout(GrpOperadora);
  operadora->addWidget(DbCNPJOperadora);
  DbPixEstatico =
      new DBCheckBox(DataWork, s("PIX_ESTATICO"),
                     s("PIX por QR Code estático (o fixo da loja, não gerado para a venda)"),
                     s("S"), s("N"), PaginaCadastro);
  DbPixEstatico->setGeometry(16, 314, 494, 22);
  MontaBotoes();

  operadoraLink_ = DataWork.listen([this](app::DataEvent event, const app::Field*) {
    if (event != app::DataEvent::updateRecord) AtualizaOperadora();
  });
  AtualizaOperadora();
}

void TFrmCadFormaPag::FormShow() {
  DataWork.setDataSet(&dm_.CdsFormaPag);
  DataWork.run([this] { dm_.Dados_FormaPagto(); });
  PageControl1->setCurrentIndex(0);
  DBGrid1->setFocus();
}

void TFrmCadFormaPag::ActIncluirExecute() {
  TFrmCadAbas::ActIncluirExecute();
  DbDescricao->setFocus();
}

void TFrmCadFormaPag::AtualizaOperadora() {
  const app::Field* documento = DataWork.field(s("TIPO_DOCUMENTO"));
  const int tipo = documento != nullptr && !documento->isNull() ? documento->asInteger() : -1;
  GrpOperadora->setVisible(tipo == 2);
  DbPixEstatico->setVisible(tipo == 7);
}

}  // namespace ui
