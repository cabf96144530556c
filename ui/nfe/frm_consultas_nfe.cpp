#include "ui/nfe/frm_consultas_nfe.h"

#include <QBoxLayout>
#include <QShowEvent>
#include <QStackedLayout>

#include "app/modules/dm_torvane_cache.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmConsultasNFe::TFrmConsultasNFe(ContextoTelasNFe& contexto, QWidget* parent)
    : TFrmPadrao(parent),
      contexto_(contexto),
      dados_(contexto.conexao, contexto.dmTorvane),
      consultas_(dados_, contexto.dmFiscal, contexto.dialogs, app::gIDEmpresa) {
  setWindowTitle(q("Consultar informações da NFe"));
  setFixedSize(600, 460);
  app::DialogService& dialogs = contexto.dialogs;

  RadioTipo = new QGroupBox(q(" Tipo de Consulta "), this);
  TipoArquivo = new QRadioButton(q("Consultar o Carregamento XML"), RadioTipo);
  TipoRecibo = new QRadioButton(q("Consultar Recibo de Lote"), RadioTipo);
  TipoArquivo->setChecked(true);
  auto* tipos = new QHBoxLayout(RadioTipo);
  tipos->addWidget(TipoArquivo);
  tipos->addWidget(TipoRecibo);

  // Both groups in the same place; the kind of query shows one of them.
  auto* grupos = new QWidget(this);
  auto* pilha = new QStackedLayout(grupos);
  pilha->setStackingMode(QStackedLayout::StackAll);
  GrpArquivo = new QGroupBox(q(" Selecione o Arquivo "), grupos);
  EdtArquivo = new QLineEdit(GrpArquivo);
  EdtArquivo->setObjectName(q("EdtArquivo"));
  SpeedButton1 = new QToolButton(GrpArquivo);
  SpeedButton1->setText(q("..."));
  auto* arquivo = new QHBoxLayout(GrpArquivo);
  arquivo->addWidget(EdtArquivo, 1);
  arquivo->addWidget(SpeedButton1);
  GrpRecibo = new QGroupBox(q(" Informe o Número do Lote "), grupos);
  EdtRecibo = new QLineEdit(GrpRecibo);
  EdtRecibo->setObjectName(q("EdtRecibo"));
  auto* recibo = new QHBoxLayout(GrpRecibo);
  recibo->addWidget(EdtRecibo, 1);
  pilha->addWidget(GrpArquivo);
  pilha->addWidget(GrpRecibo);

  BitBtn1 = new QPushButton(q("Consultar"), this);
  BitBtn1->setAutoDefault(false);
  BitBtn1->setMinimumHeight(28);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(q("Memo1"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(RadioTipo);
  layout->addWidget(grupos);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(BitBtn1);
  layout->addLayout(botoes);
  layout->addWidget(Memo1, 1);

  for (QRadioButton* tipo : {TipoArquivo, TipoRecibo})
    connect(tipo, &QRadioButton::toggled, this, guarded(dialogs, [this] { RadioTipoClick(); }));
  connect(SpeedButton1, &QToolButton::clicked, this,
          guarded(dialogs, [this] { SpeedButton1Click(); }));
  connect(BitBtn1, &QPushButton::clicked, this, guarded(dialogs, [this] { BitBtn1Click(); }));
  RadioTipoClick();
}

void TFrmConsultasNFe::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(contexto_.dialogs, [this] { FormShow(); });
}

void TFrmConsultasNFe::FormShow() {
  consultas_.Abre();
  RadioTipoClick();
}

void TFrmConsultasNFe::RadioTipoClick() {
  GrpArquivo->setVisible(TipoArquivo->isChecked());
  GrpRecibo->setVisible(TipoRecibo->isChecked());
}

void TFrmConsultasNFe::SpeedButton1Click() {
  app::OpenFileOptions opcoes;
  opcoes.defaultExt = q(".xml");
  opcoes.filter = q("Arquivos XML|*.xml|Todos os arquivos|*.*");
  opcoes.title = q("Selecione o XML da NFe");
  if (const std::optional<QString> arquivo = contexto_.dialogs.openFileName(opcoes))
    EdtArquivo->setText(*arquivo);
}

void TFrmConsultasNFe::BitBtn1Click() {
  std::string resposta;
  const app::nfe::Resultado r = TipoArquivo->isChecked()
                                    ? consultas_.ConsultaArquivo(EdtArquivo->text(), resposta)
                                    : consultas_.ConsultaRecibo(EdtRecibo->text(), resposta);
  if (r.concluido()) Memo1->setPlainText(QString::fromStdString(resposta));
}

}  // namespace ui
