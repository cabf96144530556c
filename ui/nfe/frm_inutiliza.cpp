#include "ui/nfe/frm_inutiliza.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>

#include "app/modules/dm_torvane_cache.h"
#include "ui/forms/frames_botoes.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmInutiliza::TFrmInutiliza(ContextoTelasNFe& contexto, QWidget* parent)
    : TFrmPadrao(parent),
      contexto_(contexto),
      dados_(contexto.conexao, contexto.dmTorvane),
      inutilizacao_(dados_, contexto.dmFiscal, contexto.dialogs, app::gIDEmpresa) {
  setWindowTitle(q("Inutilização de NFe"));
  setFixedSize(560, 440);
  app::DialogService& dialogs = contexto.dialogs;

  auto* campos = new QGridLayout;
  const auto campo = [&](int linha, int coluna, const char* rotulo, const char* nome, int tamanho) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(q(nome));
    edit->setMaxLength(tamanho);
    campos->addWidget(new QLabel(q(rotulo), this), linha, coluna);
    campos->addWidget(edit, linha + 1, coluna);
    return edit;
  };
  EdtCNPJ = campo(0, 0, "CNPJ", "EdtCNPJ", 18);
  EdtModelo = campo(0, 1, "Modelo", "EdtModelo", 2);
  EdtSerie = campo(0, 2, "Serie", "EdtSerie", 3);
  EdtAno = campo(0, 3, "Ano", "EdtAno", 4);
  EdtInicio = campo(2, 0, "Num. Inicial", "EdtInicio", 9);
  EdtFinal = campo(2, 1, "Num. Final", "EdtFinal", 9);
  campos->setColumnStretch(0, 3);
  MemoJustifica = new QPlainTextEdit(this);
  MemoJustifica->setObjectName(q("MemoJustifica"));
  MemoJustifica->setMaximumHeight(70);

  GrpRetorno = new QGroupBox(q(" Retorno "), this);
  MemoRetorno = new QPlainTextEdit(GrpRetorno);
  MemoRetorno->setObjectName(q("MemoRetorno"));
  MemoRetorno->setReadOnly(true);
  auto* retorno = new QVBoxLayout(GrpRetorno);
  retorno->addWidget(MemoRetorno);

  ActEnviar = new QAction(q("Enviar Informações"), this);
  ActFechar = new QAction(q("Fechar"), this);
  BtnEnviar = new QPushButton(this);
  BtnFechar = new QPushButton(this);
  for (QPushButton* b : {BtnEnviar, BtnFechar}) {
    b->setAutoDefault(false);
    b->setMinimumSize(130, 30);
  }
  LigaBotao(BtnEnviar, ActEnviar);
  LigaBotao(BtnFechar, ActFechar);
  connect(ActEnviar, &QAction::triggered, this, guarded(dialogs, [this] { ActEnviarExecute(); }));
  connect(ActFechar, &QAction::triggered, this, guarded(dialogs, [this] { ActFecharExecute(); }));

  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(BtnEnviar);
  botoes->addWidget(BtnFechar);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(campos);
  layout->addWidget(new QLabel(q("Justificativa"), this));
  layout->addWidget(MemoJustifica);
  layout->addWidget(GrpRetorno, 1);
  layout->addLayout(botoes);
}

void TFrmInutiliza::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(contexto_.dialogs, [this] { FormShow(); });
}

void TFrmInutiliza::FormShow() {
  inutilizacao_.Abre();
  const app::nfe::FaixaInutilizacao sugerida = inutilizacao_.Sugerida(contexto_.relogio.now());
  EdtCNPJ->setText(sugerida.cnpj);
  EdtModelo->setText(sugerida.modelo);
  EdtSerie->setText(sugerida.serie);
  EdtAno->setText(sugerida.ano);
}

void TFrmInutiliza::ActEnviarExecute() {
  const app::nfe::FaixaInutilizacao faixa{EdtCNPJ->text(),
                                          EdtModelo->text(),
                                          EdtSerie->text(),
                                          EdtAno->text(),
                                          EdtInicio->text(),
                                          EdtFinal->text(),
                                          MemoJustifica->toPlainText()};
  std::string resposta;
  if (inutilizacao_.Inutiliza(faixa, resposta).concluido())
    MemoRetorno->setPlainText(QString::fromStdString(resposta));
}

void TFrmInutiliza::ActFecharExecute() {
  close();
}

}  // namespace ui
