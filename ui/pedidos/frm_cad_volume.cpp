#include "ui/pedidos/frm_cad_volume.h"

#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>

#include "app/pedidos/lancamento_pedido.h"
#include "ui/form_routines.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmCadVolume::TFrmCadVolume(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                             QWidget* parent)
    : TFrmPadrao(parent), DataVolumes(dialogs), dm_(dmTorvane), dialogs_(dialogs) {
  setWindowTitle(s("Cadastro de volumes para NFe"));
  setFixedSize(520, 260);
  auto* grade = new QGridLayout;
  auto* enterComoTab = new EnterComoTabFilter(this);
  const auto campo = [&](const char* field, const char* caption, int linha, int coluna,
                         int largura) {
    auto* edit = new DBEdit(DataVolumes, s(field), this);
    edit->setObjectName(QStringLiteral("Db") + s(field));
    edit->installEventFilter(enterComoTab);
    grade->addWidget(new QLabel(s(caption), this), linha, coluna);
    grade->addWidget(edit, linha + 1, coluna, 1, largura);
    return edit;
  };
  DbNumItem = campo("NUMITEM", "Volume", 0, 0, 1);
  DbNumItem->setReadOnly(true);
  DbNumItem->setFocusPolicy(Qt::NoFocus);
  DbQuantidade = campo("QUANTIDADE", "Quantidade", 0, 1, 1);
  DbPesoLiquido = campo("PESO_LIQUIDO", "Peso Líquido", 0, 2, 1);
  DbPesoBruto = campo("PESO_BRUTO", "Peso Bruto", 0, 3, 1);
  DbDescricao = campo("DESCRICAO", "Descrição", 2, 0, 4);
  DbDescricao->setUpperCase(true);
  DbEspecificacao = campo("ESPECIFICACAO", "Especificação", 4, 0, 2);
  DbEspecificacao->setUpperCase(true);
  DbMarca = campo("MARCA", "Marca", 4, 2, 2);
  DbMarca->setUpperCase(true);

  Frame = new TFrameConfirmaCancela(this);
  connect(Frame->BtnConfirmar, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnConfirmarClick(); }));
  connect(Frame->BtnCancelar, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnCancelarClick(); }));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grade);
  layout->addStretch();
  layout->addWidget(Frame);
}

TFrmCadVolume::~TFrmCadVolume() {
  const auto filhos = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* filho : filhos)
    delete filho;  // the bound edits go while their data source exists
}

void TFrmCadVolume::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmCadVolume::FormShow() {
  DataVolumes.setDataSet(&dm_.CdsNFeVolumes);
  app::NovoVolumePedido(dm_);
  DbQuantidade->setFocus();
}

// The bound edits write what was typed when the volume is posted.
void TFrmCadVolume::BtnConfirmarClick() {
  if (app::ConfirmaVolumePedido(dm_, dialogs_)) accept();
}

void TFrmCadVolume::BtnCancelarClick() {
  reject();
}

// However it is closed without "Confirmar", the new volume is dropped.
void TFrmCadVolume::reject() {
  app::ClientDataSet& volumes = dm_.CdsNFeVolumes;
  if (volumes.state() == app::TDataSetState::dsEdit ||
      volumes.state() == app::TDataSetState::dsInsert) {
    volumes.cancel();
  }
  TFrmPadrao::reject();
}

}  // namespace ui
