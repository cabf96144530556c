#include "ui/pedidos/frm_itens_nota_compra.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

QLineEdit* caixaDaChave() {
  auto* chave = new QLineEdit;
  chave->setObjectName(s("EdtChave"));
  chave->setPlaceholderText(s("Chave de acesso da nota de compra"));
  return chave;
}

}  // namespace

TFrmItensNotaCompra::TFrmItensNotaCompra(app::ItensPedido& itens, app::DialogService& dialogs,
                                         QWidget* parent)
    : TFrmItensDevolvidos(
          dialogs, s("Itens da nota de compra"), s("Nota de compra:"), caixaDaChave(),
          {s("Código"), s("Descrição"), s("Un."), s("Comprado"), s("Devolvido antes"),
           s("No pedido"), s("Pode voltar"), s("Valor Unit."), s("CFOP"), s("Devolver")},
          colDescricao,
          s("Digite a chave de acesso da nota de compra e clique em \"Buscar itens\"; depois "
            "informe em \"Devolver\" a quantidade de cada item que volta ao fornecedor."),
          parent),
      EdtChave(findChild<QLineEdit*>(s("EdtChave"))),
      itens_(itens) {}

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
    const app::SaldoDaCompra& saldo = item.saldo;
    mostraSaldo(linha, {saldo.produto, saldo.descricao, saldo.unidade, saldo.comprado,
                        saldo.devolvidoAntes, item.noPedido, item.admite(), saldo.valorUnitario});
    mostraTexto(linha, colCfop,
                QString::fromStdString(app::CfopDaDevolucaoDeCompra(saldo.cfop).value_or("")));
    abreDevolver(linha, colDevolver, item.admite());
    ++linha;
  }
  LblNota->setText(s("Compra %1: informe em \"Devolver\" a quantidade de cada item que volta ao "
                     "fornecedor, no máximo o que a coluna \"Pode voltar\" mostra.")
                       .arg(compra_->chave));
  if (GridItens->rowCount() > 0) GridItens->setCurrentCell(0, colDevolver);
}

void TFrmItensNotaCompra::BtnIncluirClick() {
  if (!compra_) return;
  if (itens_.IncluiItensDaCompra(*compra_, quantidadesDigitadas(colDevolver)) ==
      app::Desfecho::concluido)
    accept();
}

}  // namespace ui
