#pragma once
// Screens the main window creates whose content comes later. TfrmStatus is the component status
// box, created and never shown.

#include <QDialog>
#include <QLabel>

namespace ui {

class TfrmStatus final : public QDialog {
 public:
  explicit TfrmStatus(QWidget* parent = nullptr);
  QLabel* lblStatus;
};

}  // namespace ui
