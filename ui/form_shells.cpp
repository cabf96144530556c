#include "ui/form_shells.h"

#include <QFrame>
#include <QVBoxLayout>

namespace ui {

namespace {

// A screen whose content is not there yet: its caption, its size and a line saying so, so the
// window does not look like a glitch.
void montaTela(QDialog* tela, const QString& titulo, QSize tamanho) {
  tela->setWindowTitle(titulo);
  tela->resize(tamanho);
  auto* layout = new QVBoxLayout(tela);
  auto* aviso = new QLabel(QStringLiteral("Esta tela ainda não está disponível."), tela);
  aviso->setAlignment(Qt::AlignCenter);
  layout->addWidget(aviso);
}

}  // namespace

TFrmGeraNFe::TFrmGeraNFe(QWidget* parent) : QDialog(parent) {
  montaTela(this, QStringLiteral("Gerar NFe"), QSize(1000, 600));
}

TFrmInutiliza::TFrmInutiliza(QWidget* parent) : QDialog(parent) {
  montaTela(this, QStringLiteral("Inutilização de NFe"), QSize(560, 440));
}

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
