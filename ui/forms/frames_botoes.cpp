#include "ui/forms/frames_botoes.h"

#include <QBoxLayout>
#include <QStyle>

#include "ui/forms/layout_fluxo.h"

namespace ui {

namespace {

QPushButton* botao(QFrame* frame, const char* name, QStyle::StandardPixmap icon) {
  auto* button = new QPushButton(frame);
  button->setObjectName(QLatin1String(name));
  button->setIcon(frame->style()->standardIcon(icon));
  // Enter in a field never presses a frame button by default.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

FrameBotoesCadastro::FrameBotoesCadastro(Qt::Orientation orientation, QWidget* parent)
    : QFrame(parent),
      BtnIncluir(botao(this, "BtnIncluir", QStyle::SP_FileIcon)),
      BtnExcluir(botao(this, "BtnExcluir", QStyle::SP_TrashIcon)),
      BtnConfirmar(botao(this, "BtnConfirmar", QStyle::SP_DialogApplyButton)),
      BtnCancelar(botao(this, "BtnCancelar", QStyle::SP_DialogCancelButton)),
      BtnPesquisar(botao(this, "BtnPesquisar", QStyle::SP_FileDialogContentsView)),
      BtnRelatorio(botao(this, "BtnRelatorio", QStyle::SP_FileDialogDetailedView)),
      BtnEncerrar(botao(this, "BtnEncerrar", QStyle::SP_DialogCloseButton)) {
  setFrameShape(QFrame::StyledPanel);
  QLayout* layout = orientation == Qt::Horizontal ? static_cast<QLayout*>(new LayoutFluxo(this))
                                                  : static_cast<QLayout*>(new QVBoxLayout(this));
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  for (QPushButton* button : {BtnIncluir, BtnExcluir, BtnConfirmar, BtnCancelar, BtnPesquisar,
                              BtnRelatorio, BtnEncerrar}) {
    button->setMinimumHeight(30);
    if (orientation == Qt::Vertical) {
      button->setStyleSheet(QStringLiteral("text-align: left;"));
    } else {
      // Seven captions side by side on a register screen's width: text only, a size smaller.
      button->setIcon(QIcon());
      QFont fonte = button->font();
      fonte.setPointSizeF(fonte.pointSizeF() - 1);
      button->setFont(fonte);
      button->setStyleSheet(QStringLiteral("padding: 2px 2px;"));
      button->setMinimumWidth(0);
    }
    layout->addWidget(button);
  }
  if (auto* coluna = qobject_cast<QVBoxLayout*>(layout)) coluna->addStretch();
}

void FrameBotoesCadastro::Insere(int posicao, QPushButton* botao) {
  if (auto* coluna = qobject_cast<QBoxLayout*>(layout())) {
    coluna->insertWidget(posicao, botao);
  } else {
    static_cast<LayoutFluxo*>(layout())->insertWidget(posicao, botao);
  }
}

void FrameBotoesCadastro::LigaAcoes(const TFrmCadPadrao& form) {
  LigaBotao(BtnIncluir, form.ActIncluir);
  LigaBotao(BtnExcluir, form.ActExcluir);
  LigaBotao(BtnConfirmar, form.ActConfirmar);
  LigaBotao(BtnCancelar, form.ActCancelar);
  LigaBotao(BtnPesquisar, form.ActPesquisar);
  LigaBotao(BtnRelatorio, form.ActRelatorio);
  LigaBotao(BtnEncerrar, form.ActEncerrar);
}

TFrameBotaoHorizontal::TFrameBotaoHorizontal(QWidget* parent)
    : FrameBotoesCadastro(Qt::Horizontal, parent) {}

TFrameBotaoVertical::TFrameBotaoVertical(QWidget* parent)
    : FrameBotoesCadastro(Qt::Vertical, parent) {}

TFrameConfirmaCancela::TFrameConfirmaCancela(QWidget* parent)
    : QFrame(parent),
      BtnConfirmar(botao(this, "BtnConfirmar", QStyle::SP_DialogApplyButton)),
      BtnCancelar(botao(this, "BtnCancelar", QStyle::SP_DialogCancelButton)) {
  BtnConfirmar->setText(QStringLiteral("Confirmar"));
  BtnCancelar->setText(QStringLiteral("Cancelar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addStretch();
  layout->addWidget(BtnConfirmar);
  layout->addWidget(BtnCancelar);
}

void LigaBotao(QPushButton* button, QAction* action) {
  button->setText(action->text());
  button->setToolTip(action->toolTip());
  QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
}

}  // namespace ui
