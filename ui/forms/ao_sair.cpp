#include "ui/forms/ao_sair.h"

#include <QFocusEvent>

#include "ui/data/db_controls.h"
#include "ui/handler_guard.h"

namespace ui {

namespace {

class FiltroSaida final : public QObject {
 public:
  FiltroSaida(QWidget* controle, app::DialogService& dialogs, std::function<void()> handler)
      : QObject(controle), controle_(controle), dialogs_(dialogs), handler_(std::move(handler)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == controle_ && event->type() == QEvent::FocusOut) {
      // Only the operator's moves: a focus the program gives (a control refusing its value
      // takes it back) or a window taking it leaves no control.
      const Qt::FocusReason motivo = static_cast<QFocusEvent*>(event)->reason();
      if (motivo == Qt::MouseFocusReason || motivo == Qt::TabFocusReason ||
          motivo == Qt::BacktabFocusReason || motivo == Qt::ShortcutFocusReason) {
        if (auto* edit = dynamic_cast<DBEdit*>(controle_)) edit->commit();
        // A posted call, not a timer: it also runs inside a modal window opened by another
        // control's exit handler.
        QMetaObject::invokeMethod(
            this, [this] { runGuarded(dialogs_, handler_); }, Qt::QueuedConnection);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* controle_;
  app::DialogService& dialogs_;
  std::function<void()> handler_;
};

}  // namespace

void AoSair(QWidget* controle, app::DialogService& dialogs, std::function<void()> handler) {
  controle->installEventFilter(new FiltroSaida(controle, dialogs, std::move(handler)));
}

}  // namespace ui
