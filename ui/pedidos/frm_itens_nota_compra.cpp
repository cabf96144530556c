#include "ui/pedidos/frm_itens_nota_compra.h"

#include <QBoxLayout>
#include <QHeaderView>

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

TFrmItensNotaCompra::TFrmItensNotaCompra(app::ItensPedido& itens, app::DialogService& dialogs,
                                         QWidget* parent)
    : TFrmPadrao(parent), itens_(itens), dialogs_(dialogs) {
  setWindowTitle(s("Itens da nota de compra"));
  setMinimumSize(900, 446);

  EdtChave = new QLineEdit(this);
  EdtChave->setObjectName(s("EdtChave"));
  EdtChave->setPlaceholderText(s("Chave de acesso da nota de compra"));
  BtnBuscar = new QPushButton(s("&Buscar itens"), this);
  BtnBuscar->setObjectName(s("BtnBuscar"));
  BtnBuscar->setAutoDefault(false);

  GridItens = new QTableWidget(0, colunas, this);
  GridItens->setObjectName(s("GridItens"));
  GridItens->setHorizontalHeaderLabels({s("Código"), s("Descrição"), s("Un."), s("Comprado"),
                                        s("Devolvido antes"), s("No pedido"), s("Pode voltar"),
                                        s("Valor Unit."), s("CFOP"), s("Devolver")});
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
      s("Digite a chave de acesso da nota de compra e clique em \"Buscar itens\"; "
        "depois informe em \"Devolver\" a quantidade de cada item que volta ao "
        "fornecedor."));

  BtnIncluir = new QPushButton(s("&Incluir no pedido"), this);
  BtnIncluir->setObjectName(s("BtnIncluir"));
  BtnIncluir->setAutoDefault(false);
  BtnIncluir->setEnabled(false);
  BtnFechar = new QPushButton(s("&Fechar"), this);
  BtnFechar->setAutoDefault(false);

  auto* linhaNota = new QHBoxLayout;
  linhaNota->addWidget(new QLabel(s("Nota de compra:"), this));
  linhaNota->addWidget(EdtChave, 1);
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
  connect(EdtChave, &QLineEdit::returnPressed, this,
          guarded(dialogs_, [this] { BtnBuscarClick(); }));
  connect(BtnIncluir, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnIncluirClick(); }));
  connect(BtnFechar, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmItensNotaCompra::BtnBuscarClick() {
  compra_ = itens_.LeCompra(EdtChave->text());
  mostraCompra();
}

void TFrmItensNotaCompra::mostraCompra() {
  GridItens->setRowCount(0);
  BtnIncluir->setEnabled(compra_.has_value());
  if (!compra_) return;
  GridItens->setRowCount(static_cast<int>(compra_->itens.size()));
  int linha = 0;
  for (const app::CompraDevolvida::Item& item : compra_->itens) {
    const auto texto = [](const std::string& t) { return QString::fromStdString(t); };
    GridItens->setItem(linha, colCodigo, celula(texto(item.saldo.produto), true));
    GridItens->setItem(linha, colDescricao, celula(texto(item.saldo.descricao), false));
    GridItens->setItem(linha, colUnidade, celula(texto(item.saldo.unidade), false));
    GridItens->setItem(linha, colComprado, celula(quantidade(item.saldo.comprado), true));
    GridItens->setItem(linha, colDevolvidoAntes,
                       celula(quantidade(item.saldo.devolvidoAntes), true));
    GridItens->setItem(linha, colNoPedido, celula(quantidade(item.noPedido), true));
    GridItens->setItem(linha, colPodeVoltar, celula(quantidade(item.admite()), true));
    GridItens->setItem(
        linha, colValorUnitario,
        celula(app::formatFloatMask(s("#,##0.00##"), item.saldo.valorUnitario.toDouble()), true));
    GridItens->setItem(
        linha, colCfop,
        celula(texto(app::CfopDaDevolucaoDeCompra(item.saldo.cfop).value_or(std::string())),
               false));
    auto* devolver = new QTableWidgetItem;
    devolver->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (item.admite() == fiscal::Money()) devolver->setFlags(Qt::ItemIsSelectable);
    GridItens->setItem(linha, colDevolver, devolver);
    ++linha;
  }
  LblNota->setText(s("Compra %1: informe em \"Devolver\" a quantidade de cada item que volta ao "
                     "fornecedor, no máximo o que a coluna \"Pode voltar\" mostra.")
                       .arg(compra_->chave));
  if (GridItens->rowCount() > 0) GridItens->setCurrentCell(0, colDevolver);
}

void TFrmItensNotaCompra::BtnIncluirClick() {
  if (!compra_) return;
  std::vector<QString> quantidades;
  for (int linha = 0; linha < GridItens->rowCount(); ++linha) {
    const QTableWidgetItem* item = GridItens->item(linha, colDevolver);
    quantidades.push_back(item == nullptr ? QString() : item->text());
  }
  if (itens_.IncluiItensDaCompra(*compra_, quantidades) == app::Desfecho::concluido) accept();
}

}  // namespace ui
