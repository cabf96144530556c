#include "ui/pedidos/frm_itens_devolvidos.h"

#include <QBoxLayout>
#include <QComboBox>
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

TFrmItensDevolvidos::TFrmItensDevolvidos(app::DialogService& dialogs, const QString& titulo,
                                         const QString& rotulo, QWidget* escolha,
                                         const QStringList& titulos, int colDescricao,
                                         const QString& instrucao, QWidget* parent)
    : TFrmPadrao(parent), dialogs_(dialogs) {
  setWindowTitle(titulo);
  setMinimumSize(900, 446);

  // First in the focus chain, as the window is read.
  escolha->setParent(this);
  BtnBuscar = new QPushButton(s("&Buscar itens"), this);
  BtnBuscar->setObjectName(s("BtnBuscar"));
  BtnBuscar->setAutoDefault(false);

  GridItens = new QTableWidget(0, static_cast<int>(titulos.size()), this);
  GridItens->setObjectName(s("GridItens"));
  GridItens->setHorizontalHeaderLabels(titulos);
  GridItens->verticalHeader()->hide();
  GridItens->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridItens->setEditTriggers(QAbstractItemView::AllEditTriggers);
  QHeaderView* cabecalho = GridItens->horizontalHeader();
  cabecalho->setSectionResizeMode(QHeaderView::ResizeToContents);
  cabecalho->setSectionResizeMode(colDescricao, QHeaderView::Stretch);

  LblNota = new QLabel(this);
  LblNota->setObjectName(s("LblNota"));
  LblNota->setWordWrap(true);
  LblNota->setText(instrucao);

  BtnIncluir = new QPushButton(s("&Incluir no pedido"), this);
  BtnIncluir->setObjectName(s("BtnIncluir"));
  BtnIncluir->setAutoDefault(false);
  BtnIncluir->setEnabled(false);
  BtnFechar = new QPushButton(s("&Fechar"), this);
  BtnFechar->setAutoDefault(false);

  auto* linhaNota = new QHBoxLayout;
  linhaNota->addWidget(new QLabel(rotulo, this));
  linhaNota->addWidget(escolha, 1);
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
  auto* caixa = qobject_cast<QComboBox*>(escolha);
  QLineEdit* digitacao = caixa != nullptr ? caixa->lineEdit() : qobject_cast<QLineEdit*>(escolha);
  connect(digitacao, &QLineEdit::returnPressed, this,
          guarded(dialogs_, [this] { BtnBuscarClick(); }));
  connect(BtnIncluir, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnIncluirClick(); }));
  connect(BtnFechar, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmItensDevolvidos::mostraSaldo(int linha, const Saldo& saldo) {
  const auto texto = [](const std::string& t) { return QString::fromStdString(t); };
  int coluna = 0;
  GridItens->setItem(linha, coluna++, celula(texto(saldo.produto), true));
  GridItens->setItem(linha, coluna++, celula(texto(saldo.descricao), false));
  GridItens->setItem(linha, coluna++, celula(texto(saldo.unidade), false));
  GridItens->setItem(linha, coluna++, celula(quantidade(saldo.origem), true));
  GridItens->setItem(linha, coluna++, celula(quantidade(saldo.devolvidoAntes), true));
  GridItens->setItem(linha, coluna++, celula(quantidade(saldo.noPedido), true));
  GridItens->setItem(linha, coluna++, celula(quantidade(saldo.admite), true));
  GridItens->setItem(
      linha, coluna,
      celula(app::formatFloatMask(s("#,##0.00##"), saldo.valorUnitario.toDouble()), true));
}

void TFrmItensDevolvidos::mostraTexto(int linha, int coluna, const QString& texto) {
  GridItens->setItem(linha, coluna, celula(texto, false));
}

void TFrmItensDevolvidos::abreDevolver(int linha, int coluna, fiscal::Money admite) {
  auto* devolver = new QTableWidgetItem;
  devolver->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (admite == fiscal::Money()) devolver->setFlags(Qt::ItemIsSelectable);
  GridItens->setItem(linha, coluna, devolver);
}

std::vector<QString> TFrmItensDevolvidos::quantidadesDigitadas(int coluna) const {
  std::vector<QString> quantidades;
  for (int linha = 0; linha < GridItens->rowCount(); ++linha) {
    const QTableWidgetItem* item = GridItens->item(linha, coluna);
    quantidades.push_back(item == nullptr ? QString() : item->text());
  }
  return quantidades;
}

}  // namespace ui
