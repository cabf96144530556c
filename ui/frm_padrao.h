#pragma once
// The plain base of the program's dialogs: single border, system menu only, centred, 661 x 446.

#include <QDialog>

namespace ui {

class TFrmPadrao : public QDialog {
 public:
  explicit TFrmPadrao(QWidget* parent = nullptr);
};

}  // namespace ui
