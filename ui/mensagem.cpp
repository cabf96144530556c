#include "ui/mensagem.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QThread>

namespace ui {

namespace {

void pintaAgora(QWidget* janela) {
  janela->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

TFormMensagem::TFormMensagem() {
  mensagem = QStringLiteral("Aguarde o processamento dos dados...");
  criaJanela(Qt::Dialog | Qt::FramelessWindowHint);
  corFonte = QColor(Qt::red);
  corPainel = QApplication::palette().color(QPalette::Button);
  formMensagem->resize(largura, altura);
  criaPainel(10);
  centraliza();
}

TFormMensagem::TFormMensagem(const QString& pMensagem, int pLargura, int pAltura,
                             const QColor& pCorFonte, const QColor& pCorPainel, bool pBotao) {
  mensagem = pMensagem;
  criaJanela(Qt::Dialog | Qt::FramelessWindowHint);
  setLargura(pLargura);
  setAltura(pAltura);
  corFonte = pCorFonte;
  corPainel = pCorPainel;
  formMensagem->resize(largura, altura);
  criaPainel(14);
  if (pBotao) {
    botao = new QPushButton(QStringLiteral("OK"), display);
    botao->resize(75, botao->sizeHint().height());
    botao->move(qRound(formMensagem->width() / 2.0) - qRound(botao->width() / 2.0),
                display->height() - 20);
    botao->setFocus();
  }
  centraliza();
}

TFormMensagem::TFormMensagem(const QString& pMensagem, const QString& /*pTipoJanela*/) {
  mensagem = pMensagem;
  criaJanela(Qt::Dialog);
  texto = new QLabel(mensagem, formMensagem.get());
  QFont fonte = texto->font();
  fonte.setBold(true);
  texto->setFont(fonte);
  texto->adjustSize();
  texto->resize(texto->width() + 30, texto->height() + 60);
  texto->move(10, texto->y());
  largura = texto->width() + 50;
  altura = texto->height() + 50;
  formMensagem->setFixedSize(largura, altura);
  texto->move((largura - texto->width()) / 2, (altura - texto->height()) / 2);
  button = new QPushButton(QStringLiteral("OK"), formMensagem.get());
  button->setGeometry((largura - 50) / 2, (altura + 25) / 2, 50, 25);
  QObject::connect(button, &QPushButton::clicked, formMensagem.get(), [this] { clicou(); });
  centraliza();
}

TFormMensagem::~TFormMensagem() = default;

void TFormMensagem::criaJanela(Qt::WindowFlags flags) {
  formMensagem = std::make_unique<QDialog>(nullptr, flags);
  formMensagem->setWindowTitle(QApplication::applicationDisplayName());
}

void TFormMensagem::criaPainel(int pontos) {
  borda = new QFrame(formMensagem.get());
  borda->setFrameShape(QFrame::Box);
  borda->setGeometry(0, 0, largura, altura);
  display = new QLabel(mensagem, formMensagem.get());
  display->setGeometry(0, 0, largura, altura);
  display->setAlignment(Qt::AlignCenter);
  display->setWordWrap(true);
  display->setAutoFillBackground(true);
  QPalette cores = display->palette();
  cores.setColor(QPalette::Window, corPainel);
  cores.setColor(QPalette::WindowText, corFonte);
  display->setPalette(cores);
  QFont fonte = display->font();
  fonte.setBold(true);
  fonte.setPointSize(pontos);
  display->setFont(fonte);
}

void TFormMensagem::centraliza() {
  const QScreen* tela = QGuiApplication::primaryScreen();
  if (tela == nullptr) return;
  QRect area = formMensagem->frameGeometry();
  area.moveCenter(tela->availableGeometry().center());
  formMensagem->move(area.topLeft());
}

void TFormMensagem::mostrar() {
  formMensagem->show();
  pintaAgora(formMensagem.get());
}

void TFormMensagem::mostrar(int pSegundos) {
  mostrar();
  QThread::msleep(static_cast<unsigned long>(pSegundos) * 1000UL);
  formMensagem->close();
}

void TFormMensagem::mostrarFixo() {
  formMensagem->raise();
  formMensagem->activateWindow();
  formMensagem->exec();
}

void TFormMensagem::clicou() {
  formMensagem->close();
}

void TFormMensagem::destruir() {
  if (!formMensagem) return;
  formMensagem->repaint();
  formMensagem.reset();
  borda = nullptr;
  display = nullptr;
  botao = nullptr;
  texto = nullptr;
  button = nullptr;
}

}  // namespace ui
