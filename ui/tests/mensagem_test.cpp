#include "ui/mensagem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTimer>

#include "ui/qt_dialog_service.h"
#include "ui/tests/retrato.h"

namespace {

TEST(WaitWindow, SizesTextsAndColours) {
  const QColor prata(0xC0, 0xC0, 0xC0);
  const struct {
    const char* name;
    int largura, altura;
    QSize tamanho;
  } cases[] = {
      {"the start-up's box", 550, 150, {550, 150}},
      {"zero sizes take the defaults", 0, 0, {350, 35}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::TFormMensagem espera(QStringLiteral("Aguarde... enquanto o sistema é inicializado!"),
                             c.largura, c.altura, Qt::black, prata, false);
    espera.mostrar();
    EXPECT_EQ(espera.janela()->size(), c.tamanho);
    EXPECT_TRUE(espera.janela()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(espera.painel()->text(),
              QStringLiteral("Aguarde... enquanto o sistema é inicializado!"));
    EXPECT_EQ(espera.painel()->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(espera.painel()->palette().color(QPalette::Window), prata);
    EXPECT_TRUE(espera.painel()->font().bold());
    EXPECT_EQ(espera.painel()->font().pointSize(), 14);
    EXPECT_EQ(espera.botaoOK(), nullptr);
    EXPECT_TRUE(espera.janela()->isVisible());
    espera.destruir();
    EXPECT_EQ(espera.janela(), nullptr);
  }
}

TEST(WaitWindow, DefaultBoxIsRedOnButtonFace) {
  ui::TFormMensagem espera;
  EXPECT_EQ(espera.janela()->size(), QSize(350, 35));
  EXPECT_EQ(espera.painel()->text(), QStringLiteral("Aguarde o processamento dos dados..."));
  EXPECT_EQ(espera.painel()->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(espera.painel()->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(espera.painel()->font().pointSize(), 10);
}

TEST(WaitWindow, OptionalButtonSitsCentredNearTheBottom) {
  ui::TFormMensagem espera(QStringLiteral("Pronto"), 550, 150, Qt::black, Qt::gray, true);
  ASSERT_NE(espera.botaoOK(), nullptr);
  EXPECT_EQ(espera.botaoOK()->text(), QStringLiteral("OK"));
  EXPECT_EQ(espera.botaoOK()->width(), 75);
  EXPECT_EQ(espera.botaoOK()->x(), 275 - 38);
  EXPECT_EQ(espera.botaoOK()->y(), 130);
}

TEST(WaitWindow, TimedShowBlocksThenCloses) {
  ui::TFormMensagem espera(QStringLiteral("Aguarde"), 0, 0, Qt::black, Qt::gray, false);
  QElapsedTimer relogio;
  relogio.start();
  espera.mostrar(1);
  EXPECT_GE(relogio.elapsed(), 1000);
  EXPECT_FALSE(espera.janela()->isVisible());
}

TEST(WaitWindow, DialogVariantFitsItsTextAndClosesOnOK) {
  ui::TFormMensagem aviso(QStringLiteral("Operação concluída"), QStringLiteral("dialogo"));
  QLabel* texto = aviso.textoDialogo();
  ASSERT_NE(texto, nullptr);
  EXPECT_EQ(aviso.janela()->size(), QSize(texto->width() + 50, texto->height() + 50));
  EXPECT_EQ(aviso.botaoOK()->size(), QSize(50, 25));
  aviso.mostrar();
  aviso.botaoOK()->click();
  EXPECT_FALSE(aviso.janela()->isVisible());
}

}  // namespace

namespace {

// A correction letter's text of up to 1000 characters is typed in a box of several lines that
// wraps it, not on one line.
TEST(QtDialogService, TheTextBoxHasSeveralLinesAndGivesTheTextTyped) {
  const QString texto = QStringLiteral(
      "Correção do endereço de entrega: Rua da Mooca, 50, fundos, Mooca, São Paulo, SP, CEP "
      "03101-000. A mercadoria foi entregue no endereço correto, conforme combinado com o "
      "cliente.");
  bool visto = false;
  QTimer::singleShot(0, [&] {
    auto* dialogo = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialogo, nullptr);
    auto* caixa = dialogo->findChild<QPlainTextEdit*>();
    ASSERT_NE(caixa, nullptr);
    visto = true;
    EXPECT_GE(caixa->height(), 4 * caixa->fontMetrics().lineSpacing());
    caixa->setPlainText(texto);
    uitest::retrata(*dialogo, "CartaCorrecao-Texto");
    dialogo->accept();
  });
  ui::QtDialogService dialogos;
  EXPECT_EQ(dialogos.textBox(QStringLiteral("WebServices Eventos: Carta de Correção"),
                             QStringLiteral("Correção a ser considerada"), {}),
            texto);
  EXPECT_TRUE(visto);
}

}  // namespace
