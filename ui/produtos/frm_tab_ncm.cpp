#include "ui/produtos/frm_tab_ncm.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/forms/ao_sair.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmTabNCM::TFrmTabNCM(app::Database& conexao, app::DialogService& dialogs, QWidget* parent)
    : TFrmPadrao(parent),
      QryNCM(conexao, QString(), s("NCM")),
      DataNCM(dialogs),
      dialogs_(dialogs) {
  setWindowTitle(s("Consultar Código NCM"));
  GrpDescricao = new QGroupBox(s(" Descrição NCM "), this);
  EdtDescricao = new QLineEdit(GrpDescricao);
  EdtDescricao->setObjectName(s("EdtDescricao"));
  auto* grupo = new QVBoxLayout(GrpDescricao);
  grupo->addWidget(EdtDescricao);
  GridNCM = new DBGrid(DataNCM, this);
  GridNCM->setObjectName(s("GridNCM"));
  GridNCM->setRowSelect(true);
  GridNCM->setReadOnly(true);
  // Each column as wide as its values, the description taking the rest.
  GridColumn descricao{s("DESCRICAO"), s("Descrição"), 0, {}};
  descricao.fills = true;
  GridNCM->setColumns(
      {{s("CODIGO"), s("Código"), 0, {}, {}, s("00000000")},
       {s("EXCECAO"), s("Exceção"), 0, {}, {}, s("000")},
       descricao,
       {s("ALIQ_NACIONAL"), s("Aliq. Nacional"), 0, s("##0.00"), {}, s("99,99")},
       {s("ALIQ_IMPORTACAO"), s("Aliq. Importação"), 0, s("##0.00"), {}, s("99,99")}});
  GridNCM->onTitleClick = [this](int coluna) { OrdenaGridTitulo(QryNCM.Cds, *GridNCM, coluna); };
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GrpDescricao);
  layout->addWidget(GridNCM, 1);
  DataNCM.setDataSet(&QryNCM.Cds);
  AoSair(EdtDescricao, dialogs_, [this] { EdtDescricaoExit(); });
  connect(GridNCM, &QAbstractItemView::doubleClicked, this,
          guarded(dialogs_, [this] { GridNCMDblClick(); }));
  GridNCM->installEventFilter(this);
  EdtDescricao->installEventFilter(this);
}

TFrmTabNCM::~TFrmTabNCM() {
  delete GridNCM;
}

void TFrmTabNCM::EdtDescricaoExit() {
  QryNCM.Qry.setSql(
      s("select * from ncm where upper(ncm.descricao) like '%'||upper(:pDesc)||'%' "
        "order by ncm.descricao"));
  QryNCM.Qry.params().clear();
  QryNCM.Qry.params().setValue(s("pDesc"), EdtDescricao->text().trimmed());
  QryNCM.reopen();
  GridNCM->setFocus();
}

void TFrmTabNCM::GridNCMDblClick() {
  app::ClientDataSet& ncm = QryNCM.Cds;
  if (!ncm.active() || ncm.isEmpty()) return;
  sCodigo = ncm.fieldByName(s("CODIGO")).asString().trimmed();
  sExcecao = ncm.fieldByName(s("EXCECAO")).asInteger();
  accept();
}

bool TFrmTabNCM::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(event)->key();
    if (watched == GridNCM && (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)) {
      runGuarded(dialogs_, [this] { GridNCMDblClick(); });
      return true;
    }
    if (watched == EdtDescricao && (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)) {
      GridNCM->setFocus(Qt::TabFocusReason);
      return true;
    }
    if (tecla == Qt::Key_Escape) {
      sCodigo.clear();
      sExcecao = 0;
      reject();
      return true;
    }
  }
  return TFrmPadrao::eventFilter(watched, event);
}

}  // namespace ui
