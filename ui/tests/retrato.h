#pragma once
// Pictures of a window at a point of a test, for people to look at: written as
// "<EMISSOR_RETRATOS>/<nome>.png" when that variable names a folder (scripts/screenshots.sh sets
// it), nothing otherwise. A message box the program would show is pictured the way the
// program's dialog service shows it.

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace uitest {

inline void retrata(QWidget& janela, const char* nome) {
  const char* pasta = std::getenv("EMISSOR_RETRATOS");
  if (pasta == nullptr || *pasta == '\0') return;
  QDir().mkpath(QString::fromUtf8(pasta));
  QApplication::processEvents();
  janela.grab().save(
      QDir(QString::fromUtf8(pasta)).filePath(QString::fromUtf8(nome) + QStringLiteral(".png")));
}

// Window `janela` with dialog `dialogo` over it where the screen shows it.
inline void retrataComDialogo(QWidget& janela, QWidget& dialogo, const char* nome) {
  const char* pasta = std::getenv("EMISSOR_RETRATOS");
  if (pasta == nullptr || *pasta == '\0') return;
  QDir().mkpath(QString::fromUtf8(pasta));
  QApplication::processEvents();
  QPixmap quadro = janela.grab();
  {
    QPainter pintor(&quadro);
    pintor.drawPixmap(dialogo.geometry().topLeft() - janela.geometry().topLeft(), dialogo.grab());
  }
  quadro.save(
      QDir(QString::fromUtf8(pasta)).filePath(QString::fromUtf8(nome) + QStringLiteral(".png")));
}

inline void retrataMensagem(const QString& texto, const char* nome) {
  if (std::getenv("EMISSOR_RETRATOS") == nullptr) return;
  QMessageBox caixa(QMessageBox::Information, QStringLiteral("Emissor de NFe"), texto,
                    QMessageBox::Ok);
  caixa.show();
  retrata(caixa, nome);
}

}  // namespace uitest
