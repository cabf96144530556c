#pragma once
// The dialog service as the operator sees it: Qt message boxes, input boxes and file dialogs.

#include <QWidget>

#include "app/routines/dialog_service.h"

namespace ui {

class QtDialogService final : public app::DialogService {
 public:
  app::MessageAnswer messageBox(const QString& text, const QString& caption, app::MessageIcon icon,
                                app::MessageButtons buttons) override;
  std::optional<QString> inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultValue) override;
  // A box of several lines that wraps its text, wide enough to read a long one whole.
  std::optional<QString> textBox(const QString& caption, const QString& prompt,
                                 const QString& defaultValue) override;
  std::optional<QString> openFileName(const app::OpenFileOptions& options) override;
};

// A filter written "description|pattern|description|pattern" as Qt writes it
// ("description (pattern);;...").
QString qtFileFilter(const QString& filter);

}  // namespace ui
