#pragma once
// The dialog service of the command-line tools: the text of every box on a line of its own (its
// line breaks shown as " | "), questions answered as the command line says (a tool that answers
// no unless told yes says how to repeat the command to say yes), input boxes from the command's
// arguments, then from a queue (cancelled once it is empty). Nobody at a console can do what a box
// that only says OK asks for: with `limiteRepeticoes` set, the same such box shown that many times
// in a row stops the command (an operator's retry loop would otherwise never end).

#include <QString>

#include <deque>
#include <iostream>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/routines/dialog_service.h"

namespace app {

class ESemOperador : public std::runtime_error {
 public:
  ESemOperador()
      : std::runtime_error(
            "Operação interrompida: a mesma mensagem se repetiu sem um operador para atendê-la.") {}
};

class DialogosDaLinhaDeComando final : public DialogService {
 public:
  explicit DialogosDaLinhaDeComando(std::ostream& saida = std::cout) : saida_(saida) {}

  MessageAnswer messageBox(const QString& text, const QString& /*caption*/, MessageIcon /*icon*/,
                           MessageButtons buttons) override {
    escreve(text);
    repeticoes_ = buttons == MessageButtons::ok && text == ultimo_ ? repeticoes_ + 1 : 1;
    ultimo_ = buttons == MessageButtons::ok ? text : QString();
    if (limiteRepeticoes > 0 && repeticoes_ >= limiteRepeticoes) throw ESemOperador();
    if (buttons == MessageButtons::ok) return MessageAnswer::ok;
    if (sim) return MessageAnswer::yes;
    if (!comoResponderSim.isEmpty())
      escreve(QString::fromUtf8("Respondido não. Para responder sim, repita o comando com "
                                "--responder sim: %1")
                  .arg(comoResponderSim));
    return MessageAnswer::no;
  }
  std::optional<QString> inputBox(const QString& /*caption*/, const QString& prompt,
                                  const QString& /*defaultValue*/) override {
    // A text the command's own arguments gave answers without its box being shown.
    if (!argumentosDoComando.empty()) {
      QString argumento = argumentosDoComando.front();
      argumentosDoComando.pop_front();
      return argumento;
    }
    escreve(prompt);
    if (entradas.empty()) {
      if (aceitaEntrada) {
        escreve(
            QString::fromUtf8("Sem resposta: para responder, repita o comando com --entrada "
                              "RESPOSTA (uma --entrada para cada pergunta, na ordem em que "
                              "são feitas)."));
      }
      return std::nullopt;
    }
    QString entrada = entradas.front();
    entradas.pop_front();
    return entrada;
  }

  bool sim = true;
  // The command to repeat with the answer yes, shown beside each question answered no (empty:
  // the answer no was asked for, nothing to add).
  QString comoResponderSim;
  std::deque<QString> entradas;
  // The tool takes answers with --entrada: a question left without one says how to give it.
  bool aceitaEntrada = false;
  // Answers to the next input boxes taken from the command's arguments (a correction's text),
  // before those of `entradas`: their prompts are not printed.
  std::deque<QString> argumentosDoComando;
  int limiteRepeticoes = 0;  // 0: no limit

 private:
  void escreve(QString texto) {
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    saida_ << texto.trimmed().replace(QLatin1Char('\n'), QStringLiteral(" | ")).toStdString()
           << std::endl;
  }

  std::ostream& saida_;
  QString ultimo_;
  int repeticoes_ = 0;
};

}  // namespace app
