#pragma once
// The lines of one SPED file as the consistency reader's rules walk them, and the findings the
// rules append: fields by the layouts' numbers, the lines under a line, messages by line.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "fiscal/sped/tests/verificador_sped.h"

namespace fiscaltest {

class LinhasSped {
 public:
  // Both are the caller's and must outlive this object.
  LinhasSped(const std::vector<spedtest::LinhaSped>& linhas, std::vector<std::string>& problemas)
      : linhas_(linhas), problemas_(problemas) {}

  // Field n of line i as the layouts number them (REG is 1); empty when the line is shorter.
  const std::string& campo(std::size_t i, int n) const {
    static const std::string vazio;
    const auto indice = static_cast<std::size_t>(n - 2);
    return n >= 2 && indice < linhas_[i].campos.size() ? linhas_[i].campos[indice] : vazio;
  }
  const std::string& registro(std::size_t i) const { return linhas_[i].registro; }
  const spedtest::LinhaSped& linha(std::size_t i) const { return linhas_[i]; }
  std::size_t tamanho() const { return linhas_.size(); }
  // The first line of `registro`; tamanho() when there is none.
  std::size_t primeira(const std::string& registro) const {
    for (std::size_t i = 0; i < linhas_.size(); ++i)
      if (linhas_[i].registro == registro) return i;
    return linhas_.size();
  }
  // The lines right after line i while their registers are among `registros`.
  std::vector<std::size_t> filhos(std::size_t i, const std::set<std::string>& registros) const {
    std::vector<std::size_t> indices;
    for (std::size_t j = i + 1; j < linhas_.size() && registros.count(linhas_[j].registro) != 0;
         ++j)
      indices.push_back(j);
    return indices;
  }

  void geral(const std::string& texto) { problemas_.push_back(texto); }
  void naLinha(std::size_t i, const std::string& texto) {
    problemas_.push_back("linha " + std::to_string(i + 1) + ": " + texto);
  }

 private:
  const std::vector<spedtest::LinhaSped>& linhas_;
  std::vector<std::string>& problemas_;
};

}  // namespace fiscaltest
