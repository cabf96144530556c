/*
 * Watches one control and runs a handler after the operator leaves it. The filter is a child of
 * the control, so it lives as long as the control does, and a call still queued when the control
 * dies is dropped by Qt.
 */
#include "ui/pedidos/saida_controle.h"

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
      const Qt::FocusReason motivo = static_cast<QFocusEvent*>(event)->reason();
      if (motivo == Qt::MouseFocusReason || motivo == Qt::TabFocusReason ||
          motivo == Qt::BacktabFocusReason || motivo == Qt::ShortcutFocusReason) {
        // Done at once, ahead of the queued handler, so that the handler finds the new value in
        // the field.
        if (auto* edit = dynamic_cast<DBEdit*>(controle_)) edit->commit();
        // Posted, so it also runs inside a modal window another exit handler opened.
        QMetaObject::invokeMethod(
            this, [this] { runGuarded(dialogs_, handler_); }, Qt::QueuedConnection);
      }
    }
    // The event is passed on, so the control still handles its own loss of focus.
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* controle_;
  app::DialogService& dialogs_;
  std::function<void()> handler_;
};

}  // namespace

void QuandoSair(QWidget* controle, app::DialogService& dialogs, std::function<void()> handler) {
  controle->installEventFilter(new FiltroSaida(controle, dialogs, std::move(handler)));
}

}  // namespace ui
