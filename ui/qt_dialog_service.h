#pragma once
// The dialog service as the operator sees it: Qt message boxes, input boxes.

#include <QWidget>

#include "app/dialog_service.h"

namespace ui {

class QtDialogService final : public app::DialogService {
 public:
  app::MessageAnswer messageBox(const QString& text, const QString& caption, app::MessageIcon icon,
                                app::MessageButtons buttons) override;
  std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultValue) override;
};

}  // namespace ui
