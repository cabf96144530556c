#pragma once
// The lines of an exchange file written by the code under test, for the simulators that read
// them.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The lines of `texto` split at LF, a CR before it dropped; a last line without LF is kept.
inline std::vector<std::string> separaLinhas(const std::string& texto) {
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    std::string linha = texto.substr(inicio, fim - inicio);
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    linhas.push_back(std::move(linha));
    inicio = fim + 1;
  }
  return linhas;
}

}  // namespace testsupport
