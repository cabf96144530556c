#include "ui/pedidos/frm_itens_nota_vendida.h"

#include <QLineEdit>

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

QComboBox* caixaDasNotas() {
  auto* notas = new QComboBox;
  notas->setObjectName(s("CbNota"));
  notas->setEditable(true);
  notas->setInsertPolicy(QComboBox::NoInsert);
  notas->setMinimumContentsLength(60);
  notas->lineEdit()->setPlaceholderText(s("Escolha a venda ou digite a chave de acesso"));
  return notas;
}

}  // namespace

TFrmItensNotaVendida::TFrmItensNotaVendida(app::ItensPedido& itens, app::DialogService& dialogs,
                                           QWidget* parent)
    : TFrmItensDevolvidos(
          dialogs, s("Itens da nota vendida"), s("Nota de venda:"), caixaDasNotas(),
          {s("Código"), s("Descrição"), s("Un."), s("Vendido"), s("Devolvido antes"),
           s("No pedido"), s("Pode voltar"), s("Valor Unit."), s("Devolver")},
          colDescricao,
          s("Escolha a nota de venda do cliente (ou digite a chave de acesso dela) e clique em "
            "\"Buscar itens\"; depois informe em \"Devolver\" a quantidade de cada item que "
            "volta."),
          parent),
      CbNota(findChild<QComboBox*>(s("CbNota"))),
      itens_(itens) {
  for (const app::NotaDoCliente& nota : itens_.NotasDoCliente())
    CbNota->addItem(nota.texto(), nota.chave);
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
    const app::SaldoDevolvivel& saldo = item.saldo;
    mostraSaldo(linha, {saldo.produto, saldo.descricao, saldo.unidade, saldo.vendido,
                        saldo.devolvidoAntes, item.noPedido, item.admite(), saldo.valorUnitario});
    abreDevolver(linha, colDevolver, item.admite());
    ++linha;
  }
  LblNota->setText(s("Nota %1: informe em \"Devolver\" a quantidade de cada item que volta, no "
                     "máximo o que a coluna \"Pode voltar\" mostra.")
                       .arg(nota_->chaveFormatada()));
  if (GridItens->rowCount() > 0) GridItens->setCurrentCell(0, colDevolver);
}

void TFrmItensNotaVendida::BtnIncluirClick() {
  if (!nota_) return;
  if (itens_.IncluiItensDaNotaVendida(*nota_, quantidadesDigitadas(colDevolver)) ==
      app::Desfecho::concluido)
    accept();
}

}  // namespace ui
