#include "ui/qt_dialog_service.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace ui {

namespace {

QMessageBox::Icon qtIcon(app::MessageIcon icon) {
  switch (icon) {
    case app::MessageIcon::information:
      return QMessageBox::Information;
    case app::MessageIcon::warning:
      return QMessageBox::Warning;
    case app::MessageIcon::error:
      return QMessageBox::Critical;
    case app::MessageIcon::question:
      return QMessageBox::Question;
    case app::MessageIcon::none:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

app::MessageAnswer QtDialogService::messageBox(const QString& text, const QString& caption,
                                               app::MessageIcon icon, app::MessageButtons buttons) {
  QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
  if (buttons == app::MessageButtons::yesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    return box.exec() == QMessageBox::Yes ? app::MessageAnswer::yes : app::MessageAnswer::no;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return app::MessageAnswer::ok;
}

std::optional<QString> QtDialogService::inputBox(const QString& caption, const QString& prompt,
                                                 const QString& defaultValue) {
  bool ok = false;
  QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                       QLineEdit::Normal, defaultValue, &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<QString> QtDialogService::textBox(const QString& caption, const QString& prompt,
                                                const QString& defaultValue) {
  QInputDialog dialogo(QApplication::activeWindow());
  dialogo.setWindowTitle(caption);
  dialogo.setLabelText(prompt);
  dialogo.setOption(QInputDialog::UsePlainTextEditForTextInput);
  dialogo.setTextValue(defaultValue);
  dialogo.setOkButtonText(QStringLiteral("OK"));
  dialogo.setCancelButtonText(QStringLiteral("Cancelar"));
  dialogo.resize(560, 320);
  if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
  return dialogo.textValue();
}

std::optional<QString> QtDialogService::openFileName(const app::OpenFileOptions& options) {
  QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), options.title,
                                              options.initialDir, qtFileFilter(options.filter));
  if (file.isEmpty()) return std::nullopt;
  return file;
}

QString qtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace ui
