#include "ui/nfe/frm_gera_nfe.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStringList>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/nfe/consultas_nfe.h"
#include "app/routines/nfe_autorizada.h"
#include "ui/form_routines.h"
#include "ui/forms/layout_fluxo.h"
#include "ui/frm_liberacao.h"
#include "ui/handler_guard.h"
#include "ui/nfe/frm_consultas_nfe.h"

namespace ui {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QPushButton* botao(QWidget* pai, const char* nome, const char* texto) {
  auto* b = new QPushButton(q(texto), pai);
  b->setObjectName(q(nome));
  b->setAutoDefault(false);
  b->setMinimumHeight(28);
  return b;
}

QRadioButton* opcao(QGroupBox* grupo, QBoxLayout* layout, const char* texto) {
  auto* r = new QRadioButton(q(texto), grupo);
  layout->addWidget(r);
  return r;
}

// A situation of the legend under the list: the name of its controls, its words and a status
// shown in its colour.
struct SituacaoNaLegenda {
  const char* nome;
  const char* texto;
  const char* status;
  bool ordemDeServico;
};
constexpr SituacaoNaLegenda kSituacoesNaLegenda[] = {
    {"Autorizada", "Autorizada", "100", false},
    {"Cancelada", "Cancelada", "101", false},
    {"NaoEnviada", "Não enviada, recusada ou denegada", "", false},
    {"OrdemServico", "Ordem de serviço (Nº NFe: o da nota de serviço)", "", true},
};

}  // namespace

QColor corDoStatusNFe(const QString& status) {
  const QString s = status.trimmed();
  if (app::nfeAutorizada(s)) return {0, 0x80, 0};
  if (app::nfeCancelada(s)) return {0xFF, 0, 0};
  return {0, 0, 0};
}

QColor corDaOrdemDeServico() {
  return {0, 0, 0xC0};
}

QColor CorStatusNFeDelegate::corDaLinha(int linha) const {
  const auto campo = [&](const char* nome) -> const app::Field* {
    const app::Field* f = lista_.active() ? lista_.findField(q(nome)) : nullptr;
    return f != nullptr && f->hasColumn() ? f : nullptr;
  };
  const app::Field* status = campo("STATUS_NFE");
  if (status == nullptr || linha < 0 || linha >= lista_.recordCount()) return corDoStatusNFe({});
  const app::Field* tipo = campo("TIPO_CLASSIFICACAO");
  const app::Field* chave = campo("CHAVE_NFE");
  if (tipo != nullptr && chave != nullptr &&
      app::nfe::OrdemDeServicoSemNFe(lista_.valueAt(linha, tipo->columnIndex()).toInt(),
                                     lista_.valueAt(linha, chave->columnIndex()).toString())) {
    return corDaOrdemDeServico();
  }
  return corDoStatusNFe(lista_.valueAt(linha, status->columnIndex()).toString());
}

void CorStatusNFeDelegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QColor cor = corDaLinha(index.row());
  option->palette.setColor(QPalette::Text, cor);
}

TFrmGeraNFe::TFrmGeraNFe(ContextoTelasNFe& contexto, QWidget* parent)
    : TFrmPadrao(parent),
      DataNFe(contexto.dialogs),
      contexto_(contexto),
      dados_(contexto.conexao, contexto.dmTorvane) {
  setWindowTitle(q("Gerar NFe"));
  // A workplace, maximized when shown, not the base's fixed box: on a small screen the search
  // wraps and the commands scroll.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(1100, 680);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  app::DialogService& dialogs = contexto.dialogs;
  emissao_ = std::make_unique<app::nfe::EmissaoNFe>(app::nfe::ContextoEmissao{
      dados_,
      contexto.dmFiscal,
      contexto.combustivel,
      *this,
      dialogs,
      contexto.relogio,
      app::gIDEmpresa,
      [this] {
        TFrmLiberacao liberacao(contexto_.usuarios, contexto_.dialogs, this);
        liberacao.exec();
        return liberacao.sOk();
      },
      {}});

  // The search.
  auto* periodo = new QGroupBox(q(" Período "), this);
  DataIni = new QDateEdit(periodo);
  DataFim = new QDateEdit(periodo);
  for (QDateEdit* dia : {DataIni, DataFim}) {
    dia->setCalendarPopup(true);
    dia->setDisplayFormat(q("dd/MM/yyyy"));
  }
  auto* periodoLayout = new QHBoxLayout(periodo);
  periodoLayout->addWidget(DataIni);
  periodoLayout->addWidget(new QLabel(q("até"), periodo));
  periodoLayout->addWidget(DataFim);

  RadioOpcao = new QGroupBox(q(" Opções de Pesquisa "), this);
  auto* opcoes = new QHBoxLayout(RadioOpcao);
  OpcaoNumeroPedido = opcao(RadioOpcao, opcoes, "Número Pedido");
  OpcaoCodigoCliente = opcao(RadioOpcao, opcoes, "Código Cliente");
  OpcaoNomeCliente = opcao(RadioOpcao, opcoes, "Nome Cliente");
  OpcaoNomeCliente->setChecked(true);

  auto* busca = new QGroupBox(q(" Dados para Pesquisa "), this);
  EdtDados = new QLineEdit(busca);
  EdtDados->setObjectName(q("EdtDados"));
  EdtDados->setMinimumWidth(250);
  BtnLocalizar = botao(busca, "BtnLocalizar", "Localizar Pedidos");
  auto* dadosLayout = new QHBoxLayout(busca);
  dadosLayout->addWidget(EdtDados, 1);
  dadosLayout->addWidget(BtnLocalizar);

  PedidosNFes = new QGroupBox(q(" Pedidos "), this);
  auto* situacoes = new QHBoxLayout(PedidosNFes);
  PedidosTodos = opcao(PedidosNFes, situacoes, "Todos");
  PedidosConfirmadas = opcao(PedidosNFes, situacoes, "NFe-s Confirmadas");
  PedidosCanceladas = opcao(PedidosNFes, situacoes, "NFe-s Canceladas");
  PedidosTodos->setChecked(true);

  Label4 = new QLabel(this);
  Label4->setObjectName(q("Label4"));
  QFont destaque = Label4->font();
  destaque.setBold(true);
  destaque.setPointSize(destaque.pointSize() + 2);
  Label4->setFont(destaque);
  Label4->setStyleSheet(q("color: navy;"));

  auto* pesquisa = new LayoutFluxo;
  pesquisa->addWidget(periodo);
  pesquisa->addWidget(RadioOpcao);
  pesquisa->addWidget(PedidosNFes);
  pesquisa->addWidget(busca);
  pesquisa->addWidget(Label4);

  // The list.
  DataNFe.setDataSet(&dados_.lista());
  GridNFe = new DBGrid(DataNFe, this);
  GridNFe->setObjectName(q("GridNFe"));
  GridNFe->setRowSelect(true);
  GridNFe->setReadOnly(true);
  // Each column as wide as its values, the customer's name taking the rest; what makes up the
  // selected order's total and its NF-e key are told in the line below the list.
  const auto pelaAmostra = [](const char* nome, const char* titulo, const char* amostra) {
    return GridColumn{q(nome), q(titulo), 0, {}, {}, q(amostra)};
  };
  GridColumn nomeCliente{q("CLIENTE"), q("Nome do Cliente"), 0, {}};
  nomeCliente.fills = true;
  GridNFe->setColumns({pelaAmostra("DATA_PEDIDO", "Data Pedido", "00/00/0000"),
                       pelaAmostra("PEDIDO_NUM", "Nº Pedido", "0000000000"),
                       pelaAmostra("NUMERO_DOC", "Nº NFe", "0000000000"),
                       pelaAmostra("IDCLIENTE", "Cliente", "999999"), nomeCliente,
                       pelaAmostra("VALOR_TOTAL", "Total Final", "9.999.999,99"),
                       pelaAmostra("STATUS_NFE", "Status NFe", "999")});
  LblPedidoSelecionado = new QLabel(this);
  LblPedidoSelecionado->setObjectName(q("LblPedidoSelecionado"));
  LblPedidoSelecionado->setWordWrap(true);
  LblPedidoSelecionado->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pedidoSelecionado_ = DataNFe.listen([this](app::DataEvent evento, const app::Field*) {
    if (evento != app::DataEvent::updateRecord) MostraPedidoSelecionado();
  });
  cores_ = new CorStatusNFeDelegate(dados_.lista(), GridNFe);
  GridNFe->setItemDelegate(cores_);
  GridNFe->setContextMenuPolicy(Qt::CustomContextMenu);

  // What the row colours stand for, in words under the list: always in view, however wide the
  // list's columns are.
  LblInutilizadas = new QLabel(this);
  LblInutilizadas->setObjectName(q("LblInutilizadas"));
  LblInutilizadas->setWordWrap(true);
  LblInutilizadas->setVisible(false);

  LegendaSituacao = new QWidget(this);
  LegendaSituacao->setObjectName(q("LegendaSituacao"));
  auto* legenda = new LayoutFluxo(LegendaSituacao);
  legenda->setContentsMargins(0, 0, 0, 0);
  legenda->addWidget(new QLabel(q("Situação da NF-e pela cor da linha:"), LegendaSituacao));
  for (const SituacaoNaLegenda& situacao : kSituacoesNaLegenda) {
    const QColor cor =
        situacao.ordemDeServico ? corDaOrdemDeServico() : corDoStatusNFe(q(situacao.status));
    auto* entrada = new QWidget(LegendaSituacao);
    auto* linha = new QHBoxLayout(entrada);
    linha->setContentsMargins(8, 0, 0, 0);
    linha->setSpacing(4);
    auto* amostra = new QFrame(entrada);
    amostra->setObjectName(q("Cor") + q(situacao.nome));
    amostra->setFixedSize(14, 14);
    amostra->setFrameShape(QFrame::Box);
    amostra->setAutoFillBackground(true);
    QPalette fundo = amostra->palette();
    fundo.setColor(QPalette::Window, cor);
    amostra->setPalette(fundo);
    auto* texto = new QLabel(q(situacao.texto), entrada);
    texto->setObjectName(q("Texto") + q(situacao.nome));
    QPalette letra = texto->palette();
    letra.setColor(QPalette::WindowText, cor);
    texto->setPalette(letra);
    QFont negrito = texto->font();
    negrito.setBold(true);
    texto->setFont(negrito);
    linha->addWidget(amostra);
    linha->addWidget(texto);
    legenda->addWidget(entrada);
  }

  MemoXML = new QPlainTextEdit(this);
  MemoXML->setObjectName(q("MemoXML"));
  MemoXML->setReadOnly(true);
  MemoXML->setVisible(false);
  MemoXML->installEventFilter(this);

  PnJustifica = new QFrame(this);
  PnJustifica->setObjectName(q("PnJustifica"));
  PnJustifica->setFrameShape(QFrame::Panel);
  PnJustifica->setFrameShadow(QFrame::Raised);
  auto* justifica = new QHBoxLayout(PnJustifica);
  justifica->addWidget(
      new QLabel(q("Justificativa do cancelamento (Enter envia, Esc desiste):"), PnJustifica));
  EdtJustifica = new QLineEdit(PnJustifica);
  EdtJustifica->setObjectName(q("EdtJustifica"));
  EdtJustifica->setMaxLength(255);
  EdtJustifica->installEventFilter(this);
  justifica->addWidget(EdtJustifica, 1);
  PnJustifica->setVisible(false);

  // Sending and the other commands.
  auto* comandos = new QGroupBox(q(" NFe "), this);
  auto* comandosLayout = new QVBoxLayout(comandos);
  auto* loteLayout = new QHBoxLayout;
  loteLayout->addWidget(new QLabel(q("Nº Lote:"), comandos));
  EdtNumLote = new QLineEdit(comandos);
  EdtNumLote->setObjectName(q("EdtNumLote"));
  loteLayout->addWidget(EdtNumLote, 1);
  comandosLayout->addLayout(loteLayout);
  ChApropria = new QCheckBox(q("Apropriar Credito de ICMS"), comandos);
  comandosLayout->addWidget(ChApropria);
  BtnValidarNFe = botao(comandos, "BtnValidarNFe", "1-Validar NFe");
  BtnEnviarNFe = botao(comandos, "BtnEnviarNFe", "2-Enviar NFe");
  BtnImprimirDanfe = botao(comandos, "BtnImprimirDanfe", "3-Imprimir Danfe");
  BtnEnviarEmail = botao(comandos, "BtnEnviarEmail", "Enviar Email Cliente");
  BtnStatusServ = botao(comandos, "BtnStatusServ", "Status do Serviço");
  BtnConsultaRecLote = botao(comandos, "BtnConsultaRecLote", "Consultar Recibo Lote");
  BitBtn2 = botao(comandos, "BitBtn2", "Cancelar NFe");
  BtnCartaCorrecao = botao(comandos, "BtnCartaCorrecao", "Carta de Correção");
  BitBtn3 = botao(comandos, "BitBtn3", "Incluir NF-e Referência");
  BitBtn1 = botao(comandos, "BitBtn1", "Digitar NFe");
  BitBtn1->setEnabled(static_cast<bool>(contexto.digitarNFe));
  for (QPushButton* b :
       {BtnValidarNFe, BtnEnviarNFe, BtnImprimirDanfe, BtnEnviarEmail, BtnStatusServ,
        BtnConsultaRecLote, BitBtn2, BtnCartaCorrecao, BitBtn3, BitBtn1})
    comandosLayout->addWidget(b);
  comandosLayout->addStretch();

  RadioModelo = new QGroupBox(q(" Número da NFe "), this);
  auto* numero = new QGridLayout(RadioModelo);
  ModeloNFe = new QRadioButton(q("Nfe"), RadioModelo);
  ModeloNFCe = new QRadioButton(q("Nfce"), RadioModelo);
  ModeloNFe->setChecked(true);
  Edit1 = new QLineEdit(RadioModelo);
  Edit1->setObjectName(q("Edit1"));
  BitBtn9 = botao(RadioModelo, "BitBtn9", "Gravar");
  BitBtn10 = botao(RadioModelo, "BitBtn10", "Consultar");
  numero->addWidget(ModeloNFe, 0, 0);
  numero->addWidget(ModeloNFCe, 0, 1);
  numero->addWidget(Edit1, 1, 0, 1, 2);
  numero->addWidget(BitBtn10, 2, 0);
  numero->addWidget(BitBtn9, 2, 1);

  auto* painelDireito = new QWidget;
  auto* direita = new QVBoxLayout(painelDireito);
  direita->setContentsMargins(0, 0, 0, 0);
  direita->addWidget(comandos, 1);
  direita->addWidget(RadioModelo);
  QScrollArea* rolagemDireita = Rolavel(painelDireito);
  rolagemDireita->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rolagemDireita->setFixedWidth(painelDireito->minimumSizeHint().width() +
                                rolagemDireita->verticalScrollBar()->sizeHint().width());
  auto* centro = new QVBoxLayout;
  centro->addWidget(GridNFe, 3);
  centro->addWidget(LblPedidoSelecionado);
  centro->addWidget(LegendaSituacao);
  centro->addWidget(LblInutilizadas);
  centro->addWidget(MemoXML, 2);
  centro->addWidget(PnJustifica);
  auto* corpo = new QHBoxLayout;
  corpo->addLayout(centro, 1);
  corpo->addWidget(rolagemDireita);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pesquisa);
  layout->addLayout(corpo, 1);

  // The pop-up menu of the list.
  PopupMenu1 = new QMenu(this);
  const auto item = [&](const char* texto, void (TFrmGeraNFe::*handler)()) {
    QAction* acao = PopupMenu1->addAction(q(texto));
    connect(acao, &QAction::triggered, this,
            guarded(dialogs, [this, handler] { (this->*handler)(); }));
  };
  item("Ver arquivo XML", &TFrmGeraNFe::VerArquivoXML1Click);
  item("Liberar a validação da NFe", &TFrmGeraNFe::LiberarValidacao1Click);
  item("Consultar e atualizar dados da NFe", &TFrmGeraNFe::ConsultarAtualizar1Click);
  item("Zera Numero da NFe", &TFrmGeraNFe::ZeraNumero1Click);
  item("Altera Número da NFe", &TFrmGeraNFe::AlteraNumero1Click);
  item("Altera Protocolo da NFe", &TFrmGeraNFe::AlteraProtocolo1Click);
  item("Altera Status da NFe", &TFrmGeraNFe::AlteraStatus1Click);
  item("Altera Recibo da NFe", &TFrmGeraNFe::AlteraRecibo1Click);
  item("Copia Chave NFE", &TFrmGeraNFe::CopiaChave1Click);
  connect(GridNFe, &QWidget::customContextMenuRequested, this, [this](const QPoint& ponto) {
    PopupMenu1->popup(GridNFe->viewport()->mapToGlobal(ponto));
  });

  const auto liga = [&](QPushButton* b, void (TFrmGeraNFe::*handler)()) {
    connect(b, &QPushButton::clicked, this,
            guarded(dialogs, [this, handler] { (this->*handler)(); }));
  };
  liga(BtnLocalizar, &TFrmGeraNFe::BtnLocalizarClick);
  liga(BtnValidarNFe, &TFrmGeraNFe::BtnValidarNFeClick);
  liga(BtnEnviarNFe, &TFrmGeraNFe::BtnEnviarNFeClick);
  liga(BtnImprimirDanfe, &TFrmGeraNFe::BtnImprimirDanfeClick);
  liga(BtnEnviarEmail, &TFrmGeraNFe::BtnEnviarEmailClick);
  liga(BtnStatusServ, &TFrmGeraNFe::BtnStatusServClick);
  liga(BtnConsultaRecLote, &TFrmGeraNFe::BtnConsultaRecLoteClick);
  liga(BitBtn2, &TFrmGeraNFe::BitBtn2Click);
  liga(BtnCartaCorrecao, &TFrmGeraNFe::BtnCartaCorrecaoClick);
  liga(BitBtn3, &TFrmGeraNFe::BitBtn3Click);
  liga(BitBtn1, &TFrmGeraNFe::BitBtn1Click);
  liga(BitBtn9, &TFrmGeraNFe::BitBtn9Click);
  liga(BitBtn10, &TFrmGeraNFe::BitBtn10Click);
  connect(EdtDados, &QLineEdit::returnPressed, this,
          guarded(dialogs, [this] { BtnLocalizarClick(); }));
  // A validation or a send reads only its own order again; F5 reads the whole list.
  connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this,
          guarded(dialogs, [this] { BtnLocalizarClick(); }));
}

TFrmGeraNFe::~TFrmGeraNFe() {
  fechaEspera();
  // The grid and its delegate go before the list they show.
  delete GridNFe;
}

void TFrmGeraNFe::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(contexto_.dialogs, [this] { FormShow(); });
}

void TFrmGeraNFe::FormShow() {
  const QDate hoje = app::toQDate(contexto_.relogio.now());
  DataIni->setDate(hoje);
  DataFim->setDate(hoje);
  emissao_->Abre();
  Maximiza(*this);
  EdtDados->setFocus();
  Label4->setText(emissao_->rotuloAmbiente());
}

std::optional<int> TFrmGeraNFe::pedidoSelecionado() {
  app::ClientDataSet& lista = dados_.lista();
  if (!lista.active() || lista.isEmpty()) return std::nullopt;
  return lista.fieldByName(q("ID")).asInteger();
}

void TFrmGeraNFe::MostraPedidoSelecionado() {
  const app::ClientDataSet* lista = DataNFe.dataSet();
  if (lista == nullptr || !lista->active() || lista->isEmpty()) {
    LblPedidoSelecionado->clear();
    return;
  }
  const auto texto = [this](const char* nome) {
    const app::Field* f = DataNFe.field(q(nome));
    return f == nullptr ? QString() : f->displayText().trimmed();
  };
  const QString chave = texto("CHAVE_NFE");
  LblPedidoSelecionado->setText(
      q("Pedido %1: produtos %2, acréscimo %3, desconto %4. %5")
          .arg(texto("PEDIDO_NUM"), texto("VALOR"), texto("ACRESCIMO"), texto("DESCONTO"),
               chave.isEmpty() ? q("Sem chave de NF-e.") : q("Chave da NF-e: ") + chave));
}

QString TFrmGeraNFe::modelo() const {
  return ModeloNFCe->isChecked() ? q("65") : q("55");
}

void TFrmGeraNFe::focaLista() {
  if (GridNFe->isVisible()) GridNFe->setFocus();
}

void TFrmGeraNFe::mostraEspera(const QString& texto) {
  espera_ = std::make_unique<TFormMensagem>(texto, 550, 150, QColor(Qt::black),
                                            QColor(0xC0, 0xC0, 0xC0), false);
  espera_->mostrar();
}

void TFrmGeraNFe::fechaEspera() {
  if (!espera_) return;
  espera_->destruir();
  espera_.reset();
}

void TFrmGeraNFe::BtnLocalizarClick() {
  app::nfe::FiltroPedidos filtro;
  filtro.dataInicial = app::fromQDate(DataIni->date());
  filtro.dataFinal = app::fromQDate(DataFim->date());
  filtro.busca = OpcaoNumeroPedido->isChecked()    ? app::nfe::BuscaPedido::numeroPedido
                 : OpcaoCodigoCliente->isChecked() ? app::nfe::BuscaPedido::codigoCliente
                                                   : app::nfe::BuscaPedido::nomeCliente;
  filtro.texto = EdtDados->text();
  filtro.situacao = PedidosConfirmadas->isChecked()  ? app::nfe::SituacaoNFe::confirmadas
                    : PedidosCanceladas->isChecked() ? app::nfe::SituacaoNFe::canceladas
                                                     : app::nfe::SituacaoNFe::todas;
  filtro.idEmpresa = app::gIDEmpresa;
  if (!emissao_->Localiza(filtro).concluido()) return;
  mostraInutilizacoes();
  focaLista();
}

void TFrmGeraNFe::mostraInutilizacoes() {
  QStringList faixas;
  for (const app::FaixaInutilizada& f : emissao_->inutilizacoes()) {
    faixas << q("%1 série %2, %3 (protocolo %4, %5)")
                  .arg(f.modelo == 65 ? q("NFC-e") : q("NF-e"))
                  .arg(f.serie)
                  .arg(f.inicio == f.fim ? q("número %1").arg(f.inicio)
                                         : q("números %1 a %2").arg(f.inicio).arg(f.fim))
                  .arg(f.protocolo, app::defaultDateText(f.data));
  }
  LblInutilizadas->setText(
      faixas.isEmpty() ? QString()
                       : q("Numeração inutilizada no período: %1.").arg(faixas.join(q("; "))));
  LblInutilizadas->setVisible(!faixas.isEmpty());
}

void TFrmGeraNFe::BtnValidarNFeClick() {
  emissao_->Valida(pedidoSelecionado(), ChApropria->isChecked(), EdtNumLote->text());
  if (!emissao_->numeroExibido().isEmpty()) Edit1->setText(emissao_->numeroExibido());
}

void TFrmGeraNFe::BtnEnviarNFeClick() {
  QString lote = EdtNumLote->text();
  emissao_->Envia(pedidoSelecionado(), lote);
  EdtNumLote->setText(lote);
}

void TFrmGeraNFe::BtnImprimirDanfeClick() {
  emissao_->Imprime(pedidoSelecionado());
}

void TFrmGeraNFe::BtnEnviarEmailClick() {
  emissao_->EnviaEmail(pedidoSelecionado());
}

void TFrmGeraNFe::BtnStatusServClick() {
  emissao_->StatusServico();
}

void TFrmGeraNFe::BtnConsultaRecLoteClick() {
  AbreFormModal(FrmConsultasNFe, contexto_, this);
}

void TFrmGeraNFe::BitBtn2Click() {
  if (!emissao_->PreparaCancelamento(pedidoSelecionado()).concluido()) return;
  EdtJustifica->clear();
  PnJustifica->setVisible(true);
  EdtJustifica->setFocus();
}

void TFrmGeraNFe::EdtJustificaEnter() {
  if (EdtJustifica->text().isEmpty()) {
    contexto_.dialogs.showMessage(q("É necessário informar a Justificativa!"));
    EdtJustifica->setFocus();
    return;
  }
  const QString justificativa = EdtJustifica->text();
  PnJustifica->setVisible(false);
  emissao_->Cancela(pedidoSelecionado(), justificativa);
}

void TFrmGeraNFe::BtnCartaCorrecaoClick() {
  emissao_->CartaCorrecao(pedidoSelecionado());
}

void TFrmGeraNFe::BitBtn3Click() {
  emissao_->IncluiReferencia(pedidoSelecionado());
}

void TFrmGeraNFe::BitBtn1Click() {
  if (contexto_.digitarNFe) contexto_.digitarNFe(this);
}

void TFrmGeraNFe::BitBtn10Click() {
  Edit1->setText(emissao_->ConsultaNumero(modelo()));
}

void TFrmGeraNFe::BitBtn9Click() {
  emissao_->GravaNumero(modelo(), Edit1->text());
}

void TFrmGeraNFe::VerArquivoXML1Click() {
  const std::optional<std::string> xml = emissao_->XmlDoPedido(pedidoSelecionado());
  if (!xml) return;
  MemoXML->setPlainText(QString::fromStdString(*xml));
  MemoXML->setVisible(true);
  MemoXML->setFocus();
}

void TFrmGeraNFe::LiberarValidacao1Click() {
  emissao_->LiberaValidacao(pedidoSelecionado());
}

void TFrmGeraNFe::ConsultarAtualizar1Click() {
  emissao_->ConsultaEAtualiza(pedidoSelecionado());
}

void TFrmGeraNFe::ZeraNumero1Click() {
  emissao_->ZeraNumero(pedidoSelecionado());
}

void TFrmGeraNFe::AlteraNumero1Click() {
  emissao_->AlteraNumero(pedidoSelecionado());
}

void TFrmGeraNFe::AlteraProtocolo1Click() {
  emissao_->AlteraProtocolo(pedidoSelecionado());
}

void TFrmGeraNFe::AlteraStatus1Click() {
  emissao_->AlteraStatus(pedidoSelecionado());
}

void TFrmGeraNFe::AlteraRecibo1Click() {
  emissao_->AlteraRecibo(pedidoSelecionado());
}

void TFrmGeraNFe::CopiaChave1Click() {
  const QString chave = emissao_->ChaveDoPedido(pedidoSelecionado());
  EdtDados->setText(chave);
  QGuiApplication::clipboard()->setText(chave);
}

bool TFrmGeraNFe::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EdtJustifica) {
    if (event->type() == QEvent::KeyPress) {
      const auto* tecla = static_cast<QKeyEvent*>(event);
      if (tecla->key() == Qt::Key_Escape) {
        PnJustifica->setVisible(false);
        return true;
      }
      if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
        runGuarded(contexto_.dialogs, [this] { EdtJustificaEnter(); });
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && PnJustifica->isVisible() &&
               QApplication::activeModalWidget() == nullptr &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      PnJustifica->setVisible(false);  // EdtJustificaExit
    }
  } else if (watched == MemoXML && event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    MemoXML->setVisible(false);
    return true;
  }
  return TFrmPadrao::eventFilter(watched, event);
}

}  // namespace ui
