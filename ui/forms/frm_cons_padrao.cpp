#include "ui/forms/frm_cons_padrao.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QStyle>

#include "ui/form_routines.h"
#include "ui/forms/frames_botoes.h"
#include "ui/handler_guard.h"

namespace ui {

TFrmConsPadrao::TFrmConsPadrao(app::Database& conexao, app::DialogService& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Consulta(conexao, QString(), QString(), app::TUpdateMode::upWhereKeyOnly),
      DataConsulta(dialogs),
      dialogs_(dialogs),
      ActNovo(acao("Novo", &TFrmConsPadrao::ActNovoExecute)),
      ActAlterar(acao("Alterar", &TFrmConsPadrao::ActAlterarExecute)),
      ActExcluir(acao("Excluir", &TFrmConsPadrao::ActExcluirExecute)),
      ActImprimir(acao("Imprimir", &TFrmConsPadrao::ActImprimirExecute)),
      ActLocalizar(acao("Localizar", &TFrmConsPadrao::ActLocalizarExecute)),
      ActFechar(acao("Fechar", &TFrmConsPadrao::ActFecharExecute)) {
  setWindowTitle(QStringLiteral("Consulta"));
  resize(885, 440);

  PnConsulta = new QFrame(this);
  PnConsulta->setFrameShape(QFrame::StyledPanel);
  GrpTipoPesq = new QGroupBox(PnConsulta);
  CbxTipoPesq = new QComboBox(GrpTipoPesq);
  CbxTipoPesq->addItems({QStringLiteral("Código"), QStringLiteral("Descrição")});
  CbxTipoPesq->setCurrentIndex(1);
  CbxTipoPesq->setMinimumWidth(130);
  EdtLocalizar = new QLineEdit(GrpTipoPesq);
  EdtLocalizar->setObjectName(QStringLiteral("EdtLocalizar"));
  SbLocalizar = new QPushButton(GrpTipoPesq);
  SbLocalizar->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  LigaBotao(SbLocalizar, ActLocalizar);
  auto* pesquisa = new QHBoxLayout(GrpTipoPesq);
  pesquisa->addWidget(CbxTipoPesq);
  pesquisa->addWidget(EdtLocalizar, 1);
  pesquisa->addWidget(SbLocalizar);
  auto* topo = new QHBoxLayout(PnConsulta);
  topo->setContentsMargins(4, 4, 4, 4);
  topo->addWidget(GrpTipoPesq);

  GridDados = new DBGrid(DataConsulta, this);
  GridDados->setObjectName(QStringLiteral("GridDados"));
  GridDados->setRowSelect(true);
  GridDados->setReadOnly(true);
  GridDados->onTitleClick = [this](int column) { GridDadosTitleClick(column); };
  GridDados->onEnter = [this] { GridDados->Tag = 1; };
  GridDados->onExit = [this] { GridDados->Tag = 0; };

  auto* rodape = new QFrame(this);
  rodape->setFrameShape(QFrame::StyledPanel);
  auto* botoes = new QHBoxLayout(rodape);
  botoes->setContentsMargins(4, 4, 4, 4);
  const auto botao = [&](QAction* action, QStyle::StandardPixmap icon) {
    auto* button = new QPushButton(rodape);
    button->setIcon(style()->standardIcon(icon));
    button->setAutoDefault(false);
    button->setMinimumSize(90, 30);
    LigaBotao(button, action);
    botoes->addWidget(button);
    return button;
  };
  SbNovo = botao(ActNovo, QStyle::SP_FileIcon);
  SbAlterar = botao(ActAlterar, QStyle::SP_FileDialogDetailedView);
  SbExcluir = botao(ActExcluir, QStyle::SP_TrashIcon);
  SbImprimir = botao(ActImprimir, QStyle::SP_FileDialogInfoView);
  botoes->addStretch();
  BitBtn1 = botao(ActFechar, QStyle::SP_DialogCloseButton);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PnConsulta);
  layout->addWidget(GridDados, 1);
  layout->addWidget(rodape);
}

TFrmConsPadrao::~TFrmConsPadrao() {
  const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children)
    delete child;
}

QAction* TFrmConsPadrao::acao(const char* caption, void (TFrmConsPadrao::*execute)()) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  connect(action, &QAction::triggered, this,
          guarded(dialogs_, [this, execute] { (this->*execute)(); }));
  return action;
}

void TFrmConsPadrao::ActFecharExecute() {
  close();
}

void TFrmConsPadrao::FormShow() {
  CdsConsulta.close();
  DataConsulta.setDataSet(&CdsConsulta);
  EdtLocalizar->setFocus();
}

void TFrmConsPadrao::FormClose() {
  if (DataConsulta.dataSet() != nullptr) DataConsulta.dataSet()->close();
}

void TFrmConsPadrao::GridDadosTitleClick(int column) {
  OrdenaGridTitulo(CdsConsulta, *GridDados, column);
}

void TFrmConsPadrao::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  Maximiza(*this);
  runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmConsPadrao::closeEvent(QCloseEvent* event) {
  runGuarded(dialogs_, [this] { FormClose(); });
  QDialog::closeEvent(event);
}

}  // namespace ui
