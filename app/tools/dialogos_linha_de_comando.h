#pragma once
// The dialog service of the command-line tools: the text of every box on a line of its own (its
// line breaks shown as " | "), questions answered as the command line says, input boxes from a
// queue (cancelled once it is empty).

#include <QString>

#include <deque>
#include <iostream>
#include <optional>
#include <ostream>

#include "app/routines/dialog_service.h"

namespace app {

class DialogosDaLinhaDeComando final : public DialogService {
 public:
  explicit DialogosDaLinhaDeComando(std::ostream& saida = std::cout) : saida_(saida) {}

  MessageAnswer messageBox(const QString& text, const QString& /*caption*/, MessageIcon /*icon*/,
                           MessageButtons buttons) override {
    escreve(text);
    if (buttons == MessageButtons::ok) return MessageAnswer::ok;
    return sim ? MessageAnswer::yes : MessageAnswer::no;
  }
  std::optional<QString> inputBox(const QString& /*caption*/, const QString& prompt,
                                  const QString& /*defaultValue*/) override {
    escreve(prompt);
    if (entradas.empty()) return std::nullopt;
    QString entrada = entradas.front();
    entradas.pop_front();
    return entrada;
  }

  bool sim = true;
  std::deque<QString> entradas;

 private:
  void escreve(QString texto) {
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    saida_ << texto.trimmed().replace(QLatin1Char('\n'), QStringLiteral(" | ")).toStdString()
           << std::endl;
  }

  std::ostream& saida_;
};

}  // namespace app
