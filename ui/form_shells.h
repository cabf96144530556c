#pragma once
// Screens the main window creates or opens whose content comes with the NF-e road: until then
// windows of their size and caption that say they are not available yet. TfrmStatus is the
// component status box, created and never shown.

#include <QDialog>
#include <QLabel>

namespace ui {

class TFrmGeraNFe final : public QDialog {  // "Gerar NFe"
 public:
  explicit TFrmGeraNFe(QWidget* parent = nullptr);
};

class TFrmInutiliza final : public QDialog {  // "Inutilização de NFe"
 public:
  explicit TFrmInutiliza(QWidget* parent = nullptr);
};

class TfrmStatus final : public QDialog {
 public:
  explicit TfrmStatus(QWidget* parent = nullptr);
  QLabel* lblStatus;
};

}  // namespace ui
