#include "ui/clientes/frm_cadastro_cliente.h"

#include <QContextMenuEvent>
#include <QShowEvent>

#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "ui/clientes/frm_busca_end.h"
#include "ui/clientes/frm_clientes.h"
#include "ui/clientes/frm_municipio.h"
#include "ui/form_routines.h"
#include "ui/forms/ao_sair.h"
#include "ui/forms/frm_contatos_adc.h"
#include "ui/forms/frm_sel_endereco.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// The digits of a CNPJ (14) or a CPF (11) with both check digits right; punctuation ignored.
bool documentoValido(const QString& texto) {
  const std::string digitos = app::SomenteNumeros(texto.toStdString());
  if (digitos.size() == 11) return app::ValidaCPF(digitos);
  if (digitos.size() == 14) return app::ValidaCNPJ(digitos);
  return false;
}

}  // namespace

TFrmCadastroCliente::TFrmCadastroCliente(ContextoCadastros& contexto, QWidget* parent)
    : TFrmCadPadrao(contexto.dialogs, parent),
      DataUF(contexto.dialogs),
      DataPais(contexto.dialogs),
      contexto_(contexto),
      dm_(contexto.dmClientes) {
  setWindowTitle(s("CADASTRO INTERNO DE CLIENTES VIA VERANTIX"));
  setFixedSize(700, 470);
  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(4, 4, 692, 414);
  auto* enterComoTab = new EnterComoTabFilter(this);
  const auto campo = [&](QWidget* aba, const char* field, const char* caption, int x, int y,
                         int width) {
    Rotulo(caption, aba, x, y, width);
    auto* edit = new DBEdit(DataWork, s(field), aba);
    edit->setGeometry(x, y + 18, width, 24);
    edit->installEventFilter(enterComoTab);
    return edit;
  };
  const auto uf = [&](QWidget* aba, const char* field, int x, int y) {
    Rotulo("UF", aba, x, y, 60);
    auto* combo = new DBLookupComboBox(DataWork, s(field), DataUF, s("UF"), s("UF"), aba);
    combo->setGeometry(x, y + 18, 60, 24);
    combo->installEventFilter(enterComoTab);
    return combo;
  };

  auto* pessoais = new QWidget;
  PageControl1->addTab(pessoais, s("Dados Pessoais"));
  DbID = campo(pessoais, "ID", "Código", 12, 8, 70);
  DbID->setReadOnly(true);
  DbID->setFocusPolicy(Qt::NoFocus);
  DbNome = campo(pessoais, "NOME", "Nome", 92, 8, 390);
  DbNome->setUpperCase(true);
  DbDataCad = campo(pessoais, "DATA_CAD", "Data Cadastro", 492, 8, 100);
  DbAtivo = new DBCheckBox(DataWork, s("ATIVO"), s("Ativo"), s("T"), s("F"), pessoais);
  DbAtivo->setGeometry(604, 28, 70, 22);
  DbCEP = campo(pessoais, "CEP_END", "CEP", 12, 58, 90);
  DbEndereco = campo(pessoais, "ENDERECO", "Endereço", 112, 58, 290);
  DbNumero = campo(pessoais, "NUM_END", "Número", 412, 58, 80);
  DbComplemento = campo(pessoais, "COMPLEMENTO", "Complemento", 502, 58, 170);
  DbBairro = campo(pessoais, "BAIRRO_END", "Bairro", 12, 108, 200);
  DbCidade = campo(pessoais, "CIDADE_END", "Cidade", 222, 108, 200);
  DbUF = uf(pessoais, "UF_END", 432, 108);
  DbCodCidade = campo(pessoais, "CODCIDADE", "Cod.IBGE", 502, 108, 90);
  DbTelefone = campo(pessoais, "TELEFONE", "Telefone", 12, 158, 130);
  DbTelefax = campo(pessoais, "TELEFAX", "Fax", 152, 158, 130);
  DbCelular = campo(pessoais, "CELULAR", "Celular", 292, 158, 130);
  DbCNPJCPF = campo(pessoais, "CNPJ_CPF", "CNPJ/CPF", 12, 208, 200);
  DbInscRG = campo(pessoais, "INSC_RG", "I. Estadual/RG", 222, 208, 200);
  Rotulo("País (cliente no exterior)", pessoais, 432, 208, 240);
  DbPais =
      new DBLookupComboBox(DataWork, s("COD_PAIS"), DataPais, s("COD_PAIS"), s("PAIS"), pessoais);
  DbPais->setObjectName(s("DbPais"));
  DbPais->setGeometry(432, 226, 240, 24);
  DbPais->installEventFilter(enterComoTab);
  DbTipoContato = new DBRadioGroup(DataWork, s("TIPO_CONTATO"), s(" Tipo de Contato "),
                                   {s("CLIENTE"), s("FORNECEDOR"), s("AMBOS")},
                                   {s("C"), s("F"), s("A")}, 3, pessoais);
  DbTipoContato->setGeometry(12, 262, 410, 52);
  // Whether the customer's purchases are a final consumer's (the note's indFinal): by its
  // registration, or told apart for a taxpayer buying for its own use or its fixed assets.
  DbConsumidorFinal = new DBRadioGroup(DataWork, s("CONSUMIDOR_FINAL"), s(" Consumidor final "),
                                       {s("Pelo cadastro"), s("Sim"), s("Não")},
                                       {QString(), s("S"), s("N")}, 3, pessoais);
  DbConsumidorFinal->setToolTip(
      s("Sim: compra para uso, consumo ou ativo imobilizado, mesmo com inscrição estadual."));
  DbConsumidorFinal->setGeometry(432, 262, 240, 52);

  auto* entrega = new QWidget;
  PageControl1->addTab(entrega, s("Endereço de Entrega"));
  DbCEPEntrega = campo(entrega, "CEP_END_ENTREGA", "CEP", 12, 8, 90);
  DbEndEntrega = campo(entrega, "END_ENTREGA", "Endereço", 112, 8, 290);
  DbNumEntrega = campo(entrega, "NUM_END_ENTREGA", "Número", 412, 8, 80);
  DbComplEntrega = campo(entrega, "COMPL_ENT", "Complemento", 502, 8, 170);
  DbBairroEntrega = campo(entrega, "BAIRRO_END_ENTREGA", "Bairro", 12, 58, 200);
  DbCidadeEntrega = campo(entrega, "CID_END_ENTREGA", "Cidade", 222, 58, 200);
  DbUFEntrega = uf(entrega, "UF_END_ENT", 432, 58);

  auto* outros = new QWidget;
  PageControl1->addTab(outros, s("Outros Dados"));
  DbLocalTrab = campo(outros, "LOCAL_TRAB", "Local de Trabalho", 12, 8, 330);
  DbTelefoneTrab = campo(outros, "TELEFONE_TRAB", "Telefone Trab.", 352, 8, 130);
  DbEndLocalTrab = campo(outros, "END_LOCAL_TRAB", "Endereço do Trabalho", 12, 58, 330);
  DbFiliacaoPai = campo(outros, "FILIACAO_PAI", "Filiação Pai", 12, 108, 330);
  DbFiliacaoMae = campo(outros, "FILIACAO_MAE", "Filiação Mãe", 352, 108, 320);
  DbDataNasc = campo(outros, "DATA_NASC", "Data Nasc.", 12, 158, 100);
  DbLimiteCred = campo(outros, "LIMITE_CRED", "Limite de Crédito", 122, 158, 120);
  DbContato = campo(outros, "CONTATO", "Contato", 252, 158, 250);
  // A customer of the Zona Franca de Manaus or a free trade area: its note carries it.
  DbInscSuframa = campo(outros, "INSC_SUFRAMA", "Inscrição SUFRAMA", 512, 158, 160);
  DbEmail = campo(outros, "EMAIL", "E-mail", 12, 208, 330);
  DbSite = campo(outros, "SITE", "Site", 352, 208, 320);
  Rotulo("Observações", outros, 12, 258, 200);
  DbObservacoes = new DBMemo(DataWork, s("OBSERVACOES"), outros);
  DbObservacoes->setGeometry(12, 276, 660, 100);

  const auto botao = [this](QAction* acao, int x, int width) {
    auto* button = new QPushButton(this);
    button->setGeometry(x, 426, width, 36);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    LigaBotao(button, acao);
    return button;
  };
  ActContatosADC = new QAction(s("Ctrl+F2 - Contatos Adicionais"), this);
  ActContatosADC->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
  ActConsultaEndereco = new QAction(s("Consultar Endereço na Internet"), this);
  ActConsultaEndereco->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  for (QAction* acao : {ActContatosADC, ActConsultaEndereco}) {
    acao->setShortcutContext(Qt::WindowShortcut);
    addAction(acao);
  }
  connect(ActContatosADC, &QAction::triggered, this,
          guarded(dialogs_, [this] { ActContatosADCExecute(); }));
  connect(ActConsultaEndereco, &QAction::triggered, this,
          guarded(dialogs_, [this] { ActConsultaEnderecoExecute(); }));
  PopupMenu1 = new QMenu(this);
  PopupMenu1->addAction(ActConsultaEndereco);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& ponto) { PopupMenu1->popup(mapToGlobal(ponto)); });
  BtnContatosADC = botao(ActContatosADC, 8, 220);
  BtnConfirmar = botao(ActConfirmar, 456, 116);
  BtnCancelar = botao(ActCancelar, 578, 116);

  AoSair(DbCEP, dialogs_, [this] { DbCEPExit(false); });
  AoSair(DbCEPEntrega, dialogs_, [this] { DbCEPExit(true); });
  AoSair(DbCNPJCPF, dialogs_, [this] { DbCNPJCPFExit(); });
  AoSair(DbCodCidade, dialogs_, [this] { DbCodCidadeExit(); });
}

TFrmCadastroCliente::~TFrmCadastroCliente() {
  delete PageControl1;  // the state boxes go while the state list's data source exists
}

app::Field& TFrmCadastroCliente::campo(const char* nome) {
  return dm_.CdsContatos.fieldByName(s(nome));
}

void TFrmCadastroCliente::showEvent(QShowEvent* event) {
  TFrmCadPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmCadastroCliente::FormShow() {
  DataWork.setDataSet(&dm_.CdsContatos);
  DataUF.setDataSet(&dm_.CdsUF);
  contexto_.dmTorvane.Pais.reopen();
  DataPais.setDataSet(&contexto_.dmTorvane.CdsPais);
  const bool achou = dm_.Dados_Contato(sIDCliente);
  dm_.Dados_UF();
  PageControl1->setCurrentIndex(0);
  if (!achou) {
    dm_.CdsContatos.append();
    if (sCadNFe) {
      const std::pair<const char*, const QString*> valores[] = {
          {"NOME", &xNOME},
          {"ENDERECO", &xENDERECO},
          {"NUM_END", &xNUM_END},
          {"BAIRRO_END", &xBAIRRO_END},
          {"CIDADE_END", &xCIDADE_END},
          {"CEP_END", &xCEP_END},
          {"TELEFONE", &xTELEFONE},
          {"CNPJ_CPF", &xCNPJ_CPF},
          {"INSC_RG", &xINSC_RG},
          {"COMPLEMENTO", &xCOMPLEMENTO},
          {"UF_END", &xUF_END},
          {"CODCIDADE", &xCODCIDADE},
          {"END_ENTREGA", &xENDERECO},
          {"NUM_END_ENTREGA", &xNUM_END},
          {"BAIRRO_END_ENTREGA", &xBAIRRO_END},
          {"CID_END_ENTREGA", &xCIDADE_END},
          {"CEP_END_ENTREGA", &xCEP_END},
          {"COMPL_ENT", &xCOMPLEMENTO},
          {"UF_END_ENT", &xUF_END},
      };
      for (const auto& [nome, valor] : valores)
        campo(nome).setAsString(*valor);
    }
  } else {
    dm_.CdsContatos.edit();
  }
  DbNome->setFocus();
}

void TFrmCadastroCliente::Foca(QWidget* controle, int aba) {
  PageControl1->setCurrentIndex(aba);
  controle->setFocus();
  if (auto* edit = dynamic_cast<QLineEdit*>(controle)) edit->selectAll();
}

void TFrmCadastroCliente::Recusa(const QString& mensagem, QWidget* controle) {
  dialogs_.warning(mensagem);
  Foca(controle, 0);
}

void TFrmCadastroCliente::DbCEPExit(bool entrega) {
  const QString cep = campo(entrega ? "CEP_END_ENTREGA" : "CEP_END").asString().trimmed();
  if (cep.isEmpty()) return;
  if (cep.size() > 8) {
    dialogs_.warning(s("No CEP deve ser informado apenas numeros!!!"));
    Foca(entrega ? DbCEPEntrega : DbCEP, entrega ? 1 : 0);
    return;
  }
  if (!DataWork.editing() || !dm_.Dados_Endereco(cep)) return;
  TFrmSelEndereco escolha(dm_.CdsEndereco, dialogs_, this);
  escolha.exec();
  if (!escolha.sOK) return;
  const auto endereco = [this](const char* nome) {
    return dm_.CdsEndereco.fieldByName(s(nome)).asString();
  };
  const std::pair<const char*, const char*> copia[] = {
      {"ENDERECO", entrega ? "END_ENTREGA" : "ENDERECO"},
      {"BAIRRO", entrega ? "BAIRRO_END_ENTREGA" : "BAIRRO_END"},
      {"CIDADE", entrega ? "CID_END_ENTREGA" : "CIDADE_END"},
      {"CEP", entrega ? "CEP_END_ENTREGA" : "CEP_END"},
      {"UF", entrega ? "UF_END_ENT" : "UF_END"},
  };
  for (const auto& [origem, destino] : copia)
    campo(destino).setAsString(endereco(origem));
}

bool TFrmCadastroCliente::noExterior() {
  const QString pais = campo("COD_PAIS").asString().trimmed();
  return !pais.isEmpty() && pais != QLatin1String("1058");
}

void TFrmCadastroCliente::DbCNPJCPFExit() {
  if (!DataWork.editing() || noExterior()) return;
  const QString documento = campo("CNPJ_CPF").asString().trimmed();
  if (documento.isEmpty() || documentoValido(documento)) return;
  Recusa(s("O Documento informado é inválido. Verifique!!!"), DbCNPJCPF);
}

void TFrmCadastroCliente::DbCodCidadeExit() {
  if (!DataWork.editing() || noExterior()) return;
  const QString codigo = campo("CODCIDADE").asString().trimmed();
  if (!codigo.isEmpty()) {
    if (!dm_.ValidaCodCidade(codigo, campo("UF_END").asString())) {
      Recusa(s("O código da cidade informado é inválido. Verifique!!!"), DbCodCidade);
    }
    return;
  }
  TFrmMunicipio municipio(contexto_.conexao, dm_, dialogs_, this);
  municipio.exec();
  // The municipality picked gives the address its city as well as its code.
  if (!municipio.sCodCidade.isEmpty() && DataWork.edit()) {
    campo("CODCIDADE").setAsString(municipio.sCodCidade);
    app::Field& cidade = campo("CIDADE_END");
    cidade.setAsString(cidade.size() > 0 ? municipio.sNomeCidade.left(cidade.size())
                                         : municipio.sNomeCidade);
  }
  Foca(DbCodCidade, 0);
}

void TFrmCadastroCliente::ActContatosADCExecute() {
  app::ClientDataSet& contatos = dm_.CdsContatos;
  if (!contatos.active() ||
      (contatos.isEmpty() && contatos.state() != app::TDataSetState::dsInsert)) {
    dialogs_.warning(s("É necessário inserir contato antes dos adcionais!!!"));
    throw app::EAbort();
  }
  TFrmContatosADC adicionais(dm_, dialogs_, this);
  adicionais.sIDContato = campo("ID").asInteger();
  adicionais.exec();
}

void TFrmCadastroCliente::ActConsultaEnderecoExecute() {
  TFrmBuscaEnd busca(contexto_.servicosCEP, dialogs_, this);
  busca.sEndereco.clear();
  busca.exec();
  if (busca.sEndereco.isEmpty() || !DataWork.edit()) return;
  // Cut to the columns; the postal code by its digits, as the CEP box takes it.
  const auto grava = [this](const char* nome, const QString& valor) {
    app::Field& destino = campo(nome);
    destino.setAsString(destino.size() > 0 ? valor.left(destino.size()) : valor);
  };
  grava("CEP_END", QString::fromStdString(app::SomenteNumeros(busca.sCEP.toStdString())));
  grava("ENDERECO", busca.sEndereco.toUpper());
  grava("BAIRRO_END", busca.sBairro.toUpper());
  grava("CIDADE_END", busca.sCidade.toUpper());
  grava("UF_END", busca.sUF.toUpper());
}

void TFrmCadastroCliente::ActConfirmarExecute() {
  GravaTextosPendentes(*this);
  if (!DataWork.active()) return;
  if (noExterior()) {
    ConfirmaNoExterior();
    return;
  }
  if (campo("UF_END").asString().trimmed().toUpper() == QLatin1String("EX") ||
      campo("CODCIDADE").asString().trimmed() == QLatin1String("9999999")) {
    Recusa(s("Um cliente no exterior (UF EX ou município 9999999) precisa do país: escolha-o em "
             "\"País\" ou corrija a UF e o município."),
           DbPais);
    return;
  }
  const QString documento = campo("CNPJ_CPF").asString().trimmed();
  if (documento.isEmpty()) {
    Recusa(s("É necessário validar o CNPJ ou CPF do cliente!"), DbCNPJCPF);
    return;
  }
  if (!documentoValido(documento)) {
    Recusa(s("O Documento informado é inválido. Verifique!!!"), DbCNPJCPF);
    return;
  }
  const QString codigo = campo("CODCIDADE").asString().trimmed();
  if (codigo.isEmpty()) {
    Recusa(s("É necessário validar o codigo do município do cliente!"), DbCodCidade);
    return;
  }
  if (!dm_.ValidaCodCidade(codigo, campo("UF_END").asString())) {
    Recusa(s("O código da cidade informado é inválido. Verifique!!!"), DbCodCidade);
    return;
  }
  Grava();
}

// Abroad the address has no Brazilian state or municipality: state EX and municipality 9999999,
// as notes and fiscal files name a party abroad. The document, if any, is the foreigner's own.
void TFrmCadastroCliente::ConfirmaNoExterior() {
  const QString documento = campo("CNPJ_CPF").asString().trimmed();
  if (!documento.isEmpty() && !app::ValidaDocumentoEstrangeiro(documento.toStdString())) {
    Recusa(s("O documento de um cliente no exterior tem de 5 a 20 letras ou números, sem "
             "espaços nem acentos fora do alfabeto latino (ou fica vazio)."),
           DbCNPJCPF);
    return;
  }
  if (!DataWork.edit()) return;
  campo("UF_END").setAsString(s("EX"));
  campo("CODCIDADE").setAsString(s("9999999"));
  Grava();
}

void TFrmCadastroCliente::Grava() {
  if (!app::GravaClientDataSet(dm_.CdsContatos, dialogs_)) return;
  sIDCliente = campo("ID").asInteger();
  contexto_.dmTorvane.GravaPDVNaoSincronizado();
  close();
}

void TFrmCadastroCliente::ActCancelarExecute() {
  TFrmCadPadrao::ActCancelarExecute();
  close();
}

void TFrmCadastroCliente::ActPesquisarExecute() {
  TFrmClientes lista(contexto_, this);
  lista.sCodCli = 0;
  lista.sApenasConsulta = true;
  lista.exec();
  if (lista.sCodCli > 0) {
    // The record on screen gives way to the one chosen.
    if (DataWork.editing()) dm_.CdsContatos.cancel();
    dm_.Dados_Contato(lista.sCodCli);
  }
  PageControl1->setCurrentIndex(0);
  DbNome->setFocus();
}

bool TFrmCadastroCliente::FormClose() {
  if (!TFrmCadPadrao::FormClose()) return false;
  dm_.CdsContatos.close();
  dm_.CdsUF.close();
  dm_.CdsEndereco.close();
  return true;
}

}  // namespace ui
