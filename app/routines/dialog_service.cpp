#include "app/routines/dialog_service.h"

namespace app {

void DialogService::showMessage(const QString& text) {
  messageBox(text, QStringLiteral("Emissor de NFe"), MessageIcon::none, MessageButtons::ok);
}

void DialogService::warning(const QString& text) {
  messageBox(text, QStringLiteral("Emissor de NFe"), MessageIcon::warning, MessageButtons::ok);
}

std::optional<QString> DialogService::openFileName(const OpenFileOptions& /*options*/) {
  return std::nullopt;
}

MessageAnswer ScriptedDialogService::messageBox(const QString& text, const QString& caption,
                                                MessageIcon icon, MessageButtons buttons) {
  shown_.push_back(Shown{text, caption, icon});
  if (!answers_.empty()) {
    const MessageAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  return buttons == MessageButtons::yesNo ? MessageAnswer::yes : MessageAnswer::ok;
}

std::optional<QString> ScriptedDialogService::inputBox(const QString& caption,
                                                       const QString& prompt,
                                                       const QString& defaultValue) {
  shown_.push_back(Shown{prompt, caption, MessageIcon::question});
  if (inputs_.empty()) return defaultValue;
  std::optional<QString> input = std::move(inputs_.front());
  inputs_.pop_front();
  return input;
}

std::optional<QString> ScriptedDialogService::openFileName(const OpenFileOptions& options) {
  fileDialogs_.push_back(options);
  if (files_.empty()) return std::nullopt;
  std::optional<QString> file = std::move(files_.front());
  files_.pop_front();
  return file;
}

std::vector<QString> ScriptedDialogService::texts() const {
  std::vector<QString> texts;
  for (const Shown& box : shown_)
    texts.push_back(box.text);
  return texts;
}

MessageAnswer ConsoleDialogService::messageBox(const QString& text, const QString& /*caption*/,
                                               MessageIcon /*icon*/, MessageButtons buttons) {
  out_ << text.toStdString() << std::endl;
  return buttons == MessageButtons::yesNo ? MessageAnswer::no : MessageAnswer::ok;
}

std::optional<QString> ConsoleDialogService::inputBox(const QString& /*caption*/,
                                                      const QString& prompt,
                                                      const QString& /*defaultValue*/) {
  out_ << prompt.toStdString() << std::endl;
  return std::nullopt;
}

}  // namespace app
