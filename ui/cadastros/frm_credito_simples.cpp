#include "ui/cadastros/frm_credito_simples.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/routines/credito_simples_nacional.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/routines/regime_da_empresa.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

TFrmCreditoSimples::TFrmCreditoSimples(app::Database& database, int idEmpresa,
                                       std::filesystem::path pastaPrograma,
                                       app::DialogService& dialogs, QWidget* parent)
    : TFrmPadrao(parent),
      database_(database),
      idEmpresa_(idEmpresa),
      pastaPrograma_(std::move(pastaPrograma)),
      dialogs_(dialogs) {
  setWindowTitle(s("Tributação da empresa"));
  setFixedSize(560, 260);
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
  CmbIncidencia = new QComboBox;
  CmbIncidencia->setObjectName(s("CmbIncidencia"));
  CmbIncidencia->addItem(s("(não informada)"), QString());
  CmbIncidencia->addItem(s("0 - Não cumulativa (lucro real)"), s("0"));
  CmbIncidencia->addItem(s("1 - Cumulativa (lucro presumido)"), s("1"));
  CmbIncidencia->addItem(s("2 - Não cumulativa e cumulativa"), s("2"));
  BtnConfirmar = new QPushButton(s("&Confirmar"));
  BtnConfirmar->setObjectName(s("BtnConfirmar"));
  BtnCancelar = new QPushButton(s("C&ancelar"));
  BtnCancelar->setObjectName(s("BtnCancelar"));

  auto* campos = new QFormLayout;
  campos->addRow(s(app::kCampoAliquotaCreditoSN) + s(" (%)"), EdtAliquota);
  campos->addRow(s(app::kCampoMesCreditoSN), EdtMes);
  campos->addRow(s("Incidência do PIS e da COFINS (regime normal)"), CmbIncidencia);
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
  // The Simples Nacional pays PIS and COFINS in its monthly tax: no incidence to give.
  regimeNormal_ = app::regimeDaNotaDaEmpresa(database_, idEmpresa_) == fiscal::crtRegimeNormal;
  CmbIncidencia->setEnabled(regimeNormal_);
  if (const auto incidencia = app::incidenciaInformada(pastaPrograma_)) {
    CmbIncidencia->setCurrentIndex(
        CmbIncidencia->findData(QString::number(static_cast<int>(*incidencia))));
  }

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
  const fiscal::TpcnCRT regime = app::regimeDaNotaDaEmpresa(database_, idEmpresa_);
  if (const auto recusa = app::recusaCreditoForaDoSimples(regime, credito)) {
    dialogs_.warning(*recusa);
    EdtAliquota->selectAll();
    EdtAliquota->setFocus();
    return;
  }
  const std::optional<app::IncidenciaPisCofins> incidencia =
      app::incidenciaDoTexto(CmbIncidencia->currentData().toString());
  if (regimeNormal_ && !incidencia) {
    dialogs_.warning(
        s("Informe a Incidência do PIS e da COFINS da empresa do regime normal (0 não "
          "cumulativa, do lucro real; 1 cumulativa, do lucro presumido; 2 as duas), como o "
          "contador indicar: ela decide o PIS e a COFINS das devoluções de clientes e a "
          "EFD-Contribuições."));
    CmbIncidencia->setFocus();
    return;
  }
  app::gravaCreditoSimplesNacional(database_, idEmpresa_, credito);
  if (regimeNormal_) app::gravaIncidencia(pastaPrograma_, *incidencia);
  accept();
}

}  // namespace ui
