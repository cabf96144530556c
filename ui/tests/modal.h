#pragma once
// Runs `script` on the next modal dialog once it is up, and rejects that dialog if it is still
// open after `timeoutMs`, so no test waits for a click that never comes.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace uitest {

inline void quandoModalAbrir(std::function<void(QDialog*)> script, int timeoutMs = 5000) {
  auto alvo = std::make_shared<QPointer<QDialog>>();
  QTimer::singleShot(0, [alvo, script = std::move(script)] {
    *alvo = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (*alvo) script(*alvo);
  });
  QTimer::singleShot(timeoutMs, [alvo] {
    QDialog* dialogo =
        *alvo ? alvo->data() : qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialogo != nullptr && dialogo->isVisible()) dialogo->reject();
  });
}

}  // namespace uitest
