#pragma once
// The dialog service as the operator sees it: Qt message boxes, input boxes and file dialogs,
// each a dialog of the window the operator is in.

#include <QDialog>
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

// The window a box belongs to: the modal dialog in front (a box asked from inside a dialog), else
// the active window, else the window of the widget with the focus, else the last shown window of
// the program; nullptr while no window is shown. The active window alone is not enough: a display
// may give the program none (a window opened by another, a display other than X), and a box
// without its window opens wherever the display puts it, behind the window it blocks.
QWidget* JanelaDasCaixas();

// Shows `dialogo` as a dialog of window `dono` (JanelaDasCaixas() when null) until it is closed:
// parented to it and modal to it, at least the size its contents ask, centred on it, in front and
// active. A dialog that lives apart (made once for the whole run, parented to another window)
// goes back to its own parent afterwards. Answers the dialog's result.
int ExecDaJanela(QDialog& dialogo, QWidget* dono = nullptr);

// A filter written "description|pattern|description|pattern" as Qt writes it
// ("description (pattern);;...").
QString qtFileFilter(const QString& filter);

}  // namespace ui
