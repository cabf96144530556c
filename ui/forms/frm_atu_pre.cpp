#include "ui/forms/frm_atu_pre.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>

#include <memory>
#include <optional>

#include "app/routines/limites_da_nota.h"
#include "ui/handler_guard.h"

namespace ui {

TFrmAtuPre::TFrmAtuPre(app::DialogService& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinMaxButtonsHint),
      dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Atualiza Preço do Produto"));
  setFixedSize(430, 250);
  const auto valor = [this] {
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(130);
    QFont fonte = label->font();
    fonte.setBold(true);
    label->setFont(fonte);
    return label;
  };
  lbdescricao = new QLabel(this);
  lbdescricao->setWordWrap(true);
  QFont titulo = lbdescricao->font();
  titulo.setBold(true);
  titulo.setPointSizeF(titulo.pointSizeF() * 1.1);
  lbdescricao->setFont(titulo);
  lbean13 = valor();
  lbprecompra = valor();
  lbpreantigo = valor();
  lbmargem = valor();
  lbprenovo = valor();
  edpreusado = new QLineEdit(this);
  edpreusado->setObjectName(QStringLiteral("edpreusado"));
  edpreusado->setAlignment(Qt::AlignRight);
  edpreusado->setMaximumWidth(130);
  edpreusado->installEventFilter(this);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setVerticalSpacing(6);
  layout->addWidget(lbdescricao, 0, 0, 1, 2);
  int linha = 1;
  for (const auto& [caption, label] :
       {std::pair{"Código de Barras", lbean13}, std::pair{"Preço de compra R$ ", lbprecompra},
        std::pair{"Preço venda antigo R$ ", lbpreantigo},
        std::pair{"Margem + impostos %", lbmargem}, std::pair{"Preço venda novo R$ ", lbprenovo}}) {
    layout->addWidget(new QLabel(QString::fromUtf8(caption), this), linha, 0);
    layout->addWidget(label, linha, 1, Qt::AlignRight);
    ++linha;
  }
  layout->addWidget(new QLabel(QStringLiteral("Preço a ser utilizado"), this), linha, 0);
  layout->addWidget(edpreusado, linha, 1, Qt::AlignRight);
  layout->setRowStretch(linha + 1, 1);
}

void TFrmAtuPre::preenche(const app::AtualizacaoPreco& dados) {
  QString descricao = dados.descricao;
  descricao.replace(u'\r', u'\n');
  lbdescricao->setText(descricao);
  lbean13->setText(dados.ean13);
  lbprecompra->setText(dados.precoCompra);
  lbpreantigo->setText(dados.precoAntigo);
  lbmargem->setText(dados.margem);
  lbprenovo->setText(dados.precoNovo);
  edpreusado->setText(dados.precoNovo);
}

void TFrmAtuPre::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  edpreusado->setFocus();
  edpreusado->selectAll();
}

bool TFrmAtuPre::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edpreusado && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      runGuarded(dialogs_, [this] { edpreusadoKeyPress(); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFrmAtuPre::edpreusadoKeyPress() {
  // Read as the product's own price box reads it: a lone "1.000" reads two ways and is refused,
  // never taken as 1.
  QString recusa;
  const std::optional<double> preco =
      app::LeValorDigitado(edpreusado->text(), app::kLimitePrecoDeVenda, recusa);
  if (!preco) {
    dialogs_.messageBox(recusa, QStringLiteral("Emissor de NFe"), app::MessageIcon::error,
                        app::MessageButtons::ok);
    edpreusado->setFocus();
    return;
  }
  if (*preco > 0) {
    aceito_ = true;
    done(QDialog::Accepted);
    return;
  }
  dialogs_.showMessage(QStringLiteral("Valor inválido"));
  edpreusado->setFocus();
}

void TFrmAtuPre::closeEvent(QCloseEvent* event) {
  if (!aceito_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

QString AtualizaPrecoDialogo::precoUtilizado(const app::AtualizacaoPreco& dados) {
  auto dialogo = std::make_unique<TFrmAtuPre>(dialogs_, QApplication::activeWindow());
  dialogo->preenche(dados);
  dialogo->exec();
  return dialogo->edpreusado->text();
}

}  // namespace ui
