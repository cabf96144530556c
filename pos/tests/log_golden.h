#pragma once
// Golden printer command logs: each line a printer command, optionally followed by "  # " and a
// note on why the printer was told it.

#include <cstddef>
#include <sstream>
#include <string>

namespace postest {

// The golden log without its notes (written by hand; the comparison leaves them out) and
// without the blanks they leave at the end of the lines.
inline std::string semNotas(const std::string& golden) {
  std::istringstream entrada(golden);
  std::string texto;
  for (std::string linha; std::getline(entrada, linha);) {
    const std::size_t nota = linha.find("  # ");
    if (nota != std::string::npos) linha.erase(nota);
    while (!linha.empty() && linha.back() == ' ')
      linha.pop_back();
    texto += linha + '\n';
  }
  return texto;
}

}  // namespace postest
