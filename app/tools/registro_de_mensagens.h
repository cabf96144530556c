#pragma once
// The log of a program or command-line tool: what its modules log (the stages and failures of an
// operation, Qt's own warnings) stays out of the operator's output and terminal. It is appended to
// a file of the program folder, or written to the standard error when asked for (--verbose); what
// is logged before the tool knows where, waits in memory. One object at a time takes Qt's messages,
// from its construction to its destruction.

#include <QString>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

namespace app {

class RegistroDeMensagens {
 public:
  // `erros`: the standard error of the tool.
  explicit RegistroDeMensagens(std::ostream& erros);
  ~RegistroDeMensagens();
  RegistroDeMensagens(const RegistroDeMensagens&) = delete;
  RegistroDeMensagens& operator=(const RegistroDeMensagens&) = delete;

  // From now on, and what waited, appended to `arquivo` (created when missing). A file that
  // cannot be opened drops the messages.
  void gravaEm(const std::filesystem::path& arquivo);
  // From now on, and what waited, to the standard error.
  void mostraNosErros();

  // One line as it is written: date and time, category, kind, the message on one line.
  static QString linha(QtMsgType tipo, const char* categoria, const QString& mensagem);

 private:
  static void recebe(QtMsgType tipo, const QMessageLogContext& contexto, const QString& mensagem);
  void escreve(const QString& linha);

  std::ostream& erros_;
  std::ofstream arquivo_;
  std::ostream* destino_ = nullptr;  // none yet: the lines wait, unless they are dropped
  bool descarta_ = false;
  std::vector<QString> pendentes_;
  QtMessageHandler anterior_;
};

}  // namespace app
