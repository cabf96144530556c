#include "ui/frm_padrao.h"

namespace ui {

TFrmPadrao::TFrmPadrao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("FrmPadrao"));
  setFixedSize(661, 446);
}

}  // namespace ui
