#include "ui/pedidos/frm_lanc_pedidos.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/aliquota_do_destino.h"
#include "app/routines/library.h"
#include "app/routines/limites_da_nota.h"
#include "ui/form_routines.h"
#include "ui/forms/ao_sair.h"
#include "ui/handler_guard.h"
#include "ui/pedidos/frm_cad_volume.h"
#include "ui/pedidos/frm_itens_nota_compra.h"
#include "ui/pedidos/frm_itens_nota_vendida.h"
#include "ui/pedidos/larguras.h"
#include "ui/qt_dialog_service.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

bool enter(const QKeyEvent* tecla) {
  return tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
}

// A caption above its control in a grid of fields.
void rotulo(QGridLayout* grade, QWidget* pai, const char* texto, int linha, int coluna,
            int colunas = 1) {
  grade->addWidget(new QLabel(s(texto), pai), linha, coluna, 1, colunas);
}

}  // namespace

TFrmLancPedidos::TFrmLancPedidos(ContextoLancamento contexto, QWidget* parent)
    : TFrmCadPadrao(contexto.pedido.dialogs, parent),
      DataItens(contexto.pedido.dialogs),
      DataVendedor(contexto.pedido.dialogs),
      DataFormaPag(contexto.pedido.dialogs),
      DataClassifica(contexto.pedido.dialogs),
      DataCtaReceber(contexto.pedido.dialogs),
      DataUF(contexto.pedido.dialogs),
      DataVolumes(contexto.pedido.dialogs),
      DataEmpenho(contexto.pedido.dialogs),
      DataComissao(contexto.pedido.dialogs),
      ctx_(contexto),
      lancamento_(contexto.pedido),
      itens_(lancamento_, contexto.cadastros),
      promptCFOP_(contexto.cfop, this) {
  setWindowTitle(s("LANÇAMENTO DE PEDIDOS / ORÇAMENTOS - DAV PELO VERANTIX"));
  // Maximized: each tab scrolls and the keys wrap on a screen too small for them.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  ActRelatorio->setText(s("F7 - &Imprimir"));

  auto* enterComoTab = new EnterComoTabFilter(this);
  // A bound edit under its caption in `grade`.
  const auto campo = [&](DataSource& fonte, QWidget* pai, QGridLayout* grade, const char* field,
                         const char* caption, int linha, int coluna, int colunas = 1) {
    auto* edit = new DBEdit(fonte, s(field), pai);
    edit->setObjectName(QStringLiteral("Db") + s(field));
    edit->installEventFilter(enterComoTab);
    rotulo(grade, pai, caption, linha, coluna, colunas);
    grade->addWidget(edit, linha + 1, coluna, 1, colunas);
    return edit;
  };
  // An edit never narrower than `amostra`, the longest value it shows.
  const auto cabe = [](QLineEdit* edit, const char* amostra) {
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(s(amostra)) + 14);
  };
  const auto somenteLeitura = [](DBEdit* edit) {
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
  };
  const auto pequeno = [&](const QString& dica, QStyle::StandardPixmap icone, QWidget* pai) {
    auto* botao = new QPushButton(pai);
    botao->setIcon(style()->standardIcon(icone));
    botao->setToolTip(dica);
    botao->setAutoDefault(false);
    botao->setFixedWidth(30);
    return botao;
  };

  PageControl1 = new QTabWidget(this);
  TabPedido = new QWidget;
  TabPagamento = new QWidget;
  TabEntrega = new QWidget;
  TabAjustes = new QWidget;
  PageControl1->addTab(TabPedido, s("Pedido"));
  PageControl1->addTab(TabPagamento, s("Pagamento"));
  PageControl1->addTab(TabEntrega, s("Entrega e Transporte"));
  PageControl1->addTab(TabAjustes, s("Ajustes do Pedido"));
  // What each tab shows scrolls inside it when the window is smaller than it needs.
  const auto conteudoDe = [](QWidget* aba) {
    auto* conteudo = new QWidget;
    auto* layoutAba = new QVBoxLayout(aba);
    layoutAba->setContentsMargins(0, 0, 0, 0);
    layoutAba->addWidget(Rolavel(conteudo));
    return conteudo;
  };
  QWidget* const conteudoPedido = conteudoDe(TabPedido);
  QWidget* const conteudoPagamento = conteudoDe(TabPagamento);
  QWidget* const conteudoEntrega = conteudoDe(TabEntrega);
  QWidget* const conteudoAjustes = conteudoDe(TabAjustes);

  // ---- The order: header, customer and salesperson, items, values.
  auto* cabecalho = new QGroupBox(s(" Pedido "), conteudoPedido);
  auto* gradeCabecalho = new QGridLayout(cabecalho);
  DbID = campo(DataWork, cabecalho, gradeCabecalho, "ID", "Código", 0, 0);
  DbPedidoNum = campo(DataWork, cabecalho, gradeCabecalho, "PEDIDO_NUM", "Número", 0, 1);
  DbNumDav = campo(DataWork, cabecalho, gradeCabecalho, "NUMDAV", "Nº DAV", 0, 2);
  DbNumPV = campo(DataWork, cabecalho, gradeCabecalho, "NUMPV", "Nº Pré-Venda", 0, 3);
  DbDataPedido =
      campo(DataWork, cabecalho, gradeCabecalho, "DATA_PEDIDO", "Data/Hora Cadastro", 0, 4);
  DbHoraPedido = campo(DataWork, cabecalho, gradeCabecalho, "HORA_PEDIDO", "", 0, 5);
  DbDataEntrega = campo(DataWork, cabecalho, gradeCabecalho, "DATA_ENTREGA", "Data Emissão", 0, 6);
  DbHoraEntrega = campo(DataWork, cabecalho, gradeCabecalho, "HORA_ENTREGA", "Hora Emissão", 0, 7);
  for (DBEdit* edit : {DbID, DbPedidoNum, DbNumDav, DbNumPV, DbDataPedido, DbHoraPedido,
                       DbDataEntrega, DbHoraEntrega}) {
    somenteLeitura(edit);
  }
  for (DBEdit* edit : {DbPedidoNum, DbDataPedido, DbDataEntrega})
    cabe(edit, "0000000000");
  DbEntregue = new DBCheckBox(DataWork, s("ENTREGUE"), s("Entregue"), s("S"), s("N"), cabecalho);
  gradeCabecalho->addWidget(DbEntregue, 1, 8);

  GrpCliente = new QGroupBox(s(" Cliente e Vendedor "), conteudoPedido);
  auto* gradeCliente = new QGridLayout(GrpCliente);
  DbIDCliente = campo(DataWork, GrpCliente, gradeCliente, "IDCLIENTE", "Cliente *", 0, 0);
  DbIDCliente->setMaximumWidth(90);
  BtnConsultaCliente =
      pequeno(s("Consultar Cliente"), QStyle::SP_FileDialogContentsView, GrpCliente);
  BtnCadCliente = pequeno(s("Cadastro de Cliente"), QStyle::SP_FileDialogNewFolder, GrpCliente);
  // The button the operator is told to look for carries its name, not only the icon.
  BtnCadCliente->setText(s("Cadastro de Cliente"));
  BtnCadCliente->setMinimumWidth(0);
  BtnCadCliente->setMaximumWidth(QWIDGETSIZE_MAX);
  gradeCliente->addWidget(BtnConsultaCliente, 1, 1);
  gradeCliente->addWidget(BtnCadCliente, 1, 2);
  DbCliente = campo(DataWork, GrpCliente, gradeCliente, "CLIENTE", "Nome do Cliente", 0, 3);
  somenteLeitura(DbCliente);
  DbIDVendedor = campo(DataWork, GrpCliente, gradeCliente, "ID_VENDEDOR", "Vendedor *", 0, 4);
  DbIDVendedor->setMaximumWidth(90);
  DbVendedor = new DBLookupComboBox(DataWork, s("ID_VENDEDOR"), DataVendedor, s("ID"), s("NOME"),
                                    GrpCliente);
  gradeCliente->addWidget(DbVendedor, 1, 5);
  gradeCliente->setColumnStretch(3, 3);
  gradeCliente->setColumnStretch(5, 2);

  GriItens = new DBGrid(DataItens, conteudoPedido);
  GriItens->setObjectName(s("GriItens"));
  GriItens->setReadOnly(true);
  GriItens->setRowSelect(true);
  // What the operator reads while typing the order, each column as wide as its values (the
  // description takes the rest); the item's ICMS is told in the line below the grid, and every
  // tax of every item is on the "Ajustes do Pedido" tab.
  const auto pelaAmostra = [](const char* nome, const char* titulo, const char* amostra,
                              const QString& formato = {}) {
    return GridColumn{s(nome), s(titulo), 0, formato, {}, s(amostra)};
  };
  GridColumn descricao{s("DESCRICAO"), s("Descricao do produto"), 0, {}};
  descricao.fills = true;
  GriItens->setColumns(
      {pelaAmostra("NUM_ITEM", "Nº Item", "999"), pelaAmostra("IDPRODUTO", "Produto", "9999999"),
       descricao, pelaAmostra("QUANTIDADE", "Quant", "99999,999", s("0.000")),
       pelaAmostra("VALOR", "Valor", "99.999,99"), pelaAmostra("DESCONTO", "Desc", "9.999,99"),
       pelaAmostra("VALOR_TOTAL", "Valor Total", "999.999,99"), pelaAmostra("CST", "CST", "000"),
       pelaAmostra("CFOP", "CFOP", "0000"), pelaAmostra("CANCELADO", "Canc.", "S")});
  LblIcmsItem = new QLabel(conteudoPedido);
  LblIcmsItem->setObjectName(s("LblIcmsItem"));
  GriItens->setContextMenuPolicy(Qt::CustomContextMenu);
  GriItens->installEventFilter(this);

  GrpItens = new QGroupBox(s(" Pesquisa de Itens "), conteudoPedido);
  auto* gradeItens = new QGridLayout(GrpItens);
  const auto caixa = [&](const char* nome, const char* caption, int coluna) {
    auto* edit = new QLineEdit(GrpItens);
    edit->setObjectName(s(nome));
    edit->installEventFilter(this);
    rotulo(gradeItens, GrpItens, caption, 0, coluna);
    gradeItens->addWidget(edit, 1, coluna);
    return edit;
  };
  EdtCodigo = caixa("EdtCodigo", "Código", 0);
  EdtCodigo->setMaxLength(14);
  EdtCodigo->setMaximumWidth(130);
  BtnPesqProduto = new QPushButton(s("..."), GrpItens);
  BtnPesqProduto->setAutoDefault(false);
  BtnPesqProduto->setFixedWidth(30);
  BtnPesqProduto->setToolTip(s("Pesquisar produto"));
  gradeItens->addWidget(BtnPesqProduto, 1, 1);
  EdtDescricao = caixa("EdtDescricao", "Descrição", 2);
  EdtDescricao->setReadOnly(true);
  EdtValorUnit = caixa("EdtValorUnit", "Valor Unit.", 3);
  EdtDesc = caixa("EdtDesc", "Desc(R$)", 4);
  EdTabela = caixa("EdTabela", "Tabela/%", 5);
  EdtQuant = caixa("EdtQuant", "Quantidade", 6);
  for (QLineEdit* edit : {EdtValorUnit, EdtDesc, EdTabela, EdtQuant}) {
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(110);
  }
  gradeItens->setColumnStretch(2, 1);

  GrpValores = new QGroupBox(s(" Valores "), conteudoPedido);
  auto* gradeValores = new QGridLayout(GrpValores);
  DbValor = campo(DataWork, GrpValores, gradeValores, "VALOR", "Total Produtos", 0, 0);
  somenteLeitura(DbValor);
  DbDesconto = campo(DataWork, GrpValores, gradeValores, "DESCONTO", "Desconto", 0, 1);
  DbAcrescimo = campo(DataWork, GrpValores, gradeValores, "ACRESCIMO", "Acréscimo", 0, 2);
  DbOutrasDespesas =
      campo(DataWork, GrpValores, gradeValores, "OUTRAS_DESPESAS", "Outras Despesas", 0, 3);
  DbValorFrete = campo(DataWork, GrpValores, gradeValores, "VALOR_FRETE", "Frete", 0, 4);
  DbValorSeguro = campo(DataWork, GrpValores, gradeValores, "VALOR_SEGURO", "Seguro", 0, 5);
  DbValorTotal = campo(DataWork, GrpValores, gradeValores, "VALOR_TOTAL", "Total Pedido", 0, 6);
  somenteLeitura(DbValorTotal);
  auto* comissao = new QGroupBox(s(" Comissão "), conteudoPedido);
  auto* gradeComissao = new QGridLayout(comissao);
  DbComissao = campo(DataComissao, comissao, gradeComissao, "COMISSAO", "Comissão Paga", 0, 0);
  DbTotalGeral =
      campo(DataComissao, comissao, gradeComissao, "TOTALGERAL", "Total + Comissao", 0, 1);
  somenteLeitura(DbComissao);
  somenteLeitura(DbTotalGeral);
  for (DBEdit* edit : {DbValor, DbDesconto, DbAcrescimo, DbOutrasDespesas, DbValorFrete,
                       DbValorSeguro, DbValorTotal, DbComissao, DbTotalGeral}) {
    edit->setAlignment(Qt::AlignRight);
  }
  auto* valores = new QHBoxLayout;
  valores->addWidget(GrpValores, 3);
  valores->addWidget(comissao, 1);

  auto* layoutPedido = new QVBoxLayout(conteudoPedido);
  layoutPedido->addWidget(cabecalho);
  layoutPedido->addWidget(GrpCliente);
  layoutPedido->addWidget(GriItens, 1);
  layoutPedido->addWidget(LblIcmsItem);
  layoutPedido->addWidget(GrpItens);
  layoutPedido->addLayout(valores);

  // ---- Payment.
  GrpPagamento = new QGroupBox(s(" Identificação do Pagamento "), conteudoPagamento);
  auto* gradePagamento = new QGridLayout(GrpPagamento);
  rotulo(gradePagamento, GrpPagamento, "Classificação *", 0, 0);
  DbClassificacao = new DBLookupComboBox(DataWork, s("ID_CLASSIFICACAO"), DataClassifica, s("ID"),
                                         s("DESCRICAO"), GrpPagamento);
  gradePagamento->addWidget(DbClassificacao, 1, 0);
  BtnCadClassificacao =
      pequeno(s("Cadastro de Classificação"), QStyle::SP_FileDialogNewFolder, GrpPagamento);
  gradePagamento->addWidget(BtnCadClassificacao, 1, 1);
  rotulo(gradePagamento, GrpPagamento, "Forma de Pagamento *", 0, 2);
  DbFormaPag = new DBLookupComboBox(DataWork, s("ID_FORMAPAG"), DataFormaPag, s("ID"),
                                    s("DESCRICAO"), GrpPagamento);
  gradePagamento->addWidget(DbFormaPag, 1, 2);
  BtnCadFormaPag =
      pequeno(s("Cadastro de Forma de Pagamento"), QStyle::SP_FileDialogNewFolder, GrpPagamento);
  gradePagamento->addWidget(BtnCadFormaPag, 1, 3);
  gradePagamento->setColumnStretch(0, 1);
  gradePagamento->setColumnStretch(2, 1);
  RgTipoDoc = new DBRadioGroup(DataWork, s("TIPODOC"), s(" Tipo de Documento "),
                               {s("Dinheiro"), s("Cheque"), s("Cartão"), s("NP"), s("Carne"),
                                s("Boleto"), s("Outros"), s("PIX")},
                               {s("0"), s("1"), s("2"), s("3"), s("4"), s("5"), s("6"), s("7")}, 8,
                               conteudoPagamento);
  GridContas = new DBGrid(DataCtaReceber, conteudoPagamento);
  GridContas->setObjectName(s("GridContas"));
  GridContas->setReadOnly(true);
  GridContas->setRowSelect(true);
  GridContas->setColumns(ColunasNaFonte({{s("DATA_LANC"), s("Data"), 72, {}},
                                         {s("NUMCONTA"), s("Conta"), 80, {}},
                                         {s("SERIE"), s("Serie"), 33, {}},
                                         {s("DATA_VENC"), s("Vencimento"), 70, {}},
                                         {s("DATA_QUIT"), s("Quitação"), 70, {}},
                                         {s("VALOR_CONTA"), s("Valor"), 90, {}},
                                         {s("VALOR_DESCONTO"), s("Desconto"), 90, {}},
                                         {s("VALOR_ACRESCIMO"), s("Acrescimo"), 90, {}},
                                         {s("VALOR_QUITATO"), s("Valor Pago"), 90, {}}},
                                        *this));
  auto* contas = new QGroupBox(s(" Contas a Receber "), conteudoPagamento);
  auto* layoutContas = new QVBoxLayout(contas);
  layoutContas->addWidget(GridContas);
  auto* layoutPagamento = new QVBoxLayout(conteudoPagamento);
  layoutPagamento->addWidget(GrpPagamento);
  layoutPagamento->addWidget(RgTipoDoc);
  layoutPagamento->addWidget(contas, 1);

  // ---- Delivery, transport, observations, volumes.
  GrpEntrega = new QGroupBox(s(" Entrega "), conteudoEntrega);
  auto* gradeEntrega = new QGridLayout(GrpEntrega);
  DbClienteEntrega = campo(DataWork, GrpEntrega, gradeEntrega, "CLIENTE", "Cliente", 0, 0, 4);
  cabe(campo(DataWork, GrpEntrega, gradeEntrega, "CNPJCPF", "CNPJ/CPF", 0, 4),
       "00.000.000/0000-00");
  campo(DataWork, GrpEntrega, gradeEntrega, "INSCEST", "Insc. Estadual", 0, 5);
  campo(DataWork, GrpEntrega, gradeEntrega, "CEP_END_ENTREGA", "CEP", 0, 6);
  campo(DataWork, GrpEntrega, gradeEntrega, "END_ENTREGA", "Endereço", 2, 0, 2);
  for (const int coluna : {0, 1, 3, 5})
    gradeEntrega->setColumnStretch(coluna, 1);
  campo(DataWork, GrpEntrega, gradeEntrega, "NUM_END_ENTREGA", "Número", 2, 2);
  campo(DataWork, GrpEntrega, gradeEntrega, "COMPL_END_ENTREGA", "Complemento", 2, 3);
  campo(DataWork, GrpEntrega, gradeEntrega, "BAIRRO_END_ENTREGA", "Bairro", 2, 4);
  campo(DataWork, GrpEntrega, gradeEntrega, "CID_END_ENTREGA", "Cidade", 2, 5);
  rotulo(gradeEntrega, GrpEntrega, "UF", 2, 6);
  gradeEntrega->addWidget(
      new DBLookupComboBox(DataWork, s("UF_END_ENTREGA"), DataUF, s("UF"), s("UF"), GrpEntrega), 3,
      6);

  GrpTransporte = new QGroupBox(s(" Transporte "), conteudoEntrega);
  auto* gradeTransporte = new QGridLayout(GrpTransporte);
  RgModFrete = new DBRadioGroup(DataWork, s("TRANSP_MODFRETE"), s(" Modalidade do Frete "),
                                {s("0 - Conta Emitente"), s("1 - Conta Destinatario"),
                                 s("2 - Conta Terceiros"), s("3 - Sem Frete")},
                                {s("0"), s("1"), s("2"), s("3")}, 2, GrpTransporte);
  gradeTransporte->addWidget(RgModFrete, 0, 0, 2, 4);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_PLACA", "Placa", 0, 4);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_UF_PLACA", "UF Placa", 0, 5);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_RNTC", "RNTC", 0, 6);
  cabe(campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_CNPJCPF", "CNPJ/CPF", 2, 0),
       "00.000.000/0000-00");
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_XNOME", "Transportador", 2, 1, 3);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_IE", "Insc. Estadual", 2, 4);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_CFOP", "CFOP", 2, 5);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_ENDERECO", "Endereço", 4, 0, 3);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_MUNICIPIO", "Município", 4, 3, 2);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_CODMUNICP", "Cód. Município", 4, 5);
  campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_UF", "UF", 4, 6);
  DbValServ =
      campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_VALSERV", "Valor do Serviço", 6, 0);
  DbValBCRet =
      campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_VALBCRET", "Base da Retenção", 6, 1);
  DbPercICMSRet = campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_PERCICMSRET",
                        "Alíquota da Retenção (%)", 6, 2);
  DbValICMSRet =
      campo(DataWork, GrpTransporte, gradeTransporte, "TRANSP_VALICMSRET", "ICMS Retido", 6, 3);
  for (DBEdit* valor : {DbValServ, DbValBCRet, DbPercICMSRet, DbValICMSRet})
    valor->setAlignment(Qt::AlignRight);
  // The money boxes read what is typed as the command line does, bounded by the note's fields
  // before anything reaches the order: "1.000" or "1,999" is refused, never kept as 1 or 2.
  const auto leitor = [](const app::LimiteDaNota& limite) {
    return [limite](const QString& texto, QString& recusa) {
      return app::LeValorDigitado(texto, limite, recusa);
    };
  };
  const std::pair<DBEdit*, const app::LimiteDaNota&> limitados[] = {
      {DbDesconto, app::kLimiteDescontoPedido},
      {DbAcrescimo, app::kLimiteAcrescimo},
      {DbOutrasDespesas, app::kLimiteOutrasDespesas},
      {DbValorFrete, app::kLimiteFrete},
      {DbValorSeguro, app::kLimiteSeguro},
      {DbValServ, app::kLimiteServicoDoTransporte},
      {DbValBCRet, app::kLimiteBaseDaRetencao},
      {DbPercICMSRet, app::kLimiteAliquotaDaRetencao},
      {DbValICMSRet, app::kLimiteIcmsRetido}};
  for (const auto& [edit, limite] : limitados)
    edit->setNumberReader(leitor(limite));

  auto* observacoes = new QGroupBox(s(" Observações da NF-e "), conteudoEntrega);
  auto* layoutObservacoes = new QVBoxLayout(observacoes);
  for (int i = 1; i <= 4; ++i) {
    auto* edit = new DBEdit(DataWork, QStringLiteral("OBSNFE_%1").arg(i), observacoes);
    edit->installEventFilter(enterComoTab);
    layoutObservacoes->addWidget(edit);
  }
  layoutObservacoes->addStretch();

  auto* volumes = new QGroupBox(s(" Volumes da NF-e "), conteudoEntrega);
  GridVolumes = new DBGrid(DataVolumes, volumes);
  GridVolumes->setObjectName(s("GridVolumes"));
  GridVolumes->setReadOnly(true);
  GridVolumes->setRowSelect(true);
  // Each column as wide as its values, the description taking the rest; the volume's weights are
  // told in the line below the grid.
  GridColumn descricaoVolume{s("DESCRICAO"), s("Descrição"), 0, {}};
  descricaoVolume.fills = true;
  GridVolumes->setColumns({pelaAmostra("NUMITEM", "Volume", "999"),
                           pelaAmostra("QUANTIDADE", "Quant.", "99999"), descricaoVolume,
                           pelaAmostra("ESPECIFICACAO", "Especificação", "VOLUMES"),
                           pelaAmostra("MARCA", "Marca", "0000000000")});
  LblPesoVolume = new QLabel(volumes);
  LblPesoVolume->setObjectName(s("LblPesoVolume"));
  BtnIncluirVolume = new QPushButton(s("Incluir volume"), volumes);
  BtnExcluirVolume = new QPushButton(s("Excluir volume"), volumes);
  for (QPushButton* botao : {BtnIncluirVolume, BtnExcluirVolume}) {
    botao->setAutoDefault(false);
    botao->setMinimumHeight(28);
  }
  auto* botoesVolume = new QVBoxLayout;
  botoesVolume->addWidget(BtnIncluirVolume);
  botoesVolume->addWidget(BtnExcluirVolume);
  botoesVolume->addStretch();
  auto* gradeEPeso = new QVBoxLayout;
  gradeEPeso->addWidget(GridVolumes, 1);
  gradeEPeso->addWidget(LblPesoVolume);
  auto* layoutVolumes = new QHBoxLayout(volumes);
  layoutVolumes->addLayout(gradeEPeso, 1);
  layoutVolumes->addLayout(botoesVolume);
  pesosDoVolume_ = DataVolumes.listen([this](app::DataEvent evento, const app::Field*) {
    if (evento != app::DataEvent::updateRecord) MostraPesosDoVolume();
  });

  BtnConfirmarEntrega = new QPushButton(conteudoEntrega);
  LigaBotao(BtnConfirmarEntrega, ActConfirmar);
  BtnConfirmarEntrega->setAutoDefault(false);
  BtnConfirmarEntrega->setMinimumSize(150, 30);
  BtnConfirmarEntrega->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  auto* baixo = new QHBoxLayout;
  baixo->addWidget(observacoes, 1);
  baixo->addWidget(volumes, 2);
  auto* confirmar = new QHBoxLayout;
  confirmar->addStretch();
  confirmar->addWidget(BtnConfirmarEntrega);
  auto* layoutEntrega = new QVBoxLayout(conteudoEntrega);
  layoutEntrega->addWidget(GrpEntrega);
  layoutEntrega->addWidget(GrpTransporte);
  layoutEntrega->addLayout(baixo, 1);
  layoutEntrega->addLayout(confirmar);

  // ---- Adjustments: the items with their taxes, each column as wide as its values (the
  // description takes the rest); the item's ICMS ST is told in the line below the grid.
  DBGrid2 = new DBGrid(DataItens, conteudoAjustes);
  DBGrid2->setObjectName(s("DBGrid2"));
  DBGrid2->setReadOnly(true);
  DBGrid2->setRowSelect(true);
  GridColumn descricaoAjuste{s("DESCRICAO"), s("Descrição"), 0, {}};
  descricaoAjuste.fills = true;
  DBGrid2->setColumns({pelaAmostra("NUM_ITEM", "Nº Item", "999"), descricaoAjuste,
                       pelaAmostra("VALOR_TOTAL", "Valor Total", "999.999,99"),
                       pelaAmostra("CST", "CST", "000"), pelaAmostra("CSOSN", "CSOSN", "000"),
                       pelaAmostra("CFOP", "CFOP", "0000"),
                       pelaAmostra("BASE_ICMS", "Base ICMS", "999.999,99", s("###,##0.00")),
                       pelaAmostra("ALIQ_ICMS", "Alíq. ICMS", "99,99", s("0.00")),
                       pelaAmostra("VALOR_ICMS", "Valor ICMS", "999.999,99", s("###,##0.00")),
                       pelaAmostra("VALOR_PIS", "PIS", "99.999,99", s("###,##0.00")),
                       pelaAmostra("VALOR_COFINS", "COFINS", "99.999,99", s("###,##0.00")),
                       pelaAmostra("VALOR_IPI", "IPI", "99.999,99", s("###,##0.00"))});
  LblStItem = new QLabel(conteudoAjustes);
  LblStItem->setObjectName(s("LblStItem"));
  auto* layoutAjustes = new QVBoxLayout(conteudoAjustes);
  layoutAjustes->addWidget(DBGrid2);
  layoutAjustes->addWidget(LblStItem);
  // The lines under both grids follow the item selected.
  impostosDoItem_ = DataItens.listen([this](app::DataEvent evento, const app::Field*) {
    if (evento != app::DataEvent::updateRecord) MostraImpostosDoItem();
  });

  // ---- Commands.
  ActFinalizar = comando("F8 - Finalizar Pedido", &TFrmLancPedidos::ActFinalizarExecute,
                         QKeySequence(Qt::Key_F8));
  ActRetornar = comando("Retornar Pedido Finalizado", &TFrmLancPedidos::ActRetornarExecute);
  ActAgrupar = comando("F9 - Agrupar Pedidos", &TFrmLancPedidos::ActAgruparExecute,
                       QKeySequence(Qt::Key_F9));
  ActImprimirPedido = comando("F7 - &Imprimir Pedido", &TFrmLancPedidos::ActRelatorioExecute);
  ActCancelarPedido = comando("Cancelar Pedido", &TFrmLancPedidos::ActCancelarPedidoExecute);
  ActAlterarNumero = comando("Alterar Número do pedido", &TFrmLancPedidos::ActAlterarNumeroExecute);
  ActAlterarData = comando("Alterar Data do Pedido", &TFrmLancPedidos::ActAlterarDataExecute);
  ActNotaServico = comando("Número da Nota de Serviço", &TFrmLancPedidos::ActNotaServicoExecute);
  ActPisCofins = comando("Atualizar PIS/COFINS dos Itens", &TFrmLancPedidos::ActPisCofinsExecute);
  ActItensNotaVendida =
      comando("Itens da nota vendida...", &TFrmLancPedidos::ActItensNotaVendidaExecute);
  ActItensNotaCompra =
      comando("Itens da nota de compra...", &TFrmLancPedidos::ActItensNotaCompraExecute);
  ActVerProdutos = new QAction(s("Ver Produtos Cadastrados"), this);
  ActVerProdutos->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
  ActVerProdutos->setShortcutContext(Qt::WindowShortcut);
  addAction(ActVerProdutos);
  connect(ActVerProdutos, &QAction::triggered, this,
          guarded(dialogs_, [this] { ctx_.cadastros.VerProdutos(); }));
  ActCadastrarProdutos = new QAction(s("Cadastrar Produtos"), this);
  connect(ActCadastrarProdutos, &QAction::triggered, this,
          guarded(dialogs_, [this] { ctx_.cadastros.CadastraProduto(); }));
  PopupPedido = new QMenu(this);
  PopupPedido->addAction(ActImprimirPedido);
  PopupPedido->addAction(ActFinalizar);
  PopupPedido->addAction(ActRetornar);
  PopupPedido->addAction(ActAgrupar);
  PopupPedido->addSeparator();
  PopupPedido->addAction(ActCancelarPedido);
  PopupPedido->addAction(ActAlterarNumero);
  PopupPedido->addAction(ActAlterarData);
  PopupPedido->addAction(ActNotaServico);
  PopupPedido->addAction(ActPisCofins);
  PopupPedido->addAction(ActItensNotaVendida);
  PopupPedido->addAction(ActItensNotaCompra);
  PopupPedido->addSeparator();
  PopupPedido->addAction(ActVerProdutos);
  PopupPedido->addAction(ActCadastrarProdutos);

  ActExcluirItem = new QAction(s("Excluir Item"), this);
  ActExcluirItem->setShortcut(QKeySequence(Qt::Key_Delete));
  ActExcluirItem->setShortcutContext(Qt::WidgetShortcut);
  GriItens->addAction(ActExcluirItem);
  ActCancelarItem = new QAction(s("Cancelar item do pedido DAV"), this);
  ActAlterarCFOP = new QAction(s("Alterar CFOP"), this);
  connect(ActExcluirItem, &QAction::triggered, this,
          guarded(dialogs_, [this] { ActExcluirItemExecute(); }));
  connect(ActCancelarItem, &QAction::triggered, this,
          guarded(dialogs_, [this] { ActCancelarItemExecute(); }));
  connect(ActAlterarCFOP, &QAction::triggered, this,
          guarded(dialogs_, [this] { ActAlterarCFOPExecute(); }));
  PopupItens = new QMenu(this);
  PopupItens->addAction(ActExcluirItem);
  PopupItens->addAction(ActCancelarItem);
  PopupItens->addAction(ActAlterarCFOP);
  PopupItens->addSeparator();
  PopupItens->addAction(ActItensNotaVendida);
  PopupItens->addAction(ActItensNotaCompra);
  connect(GriItens, &QWidget::customContextMenuRequested, this, [this](const QPoint& ponto) {
    PopupItens->exec(GriItens->viewport()->mapToGlobal(ponto));
  });

  Frame = new TFrameBotaoHorizontal(this);
  Frame->LigaAcoes(*this);
  BtnAgrupar = new QPushButton(s("F9 - &Agrupar"), Frame);
  BtnAgrupar->setObjectName(s("BtnAgrupar"));
  BtnAgrupar->setAutoDefault(false);
  BtnAgrupar->setMinimumHeight(30);
  connect(BtnAgrupar, &QPushButton::clicked, ActAgrupar, [this] { ActAgrupar->trigger(); });
  Frame->Insere(6, BtnAgrupar);
  auto* rodape = new QFrame(this);
  rodape->setFrameShape(QFrame::StyledPanel);
  BtnAlterarPedido = new QPushButton(s("Alterar Pedido"), rodape);
  BtnFinalizar = new QPushButton(rodape);
  LigaBotao(BtnFinalizar, ActFinalizar);
  connect(BtnAlterarPedido, &QPushButton::clicked, ActRetornar, [this] { ActRetornar->trigger(); });
  for (QPushButton* botao : {BtnAlterarPedido, BtnFinalizar}) {
    botao->setAutoDefault(false);
    botao->setMinimumSize(170, 34);
  }
  BtnFinalizar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  BtnAlterarPedido->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  auto* layoutRodape = new QHBoxLayout(rodape);
  layoutRodape->setContentsMargins(4, 4, 4, 4);
  layoutRodape->addWidget(Frame, 1);
  layoutRodape->addWidget(BtnAlterarPedido);
  layoutRodape->addWidget(BtnFinalizar);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(PageControl1, 1);
  layout->addWidget(rodape);

  // ---- Handlers.
  AoSair(DbIDCliente, dialogs_, [this] { DbIDClienteExit(); });
  AoSair(DbIDVendedor, dialogs_, [this] { DbIDVendedorExit(); });
  for (DBEdit* valor : {DbDesconto, DbAcrescimo, DbOutrasDespesas, DbValorFrete, DbValorSeguro}) {
    AoSair(valor, dialogs_, [this] { lancamento_.AceitaValores(); });
  }
  AoSair(DbPercICMSRet, dialogs_, [this] { lancamento_.RecalculaRetencao(); });
  AoSair(DbValBCRet, dialogs_, [this] { lancamento_.RecalculaRetencao(); });
  AoSair(DbValServ, dialogs_, [this] { lancamento_.AceitaValorServico(); });
  AoSair(EdtValorUnit, dialogs_, [this] { EdtValorUnitExit(); });
  AoSair(EdtDesc, dialogs_, [this] { EdtDescExit(); });
  const auto clique = [this](QPushButton* botao, void (TFrmLancPedidos::*handler)()) {
    connect(botao, &QPushButton::clicked, this,
            guarded(dialogs_, [this, handler] { (this->*handler)(); }));
  };
  clique(BtnConsultaCliente, &TFrmLancPedidos::BtnConsultaClienteClick);
  clique(BtnCadCliente, &TFrmLancPedidos::BtnCadClienteClick);
  clique(BtnCadClassificacao, &TFrmLancPedidos::BtnCadClassificacaoClick);
  clique(BtnCadFormaPag, &TFrmLancPedidos::BtnCadFormaPagClick);
  clique(BtnIncluirVolume, &TFrmLancPedidos::BtnIncluirVolumeClick);
  clique(BtnExcluirVolume, &TFrmLancPedidos::BtnExcluirVolumeClick);
  clique(BtnPesqProduto, &TFrmLancPedidos::BtnPesqProdutoClick);
  connect(GriItens, &QAbstractItemView::clicked, this,
          guarded(dialogs_, [this] { GriItensClick(); }));
}

TFrmLancPedidos::~TFrmLancPedidos() {
  // The controls go while the data sources they are bound to still exist.
  const auto filhos = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* filho : filhos)
    delete filho;
}

QAction* TFrmLancPedidos::comando(const char* caption, void (TFrmLancPedidos::*execute)(),
                                  const QKeySequence& atalho) {
  auto* acao = new QAction(s(caption), this);
  if (!atalho.isEmpty()) {
    acao->setShortcut(atalho);
    acao->setShortcutContext(Qt::WindowShortcut);
    addAction(acao);
  }
  connect(acao, &QAction::triggered, this,
          guarded(dialogs_, [this, execute] { (this->*execute)(); }));
  return acao;
}

void TFrmLancPedidos::showEvent(QShowEvent* event) {
  TFrmCadPadrao::showEvent(event);
  if (event->spontaneous()) return;
  Maximiza(*this);
  runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmLancPedidos::FormShow() {
  app::TDmTorvane& dm = ctx_.pedido.dmTorvane;
  app::TDmClientes& clientes = ctx_.pedido.dmClientes;
  DataWork.setDataSet(&dm.CdsPedidos);
  DataItens.setDataSet(&dm.CdsPedidoItens);
  DataVendedor.setDataSet(&clientes.CdsFuncionarios);
  DataFormaPag.setDataSet(&dm.CdsFormaPag);
  DataClassifica.setDataSet(&dm.CdsPedidoClass);
  DataCtaReceber.setDataSet(&dm.CdsContasAux);
  DataUF.setDataSet(&clientes.CdsUF);
  DataVolumes.setDataSet(&dm.CdsNFeVolumes);
  DataEmpenho.setDataSet(&ctx_.pedido.dmProdutos.CdsEmpenho);
  DataComissao.setDataSet(&lancamento_.CdsComissao);
  lancamento_.Abre();
  PageControl1->setCurrentIndex(0);
  AtualizaTela();
  DbIDCliente->setFocus();
}

void TFrmLancPedidos::AtualizaTela() {
  const app::LancamentoPedido::EstadoTela estado = lancamento_.Estado();
  DbClienteEntrega->setReadOnly(!estado.clienteEditavel);
  const bool livre = !estado.bloqueado;
  for (QWidget* grupo : std::initializer_list<QWidget*>{GrpCliente, GrpPagamento, GrpEntrega,
                                                        GrpValores, GriItens, RgTipoDoc}) {
    grupo->setEnabled(livre);
  }
  DbEntregue->setAttribute(Qt::WA_TransparentForMouseEvents, estado.bloqueado);
  DbEntregue->setFocusPolicy(estado.bloqueado ? Qt::NoFocus : Qt::StrongFocus);
  ActFinalizar->setEnabled(livre);
  // The description is typed only for products that allow it.
  const app::ClientDataSet& produtos = ctx_.pedido.dmProdutos.CdsProdutos;
  app::Field* edita = const_cast<app::ClientDataSet&>(produtos).findField(s("EDITA_DESC_PED"));
  EdtDescricao->setReadOnly(!(produtos.active() && !produtos.isEmpty() && edita != nullptr &&
                              edita->hasColumn() && edita->asString() == QLatin1String("S")));
  lancamento_.AtualizaComissao();
  ActionList1Update();
}

void TFrmLancPedidos::MostraPesosDoVolume() {
  const app::ClientDataSet* volumes = DataVolumes.dataSet();
  if (volumes == nullptr || !volumes->active() || volumes->isEmpty() ||
      volumes->state() == app::TDataSetState::dsInsert) {
    LblPesoVolume->clear();
    return;
  }
  const auto peso = [this](const char* campo) {
    const app::Field* f = DataVolumes.field(s(campo));
    return f == nullptr ? QString() : f->displayTextOf(f->value(), s("###,##0.000"));
  };
  const app::Field* numero = DataVolumes.field(s("NUMITEM"));
  LblPesoVolume->setText(s("Volume %1: peso líquido %2 kg, peso bruto %3 kg")
                             .arg(numero == nullptr ? QString() : numero->displayText(),
                                  peso("PESO_LIQUIDO"), peso("PESO_BRUTO")));
}

void TFrmLancPedidos::MostraImpostosDoItem() {
  const app::ClientDataSet* itens = DataItens.dataSet();
  // Nothing while an item is being added: its taxes are worked out when it is kept.
  if (itens == nullptr || !itens->active() || itens->isEmpty() ||
      itens->state() == app::TDataSetState::dsInsert) {
    LblIcmsItem->clear();
    LblStItem->clear();
    return;
  }
  const auto valor = [this](const char* campo, const char* formato) {
    const app::Field* f = DataItens.field(s(campo));
    if (f == nullptr) return QString();
    return *formato == '\0' ? f->displayText() : f->displayTextOf(f->value(), s(formato));
  };
  const QString item = valor("NUM_ITEM", "");
  QString icms = s("ICMS do item %1: base %2, alíquota %3 %, valor %4")
                     .arg(item, valor("BASE_ICMS", "###,##0.00"), valor("ALIQ_ICMS", "0.00"),
                          valor("VALOR_ICMS", "###,##0.00"));
  // The destination's rate the state's general one stood in for: where to give the product's own.
  if (const app::Field* id = DataItens.field(s("ID")); id != nullptr) {
    if (const auto geral = app::aliquotaGeralDoItem(lancamento_.dm().conexao(), id->asInteger()))
      icms += s("; ") + *geral;
  }
  LblIcmsItem->setText(icms);
  LblStItem->setText(
      s("ICMS ST do item %1: base %2, valor %3")
          .arg(item, valor("BASE_ICMS_ST", "###,##0.00"), valor("VALOR_ICMS_ST", "###,##0.00")));
}

void TFrmLancPedidos::ActionList1Update() {
  HabilitaBotoesCadastro(Frame, DataWork.dataSet());
}

void TFrmLancPedidos::MostraPedido(int idPedido) {
  if (idPedido > 0) lancamento_.Carrega(idPedido);
  PageControl1->setCurrentIndex(0);
  AtualizaTela();
}

void TFrmLancPedidos::ActIncluirExecute() {
  itens_.LimpaEntrada();
  MostraEntrada();
  PageControl1->setCurrentIndex(0);
  lancamento_.Novo();
  AtualizaTela();
  DbIDCliente->setFocus();
}

void TFrmLancPedidos::ActExcluirExecute() {
  lancamento_.Exclui();
  AtualizaTela();
}

void TFrmLancPedidos::ActConfirmarExecute() {
  lancamento_.Confirma();
  AtualizaTela();
}

void TFrmLancPedidos::ActCancelarExecute() {
  TFrmCadPadrao::ActCancelarExecute();
  AtualizaTela();
}

void TFrmLancPedidos::ActPesquisarExecute() {
  ctx_.consulta.sIDPedido = 0;
  ExecDaJanela(ctx_.consulta, this);
  MostraPedido(ctx_.consulta.sIDPedido);
}

void TFrmLancPedidos::ActAgruparExecute() {
  ctx_.agrupa.sIDPedido = 0;
  ExecDaJanela(ctx_.agrupa, this);
  MostraPedido(ctx_.agrupa.sIDPedido);
}

void TFrmLancPedidos::ActRelatorioExecute() {
  if (lancamento_.Imprime(ctx_.impressao) != app::Desfecho::recusado) AtualizaTela();
}

void TFrmLancPedidos::ActFinalizarExecute() {
  const bool naAbaPagamento = PageControl1->currentWidget() == TabPagamento;
  const app::Desfecho desfecho = lancamento_.Finaliza(naAbaPagamento);
  if (desfecho == app::Desfecho::abaPagamento) {
    PageControl1->setCurrentWidget(TabPagamento);
    return;
  }
  if (desfecho == app::Desfecho::concluido) PageControl1->setCurrentIndex(0);
  AtualizaTela();
}

void TFrmLancPedidos::ActRetornarExecute() {
  lancamento_.Reabre();
  AtualizaTela();
}

void TFrmLancPedidos::ActCancelarPedidoExecute() {
  lancamento_.Cancela();
  AtualizaTela();
}

void TFrmLancPedidos::ActAlterarNumeroExecute() {
  lancamento_.AlteraNumero();
  AtualizaTela();
}

void TFrmLancPedidos::ActAlterarDataExecute() {
  lancamento_.AlteraData();
  AtualizaTela();
}

void TFrmLancPedidos::ActNotaServicoExecute() {
  lancamento_.InformaNotaServico();
  AtualizaTela();
}

void TFrmLancPedidos::ActPisCofinsExecute() {
  lancamento_.AtualizaPisCofinsDosItens();
  AtualizaTela();
}

bool TFrmLancPedidos::FormClose() {
  if (!TFrmCadPadrao::FormClose()) return false;
  app::TDmTorvane& dm = ctx_.pedido.dmTorvane;
  for (app::ClientDataSet* cds : {&dm.CdsPedidoItens, &ctx_.pedido.dmClientes.CdsContatos,
                                  &ctx_.pedido.dmClientes.CdsFuncionarios, &dm.CdsFormaPag,
                                  &dm.CdsPedidoClass, &dm.CdsContasAux, &dm.CdsPedidos}) {
    cds->close();
  }
  return true;
}

void TFrmLancPedidos::DbIDClienteExit() {
  const app::Desfecho desfecho = lancamento_.InformaCliente(DbIDCliente->text());
  if (desfecho == app::Desfecho::pesquisa) {
    BtnConsultaClienteClick();
  } else if (desfecho == app::Desfecho::recusado) {
    DbIDCliente->setFocus();
  }
}

void TFrmLancPedidos::BtnConsultaClienteClick() {
  const int id = ctx_.cadastros.ConsultaCliente();
  if (id >= 1) lancamento_.ClienteEscolhido(id);
  DbIDCliente->setFocus();
  AtualizaTela();
}

void TFrmLancPedidos::BtnCadClienteClick() {
  const int id = ctx_.cadastros.CadastraCliente();
  if (id > 0) lancamento_.ClienteEscolhido(id);
  AtualizaTela();
}

void TFrmLancPedidos::DbIDVendedorExit() {
  if (lancamento_.InformaVendedor(DbIDVendedor->text()) == app::Desfecho::recusado) {
    DbIDVendedor->setFocus();
    return;
  }
  EdtCodigo->setFocus();
}

void TFrmLancPedidos::BtnCadClassificacaoClick() {
  ExecDaJanela(ctx_.classificacoes, this);
  ctx_.pedido.dmTorvane.Dados_PedidoClassificacao(1, 0, false);
  ctx_.pedido.dmTorvane.Dados_FormaPagto();
}

void TFrmLancPedidos::BtnCadFormaPagClick() {
  ExecDaJanela(ctx_.formasPagamento, this);
  ctx_.pedido.dmTorvane.Dados_PedidoClassificacao(1, 0, false);
  ctx_.pedido.dmTorvane.Dados_FormaPagto();
}

void TFrmLancPedidos::BtnIncluirVolumeClick() {
  if (lancamento_.idPedido() == 0) return;
  std::unique_ptr<TFrmCadVolume> volume;
  AbreFormModal(volume, ctx_.pedido.dmTorvane, dialogs_, this);
  ctx_.pedido.dmTorvane.Dados_VolumesNFe(lancamento_.idPedido());
}

void TFrmLancPedidos::BtnExcluirVolumeClick() {
  lancamento_.ExcluiVolume();
}

// ---- The item area.

void TFrmLancPedidos::LeEntrada() {
  app::EntradaItem& e = itens_.entrada;
  e.codigo = EdtCodigo->text();
  e.descricao = EdtDescricao->text();
  e.valorUnitario = EdtValorUnit->text();
  e.desconto = EdtDesc->text();
  e.tabela = EdTabela->text();
  e.quantidade = EdtQuant->text();
}

void TFrmLancPedidos::MostraEntrada() {
  const app::EntradaItem& e = itens_.entrada;
  EdtCodigo->setText(e.codigo);
  EdtDescricao->setText(e.descricao);
  EdtValorUnit->setText(e.valorUnitario);
  EdtDesc->setText(e.desconto);
  EdTabela->setText(e.tabela);
  EdtQuant->setText(e.quantidade);
}

void TFrmLancPedidos::EdtCodigoEnter() {
  LeEntrada();
  const app::Desfecho desfecho = itens_.LocalizaProduto();
  MostraEntrada();
  AtualizaTela();
  if (desfecho == app::Desfecho::pesquisa) {
    BtnPesqProdutoClick();
  } else if (desfecho == app::Desfecho::concluido) {
    EdtQuant->selectAll();
    EdtValorUnit->setEnabled(true);
    EdtValorUnit->setFocus();
    EdtValorUnit->selectAll();
  } else {
    EdtCodigo->selectAll();
    EdtCodigo->setFocus();
  }
}

void TFrmLancPedidos::EdtCodigoEsc() {
  EdtCodigo->clear();
  EdtDescricao->clear();
  EdtQuant->clear();
  EdtCodigo->setFocus();
}

void TFrmLancPedidos::BtnPesqProdutoClick() {
  const CadastrosDoPedido::ProdutoEscolhido produto = ctx_.cadastros.ConsultaProduto();
  if (produto.id > 0) {
    LeEntrada();
    itens_.EscolhidoNaPesquisa(produto.id, produto.idCor, produto.idTamanho, produto.nomeCor,
                               produto.tamanho);
    MostraEntrada();
  }
  EdtCodigo->setFocus();
}

void TFrmLancPedidos::EdtValorUnitExit() {
  LeEntrada();
  const app::Desfecho desfecho = itens_.AceitaValorUnitario();
  MostraEntrada();
  if (desfecho == app::Desfecho::concluido) EdtQuant->setFocus();
}

void TFrmLancPedidos::EdtDescExit() {
  LeEntrada();
  const app::Desfecho desfecho = itens_.AceitaDesconto();
  MostraEntrada();
  if (desfecho != app::Desfecho::concluido) {
    EdtDesc->selectAll();
    EdtDesc->setFocus();
  }
}

void TFrmLancPedidos::EdtQuantEnter() {
  LeEntrada();
  const bool alteracao = itens_.entrada.codigo.trimmed().isEmpty();
  const app::Desfecho desfecho = itens_.Quantidade();
  MostraEntrada();
  AtualizaTela();
  if (desfecho == app::Desfecho::concluido && alteracao) {
    GriItens->setFocus();
  } else if (desfecho == app::Desfecho::concluido || EdtCodigo->text().isEmpty()) {
    EdtCodigo->selectAll();
    EdtCodigo->setFocus();
  } else {
    EdtQuant->selectAll();
    EdtQuant->setFocus();
  }
}

void TFrmLancPedidos::GriItensClick() {
  itens_.SelecionaItem();
  MostraEntrada();
  EdtQuant->setFocus();
}

void TFrmLancPedidos::ActExcluirItemExecute() {
  itens_.ExcluiItem();
  AtualizaTela();
}

void TFrmLancPedidos::ActCancelarItemExecute() {
  itens_.CancelaItem();
  AtualizaTela();
}

void TFrmLancPedidos::ActAlterarCFOPExecute() {
  itens_.AlteraCFOP(promptCFOP_);
}

void TFrmLancPedidos::ActItensNotaVendidaExecute() {
  // A new order is saved as typed first, as the first item saves it.
  const app::Desfecho aberto = itens_.AbreParaNotaVendida();
  AtualizaTela();
  if (aberto != app::Desfecho::concluido) return;
  TFrmItensNotaVendida janela(itens_, dialogs_, this);
  janela.exec();
  AtualizaTela();
}

void TFrmLancPedidos::ActItensNotaCompraExecute() {
  // A new order is saved as typed first, as the first item saves it.
  const app::Desfecho aberto = itens_.AbreParaNotaDeCompra();
  AtualizaTela();
  if (aberto != app::Desfecho::concluido) return;
  TFrmItensNotaCompra janela(itens_, dialogs_, this);
  janela.exec();
  AtualizaTela();
}

bool TFrmLancPedidos::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return TFrmCadPadrao::eventFilter(watched, event);
  auto* tecla = static_cast<QKeyEvent*>(event);
  auto* caixa = qobject_cast<QLineEdit*>(watched);
  // The form's key preview: "," or "." typed in the item boxes is the decimal separator.
  if (caixa != nullptr &&
      (tecla->text() == QLatin1String(",") || tecla->text() == QLatin1String("."))) {
    caixa->insert(QString(AjustaSeparadorDecimal(this, tecla->text().at(0))));
    return true;
  }
  bool tratado = false;
  if (watched == EdtCodigo && enter(tecla)) {
    runGuarded(dialogs_, [this] { EdtCodigoEnter(); });
    tratado = true;
  } else if (watched == EdtCodigo && tecla->key() == Qt::Key_Escape) {
    EdtCodigoEsc();
    tratado = true;
  } else if (watched == EdtQuant && enter(tecla)) {
    runGuarded(dialogs_, [this] { EdtQuantEnter(); });
    tratado = true;
  } else if ((watched == EdtValorUnit || watched == EdtDesc || watched == EdTabela ||
              watched == EdtDescricao) &&
             enter(tecla)) {
    tratado = EnterComoTab(this, tecla);
  }
  return tratado || TFrmCadPadrao::eventFilter(watched, event);
}

void TFrmLancPedidos::contextMenuEvent(QContextMenuEvent* event) {
  PopupPedido->exec(event->globalPos());
}

}  // namespace ui
