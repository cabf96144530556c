#include "ui/mensagem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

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

// Every box of the service is a dialog of the window the operator is in: parented to it, modal
// to it, centred on it, in front and with the keyboard; also when the display left the program
// without an active window (a dialog of it just closed), where a box without its window would
// open wherever the display puts it and block the window from behind. Its buttons answer the
// keyboard: Escape gives the "no" of a question, Tab reaches the input box's buttons.
TEST(QtDialogService, EveryBoxIsADialogOfTheOperatorsWindow) {
  QDialog janela;
  janela.setWindowTitle(QStringLiteral("Lançamento de pedidos"));
  janela.setGeometry(100, 80, 700, 500);
  janela.show();
  janela.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
  ui::QtDialogService dialogos;

  // Checks the box up now and answers it with `tecla` on the widget with the focus.
  const auto responde = [&janela](std::function<void(QDialog*)> extra, Qt::Key tecla) {
    QTimer::singleShot(0, [&janela, extra, tecla] {
      auto* caixa = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(caixa, nullptr);
      EXPECT_TRUE(caixa->isVisible());
      EXPECT_EQ(caixa->parentWidget(), &janela);
      EXPECT_TRUE(caixa->isModal());
      EXPECT_TRUE(QTest::qWaitFor([caixa] { return QApplication::activeWindow() == caixa; }))
          << "in front, with the keyboard";
      EXPECT_GE(caixa->width(), caixa->minimumSizeHint().width());
      EXPECT_TRUE(janela.geometry().contains(caixa->geometry().center()));
      if (extra) extra(caixa);
      QWidget* foco = caixa->focusWidget() ? caixa->focusWidget() : caixa;
      QTest::keyClick(foco, tecla);
      if (caixa->isVisible()) caixa->reject();  // never left waiting
    });
  };

  for (const bool semJanelaAtiva : {false, true}) {
    SCOPED_TRACE(semJanelaAtiva ? "no active window" : "the window active");
    if (semJanelaAtiva) {
      QDialog outra;
      outra.show();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&outra));
      outra.hide();
      QApplication::processEvents();
      ASSERT_EQ(QApplication::activeWindow(), nullptr);
    }
    responde({}, Qt::Key_Escape);
    EXPECT_EQ(dialogos.messageBox(QStringLiteral("Confirma o fechamento do pedido?"),
                                  QStringLiteral("Emissor de NFe"), app::MessageIcon::question,
                                  app::MessageButtons::yesNo),
              app::MessageAnswer::no);
    responde({}, Qt::Key_Return);
    EXPECT_EQ(dialogos.messageBox(QStringLiteral("Confirma o fechamento do pedido?"),
                                  QStringLiteral("Emissor de NFe"), app::MessageIcon::question,
                                  app::MessageButtons::yesNo),
              app::MessageAnswer::yes);
    responde({}, Qt::Key_Escape);
    EXPECT_EQ(dialogos.messageBox(QStringLiteral("Pedido fechado com sucesso!!!"),
                                  QStringLiteral("Emissor de NFe"), app::MessageIcon::information,
                                  app::MessageButtons::ok),
              app::MessageAnswer::ok);
    responde(
        [](QDialog* caixa) {
          EXPECT_GE(caixa->width(), 420) << "a 44-digit key typed whole";
          auto* texto = caixa->findChild<QLineEdit*>();
          ASSERT_NE(texto, nullptr);
          EXPECT_TRUE(texto->hasFocus());
          QList<QPushButton*> botoes = caixa->findChildren<QPushButton*>();
          ASSERT_EQ(botoes.size(), 2);
          QTest::keyClick(texto, Qt::Key_Tab);
          EXPECT_TRUE(botoes[0]->hasFocus() || botoes[1]->hasFocus()) << "Tab reaches a button";
        },
        Qt::Key_Escape);
    EXPECT_EQ(dialogos.inputBox(QStringLiteral("Nota referenciada"),
                                QStringLiteral("Chave de acesso"), QString()),
              std::nullopt);
  }
}

// A dialog that lives apart (made once, parented to its own window) and is shown as a dialog of
// another window: that window freed while the dialog is open closes the dialog and gives it back
// to its own parent, never frees it; asked again while open, it stays open once, for its first
// caller, and goes back to its own parent when closed.
TEST(QtDialogService, ADialogThatLivesApartOutlivesTheWindowItWasShownOn) {
  QDialog casa;
  QDialog dialogo(&casa);
  auto* dono = new QDialog;
  dono->setGeometry(100, 80, 700, 500);
  dono->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dono));

  QTimer::singleShot(0, [&dialogo, dono] {
    EXPECT_TRUE(dialogo.isVisible());
    EXPECT_EQ(dialogo.parentWidget(), dono);
    delete dono;
  });
  EXPECT_EQ(ui::ExecDaJanela(dialogo, dono), QDialog::Rejected);
  EXPECT_EQ(dialogo.parentWidget(), &casa);
  EXPECT_FALSE(dialogo.isVisible());

  QDialog janela;
  janela.setGeometry(100, 80, 700, 500);
  janela.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
  QDialog outra;
  std::optional<int> segunda;
  QTimer::singleShot(0, [&] {
    segunda = ui::ExecDaJanela(dialogo, &outra);
    EXPECT_TRUE(dialogo.isVisible()) << "the open dialog stays open";
    EXPECT_EQ(dialogo.parentWidget(), &janela);
    dialogo.accept();
  });
  EXPECT_EQ(ui::ExecDaJanela(dialogo, &janela), QDialog::Accepted);
  EXPECT_EQ(segunda, QDialog::Rejected);
  EXPECT_EQ(dialogo.parentWidget(), &casa);
}

}  // namespace
