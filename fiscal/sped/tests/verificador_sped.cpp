/*
 * Splits the bytes of a SPED file into lines and fields and gathers, as texts in Portuguese, what
 * breaks the rules of the file as a whole. LeArquivoSped first stores one entry per line, well
 * formed or not, then counts the lines by register and by block, and last compares those counts
 * with what the closing records declare. The later passes rest on the first, since positions and
 * totals come from the stored lines. Problems are collected and the reading goes on, so one call
 * can report several.
 */
#include "fiscal/sped/tests/verificador_sped.h"

#include <cstddef>
#include <string>

namespace spedtest {

namespace {

// Empty pieces are kept and the result has at least one element: "0150||x" gives "0150", "" and
// "x", and an empty text gives one empty piece. LeArquivoSped relies on this when it takes
// front().
std::vector<std::string> separa(std::string_view texto, char separador) {
  std::vector<std::string> partes;
  std::size_t inicio = 0;
  for (;;) {
    const std::size_t fim = texto.find(separador, inicio);
    if (fim == std::string_view::npos) {
      partes.emplace_back(texto.substr(inicio));
      return partes;
    }
    partes.emplace_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
}

// The empty text is refused too, because std::stoi would throw on it.
bool soDigitos(const std::string& texto) {
  if (texto.empty()) return false;
  for (const char c : texto)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::vector<LinhaSped> ArquivoLido::doRegistro(std::string_view registro) const {
  std::vector<LinhaSped> achadas;
  for (const LinhaSped& linha : linhas)
    if (linha.registro == registro) achadas.push_back(linha);
  return achadas;
}

std::vector<std::string> ArquivoLido::textosDoBloco(char bloco) const {
  std::vector<std::string> textos;
  for (const LinhaSped& linha : linhas)
    if (!linha.registro.empty() && linha.registro[0] == bloco) textos.push_back(TextoLinha(linha));
  return textos;
}

std::string TextoLinha(const LinhaSped& linha) {
  std::string texto = "|" + linha.registro + "|";
  for (const std::string& campo : linha.campos)
    texto += campo + "|";
  return texto;
}

ArquivoLido LeArquivoSped(std::string_view bytes, const QuantidadeCampos& campos,
                          std::string_view blocos) {
  ArquivoLido lido;
  auto problema = [&lido](std::string texto) { lido.problemas.push_back(std::move(texto)); };

  if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n")
    problema("o arquivo não termina em CR LF");
  std::string_view resto = bytes;
  while (!resto.empty()) {
    const std::size_t fim = resto.find("\r\n");
    const std::string_view texto = resto.substr(0, fim);
    // With no CR LF left, the whole remainder was the last line and resto becomes empty, which
    // ends the loop.
    resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim + 2);
    // Each pass stores exactly one line, so the size plus one is the position in the file, counted
    // from 1.
    const std::size_t numero = lido.linhas.size() + 1;
    if (texto.find('\n') != std::string_view::npos || texto.find('\r') != std::string_view::npos)
      problema("linha " + std::to_string(numero) + ": quebra de linha fora de CR LF");
    // The size test refuses a lone "|", whose single character would pass as both the first and
    // the last.
    if (texto.size() < 2 || texto.front() != '|' || texto.back() != '|') {
      problema("linha " + std::to_string(numero) + ": não começa e termina com |");
      // An empty entry keeps the place, so later line numbers and the total compared with 9999
      // stay right.
      lido.linhas.push_back({});
      continue;
    }
    std::vector<std::string> partes = separa(texto.substr(1, texto.size() - 2), '|');
    LinhaSped linha{partes.front(), {partes.begin() + 1, partes.end()}};
    // The table's number includes REG, as partes does: "|0990|5|" gives two parts and needs a 2.
    const auto esperado = campos.find(linha.registro);
    if (esperado == campos.end()) {
      problema("linha " + std::to_string(numero) + ": registro desconhecido " + linha.registro);
    } else if (static_cast<int>(partes.size()) != esperado->second) {
      problema("linha " + std::to_string(numero) + ": registro " + linha.registro + " com " +
               std::to_string(partes.size()) + " campos, o guia dá " +
               std::to_string(esperado->second));
    }
    lido.linhas.push_back(std::move(linha));
  }

  // Lines per register and per block, as counted here.
  std::map<std::string, int> porRegistro;
  std::map<char, int> porBloco;
  std::string ordemDosBlocos;
  for (const LinhaSped& linha : lido.linhas) {
    // Entries without a four-character code, malformed lines among them, belong to no block; they
    // count only in the total of 9999.
    if (linha.registro.size() != 4) continue;
    ++porRegistro[linha.registro];
    ++porBloco[linha.registro[0]];
    if (linha.registro.substr(1) == "001") ordemDosBlocos += linha.registro[0];
  }
  if (!blocos.empty() && ordemDosBlocos != blocos)
    problema("blocos na ordem " + ordemDosBlocos + ", esperada " + std::string(blocos));
  if (lido.linhas.empty() || lido.linhas.front().registro != "0000")
    problema("a primeira linha não é 0000");
  if (lido.linhas.empty() || lido.linhas.back().registro != "9999") {
    problema("a última linha não é 9999");
  } else if (lido.linhas.back().campos.size() != 1 ||
             lido.linhas.back().campos[0] != std::to_string(lido.linhas.size())) {
    problema("9999 diz " + TextoLinha(lido.linhas.back()) + ", o arquivo tem " +
             std::to_string(lido.linhas.size()) + " linhas");
  }

  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro.size() != 4 || linha.campos.empty()) continue;
    const char bloco = linha.registro[0];
    const std::string sufixo = linha.registro.substr(1);
    if (sufixo == "990") {
      // The count takes in the opening and closing lines: C001, C100 and C990 make C990 declare 3.
      if (linha.campos[0] != std::to_string(porBloco[bloco]))
        problema(linha.registro + " diz " + linha.campos[0] + ", o bloco tem " +
                 std::to_string(porBloco[bloco]) + " linhas");
    } else if (sufixo == "001") {
      // Leaves out the opening and the closing: C001 and C990 alone give 0 and ask for "1", while
      // one C100 between them gives 1 and asks for "0".
      const int dados = porBloco[bloco] - 2;  // 0000 is block 0's data, 9999 block 9's
      const std::string esperado = dados > 0 ? "0" : "1";
      if (linha.campos[0] != esperado)
        problema(linha.registro + " com IND_MOV " + linha.campos[0] + ", o bloco pede " + esperado);
    }
  }

  // 9900: one per register present, each with the count found here.
  std::map<std::string, int> declarados;
  for (const LinhaSped& linha : lido.doRegistro("9900")) {
    if (linha.campos.size() != 2 || !soDigitos(linha.campos[1])) {
      problema("9900 malformado: " + TextoLinha(linha));
      continue;
    }
    if (declarados.count(linha.campos[0]) != 0) problema("9900 repetido para " + linha.campos[0]);
    // After a repeated 9900 the last count replaces the earlier one and is the one compared below.
    declarados[linha.campos[0]] = std::stoi(linha.campos[1]);
  }
  // porRegistro also holds 9900 and 9999 when present, so they need a 9900 line of their own.
  for (const auto& [registro, quantidade] : porRegistro) {
    const auto it = declarados.find(registro);
    if (it == declarados.end()) {
      problema("sem 9900 para " + registro);
    } else if (it->second != quantidade) {
      problema("9900 de " + registro + " diz " + std::to_string(it->second) + ", há " +
               std::to_string(quantidade));
    }
  }
  for (const auto& [registro, quantidade] : declarados)
    if (porRegistro.count(registro) == 0) problema("9900 de " + registro + ", que não aparece");
  return lido;
}

}  // namespace spedtest
