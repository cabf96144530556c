#pragma once
// emissor-paf: the PAF-ECF object and the point of sale's records without a window, for tests
// and review. It creates the data modules on the database and files of a program folder as the
// program does, prints the text of every box on a line of its own, and ends with "chave=valor"
// lines of what the command left (numbers with ".").
//
//   emissor-paf [--pasta DIR] [--empresa N] [--responder sim|nao] [--ecf-log FILE] COMANDO
//
// --empresa is the current company (1 when not given; its rows are loaded as after a login when
// it exists), --responder answers the questions of the boxes (yes when not given), --ecf-log
// appends each command the run gives the fiscal printer to FILE, one "Nome|arg" line each.
//
// Exit status: 0 done, 1 refused (a value or row the command cannot take), 2 failed or usage.
//
// Commands are rows of one table (paf_driver.cpp): a name, the arguments it takes and a function
// over ContextoPAF; a new command is a new row. An option ("--apenas-movimentados") reaches the
// command among its arguments when its usage names it in brackets.

#include <QStringList>

#include <filesystem>
#include <functional>
#include <ostream>

namespace app {
class Database;
class DialogService;
class TDmClientes;
class TDmFiscal;
class TDmProdutos;
class TDmTorvane;
}  // namespace app

namespace pos {

class TFuncoesPAF;

// What a command works on; everything lives for the command's run.
struct ContextoPAF {
  std::filesystem::path pasta;  // the program folder
  app::Database& banco;
  app::DialogService& dialogs;
  app::TDmFiscal& dmFiscal;
  app::TDmTorvane& dmTorvane;
  app::TDmProdutos& dmProdutos;
  app::TDmClientes& dmClientes;
  TFuncoesPAF& paf;
  std::ostream& saida;
  int empresa;       // the current company
  bool empresaLida;  // whether its rows were found
};

struct ComandoPAF {
  const char* nome;
  const char* argumentos;  // as the usage text shows them
  int minimo;              // arguments at least
  int maximo;              // and at most
  // The command's work; answers the exit status. Exceptions are shown and give kFalhou.
  std::function<int(ContextoPAF& contexto, const QStringList& argumentos)> executa;
};

// Runs the command line `argumentos` (without the program's name); `pastaPadrao` is the program
// folder when --pasta is not given. Writes boxes and results to `saida`, usage to `erros`.
int ExecutaPAF(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
               std::ostream& saida, std::ostream& erros);

}  // namespace pos
