#include "ui/form_shells.h"

#include <QFrame>
#include <QVBoxLayout>

namespace ui {

TfrmStatus::TfrmStatus(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setFixedSize(481, 45);
  auto* painel = new QFrame(this);
  painel->setGeometry(0, 0, 481, 45);
  painel->setStyleSheet(QStringLiteral("QFrame { border: 1px solid black; }"));
  auto* layout = new QVBoxLayout(painel);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  auto* titulo = new QLabel(QStringLiteral("Status do componente FiscalNFe"), painel);
  titulo->setAlignment(Qt::AlignCenter);
  titulo->setStyleSheet(QStringLiteral("border: none; color: white; background: silver;"));
  lblStatus = new QLabel(painel);
  lblStatus->setAlignment(Qt::AlignCenter);
  lblStatus->setStyleSheet(QStringLiteral("border: none; background: grey;"));
  layout->addWidget(titulo);
  layout->addWidget(lblStatus);
}

}  // namespace ui
