/*
 * Edits one product together with its stock row, rates by state, ad rem rates and commission
 * bands. FormShow binds the data sources, loads the datasets for sIDProduto and starts an insert
 * or an edit; bound controls then write into CdsProdutos, while DataWorkDataChange refreshes the
 * parts that are not bound. ActConfirmarExecute checks the input, saves the record and then writes
 * what depends on its id. The datasets live in shared data modules, so lists are read again after
 * a dialog that works on them. Rates, commission bands and stock adjustments have saves of their
 * own.
 */
#include "ui/produtos/frm_cad_produtos.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QShowEvent>

#include <filesystem>
#include <optional>
#include <utility>

#include "app/modules/cadastro_produtos.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/cest.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "app/routines/limites_da_nota.h"
#include "ui/form_routines.h"
#include "ui/forms/ao_sair.h"
#include "ui/handler_guard.h"
#include "ui/produtos/frm_cad_grupo.h"
#include "ui/produtos/frm_cad_prod_fornecedor.h"
#include "ui/produtos/frm_prod_composto.h"
#include "ui/produtos/frm_produto_cores.h"
#include "ui/produtos/frm_produtos.h"
#include "ui/produtos/frm_tab_ncm.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// A control under its caption.
QWidget* rotulado(const char* caption, QWidget* controle) {
  // Neither the box nor the label gets a parent here: the layout adopts the label and the control,
  // and the box belongs to nobody until the caller adds it to a layout.
  auto* caixa = new QWidget;
  auto* layout = new QVBoxLayout(caixa);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(new QLabel(s(caption)));
  layout->addWidget(controle);
  return caixa;
}

// Fields that ZeraValoresVazios turns from null into 0 before a price calculation and before
// saving a record in edit. PRECO_COMPRA is not among them, because an empty purchase price has to
// be noticed by TemPrecoCompra.
const char* const kValoresZerados[] = {"MARGEM_LUCRO", "FRETE", "OUTRAS_DESP", "CUSTO_OPER",
                                       "ALIQ_SSIMPLES"};

}  // namespace

TFrmCadProdutos::TFrmCadProdutos(ContextoCadastros& contexto, QWidget* parent)
    : TFrmCadPadrao(contexto.dialogs, parent),
      DataEstoque(contexto.dialogs),
      DataGrupo(contexto.dialogs),
      DataSubGrupo(contexto.dialogs),
      DataAliquota(contexto.dialogs),
      DataCSTPis(contexto.dialogs),
      DataCSTCofins(contexto.dialogs),
      DataCest(contexto.dialogs),
      DataNCM(contexto.dialogs),
      DataCor(contexto.dialogs),
      DataTamanho(contexto.dialogs),
      DataComissao(contexto.dialogs),
      DataCFOP(contexto.dialogs),
      DataCST(contexto.dialogs),
      DataCSOSN(contexto.dialogs),
      DataUF(contexto.dialogs),
      contexto_(contexto),
      dm_(contexto.dmProdutos) {
  setWindowTitle(s("CADASTRO DE PRODUTOS INTEGRADOS AO GERENCIADOR DE ESTOQUE DO VERANTIX"));
  setFixedSize(1010, 700);
  auto* enterComoTab = new EnterComoTabFilter(this);
  // Created without a parent; the layout that later receives the control takes ownership. Enter
  // moves on like Tab in the edits made here.
  const auto edit = [&](DataSource& fonte, const char* field, int largura) {
    auto* control = new DBEdit(fonte, s(field));
    control->setMinimumWidth(largura);
    control->installEventFilter(enterComoTab);
    return control;
  };
  // Two sources take part: fonte and field say where the choice is stored, while lista, chave and
  // mostra say which rows are offered, which column is stored and which is shown. CST_PIS stores
  // and shows the same column; GRUPO stores ID and shows DESCRICAO.
  const auto lookup = [&](DataSource& fonte, const char* field, DataSource& lista,
                          const char* chave, const char* mostra, int largura) {
    auto* combo = new DBLookupComboBox(fonte, s(field), lista, s(chave), s(mostra));
    combo->setMinimumWidth(largura);
    combo->installEventFilter(enterComoTab);
    return combo;
  };
  // The last two arguments are the values stored for checked and unchecked, in that order. They
  // differ by field: ATIVO uses "T" and "F", most others "S" and "N", IPPT "P" and "T".
  const auto marca = [&](const char* field, const char* caption, const char* sim, const char* nao) {
    return new DBCheckBox(DataWork, s(field), s(caption), s(sim), s(nao));
  };
  const auto somenteLeitura = [](QWidget* control) {
    // A control that is not a line edit only loses its place in the focus order.
    if (auto* line = qobject_cast<QLineEdit*>(control)) line->setReadOnly(true);
    control->setFocusPolicy(Qt::NoFocus);
  };
  // The member function pointer is captured by value, since the action fires long after this
  // lambda's arguments are gone. An empty key sequence leaves the action without a shortcut,
  // reachable by its button or menu.
  const auto acao = [this](const char* caption, const QKeySequence& atalho,
                           void (TFrmCadProdutos::*f)()) {
    auto* action = new QAction(s(caption), this);
    if (!atalho.isEmpty()) action->setShortcut(atalho);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, guarded(dialogs_, [this, f] { (this->*f)(); }));
    return action;
  };
  const auto botao = [](QAction* action) {
    auto* button = new QPushButton;
    // A click on such a button leaves the focus in the edit being typed, so that edit sees no
    // focus change. Handlers that depend on the typed text call GravaTextosPendentes first for
    // this reason.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    LigaBotao(button, action);
    return button;
  };
  const auto botaoSimples = [this](const char* caption, void (TFrmCadProdutos::*f)()) {
    auto* button = new QPushButton(s(caption));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, guarded(dialogs_, [this, f] { (this->*f)(); }));
    return button;
  };

  ActProdComposto = acao("Composição", {}, &TFrmCadProdutos::ActProdCompostoExecute);
  ActGrupo = acao("Cadastrar Grupo", {}, &TFrmCadProdutos::ActGrupoExecute);
  ActFornecedor =
      acao("F8 - Fornecedores", QKeySequence(Qt::Key_F8), &TFrmCadProdutos::ActFornecedorExecute);
  ActGerarDadosEstoque =
      acao("Gerar Dados do Estoque", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K),
           &TFrmCadProdutos::ActGerarDadosEstoqueExecute);
  AcertarEstoqueManual1 =
      acao("Acertar Estoque Manual", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G),
           &TFrmCadProdutos::AcertarEstoqueManual1Click);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->addAction(ActGerarDadosEstoque);
  PopupMenu1->addAction(AcertarEstoqueManual1);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The point arrives in this window's coordinates, while popup() wants a position on the screen.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& ponto) { PopupMenu1->popup(mapToGlobal(ponto)); });

  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(4, 4, 1002, 648);

  // ---- "Dados do produto"
  // The page scrolls where the screen's fonts make its boxes taller than the window: squeezed
  // into the page, the boxes of values and taxes were a few pixels high and hid what was typed.
  auto* rolagemDados = new QScrollArea;
  rolagemDados->setObjectName(s("RolagemDados"));
  rolagemDados->setWidgetResizable(true);
  rolagemDados->setFrameShape(QFrame::NoFrame);
  auto* dados = new QWidget;
  PageControl1->addTab(rolagemDados, s("Dados do produto"));
  DbID = edit(DataWork, "ID", 70);
  somenteLeitura(DbID);
  DbDescricao = edit(DataWork, "DESCRICAO", 360);
  DbDescricao->setUpperCase(true);
  DbReferencia = edit(DataWork, "REFERENCIA", 110);
  DbEan13 = edit(DataWork, "EAN13", 120);
  DbDum14 = new QLineEdit;
  DbDum14->setMaxLength(14);
  DbDum14->installEventFilter(enterComoTab);
  DbUnidade = new DBComboBox(DataWork, s("UNIDADE"), {});
  DbUnidade->installEventFilter(enterComoTab);
  DbGrupo = lookup(DataWork, "GRUPO", DataGrupo, "ID", "DESCRICAO", 160);
  DbSubGrupo = lookup(DataWork, "SUBGRUPO", DataSubGrupo, "ID", "DESCRICAO", 160);
  DbQuantCaixa = edit(DataWork, "QUANT_CAIXA", 70);
  DbCodNCM = edit(DataWork, "CODIGO_NCM", 90);
  DbExcecaoNCM = edit(DataWork, "EXCECAO_NCM", 50);
  // Not typed by hand: DbCodNCMExit fills it together with the code when a row of the NCM table is
  // chosen.
  DbExcecaoNCM->setEnabled(false);
  // The CEST rows of the product's NCM are proposed; a code they do not hold is typed.
  DbCest = lookup(DataWork, "COD_CEST", DataCest, "CEST", "CEST", 100);
  DbCest->allowTyping();
  DbCSTPis =
      lookup(DataWork, "CST_PIS", DataCSTPis, "COD_CST_PIS_COFINS", "COD_CST_PIS_COFINS", 60);
  DbCSTCofins =
      lookup(DataWork, "CST_COFINS", DataCSTCofins, "COD_CST_PIS_COFINS", "COD_CST_PIS_COFINS", 60);
  ActGrupo->setToolTip(s("Cadastrar Grupo"));
  BtnGrupo = botao(ActGrupo);

  auto* linha1 = new QHBoxLayout;
  linha1->addWidget(rotulado("ID", DbID));
  linha1->addWidget(rotulado("Descrição", DbDescricao), 1);
  linha1->addWidget(rotulado("Referencia", DbReferencia));
  linha1->addWidget(rotulado("EAN13", DbEan13));
  linha1->addWidget(rotulado("DUN14", DbDum14));
  BtnGrupo->setMinimumWidth(120);
  auto* linha2 = new QHBoxLayout;
  linha2->addWidget(rotulado("Unidade", DbUnidade));
  linha2->addWidget(rotulado("Grupo", DbGrupo), 1);
  linha2->addWidget(rotulado("Sub-Grupos", DbSubGrupo), 1);
  linha2->addWidget(rotulado("", BtnGrupo));
  linha2->addWidget(rotulado("Embalagem", DbQuantCaixa));
  linha2->addWidget(rotulado("Cód. NCM", DbCodNCM));
  linha2->addWidget(rotulado("Exceção", DbExcecaoNCM));
  auto* linha2b = new QHBoxLayout;
  linha2b->addWidget(rotulado("CEST", DbCest));
  linha2b->addWidget(rotulado("CST Pis", DbCSTPis));
  linha2b->addWidget(rotulado("CST Cofins", DbCSTCofins));

  DbRadioTipoProd = new DBRadioGroup(DataWork, s("TIPOPROD"), s(" Tipo de Produto "),
                                     {s(" Normal"), s("Composto")}, {s("0"), s("1")}, 2);
  // Refreshes the composition button as soon as the kind is clicked; DataWorkDataChange does the
  // same when the record changes.
  DbRadioTipoProd->onClick = [this] { DbRadioTipoProdChange(); };
  DbTributacao = new DBRadioGroup(DataWork, s("TRIBUTACAO"), s(" Tipo de Tributação "),
                                  {s("0 - Isento"), s("1 - Sub. Tributária"), s("2 - Tributado"),
                                   s("3 - Não Tributado"), s("4 - Serviço")},
                                  {s("0"), s("1"), s("2"), s("3"), s("4")}, 2);
  auto* ecf = new QGroupBox(s(" ECF/NFCe/Sat "));
  DbIndiceA = edit(DataWork, "INDICEA", 50);
  DbCFOPInterno = edit(DataWork, "CFOP_INTERNO", 60);
  // CST and CSOSN are chosen from the tables that FormShow loads through torvane, whereas the CFOP
  // beside them is a plain edit.
  DbCSTInterno = lookup(DataWork, "CST_INTERNO", DataCST, "CODIGO", "CODIGO", 60);
  DbCSOSNInterno = lookup(DataWork, "CSOSN_INTERNO", DataCSOSN, "CODIGO", "CODIGO", 60);
  auto* ecfLayout = new QHBoxLayout(ecf);
  ecfLayout->addWidget(rotulado("Índice(A)", DbIndiceA));
  ecfLayout->addWidget(rotulado("CFOP", DbCFOPInterno));
  ecfLayout->addWidget(rotulado("CST", DbCSTInterno));
  ecfLayout->addWidget(rotulado("CSOSN", DbCSOSNInterno));
  auto* linha3 = new QHBoxLayout;
  auto* codigosFiscais = new QVBoxLayout;
  codigosFiscais->addLayout(linha2b);
  codigosFiscais->addWidget(DbRadioTipoProd);
  linha3->addLayout(codigosFiscais);
  linha3->addWidget(DbTributacao, 1);
  linha3->addWidget(ecf);

  auto* valores = new QGroupBox(s(" Valores "));
  DbPrecoCompra = edit(DataWork, "PRECO_COMPRA", 80);
  DbMargemLucro = edit(DataWork, "MARGEM_LUCRO", 60);
  DbPrecoVenda = edit(DataWork, "PRECO_VENDA", 80);
  // The prices read what is typed as an order's item does: "1.000" is refused, never kept as 1.
  for (const auto& preco : {std::pair{DbPrecoCompra, &app::kLimitePrecoDeCompra},
                            std::pair{DbPrecoVenda, &app::kLimitePrecoDeVenda}}) {
    // Only the pointer is captured by the reader. It points at one of the app constants named
    // above, which last for the whole program, so the reader stays valid after the loop ends.
    const app::LimiteDaNota* limite = preco.second;
    preco.first->setNumberReader([limite](const QString& texto, QString& recusa) {
      return app::LeValorDigitado(texto, *limite, recusa);
    });
  }
  DbPercDesc = edit(DataWork, "PERC_DESC", 60);
  DbPercCom = edit(DataWork, "PERC_COM", 60);
  DbEstoque = edit(DataEstoque, "QUANTIDADE", 80);
  somenteLeitura(DbEstoque);  // the stock changes by "Acertar Estoque Manual"
  DbFrete = edit(DataWork, "FRETE", 60);
  DbCustoOper = edit(DataWork, "CUSTO_OPER", 60);
  DbOutrasDesp = edit(DataWork, "OUTRAS_DESP", 60);
  DbAliqSimples = edit(DataWork, "ALIQ_SSIMPLES", 60);
  BitBtn8 = botaoSimples("Calcular Valores", &TFrmCadProdutos::BitBtn8Click);
  auto* valoresLayout = new QGridLayout(valores);
  const std::pair<const char*, QWidget*> camposValores[] = {{"R$Compra", DbPrecoCompra},
                                                            {"%Lucro", DbMargemLucro},
                                                            {"R$Venda", DbPrecoVenda},
                                                            {"Desc.máx.", DbPercDesc},
                                                            {"Comissão", DbPercCom},
                                                            {"Estoque", DbEstoque},
                                                            {"Frete", DbFrete},
                                                            {"Custos Op.", DbCustoOper},
                                                            {"Outras desp.", DbOutrasDesp},
                                                            {"Aliq.S.Simples", DbAliqSimples}};
  // Ten controls fill two rows of five: i / 5 is the row and i % 5 the column, so "Custos Op." at
  // 7 lands in row 1, column 2. The calculate button takes row 2; an eleventh field would need
  // that row and a new loop limit.
  for (int i = 0; i < 10; ++i) {
    const auto& [caption, control] = camposValores[i];
    valoresLayout->addWidget(rotulado(caption, control), i / 5, i % 5);
  }
  valoresLayout->addWidget(BitBtn8, 2, 0, 1, 2);

  auto* tributacao = new QGroupBox(s(" Tributação "));
  DbAliqICMS = edit(DataWork, "ALIQUOTA_ICMS", 60);
  DbAliqIPI = edit(DataWork, "ALIQUOTA_IPI", 60);
  DbAliqPis = edit(DataWork, "ALIQUOTA_PIS", 60);
  DbAliqCofins = edit(DataWork, "ALIQUOTA_COFINS", 60);
  DbMVA = edit(DataWork, "MVA", 60);
  DbReducaoBase = edit(DataWork, "REDUCAO_BASE", 60);
  BitBtn7 = botaoSimples("Isentar Trib/Aliq Simples", &TFrmCadProdutos::BitBtn7Click);
  auto* tributacaoLayout = new QGridLayout(tributacao);
  const std::pair<const char*, QWidget*> camposTributacao[] = {
      {"Aliq. ICMS", DbAliqICMS},     {"Aliq. IPI", DbAliqIPI}, {"Aliq. Pis", DbAliqPis},
      {"Aliq. Cofins", DbAliqCofins}, {"MVA", DbMVA},           {"Red. Base", DbReducaoBase}};
  // Six controls in rows of three: "MVA" at 4 goes to row 1, column 1, and the button below spans
  // all three columns of row 2.
  for (int i = 0; i < 6; ++i) {
    const auto& [caption, control] = camposTributacao[i];
    tributacaoLayout->addWidget(rotulado(caption, control), i / 3, i % 3);
  }
  tributacaoLayout->addWidget(BitBtn7, 2, 0, 1, 3);
  auto* linha4 = new QHBoxLayout;
  linha4->addWidget(valores, 3);
  linha4->addWidget(tributacao, 2);

  GrpAtivoPermanente = new QGroupBox(s(" Ativo Permanente "));
  DbIDProdPrincipal = edit(DataWork, "IDPRODPRINCIPAL", 60);
  // Not a bound control. DataWorkDataChange copies PROD_FINALIDADE into it and MemoFinalidadeExit
  // writes it back, so both must change together.
  MemoFinalidade = new QPlainTextEdit;
  MemoFinalidade->setFixedHeight(40);
  DbVidaUtil = edit(DataWork, "VIDAUTIL_MESES", 50);
  auto* ativoLayout = new QGridLayout(GrpAtivoPermanente);
  ativoLayout->addWidget(rotulado("Produto", DbIDProdPrincipal), 0, 0);
  ativoLayout->addWidget(rotulado("Vida útil", DbVidaUtil), 0, 1);
  ativoLayout->addWidget(rotulado("Finalidade", MemoFinalidade), 1, 0, 1, 2);

  auto* cor = new QGroupBox(s(" Cor do produto "));
  DbCor = lookup(DataWork, "ID_COR", DataCor, "ID", "NOME", 120);
  SpeedButton1 = botaoSimples("...", &TFrmCadProdutos::SpeedButton1Click);
  SpeedButton1->setMaximumWidth(30);
  auto* corLayout = new QHBoxLayout(cor);
  corLayout->addWidget(DbCor, 1);
  corLayout->addWidget(SpeedButton1);
  auto* tamanho = new QGroupBox(s(" Tamanho do produto "));
  DbTamanho = lookup(DataWork, "ID_TAMANHO", DataTamanho, "ID", "NUMERO", 60);
  // Bound to the list of sizes and not to the product, so it shows METRAGEM from that list's
  // current row and is never a place to type.
  DbMetragem = edit(DataTamanho, "METRAGEM", 60);
  somenteLeitura(DbMetragem);
  SpeedButton2 = botaoSimples("...", &TFrmCadProdutos::SpeedButton2Click);
  SpeedButton2->setMaximumWidth(30);
  auto* tamanhoLayout = new QHBoxLayout(tamanho);
  tamanhoLayout->addWidget(DbTamanho, 1);
  tamanhoLayout->addWidget(DbMetragem);
  tamanhoLayout->addWidget(SpeedButton2);
  auto* corTamanho = new QVBoxLayout;
  corTamanho->addWidget(cor);
  corTamanho->addWidget(tamanho);

  GrpComissao = new QGroupBox(s(" Faixa de Comissão "));
  GridComissao = new DBGrid(DataComissao, GrpComissao);
  GridComissao->setObjectName(s("GridComissao"));
  GridComissao->setColumns({{s("FAIXA_INI"), s("Minimo"), 70, {}},
                            {s("FAIXA_FIM"), s("Máximo"), 85, {}},
                            {s("COMISSAO"), s("Comissão"), 60, {}}});
  // Lets eventFilter catch Enter in the grid and save the commission bands.
  GridComissao->installEventFilter(this);
  auto* comissaoLayout = new QVBoxLayout(GrpComissao);
  comissaoLayout->addWidget(GridComissao);
  auto* linha5 = new QHBoxLayout;
  linha5->addWidget(GrpAtivoPermanente, 2);
  linha5->addLayout(corTamanho, 2);
  linha5->addWidget(GrpComissao, 2);

  auto* outras = new QGroupBox(s("Outras Opções"));
  DbAtivo = marca("ATIVO", "Ativo", "T", "F");
  DbFracionado = marca("FRACIONADO", "Fracionado", "S", "N");
  DbEditaDescPed = marca("EDITA_DESC_PED", "Mudar Descrição Ped.", "S", "N");
  DbCombustivel = marca("COMBUSTIVEL", "Combustível", "S", "N");
  DbBensConsumo = marca("BENS_CONSUMO", "Bens de Consumo", "S", "N");
  DbProdComponente = marca("PROD_COMPONENTE", "Tipo Prod.Componente", "S", "N");
  DbControlarEstoque = marca("CONTROLAR_ESTOQUE", "Controlar Estoque", "S", "N");
  DbPesavel = marca("PESAVEL", "Pesável", "S", "N");
  DbIPPT = marca("IPPT", "Produção Propria", "P", "T");
  DbIAT = marca("IAT", "Arredondamento", "A", "T");
  DbAGranel = marca("A_GRANEL", "A Granel", "S", "N");
  DbItemCompor = marca("ITEM_A_COMPOR", "Item de Composição", "S", "N");
  auto* outrasLayout = new QGridLayout(outras);
  DBCheckBox* const marcas[] = {
      DbAtivo,          DbFracionado,       DbEditaDescPed, DbCombustivel, DbBensConsumo,
      DbProdComponente, DbControlarEstoque, DbPesavel,      DbIPPT,        DbIAT,
      DbAGranel,        DbItemCompor};
  // Twelve boxes in three rows of four: DbIPPT at 8 opens row 2. The limit 12 has to follow the
  // length of marcas.
  for (int i = 0; i < 12; ++i)
    outrasLayout->addWidget(marcas[i], i / 4, i % 4);

  ImgProduto = new QLabel;
  ImgProduto->setFixedSize(150, 150);
  ImgProduto->setFrameShape(QFrame::Box);
  ImgProduto->setAlignment(Qt::AlignCenter);
  BtnImagem = botaoSimples("Imagem do Produto", &TFrmCadProdutos::BtnImagemClick);
  BtnComposicao = botao(ActProdComposto);
  BtnFornecedor = botao(ActFornecedor);
  BtnGerarEstoque = botao(ActGerarDadosEstoque);
  auto* lateral = new QVBoxLayout;
  lateral->addWidget(ImgProduto);
  lateral->addWidget(BtnImagem);
  lateral->addSpacing(8);
  lateral->addWidget(BtnComposicao);
  lateral->addWidget(BtnFornecedor);
  lateral->addWidget(BtnGerarEstoque);
  lateral->addStretch();

  auto* principal = new QVBoxLayout;
  principal->addLayout(linha1);
  principal->addLayout(linha2);
  principal->addLayout(linha3);
  principal->addLayout(linha4);
  principal->addLayout(linha5);
  principal->addWidget(outras);
  auto* dadosLayout = new QHBoxLayout(dados);
  dadosLayout->setContentsMargins(6, 6, 6, 6);
  dadosLayout->addLayout(principal, 1);
  dadosLayout->addLayout(lateral);
  // Given to the scroll area after its layout is complete; Qt requires the layout to exist before
  // setWidget, or the page would not show.
  rolagemDados->setWidget(dados);

  // ---- "Aliquotas para NFe"
  auto* aliquotas = new QWidget;
  PageControl1->addTab(aliquotas, s("Aliquotas para NFe"));
  GridAliquota = new DBGrid(DataAliquota);
  GridAliquota->setObjectName(s("GridAliquota"));
  GridAliquota->setRowSelect(true);
  GridAliquota->setReadOnly(true);
  // A width of 0 fits the column to its title, whatever the screen's font.
  GridAliquota->setColumns({{s("UF"), s("UF"), 40, {}},
                            {s("CST"), s("CST"), 50, {}},
                            {s("CFOP"), s("CFOP"), 60, {}},
                            {s("ALIQUOTA"), s("Alíquota da saída"), 0, {}},
                            {s("REDUCAO_BASE"), s("Redução"), 70, {}},
                            {s("CSOSN"), s("CSOSN"), 60, {}},
                            {s("IMPOSTO_PFCP"), s("Perc. FCP"), 70, {}},
                            {s("PFCP_EMBUTIDO"), s("FCP Embutido"), 0, {}},
                            {s("ALIQUOTA_ST"), s("Alíquota interna do destino"), 0, {}},
                            {s("MVA"), s("MVA %"), 60, {}},
                            {s("MVA_AJUSTADA"), s("MVA ajustada %"), 0, {}},
                            {s("REDUCAO_BASE_ST"), s("Redução BC ST"), 0, {}},
                            {s("PERC_DIFERIMENTO"), s("Diferimento %"), 0, {}},
                            {s("MOT_DES_ICMS"), s("Motivo da desoneração"), 0, {}},
                            {s("CBENEF"), s("Código de benefício"), 0, {}}});
  GridAliquota->installEventFilter(this);
  connect(GridAliquota, &QAbstractItemView::doubleClicked, this,
          guarded(dialogs_, [this] { GridAliquotaDblClick(); }));
  InserirAliquotaparaoproduto1 = new QAction(s("Inserir Aliquota para o produto"), this);
  InserirAliquotaparaoproduto1->setShortcut(QKeySequence(Qt::Key_Insert));
  DeletarAliquotadoproduto1 = new QAction(s("Deletar Aliquota do produto"), this);
  DeletarAliquotadoproduto1->setShortcut(QKeySequence(Qt::Key_Delete));
  for (QAction* action : {InserirAliquotaparaoproduto1, DeletarAliquotadoproduto1}) {
    // Limits Insert and Delete to the focused grid. With a window-wide context, Delete pressed in
    // an edit would offer to remove a rate instead of erasing a character.
    action->setShortcutContext(Qt::WidgetShortcut);
    GridAliquota->addAction(action);
  }
  connect(InserirAliquotaparaoproduto1, &QAction::triggered, this,
          guarded(dialogs_, [this] { InserirAliquotaparaoproduto1Click(); }));
  connect(DeletarAliquotadoproduto1, &QAction::triggered, this,
          guarded(dialogs_, [this] { DeletarAliquotadoproduto1Click(); }));
  PopupAliquota = new QMenu(this);
  PopupAliquota->addAction(InserirAliquotaparaoproduto1);
  PopupAliquota->addAction(DeletarAliquotadoproduto1);
  GridAliquota->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GridAliquota, &QWidget::customContextMenuRequested, this, [this](const QPoint& ponto) {
    // A scroll area reports the context menu point in its viewport's coordinates, so the viewport
    // does the mapping; the grid itself would be off by its headers.
    PopupAliquota->popup(GridAliquota->viewport()->mapToGlobal(ponto));
  });

  PnAliquota = new QGroupBox;
  // The controls of this panel are bound to the rates dataset, not to the product, and edit the
  // row that is current in the grid above.
  DbAliqUF = lookup(DataAliquota, "UF", DataUF, "UF", "UF", 60);
  DbAliqCST = edit(DataAliquota, "CST", 50);
  DbAliqCFOP = lookup(DataAliquota, "CFOP", DataCFOP, "CFCOD", "CFCOD", 70);
  DbAliqAliquota = edit(DataAliquota, "ALIQUOTA", 60);
  DbAliqReducao = edit(DataAliquota, "REDUCAO_BASE", 60);
  DbAliqCSOSN = edit(DataAliquota, "CSOSN", 50);
  DbAliqPFCP = edit(DataAliquota, "IMPOSTO_PFCP", 60);
  DbAliqFCPEmbutido =
      new DBCheckBox(DataAliquota, s("PFCP_EMBUTIDO"), s("FCP Embutido"), s("S"), s("N"));
  DbAliqST = edit(DataAliquota, "ALIQUOTA_ST", 60);
  DbAliqST->setToolTip(
      s("Alíquota interna do estado da linha: a do ICMS-ST e a do diferencial de alíquotas de "
        "uma venda a consumidor de outro estado. Vazia: a própria alíquota da linha, dentro do "
        "estado, ou a tabela de alíquotas internas dos estados, para outro estado."));
  DbAliqMva = edit(DataAliquota, "MVA", 60);
  DbAliqMva->setToolTip(s("Margem de valor agregado do ICMS-ST neste estado."));
  DbAliqMvaAjustada = edit(DataAliquota, "MVA_AJUSTADA", 60);
  DbAliqMvaAjustada->setToolTip(
      s("MVA ajustada que a legislação do destino dá para uma venda de outro estado. Vazia: "
        "calculada da MVA e das duas alíquotas (Convênio ICMS 142/2018)."));
  DbAliqMotDes = edit(DataAliquota, "MOT_DES_ICMS", 40);
  DbAliqMotDes->setToolTip(
      s("Motivo da desoneração do ICMS (motDesICMS): 7 SUFRAMA, 9 outros, 3 uso na "
        "agropecuária, 12 órgão de fomento, 8 órgão público... Vazio: sem desoneração."));
  DbAliqCBenef = edit(DataAliquota, "CBENEF", 90);
  DbAliqCBenef->setToolTip(s("Código de benefício fiscal do estado (cBenef), 8 ou 10 caracteres."));
  DbAliqReducaoST = edit(DataAliquota, "REDUCAO_BASE_ST", 60);
  DbAliqDiferimento = edit(DataAliquota, "PERC_DIFERIMENTO", 60);
  DbAliqDiferimento->setToolTip(s("Parte do ICMS diferida (CST 51)."));
  for (DBEdit* taxa : {DbAliqST, DbAliqReducaoST, DbAliqDiferimento, DbAliqMva, DbAliqMvaAjustada,
                       DbAliqMotDes, DbAliqCBenef})
    taxa->setMaximumWidth(100);
  FrameAliquota = new TFrameConfirmaCancela;
  // These two buttons confirm or cancel a rate row only; the product has its own pair below the
  // tabs.
  connect(FrameAliquota->BtnConfirmar, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BitBtn2Click(); }));
  connect(FrameAliquota->BtnCancelar, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BitBtn3Click(); }));
  auto* painel = new QHBoxLayout;
  painel->addWidget(rotulado("UF", DbAliqUF));
  painel->addWidget(rotulado("CST", DbAliqCST));
  painel->addWidget(rotulado("CFOP", DbAliqCFOP));
  painel->addWidget(rotulado("Alíquota da saída", DbAliqAliquota));
  painel->addWidget(rotulado("Redução", DbAliqReducao));
  painel->addWidget(rotulado("CSOSN", DbAliqCSOSN));
  painel->addWidget(rotulado("Perc. FCP", DbAliqPFCP));
  painel->addWidget(rotulado("", DbAliqFCPEmbutido));
  painel->addStretch();
  painel->addWidget(FrameAliquota);
  // The ICMS-ST of the row and the deferral of situation 51, under the row's own rates.
  auto* substituicao = new QHBoxLayout;
  for (const auto& [caption, taxa] :
       {std::pair{"Alíquota interna do destino", DbAliqST}, std::pair{"MVA %", DbAliqMva},
        std::pair{"MVA ajustada %", DbAliqMvaAjustada}, std::pair{"Redução BC ST", DbAliqReducaoST},
        std::pair{"Diferimento %", DbAliqDiferimento},
        std::pair{"Motivo da desoneração", DbAliqMotDes},
        std::pair{"Código de benefício", DbAliqCBenef}}) {
    QWidget* caixa = rotulado(caption, taxa);
    // Keeps each box at its natural width, so the spare room goes to the stretch at the end of the
    // row.
    caixa->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    substituicao->addWidget(caixa);
  }
  substituicao->addStretch();
  auto* linhasPainel = new QVBoxLayout(PnAliquota);
  linhasPainel->addLayout(painel);
  linhasPainel->addLayout(substituicao);
  // A fuel whose ICMS is charged once at the source (situations 02, 15, 53 and 61) goes out at
  // these rates unless the order's item gives its own.
  GrpAdRem = new QGroupBox(s("ICMS monofásico (combustíveis)"));
  // Plain edits, outside the product's dataset: MostraAdRem fills them, AdRemDigitado reads them,
  // and ActConfirmarExecute stores them apart from the record.
  EdtAdRem = new QLineEdit;
  EdtAdRem->setObjectName(s("EdtAdRem"));
  EdtAdRemRetencao = new QLineEdit;
  EdtAdRemRetencao->setObjectName(s("EdtAdRemRetencao"));
  for (QLineEdit* taxa : {EdtAdRem, EdtAdRemRetencao}) {
    taxa->setFixedWidth(90);
    taxa->setAlignment(Qt::AlignRight);
    taxa->installEventFilter(enterComoTab);
  }
  auto* adRem = new QHBoxLayout(GrpAdRem);
  adRem->addWidget(rotulado("Ad rem (R$ por unidade)", EdtAdRem));
  adRem->addWidget(rotulado("Ad rem retido, CST 15 (R$ por unidade)", EdtAdRemRetencao));
  adRem->addStretch();
  auto* aliquotasLayout = new QVBoxLayout(aliquotas);
  aliquotasLayout->addWidget(GridAliquota, 1);
  aliquotasLayout->addWidget(PnAliquota);
  aliquotasLayout->addWidget(GrpAdRem);

  // ---- The buttons under the tabs.
  BtnConfirmar = botao(ActConfirmar);
  BtnCancelar = botao(ActCancelar);
  // These two stand outside any layout, so they need an explicit parent. The geometry comes
  // afterwards because setParent moves a widget to the corner of its new parent.
  BtnConfirmar->setParent(this);
  BtnCancelar->setParent(this);
  BtnConfirmar->setGeometry(760, 658, 120, 36);
  BtnCancelar->setGeometry(884, 658, 120, 36);

  // Leaving one of these controls triggers its check or write: the EAN is verified or generated,
  // the NCM is looked up and the purpose text is stored.
  AoSair(DbEan13, dialogs_, [this] { DbEan13Exit(); });
  AoSair(DbCodNCM, dialogs_, [this] { DbCodNCMExit(); });
  AoSair(MemoFinalidade, dialogs_, [this] { MemoFinalidadeExit(); });
  dataChange_ = DataWork.listen([this](app::DataEvent event, const app::Field*) {
    if (event != app::DataEvent::updateRecord) DataWorkDataChange();
  });
}

TFrmCadProdutos::~TFrmCadProdutos() {
  // The listener refers to this form and its widgets, so it is dropped before the pages are
  // deleted; a data event during the deletion would otherwise reach controls already gone.
  dataChange_ = {};
  delete PageControl1;  // the lookups go while their lists' data sources exist
}

// Works on CdsProdutos directly and returns a reference. Code that must cope with a missing field
// goes through DataWork.field instead, whose pointer it tests.
app::Field& TFrmCadProdutos::campo(const char* nome) {
  return dm_.CdsProdutos.fieldByName(s(nome));
}

// A product that exists: loaded, not a new one being typed.
bool TFrmCadProdutos::produtoCarregado() {
  return dm_.CdsProdutos.active() && !dm_.CdsProdutos.isEmpty() &&
         dm_.CdsProdutos.state() != app::TDataSetState::dsInsert;
}

// The content is selected so that the next key replaces the refused value. An editable combo, such
// as DbCest, keeps its text in an inner line edit, hence the second case.
void TFrmCadProdutos::Foca(QWidget* controle) {
  controle->setFocus();
  if (auto* line = qobject_cast<QLineEdit*>(controle)) line->selectAll();
  if (auto* lista = qobject_cast<QComboBox*>(controle); lista != nullptr && lista->isEditable())
    lista->lineEdit()->selectAll();
}

void TFrmCadProdutos::showEvent(QShowEvent* event) {
  TFrmCadPadrao::showEvent(event);
  // Restoring a minimized window also sends a show event; loading again then would discard what is
  // being typed.
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmCadProdutos::FormShow() {
  app::TDmTorvane& torvane = contexto_.dmTorvane;
  // The sources are attached before the loads below, so the bound controls follow the datasets as
  // they open.
  DataWork.setDataSet(&dm_.CdsProdutos);
  DataEstoque.setDataSet(&dm_.CdsEstoque);
  DataGrupo.setDataSet(&dm_.CdsGrupo);
  DataSubGrupo.setDataSet(&dm_.CdsSubGrupo);
  DataAliquota.setDataSet(&dm_.CdsProduto_Aliquota);
  DataCSTPis.setDataSet(&dm_.CdsCSTPisCofins);
  DataCSTCofins.setDataSet(&dm_.CdsCSTPisCofins);
  DataCest.setDataSet(&dm_.CdsCest);
  DataNCM.setDataSet(&dm_.CdsNCM);
  DataCor.setDataSet(&dm_.CdsProdutoCor);
  DataTamanho.setDataSet(&dm_.CdsProdutoTamanho);
  DataComissao.setDataSet(&torvane.CdsTabelaComissao);
  DataCFOP.setDataSet(&torvane.CdsCFOP);
  DataCST.setDataSet(&torvane.CdsCST);
  DataCSOSN.setDataSet(&torvane.CdsCSOSN);
  DataUF.setDataSet(&contexto_.dmClientes.CdsUF);
  const QStringList unidades = app::CarregaUnidades(contexto_.pastaPrograma);
  // The list is rebuilt on each show; without the clear the units would appear twice the second
  // time.
  DbUnidade->clear();
  DbUnidade->addItems(unidades);
  PageControl1->setCurrentIndex(0);

  // Decides the rest of this method: a product that was found is edited, and otherwise a new one
  // is started. The remaining loads run in both cases, because the lookups need their lists for a
  // new product too.
  const bool achou = dm_.Dados_Produto(sIDProduto);
  dm_.Dados_Estoque(sIDProduto, app::gIDEmpresa);
  dm_.Dados_Grupo();
  torvane.Dados_TabelaComissao(sIDProduto);
  torvane.Dados_CFOP();
  torvane.Dados_CST();
  torvane.Dados_CSOSN();
  dm_.Dados_CST_Pis_Cofins();
  dm_.Dados_NCM();
  dm_.Dados_Cest(QString());
  dm_.Dados_ProdCor();
  dm_.Dados_ProdTamanho();
  contexto_.dmClientes.Dados_UF();
  dm_.Dados_Produto_Aliquota(sIDProduto, QString());
  // A product that was not found gets 0, which leaves both ad rem boxes without a stored rate.
  MostraAdRem(achou ? sIDProduto : 0);

  // The rate panel opens only by inserting a row or double-clicking one, so a stray key cannot
  // alter the current rate.
  PnAliquota->setEnabled(false);
  DbEan13->setFocus();
  // The bands apply to commission type 2 alone; under any other type the box is disabled and the
  // grid read-only.
  GrpComissao->setEnabled(app::gTipoComissao == 2);
  GridComissao->setReadOnly(app::gTipoComissao != 2);
  if (app::gTipoEmpresa == 2) MostraImagem(false);

  if (!achou) {
    // Comes after the loads, so the new record is not disturbed by them. A new product starts with
    // the first unit of the list, if there is one.
    dm_.CdsProdutos.append();
    if (!unidades.isEmpty()) campo("UNIDADE").setAsString(unidades.first());
  } else {
    dm_.CdsProdutos.edit();
  }
  // Values handed over by the caller are written on top of the record, whether it was just
  // appended or already existed. They are not saved here: the operator still has to confirm.
  if (sCadNFe) {
    const std::pair<const char*, QString> textos[] = {
        {"DESCRICAO", xDESCRICAO},     {"REFERENCIA", xREFERENCIA},    {"EAN13", xEAN13},
        {"UNIDADE", xUNIDADE},         {"CODIGO_NCM", xCODIGO_NCM},    {"COD_CEST", xCODIGO_CEST},
        {"CST_INTERNO", xCST_INTERNO}, {"CFOP_INTERNO", xCFOP_INTERNO}};
    for (const auto& [nome, valor] : textos)
      campo(nome).setAsString(valor);
    const std::pair<const char*, double> numeros[] = {{"ALIQUOTA_ICMS", xALIQUOTA_ICMS},
                                                      {"ALIQUOTA_IPI", xALIQUOTA_IPI},
                                                      {"PRECO_COMPRA", xPRECO_COMPRA},
                                                      {"REDUCAO_BASE", xREDUCAO_BASE},
                                                      {"MVA", xMVA},
                                                      {"ALIQUOTA_PIS", xALIQUOTA_PIS},
                                                      {"ALIQUOTA_COFINS", xALIQUOTA_COFINS}};
    for (const auto& [nome, valor] : numeros)
      campo(nome).setAsFloat(valor);
    // TributacaoDoCST may have no answer for a CST; the taxation kind then keeps the value it had.
    if (const auto tributacao = app::TributacaoDoCST(xCST_INTERNO))
      campo("TRIBUTACAO").setAsInteger(*tributacao);
  }
  // An explicit refresh once the fields are filled, so the purpose text, the fixed asset box and
  // the composition button match the final record.
  DataWorkDataChange();
}

void TFrmCadProdutos::MostraImagem(bool limparSemArquivo) {
  const QString caminho = campo("PATH_IMAGEM").asString().trimmed();
  if (!caminho.isEmpty() && QFileInfo::exists(caminho)) {
    // The frame and a small margin take 4 pixels from each dimension, leaving 146 by 146. The
    // proportions are kept: a picture of 1460 by 730 is drawn at 146 by 73.
    ImgProduto->setPixmap(QPixmap(caminho).scaled(ImgProduto->size() - QSize(4, 4),
                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation));
  } else if (limparSemArquivo && caminho.isEmpty()) {
    ImgProduto->clear();
  }
}

void TFrmCadProdutos::DataWorkDataChange() {
  if (!DataWork.active()) return;
  const app::Field* finalidade = DataWork.field(s("PROD_FINALIDADE"));
  // While the operator is typing in the memo the field still holds the old text, and copying it
  // back would erase the typing.
  if (finalidade != nullptr && !MemoFinalidade->hasFocus()) {
    MemoFinalidade->setPlainText(finalidade->asString());
  }
  // The check box stores "S"; "T" is what some rows written elsewhere hold.
  const app::Field* bens = DataWork.field(s("BENS_CONSUMO"));
  const QString valor = bens != nullptr ? bens->asString().trimmed() : QString();
  GrpAtivoPermanente->setEnabled(valor == s("S") || valor == s("T"));
  DbRadioTipoProdChange();
}

void TFrmCadProdutos::DbRadioTipoProdChange() {
  const app::Field* tipo = DataWork.field(s("TIPOPROD"));
  // 1 is the stored value of "Composto" in the radio group. A missing field counts as a normal
  // product, which disables both the button and its action.
  const bool composto = tipo != nullptr && tipo->asInteger() == 1;
  BtnComposicao->setEnabled(composto);
  ActProdComposto->setEnabled(composto);
}

void TFrmCadProdutos::ActIncluirExecute() {
  PageControl1->setCurrentIndex(0);
  TFrmCadPadrao::ActIncluirExecute();
  // The base form may not have started a new record, in which case the commission bands on screen
  // stay as they are.
  if (DataWork.editing()) {
    contexto_.dmTorvane.Dados_TabelaComissao(campo("ID").asInteger());
  }
  DbDescricao->setFocus();
}

void TFrmCadProdutos::ActPesquisarExecute() {
  {
    TFrmProdutos lista(contexto_, this);
    lista.sApenasConsulta = true;
    // Zeroed before the list runs, so a value above 0 afterwards means that a product was really
    // chosen.
    lista.sIDProd = 0;
    lista.exec();
    if (lista.sIDProd > 0) {
      // The record on screen gives way to the one chosen.
      if (DataWork.editing()) dm_.CdsProdutos.cancel();
      if (dm_.Dados_Produto(lista.sIDProd)) {
        const int id = lista.sIDProd;
        // Stock, rates, ad rem and commission bands are all keyed by product, so each is read
        // again for the new id. Leaving one out would show the previous product's data beside the
        // new record.
        dm_.Dados_Estoque(id, app::gIDEmpresa);
        dm_.Dados_Produto_Aliquota(id, QString());
        MostraAdRem(id);
        if (campo("TIPOPROD").asInteger() == 1) {
          const double custo = app::CustoProdutoComposto(id);
          // A composite product costs the sum its composition gives; a result of 0 leaves the
          // stored purchase price untouched. The new price sits in the record as an unsaved edit.
          if (custo > 0) {
            dm_.CdsProdutos.edit();
            campo("PRECO_COMPRA").setAsMoney(fiscal::Money::fromDouble(custo));
          }
        }
        contexto_.dmTorvane.Dados_TabelaComissao(id);
        MostraImagem(true);
        DbDescricao->setFocus();
      }
    }
  }
  // Runs after the inner block, when the list window has been destroyed, and whether or not a
  // product was chosen.
  dm_.Dados_Grupo();
}

bool TFrmCadProdutos::TemPrecoCompra() {
  // Comes first because a button click leaves the focus in the edit, so a price just typed might
  // not be in the field yet.
  GravaTextosPendentes(*this);
  if (!DataWork.active()) return false;
  // Null is refused but 0 passes: a typed zero counts as an informed price.
  if (campo("PRECO_COMPRA").isNull()) {
    dialogs_.warning(s("É necessário informar um valor para o preço de compra"));
    Foca(DbPrecoCompra);
    return false;
  }
  return true;
}

void TFrmCadProdutos::ZeraValoresVazios() {
  for (const char* nome : kValoresZerados) {
    // A typed value is left alone, zero included; only a null becomes 0, so the price calculation
    // has a number to work with.
    if (campo(nome).isNull()) campo(nome).setAsInteger(0);
  }
}

void TFrmCadProdutos::MostraAdRem(int id) {
  // An id of 0 or less skips the query and shows a pair of empty rates.
  const app::AdRemDoProduto taxas =
      id > 0 ? app::leAdRemDoProduto(contexto_.conexao, id) : app::AdRemDoProduto{};
  EdtAdRem->setText(app::textoDoAdRem(taxas.adRem));
  EdtAdRemRetencao->setText(app::textoDoAdRem(taxas.adRemRetencao));
}

// Reads both boxes and returns nothing if either is refused, so the caller never gets half a
// result. The first refusal warns, opens the rates tab and puts the focus on that box; the second
// box is then not read.
std::optional<app::AdRemDoProduto> TFrmCadProdutos::AdRemDigitado() {
  app::AdRemDoProduto taxas;
  const std::pair<QLineEdit*, std::optional<fiscal::Money>*> caixas[] = {
      {EdtAdRem, &taxas.adRem}, {EdtAdRemRetencao, &taxas.adRemRetencao}};
  for (const auto& [caixa, valor] : caixas) {
    const app::AdRemDigitado lido = app::adRemDoTexto(caixa->text());
    if (!lido.valido) {
      dialogs_.warning(s("A alíquota ad rem \"%1\" não é um valor em reais por unidade "
                         "(por exemplo 1,4700). Corrija-a ou deixe-a vazia.")
                           .arg(caixa->text().trimmed()));
      // The group's parent is the rates page, because the page's layout adopted it. A box on a
      // hidden tab could not take the focus, so the tab is switched first.
      PageControl1->setCurrentWidget(GrpAdRem->parentWidget());
      Foca(caixa);
      return std::nullopt;
    }
    *valor = lido.valor;
  }
  return taxas;
}

bool TFrmCadProdutos::CestValido() {
  const QString texto = campo("COD_CEST").asString();
  // The code may be typed freely in the combo, so it is checked here at saving; the wording of the
  // refusal comes from recusaDoCestDigitado.
  if (app::cestDigitado(texto)) return true;
  dialogs_.warning(app::recusaDoCestDigitado(texto));
  PageControl1->setCurrentIndex(0);
  Foca(DbCest);
  return false;
}

void TFrmCadProdutos::ActConfirmarExecute() {
  // The purchase price comes first: nothing is saved without it.
  if (!TemPrecoCompra()) return;
  if (!CestValido()) return;
  // Read before anything is written, so a bad rate stops the whole confirmation; stored further
  // down, once the product has its saved id.
  const std::optional<app::AdRemDoProduto> adRem = AdRemDigitado();
  if (!adRem) return;
  if (DataWork.editing()) ZeraValoresVazios();
  // On failure the form stays open with the record as typed, and none of the later writes happen.
  if (!app::GravaClientDataSet(dm_.CdsProdutos, dialogs_)) return;
  contexto_.dmTorvane.GravaPDVNaoSincronizado();
  // Taken after the save, since the ad rem rates and the stock row below are stored under this id.
  const int id = campo("ID").asInteger();
  app::gravaAdRemDoProduto(contexto_.conexao, id, *adRem);
  // A product without a stock row in the current company gets one with quantity 0. Product and
  // stock are then read again so the form holds what was written.
  if (!dm_.Dados_Estoque(id, app::gIDEmpresa)) {
    app::CriaEstoqueEmpresa(id, app::gIDEmpresa, 0);
    dm_.Dados_Produto(id);
    dm_.Dados_Estoque(id, app::gIDEmpresa);
  }
  if (sCadNFe) {
    app::ClientDataSet& aliquotas = dm_.CdsProduto_Aliquota;
    // A product registered from the values handed over also receives its first rate row, for the
    // state in xUF_Fornec. It follows the product's save because the rate belongs to a product
    // that must already exist.
    aliquotas.append();
    aliquotas.fieldByName(s("UF")).setAsString(xUF_Fornec);
    aliquotas.fieldByName(s("CST")).setAsString(xCST_INTERNO);
    aliquotas.fieldByName(s("CFOP")).setAsString(xCFOP_INTERNO);
    aliquotas.fieldByName(s("ALIQUOTA")).setAsFloat(xALIQUOTA_ICMS);
    aliquotas.fieldByName(s("REDUCAO_BASE")).setAsFloat(xREDUCAO_BASE);
    (void)app::GravaClientDataSet(aliquotas, dialogs_);
  }
  // The product is already saved at this point, so declining just skips the rates and the form
  // closes either way.
  if (Confirma(dialogs_, s("Cadastrar agora as alíquotas por estado deste produto?")))
    BitBtn7Click();
  close();
}

void TFrmCadProdutos::ActCancelarExecute() {
  TFrmCadPadrao::ActCancelarExecute();
  close();
}

bool TFrmCadProdutos::FormClose() {
  if (!TFrmCadPadrao::FormClose()) return false;
  // Read while the dataset is still open: after closing, sIDProduto tells the caller which product
  // was on screen, even one just created.
  if (dm_.CdsProdutos.active() && !dm_.CdsProdutos.isEmpty()) sIDProduto = campo("ID").asInteger();
  app::TDmTorvane& torvane = contexto_.dmTorvane;
  for (app::ClientDataSet* cds :
       {&dm_.CdsProdutos, &dm_.CdsGrupo, &dm_.CdsSubGrupo, &torvane.CdsTabelaComissao,
        &dm_.CdsProduto_Aliquota, &torvane.CdsCFOP, &torvane.CdsCST, &contexto_.dmClientes.CdsUF,
        &dm_.CdsNCM}) {
    cds->close();
  }
  return true;
}

void TFrmCadProdutos::ActProdCompostoExecute() {
  // The composition refers to the product by id, so pending changes are saved first; if that fails
  // the composition window does not open.
  if (DataWork.editing() && !app::GravaClientDataSet(dm_.CdsProdutos, dialogs_)) return;
  const int id = campo("ID").asInteger();
  {
    TFrmProdComposto composicao(dm_, contexto_.dmTorvane, dialogs_, this);
    composicao.sIdProduto = id;
    composicao.exec();
  }
  // Calculated after the composition window is gone, from what it saved. A result of 0 keeps the
  // present purchase price; otherwise the record goes into edit and the new price waits for
  // confirmation.
  const double custo = app::CustoProdutoComposto(id);
  if (custo > 0) {
    DataWork.edit();
    campo("PRECO_COMPRA").setAsMoney(fiscal::Money::fromDouble(custo));
  }
}

void TFrmCadProdutos::ActGrupoExecute() {
  {
    TFrmCadGrupo grupos(dm_, dialogs_, this);
    grupos.exec();
  }
  // The group form closes CdsGrupo when it ends, and that is the very dataset the group lookup of
  // this form reads, so it has to be opened again.
  dm_.Dados_Grupo();
}

void TFrmCadProdutos::SpeedButton1Click() {
  {
    TFrmProdutoCores cores(dm_, dialogs_, this);
    cores.sApenasConsulta = false;
    cores.exec();
  }
  // Brings colors added or changed in the dialog into the lookup.
  dm_.Dados_ProdCor();
}

void TFrmCadProdutos::SpeedButton2Click() {
  {
    TFrmProdutoTamanho tamanhos(dm_, dialogs_, this);
    tamanhos.sApenasConsulta = false;
    tamanhos.exec();
  }
  dm_.Dados_ProdTamanho();
}

void TFrmCadProdutos::ActFornecedorExecute() {
  // Suppliers are stored under the product's id, so a product still being inserted cannot have any
  // yet.
  if (!produtoCarregado()) return;
  TFrmCadProdFornecedor fornecedores(dm_, contexto_.dmTorvane, dialogs_, this);
  fornecedores.sIDProduto = campo("ID").asInteger();
  fornecedores.exec();
}

// The product's record keeps what the operator typed: only the stock row is written and read.
void TFrmCadProdutos::AcertarEstoqueManual1Click() {
  if (!produtoCarregado()) {
    dialogs_.warning(s("É necessário selecionar um produto para atualizar os dados!"));
    return;
  }
  const auto texto = dialogs_.inputBox(s("Acerto Manual de Estoque"), s("Estoque Atual"), s("0"));
  // No value comes back when the operator cancels the box; that ends the adjustment without a
  // message.
  if (!texto) return;
  // Read as every typed quantity is: "1.000" is refused as reading two ways, never kept as 1.
  QString recusa;
  const std::optional<double> lido =
      app::LeValorDigitado(*texto, app::kLimiteEstoqueDoProduto, recusa);
  if (!lido) {
    dialogs_.warning(recusa);
    return;
  }
  const double numero = *lido;
  // Zero and negative quantities leave the stock as it was.
  if (numero <= 0) return;
  app::ClientDataSet& estoque = dm_.CdsEstoque;
  const int id = campo("ID").asInteger();
  // Reads the row again before changing it, so the edit starts from the current stock. Where the
  // product has no stock row in this company nothing is written; ActGerarDadosEstoqueExecute is
  // what creates one.
  if (!dm_.Dados_Estoque(id, app::gIDEmpresa)) return;
  // The typed number replaces the quantity and is not added to it: with 12 in stock, typing 5
  // leaves 5.
  estoque.edit();
  estoque.fieldByName(s("QUANTIDADE")).setAsFloat(numero);
  if (!app::GravaClientDataSet(estoque, dialogs_)) return;
  dm_.Dados_Estoque(id, app::gIDEmpresa);
}

void TFrmCadProdutos::ActGerarDadosEstoqueExecute() {
  // A stock row already loaded ends the action, so generating twice does not reset a quantity to
  // 0.
  if (dm_.CdsEstoque.active() && !dm_.CdsEstoque.isEmpty()) {
    dialogs_.messageBox(s("Já existe a informação de estoque do produto nesta filial!!"),
                        s("Informação"), app::MessageIcon::information, app::MessageButtons::ok);
    return;
  }
  if (produtoCarregado()) {
    app::CriaEstoqueEmpresa(campo("ID").asInteger(), app::gIDEmpresa, 0);
  } else {
    // The question asks whether to interrupt, so yes stops here and no goes on to create stock for
    // all products, with 0 passed as the product id.
    if (Confirma(dialogs_,
                 s("Será Gerado Informação de estoque para todos os produtos. Interromper?"))) {
      return;
    }
    app::CriaEstoqueEmpresa(0, app::gIDEmpresa, 0);
  }
  dm_.Dados_Estoque(campo("ID").asInteger(), app::gIDEmpresa);
}

void TFrmCadProdutos::DbEan13Exit() {
  // Outside an edit there is nothing to check or fill, and generating a code would change a record
  // that is only being viewed.
  if (!DataWork.editing()) return;
  const QString ean = campo("EAN13").asString().trimmed();
  if (!ean.isEmpty()) {
    // The product's own id goes along with the code, and so does PESAVEL. An empty answer means
    // the code was accepted; any other text is shown and the focus returns to the box.
    const QString erro = app::VerificaGTINProduto(ean, campo("ID").asInteger(),
                                                  campo("PESAVEL").asString(), app::gVerificaGTIN);
    if (!erro.isEmpty()) {
      dialogs_.messageBox(erro, s("Erro"), app::MessageIcon::error, app::MessageButtons::ok);
      Foca(DbEan13);
    }
  } else if (app::gGerarGTIN.trimmed() == s("S")) {
    // Reached only when the box is empty and generation is switched on; the code is derived from
    // the product's id, so it needs the record to have one.
    campo("EAN13").setAsString(app::GTINDoId(campo("ID").asInteger()));
  }
}

void TFrmCadProdutos::DbCodNCMExit() {
  // The table opens only when the box was left empty during an edit. A code typed by hand skips
  // this block and goes straight to the local check below.
  if (campo("CODIGO_NCM").asString().trimmed().isEmpty() && DataWork.editing()) {
    TFrmTabNCM tabela(contexto_.conexao, dialogs_, this);
    tabela.exec();
    if (!tabela.sCodigo.isEmpty()) {
      // Code and exception are set together, because the lookup at the end of this method searches
      // by both.
      campo("CODIGO_NCM").setAsString(tabela.sCodigo);
      campo("EXCECAO_NCM").setAsInteger(tabela.sExcecao);
      // A code picked from the table is checked against the federal revenue's list.
      const app::TFiscalNCMs& ncms = contexto_.FiscalNCMs;
      // Starts as true so that with the online check switched off, or failing with an exception,
      // the chosen code is still accepted; a failure only adds a warning.
      bool conhecido = true;
      if (ncms.consultaOnline()) {
        try {
          conhecido = ncms.Validar(tabela.sCodigo);
        } catch (const std::exception& falha) {
          dialogs_.warning(s("Não foi possível consultar o NCM na Receita: ") +
                           QString::fromUtf8(falha.what()));
        }
      }
      if (conhecido) {
        // The CEST list is narrowed to the chosen code; if nothing is found for it, the list is
        // loaded with the same empty argument FormShow uses, so the lookup is not left bare.
        if (!dm_.Dados_Cest(tabela.sCodigo)) dm_.Dados_Cest(QString());
      } else {
        dialogs_.warning(s("O código NCM informado não consta no cadastro da Receita. Verifique!"));
      }
    }
  }
  const QString codigo = campo("CODIGO_NCM").asString().trimmed();
  // Runs for typed and picked codes alike, against the local NCM table. It only warns: the code
  // stays in the record.
  if (!codigo.isEmpty() && !dm_.Dados_NCM(codigo, campo("EXCECAO_NCM").asInteger())) {
    dialogs_.warning(s("O código NCM informado não consta no banco de dados. Verifique!"));
  }
}

void TFrmCadProdutos::MemoFinalidadeExit() {
  // Cut to 250 characters before the comparison, so a text of 260 is stored as its first 250.
  const QString texto = MemoFinalidade->toPlainText().left(250);
  app::Field* finalidade = DataWork.field(s("PROD_FINALIDADE"));
  // Passing through the memo without changing it must not put the record into edit.
  if (finalidade == nullptr || texto == finalidade->asString()) return;
  if (DataWork.edit()) finalidade->setAsString(texto);
}

void TFrmCadProdutos::BtnImagemClick() {
  // Asked before the file dialog opens: if the record cannot be edited there is no use in choosing
  // a picture.
  if (!DataWork.edit()) return;
  const auto arquivo = dialogs_.openFileName(
      {s(".jpg"), s("Imagem JPeg|*.jpg|Todos os arquivos|*.*"), s("Imagem do Produto"),
       QString::fromStdString(contexto_.pastaPrograma.string())});
  if (!arquivo) return;
  // The record keeps the path, not the picture, so the image shows only while the file remains
  // there.
  campo("PATH_IMAGEM").setAsString(*arquivo);
  MostraImagem(false);
}

void TFrmCadProdutos::BitBtn8Click() {
  // Both conditions come before any field is changed; a missing price has already been reported by
  // TemPrecoCompra.
  if (!TemPrecoCompra() || !DataWork.edit()) return;
  ZeraValoresVazios();
  const QString empresa = app::EmpresaPrecoFixo(contexto_.pastaPrograma);
  app::TDmTorvane& torvane = contexto_.dmTorvane;
  // The order of the tests matters: Dados_Empresa has to load the company before RAZAO_SOCIAL can
  // be read. When the name equals the configured one, operating cost and tax rate are set to 15
  // and 5, replacing what was typed.
  if (!empresa.isEmpty() && torvane.Dados_Empresa(app::gIDEmpresa) &&
      torvane.CdsEmpresa.fieldByName(s("RAZAO_SOCIAL")).asString().trimmed() == empresa) {
    campo("CUSTO_OPER").setAsInteger(15);
    campo("ALIQ_SSIMPLES").setAsInteger(5);
  }
  // Works on the record's fields, which is why the pending texts were stored and the nulls turned
  // into 0 beforehand.
  const QString preco =
      app::CalculaPrecoVenda(campo("PRECO_COMPRA").asMoney(), campo("MARGEM_LUCRO").asFloat(),
                             campo("FRETE").asFloat(), campo("OUTRAS_DESP").asFloat(),
                             campo("CUSTO_OPER").asFloat(), campo("ALIQ_SSIMPLES").asFloat());
  // Shown in the box as typed; the price is stored when the record is confirmed.
  DbPrecoVenda->selectAll();
  DbPrecoVenda->insert(preco);
  BtnConfirmar->setFocus();
}

void TFrmCadProdutos::BitBtn7Click() {
  // The preset comes from the program's folder. Without one the operator is told and no rate is
  // touched.
  const auto preset = app::LePresetTributos(contexto_.pastaPrograma);
  if (!preset) {
    dialogs_.warning(app::MensagemSemTributos());
    return;
  }
  GravaTextosPendentes(*this);
  // The second step depends on the first: if the internal rates are not saved, the preset is not
  // applied to the product either.
  if (!app::GravaAliquotasInternas(dm_, *preset, dialogs_)) return;
  (void)app::AplicaPresetTributos(dm_, *preset, dialogs_);
}

void TFrmCadProdutos::GridComissaoKeyPress() {
  (void)app::GravaClientDataSet(contexto_.dmTorvane.CdsTabelaComissao, dialogs_);
}

void TFrmCadProdutos::InserirAliquotaparaoproduto1Click() {
  // Enabled before the focus is given, since a disabled panel cannot take it.
  PnAliquota->setEnabled(true);
  DataAliquota.run([this] { dm_.CdsProduto_Aliquota.append(); });
  DbAliqUF->setFocus();
}

void TFrmCadProdutos::GridAliquotaDblClick() {
  PnAliquota->setEnabled(true);
  DbAliqUF->setFocus();
}

void TFrmCadProdutos::BitBtn2Click() {
  GravaTextosPendentes(*this);
  // A refused save keeps the panel open, so the row can be corrected and confirmed again.
  if (app::GravaClientDataSet(dm_.CdsProduto_Aliquota, dialogs_)) PnAliquota->setEnabled(false);
}

void TFrmCadProdutos::BitBtn3Click() {
  if (!Confirma(dialogs_, s("Confirma o cancelamento deste registro?"))) return;
  // The panel may have been opened by a double click with nothing changed; there is then no edit
  // to cancel and it is simply disabled.
  if (DataAliquota.editing()) dm_.CdsProduto_Aliquota.cancel();
  PnAliquota->setEnabled(false);
}

void TFrmCadProdutos::DeletarAliquotadoproduto1Click() {
  app::ClientDataSet& aliquotas = dm_.CdsProduto_Aliquota;
  if (!aliquotas.active() || aliquotas.isEmpty()) return;
  if (!Confirma(dialogs_, s("Confirma a exclusão desta aliquota?"))) return;
  if (DataAliquota.editing()) aliquotas.cancel();
  // The deletion is written right away by the save that follows, without waiting for the product
  // to be confirmed.
  aliquotas.deleteRecord();
  (void)app::GravaClientDataSet(aliquotas, dialogs_);
}

bool TFrmCadProdutos::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GridComissao && event->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(event)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      runGuarded(dialogs_, [this] { GridComissaoKeyPress(); });
      // The key stops here, so Enter saves the bands without the grid acting on it as well; other
      // keys go on to the base form's filter.
      return true;
    }
  }
  return TFrmCadPadrao::eventFilter(watched, event);
}

}  // namespace ui
