#include "ui/cadastros/frm_credito_simples.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/routines/credito_simples_nacional.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmCreditoSimples::TFrmCreditoSimples(app::Database& database, int idEmpresa,
                                       app::DialogService& dialogs, QWidget* parent)
    : TFrmPadrao(parent), database_(database), idEmpresa_(idEmpresa), dialogs_(dialogs) {
  setWindowTitle(s("Crédito do ICMS (Simples Nacional)"));
  setFixedSize(560, 200);
  LblExplicacao = new QLabel(
      s("Empresa do Simples Nacional: informe a cada mês a alíquota de crédito do ICMS da faixa "
        "de receita do mês (LC 123/2006, art. 23). As notas de CSOSN 101 e 201 levam o crédito "
        "pela alíquota do mês da nota, e são recusadas sem ela."));
  LblExplicacao->setWordWrap(true);
  EdtAliquota = new QLineEdit;
  EdtAliquota->setObjectName(s("EdtAliquota"));
  EdtAliquota->setAlignment(Qt::AlignRight);
  EdtAliquota->setFixedWidth(90);
  EdtAliquota->setPlaceholderText(s("0,00"));
  EdtMes = new QLineEdit;
  EdtMes->setObjectName(s("EdtMes"));
  EdtMes->setFixedWidth(90);
  EdtMes->setMaxLength(7);
  EdtMes->setPlaceholderText(s("MM/AAAA"));
  BtnConfirmar = new QPushButton(s("&Confirmar"));
  BtnConfirmar->setObjectName(s("BtnConfirmar"));
  BtnCancelar = new QPushButton(s("C&ancelar"));
  BtnCancelar->setObjectName(s("BtnCancelar"));

  auto* campos = new QFormLayout;
  campos->addRow(s(app::kCampoAliquotaCreditoSN) + s(" (%)"), EdtAliquota);
  campos->addRow(s(app::kCampoMesCreditoSN), EdtMes);
  auto* botoes = new QHBoxLayout;
  botoes->addStretch();
  botoes->addWidget(BtnConfirmar);
  botoes->addWidget(BtnCancelar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LblExplicacao);
  layout->addLayout(campos);
  layout->addStretch();
  layout->addLayout(botoes);

  const app::CreditoSimplesNacional credito =
      app::creditoSimplesNacionalDaEmpresa(database_, idEmpresa_);
  EdtAliquota->setText(app::textoAliquotaCreditoSN(credito));
  EdtMes->setText(app::textoMesCreditoSN(credito));

  connect(BtnConfirmar, &QPushButton::clicked, this,
          guarded(dialogs_, [this] { BtnConfirmarClick(); }));
  connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmCreditoSimples::BtnConfirmarClick() {
  app::CreditoSimplesNacional credito;
  try {
    credito = app::leCreditoSimplesNacional(EdtAliquota->text(), EdtMes->text());
  } catch (const app::ECreditoSimplesNacional& recusa) {
    dialogs_.warning(QString::fromUtf8(recusa.what()));
    QLineEdit* campo = recusa.doMes() ? EdtMes : EdtAliquota;
    campo->selectAll();
    campo->setFocus();
    return;
  }
  app::gravaCreditoSimplesNacional(database_, idEmpresa_, credito);
  accept();
}

}  // namespace ui
