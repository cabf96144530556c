#include "ui/frm_menu_nfe.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPixmap>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/modules/dm_torvane_cache.h"
#include "ui/form_routines.h"
#include "ui/frm_login_usuario.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

// The start of the program, logged beside it (emissor-nfe.log).
Q_LOGGING_CATEGORY(lcInicio, "emissor.inicio", QtInfoMsg)

// A flat toolbar button with its caption under the desktop theme's icon `tema` (the style's
// `padrao` where the desktop has no icon theme).
QToolButton* botaoDaBarra(QWidget* pai, const QString& nome, const QString& texto,
                          const QString& tema, QStyle::StandardPixmap padrao) {
  auto* botao = new QToolButton(pai);
  botao->setObjectName(nome);
  botao->setAutoRaise(true);
  botao->setFixedSize(77, 66);
  botao->setText(texto);
  botao->setIcon(QIcon::fromTheme(tema, pai->style()->standardIcon(padrao)));
  botao->setIconSize(QSize(32, 32));
  botao->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  return botao;
}

}  // namespace

TFrmMenuNFe::TFrmMenuNFe(MenuNFeContexto contexto, QWidget* parent)
    : QMainWindow(parent), contexto_(std::move(contexto)) {
  setWindowTitle(QStringLiteral("VERANTIX 18 - EMISSOR DE NFE 3.00 - 3.10 - 4.00"));
  resize(857, 536);
  QPalette fundo = palette();
  fundo.setColor(QPalette::Window, Qt::white);
  setPalette(fundo);
  setAutoFillBackground(true);

  auto* area = new QWidget(this);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel1 = new QWidget(area);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(72);
  auto* barra = new QHBoxLayout(Panel1);
  barra->setContentsMargins(3, 3, 3, 3);
  SpeedButton1 = botaoDaBarra(Panel1, QStringLiteral("SpeedButton1"), QStringLiteral("Gerar NFe"),
                              QStringLiteral("document-new"), QStyle::SP_FileIcon);
  SpeedButton1->setToolTip(QStringLiteral("Gerar NFe"));
  SpeedButton2 = botaoDaBarra(Panel1, QStringLiteral("SpeedButton2"), QStringLiteral("Sair"),
                              QStringLiteral("application-exit"), QStyle::SP_DialogCloseButton);
  barra->addWidget(SpeedButton1);
  barra->addWidget(SpeedButton2);
  barra->addStretch();
  ImgLogo = new QLabel(area);
  ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
  ImgLogo->setScaledContents(true);
  ImgLogo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  ImgLogo->setVisible(false);
  layout->addWidget(Panel1);
  layout->addWidget(ImgLogo, 1);
  layout->addStretch();
  setCentralWidget(area);

  QMenu* arquivo = menuBar()->addMenu(QStringLiteral("&Arquivo"));
  GerarNFe1 = arquivo->addAction(QStringLiteral("Gerar NFe"));
  CancelamentoNFe1 = arquivo->addAction(QStringLiteral("Cancelamento NFe"));
  InutilizarNmerao1 = arquivo->addAction(QStringLiteral("Inutilizar Numeração"));
  arquivo->addSeparator();
  CreditoSimples1 = arquivo->addAction(QStringLiteral("Tributação da empresa"));
  Sair1 = menuBar()->addAction(QStringLiteral("&Sair"));

  const std::array<int, 5> larguras{80, 80, 100, 200, 400};
  for (std::size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setFixedWidth(larguras[i]);
    StatusBar1[i]->setFrameShape(QFrame::Panel);
    StatusBar1[i]->setFrameShadow(QFrame::Sunken);
    if (i < 3) StatusBar1[i]->setAlignment(Qt::AlignCenter);
    statusBar()->addWidget(StatusBar1[i]);
  }

  app::DialogService& dialogs = contexto_.dialogs;
  connect(GerarNFe1, &QAction::triggered, this, guarded(dialogs, [this] { GerarNFe1Click(); }));
  connect(SpeedButton1, &QToolButton::clicked, this,
          guarded(dialogs, [this] { GerarNFe1Click(); }));
  connect(InutilizarNmerao1, &QAction::triggered, this,
          guarded(dialogs, [this] { InutilizarNmerao1Click(); }));
  connect(CreditoSimples1, &QAction::triggered, this,
          guarded(dialogs, [this] { CreditoSimples1Click(); }));
  connect(SpeedButton2, &QToolButton::clicked, this,
          guarded(dialogs, [this] { SpeedButton2Click(); }));
  connect(Sair1, &QAction::triggered, this, guarded(dialogs, [this] { SpeedButton2Click(); }));

  // FormCreate.
  app::gModeloDocumento = 0;
  const QPixmap logo(
      QString::fromStdString((contexto_.executableDir / "imagens" / "fundosys.jpg").string()));
  if (!logo.isNull()) {
    ImgLogo->setPixmap(logo);
    ImgLogo->setVisible(true);
  }

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, guarded(dialogs, [this] { Timer1Timer(); }));
  Timer1->start();
}

TFrmMenuNFe::~TFrmMenuNFe() = default;

void TFrmMenuNFe::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) return;
  Maximiza(*this);
  if (contexto_.leArquivoINI) runGuarded(contexto_.dialogs, contexto_.leArquivoINI);
}

void TFrmMenuNFe::Timer1Timer() {
  Timer1->stop();
  app::ExecutaInicializacao(contexto_.dados, *this, contexto_.dialogs);
}

namespace {

// Creates the screen into `variavel` with `cria`, shows it modally and frees it, also when
// showing it throws.
void abreModal(std::unique_ptr<QDialog>& variavel,
               const std::function<std::unique_ptr<QDialog>(QWidget*)>& cria, QWidget* parent) {
  if (!cria) return;
  struct Libera {
    std::unique_ptr<QDialog>& tela;
    ~Libera() { tela.reset(); }
  } libera{variavel};
  variavel = cria(parent);
  variavel->exec();
}

}  // namespace

void TFrmMenuNFe::GerarNFe1Click() {
  abreModal(FrmGeraNFe, contexto_.criaGeraNFe, this);
}

void TFrmMenuNFe::InutilizarNmerao1Click() {
  abreModal(FrmInutiliza, contexto_.criaInutiliza, this);
}

void TFrmMenuNFe::CreditoSimples1Click() {
  abreModal(FrmCreditoSimples, contexto_.criaCreditoSimples, this);
}

void TFrmMenuNFe::SpeedButton2Click() {
  encerraAplicacao();
}

void TFrmMenuNFe::mostraEspera(const QString& texto) {
  espera_ = std::make_unique<TFormMensagem>(texto, 550, 150, QColor(Qt::black),
                                            QColor(0xC0, 0xC0, 0xC0), false);
  espera_->mostrar();
  repaint();
}

void TFrmMenuNFe::fechaEspera() {
  if (!espera_) return;
  espera_->destruir();
  espera_.reset();
}

std::optional<app::SessaoLogin> TFrmMenuNFe::executaLogin() {
  if (contexto_.login) return contexto_.login();
  auto FrmLoginUsuario = std::make_unique<TFrmLoginUsuario>(contexto_.usuarios, contexto_.empresas,
                                                            contexto_.dialogs, this);
  FrmLoginUsuario->setSOK(false);
  // Once the login shows, the log says so: how long a start took to reach it is read there.
  QTimer::singleShot(0, FrmLoginUsuario.get(), [] { qCInfo(lcInicio, "Janela de login aberta."); });
  FrmLoginUsuario->exec();
  if (!FrmLoginUsuario->sOK()) return std::nullopt;
  return FrmLoginUsuario->sessao();
}

void TFrmMenuNFe::mostraStatus(int painel, const QString& texto) {
  QLabel* rotulo = StatusBar1.at(static_cast<std::size_t>(painel));
  rotulo->setText(texto);
  // A text longer than its panel (a long company name) widens the panel instead of being cut.
  const int largura = rotulo->fontMetrics().horizontalAdvance(texto) + 2 * rotulo->frameWidth() +
                      rotulo->fontMetrics().averageCharWidth() * 2;
  if (largura > rotulo->width()) rotulo->setFixedWidth(largura);
}

void TFrmMenuNFe::encerraAplicacao() {
  if (contexto_.encerra)
    contexto_.encerra();
  else
    QCoreApplication::quit();
}

}  // namespace ui
