#pragma once
// What the tests of the headless tools keep of a run, and the trace names of their tables of
// steps.

#include <string>
#include <vector>

namespace postest {

// A tool's exit code, the lines of its output and its standard error.
struct Saida {
  int codigo;
  std::vector<std::string> linhas;
  std::string erros;
};

// The name of a step of a table: its arguments joined with spaces.
inline std::string nomeDoPasso(const std::vector<std::string>& argumentos) {
  std::string nome;
  for (const std::string& argumento : argumentos) {
    if (!nome.empty()) nome += ' ';
    nome += argumento;
  }
  return nome;
}

}  // namespace postest
