#include "ui/handler_guard.h"

#include <exception>

#include "app/data/database.h"

namespace ui {

namespace {

void showError(app::DialogService& dialogs, const QString& message) {
  dialogs.messageBox(QStringLiteral("Erro: ") + message, QStringLiteral("Emissor de NFe"),
                     app::MessageIcon::error, app::MessageButtons::ok);
}

}  // namespace

bool runGuarded(app::DialogService& dialogs, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const app::EAbort&) {
    return false;  // the refusal was already shown
  } catch (const std::exception& error) {
    showError(dialogs, QString::fromUtf8(error.what()));
  } catch (...) {
    showError(dialogs, QStringLiteral("falha inesperada."));
  }
  return false;
}

}  // namespace ui
