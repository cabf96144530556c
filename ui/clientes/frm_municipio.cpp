#include "ui/clientes/frm_municipio.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>

#include "ui/form_routines.h"
#include "ui/forms/ao_sair.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmMunicipio::TFrmMunicipio(app::Database& conexao, app::TDmClientes& dmClientes,
                             app::DialogService& dialogs, QWidget* parent)
    : TFrmPadrao(parent),
      Municipios(conexao, QString(), QStringLiteral("COD_MUN_IBGE")),
      DataMunicipio(dialogs),
      dmClientes_(dmClientes),
      dialogs_(dialogs) {
  setWindowTitle(s("Localizar Código do Município"));
  CbxUF = new QComboBox(this);
  CbxUF->setObjectName(s("CbxUF"));
  CbxUF->setMinimumWidth(70);
  EdtCidade = new QLineEdit(this);
  EdtCidade->setObjectName(s("EdtCidade"));
  EdtCidade->setMaxLength(50);
  GridMunicipio = new DBGrid(DataMunicipio, this);
  GridMunicipio->setObjectName(s("GridMunicipio"));
  GridMunicipio->setRowSelect(true);
  GridMunicipio->setReadOnly(true);
  GridMunicipio->setColumns({{s("COD_UF"), s("Cód. UF"), 60, {}},
                             {s("COD_MUNICIPIO"), s("Cód. Município"), 95, {}},
                             {s("MUNICIPIO"), s("Município"), 330, {}},
                             {s("UF_SIGLA"), s("UF"), 40, {}}});

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(s("UF"), this), 0, 0);
  layout->addWidget(new QLabel(s("Cidade"), this), 0, 1);
  layout->addWidget(CbxUF, 1, 0);
  layout->addWidget(EdtCidade, 1, 1);
  layout->addWidget(GridMunicipio, 2, 0, 1, 2);
  layout->setColumnStretch(1, 1);

  auto* enterComoTab = new EnterComoTabFilter(this);
  CbxUF->installEventFilter(enterComoTab);
  EdtCidade->installEventFilter(enterComoTab);
  AoSair(EdtCidade, dialogs_, [this] { EdtCidadeExit(); });
  connect(GridMunicipio, &QAbstractItemView::doubleClicked, this,
          guarded(dialogs_, [this] { Escolhe(); }));
  GridMunicipio->installEventFilter(this);
}

TFrmMunicipio::~TFrmMunicipio() {
  delete GridMunicipio;
}

void TFrmMunicipio::showEvent(QShowEvent* event) {
  TFrmPadrao::showEvent(event);
  if (!event->spontaneous()) runGuarded(dialogs_, [this] { FormShow(); });
}

void TFrmMunicipio::FormShow() {
  sCodCidade.clear();
  sNomeCidade.clear();
  DataMunicipio.setDataSet(&Municipios.Cds);
  CbxUF->clear();
  dmClientes_.Dados_UF();
  app::ClientDataSet& estados = dmClientes_.CdsUF;
  // Abroad (EX) has no IBGE municipality to pick: a customer abroad takes its country instead.
  for (estados.first(); !estados.eof(); estados.next()) {
    const QString uf = estados.fieldByName(s("UF")).asString().trimmed();
    if (uf != u"EX") CbxUF->addItem(uf);
  }
  CbxUF->setFocus();
}

void TFrmMunicipio::EdtCidadeExit() {
  Municipios.Qry.setSql(
      s("select * from cod_mun_ibge c where upper(c.uf_sigla) = :pUF "
        "and upper(c.municipio) like cast(:pMunicipio as varchar(200)) order by c.municipio"));
  Municipios.Qry.params().clear();
  Municipios.Qry.params().setValue(s("pUF"), CbxUF->currentText().trimmed().toUpper());
  Municipios.Qry.params().setValue(s("pMunicipio"),
                                   u'%' + EdtCidade->text().trimmed().toUpper() + u'%');
  Municipios.reopen();
  GridMunicipio->setFocus();
}

void TFrmMunicipio::Escolhe() {
  app::ClientDataSet& municipios = Municipios.Cds;
  if (!municipios.active() || municipios.isEmpty()) return;
  sCodCidade = municipios.fieldByName(s("COD_UF")).asString().trimmed() +
               municipios.fieldByName(s("COD_MUNICIPIO")).asString().trimmed();
  sNomeCidade = municipios.fieldByName(s("MUNICIPIO")).asString().trimmed();
  accept();
}

bool TFrmMunicipio::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GridMunicipio && event->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(event)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      runGuarded(dialogs_, [this] { Escolhe(); });
      return true;
    }
    if (tecla == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return TFrmPadrao::eventFilter(watched, event);
}

}  // namespace ui
