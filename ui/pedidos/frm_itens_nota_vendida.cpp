#include "ui/pedidos/frm_itens_nota_vendida.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLineEdit>

#include "app/data/display_format.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

QString quantidade(fiscal::Money valor) {
  return app::formatFloatMask(s("#,##0.000"), valor.toDouble());
}

// A cell the operator only reads.
QTableWidgetItem* celula(const QString& texto, bool numero) {
  auto* item = new QTableWidgetItem(texto);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (numero) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

TFrmItensNotaVendida::TFrmItensNotaVendida(app::ItensPedido& itens, app::DialogService& dialogs,
                                           QWidget* parent)
    : TFrmPadrao(parent), itens_(itens), dialogs_(dialogs) {
  setWindowTitle(s("Itens da nota vendida"));
  setMinimumSize(900, 446);

  CbNota = new QComboBox(this);
  CbNota->setObjectName(s("CbNota"));
  CbNota->setEditable(true);
  CbNota->setInsertPolicy(QComboBox::NoInsert);
  CbNota->setMinimumContentsLength(60);
  CbNota->lineEdit()->setPlaceholderText(s("Escolha a venda ou digite a chave de acesso"));
  for (const app::NotaDoCliente& nota : itens_.NotasDoCliente())
    CbNota->addItem(nota.texto(), nota.chave);
  BtnBuscar = new QPushButton(s("&Buscar itens"), this);
  BtnBuscar->setObjectName(s("BtnBuscar"));
  BtnBuscar->setAutoDefault(false);

  GridItens = new QTableWidget(0, colunas, this);
  GridItens->setObjectName(s("GridItens"));
  GridItens->setHorizontalHeaderLabels({s("Código"), s("Descrição"), s("Un."), s("Vendido"),
                                        s("Devolvido antes"), s("No pedido"), s("Pode voltar"),
                                        s("Valor Unit."), s("Devolver")});
  GridItens->verticalHeader()->hide();
  GridItens->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridItens->setEditTriggers(QAbstractItemView::AllEditTriggers);
  QHeaderView* cabecalho = GridItens->horizontalHeader();
  cabecalho->setSectionResizeMode(QHeaderView::ResizeToContents);
  cabecalho->setSectionResizeMode(colDescricao, QHeaderView::Stretch);

  LblNota = new QLabel(this);
  LblNota->setObjectName(s("LblNota"));
  LblNota->setWordWrap(true);
  LblNota->setText(
      s("Escolha a nota de venda do cliente (ou digite a chave de acesso dela) e clique em "
        "\"Buscar itens\"; depois informe em \"Devolver\" a quantidade de cada item que volta."));

  BtnIncluir = new QPushButton(s("&Incluir no pedido"), this);
  BtnIncluir->setObjectName(s("BtnIncluir"));
  BtnIncluir->setAutoDefault(false);
  BtnIncluir->setEnabled(false);
  BtnFechar = new QPushButton(s("&Fechar"), this);
  BtnFechar->setAutoDefault(false);

  auto* linhaNota = new QHBoxLayout;
  linhaNota->addWidget(new QLabel(s("Nota de venda:"), this));
  linhaNota->addWidget(CbNota, 1);
  linhaNota->addWidget(BtnBuscar);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch(1);
  botoes->addWidget(BtnIncluir);
  botoes->addWidget(BtnFechar);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(linhaNota);
  layout->addWidget(GridItens, 1);
  layout->addWidget(LblNota);
  layout->addLayout(botoes);

  connect(BtnBuscar, &QPushButton::clicked, this, guarded(dialogs_, [this] { BtnBuscarClick(); }));
  connect(CbNota->lineEdit(), &QLineEdit::returnPressed, this,
          guarded(dialogs_, [this] { BtnBuscarClick(); }));
  connect(BtnIncluir, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnIncluirClick(); }));
  connect(BtnFechar, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFrmItensNotaVendida::chaveEscolhida() const {
  const int indice = CbNota->currentIndex();
  if (indice >= 0 && CbNota->itemText(indice) == CbNota->currentText())
    return CbNota->itemData(indice).toString();
  return CbNota->currentText();
}

void TFrmItensNotaVendida::BtnBuscarClick() {
  nota_ = itens_.LeNotaVendida(chaveEscolhida());
  mostraNota();
}

void TFrmItensNotaVendida::mostraNota() {
  GridItens->setRowCount(0);
  BtnIncluir->setEnabled(nota_.has_value());
  if (!nota_) return;
  GridItens->setRowCount(static_cast<int>(nota_->itens.size()));
  int linha = 0;
  for (const app::NotaVendida::Item& item : nota_->itens) {
    const auto texto = [](const std::string& t) { return QString::fromStdString(t); };
    GridItens->setItem(linha, colCodigo, celula(texto(item.saldo.produto), true));
    GridItens->setItem(linha, colDescricao, celula(texto(item.saldo.descricao), false));
    GridItens->setItem(linha, colUnidade, celula(texto(item.saldo.unidade), false));
    GridItens->setItem(linha, colVendido, celula(quantidade(item.saldo.vendido), true));
    GridItens->setItem(linha, colDevolvidoAntes,
                       celula(quantidade(item.saldo.devolvidoAntes), true));
    GridItens->setItem(linha, colNoPedido, celula(quantidade(item.noPedido), true));
    GridItens->setItem(linha, colPodeVoltar, celula(quantidade(item.admite()), true));
    GridItens->setItem(
        linha, colValorUnitario,
        celula(app::formatFloatMask(s("#,##0.00##"), item.saldo.valorUnitario.toDouble()), true));
    auto* devolver = new QTableWidgetItem;
    devolver->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (item.admite() == fiscal::Money()) devolver->setFlags(Qt::ItemIsSelectable);
    GridItens->setItem(linha, colDevolver, devolver);
    ++linha;
  }
  LblNota->setText(s("Nota %1: informe em \"Devolver\" a quantidade de cada item que volta, no "
                     "máximo o que a coluna \"Pode voltar\" mostra.")
                       .arg(nota_->chaveFormatada()));
  if (GridItens->rowCount() > 0) GridItens->setCurrentCell(0, colDevolver);
}

void TFrmItensNotaVendida::BtnIncluirClick() {
  if (!nota_) return;
  std::vector<QString> quantidades;
  for (int linha = 0; linha < GridItens->rowCount(); ++linha) {
    const QTableWidgetItem* item = GridItens->item(linha, colDevolver);
    quantidades.push_back(item == nullptr ? QString() : item->text());
  }
  if (itens_.IncluiItensDaNotaVendida(*nota_, quantidades) == app::Desfecho::concluido) accept();
}

}  // namespace ui
