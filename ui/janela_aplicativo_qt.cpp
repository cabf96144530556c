#include "ui/janela_aplicativo_qt.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

namespace ui {

namespace {

QWidget* janelaPrincipal() {
  const QList<QWidget*> janelas = QApplication::topLevelWidgets();
  for (QWidget* janela : janelas) {
    if (qobject_cast<QMainWindow*>(janela) != nullptr && !janela->isHidden()) return janela;
  }
  for (QWidget* janela : janelas) {
    if (janela->windowTitle() == QApplication::applicationDisplayName()) return janela;
  }
  return nullptr;
}

}  // namespace

bool JanelaAplicativoQt::Restaura(quintptr& janela) {
  QWidget* principal = janelaPrincipal();
  janela = principal != nullptr ? static_cast<quintptr>(principal->winId()) : 0;
  if (principal == nullptr) return true;
  if (principal->isMinimized()) {
    principal->setWindowState((principal->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  }
  principal->show();
  principal->raise();
  principal->activateWindow();
  return true;
}

void JanelaAplicativoQt::ProcessaEventos() {
  QCoreApplication::processEvents();
}

}  // namespace ui
