#include "fiscal/tests/consistencia/consistencia_exterior.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "fiscal/sintegra/tests/verificador_sintegra.h"

namespace fiscaltest {

namespace {

bool SoDigitos(std::string_view texto) {
  return !texto.empty() &&
         std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void ConsisteParticipantesSped(const std::vector<spedtest::LinhaSped>& linhas,
                               std::vector<std::string>& problemas) {
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const spedtest::LinhaSped& linha = linhas[i];
    if (linha.registro != "0150") continue;
    // Fields 02 COD_PART, 04 COD_PAIS, 05 CNPJ, 06 CPF, 07 IE, 08 COD_MUN.
    const auto campo = [&linha](int n) {
      const auto indice = static_cast<std::size_t>(n - 2);
      return indice < linha.campos.size() ? linha.campos[indice] : std::string();
    };
    const std::string onde = "linha " + std::to_string(i + 1) + ": 0150 " + campo(2) + " ";
    const std::string pais = campo(4);
    if (!SoDigitos(pais)) {
      problemas.push_back(onde + "com COD_PAIS \"" + pais + "\"");
      continue;
    }
    if (!campo(5).empty() && !campo(6).empty()) problemas.push_back(onde + "com CNPJ e CPF");
    if (std::stoll(pais) == 1058) {
      if (campo(8).size() != 7 || !SoDigitos(campo(8)) || campo(8) == "9999999")
        problemas.push_back(onde + "no Brasil com COD_MUN \"" + campo(8) + "\"");
      continue;
    }
    for (const int n : {5, 6, 7, 8}) {
      static const char* const nomes[] = {"CNPJ", "CPF", "IE", "COD_MUN"};
      if (!campo(n).empty())
        problemas.push_back(onde + "no exterior (COD_PAIS " + pais + ") com " + nomes[n - 5] +
                            " \"" + campo(n) + "\"");
    }
  }
}

void ConsisteExteriorSintegra(std::string_view bytes, std::vector<std::string>& problemas) {
  const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(bytes);
  const auto posicoes = sintegratest::Posicoes;
  for (std::size_t n = 0; n < lido.registros.size(); ++n) {
    const std::string& r = lido.registros[n];
    if (r.size() != 126) continue;  // the reader said so
    const std::string tipo = r.substr(0, 2);
    if (tipo != "50" && tipo != "51" && tipo != "53") continue;
    // CNPJ 3-16, registration 17-30 and state 39-40 in the three; the CFOP at 52-55 (50, 53)
    // or 50-53 (51).
    const std::string onde = "registro " + std::to_string(n + 1) + ": " + tipo + " ";
    const std::string uf = posicoes(r, 39, 40);
    const std::string cfop = tipo == "51" ? posicoes(r, 50, 53) : posicoes(r, 52, 55);
    if (uf == "EX") {
      if (posicoes(r, 3, 16) != std::string(14, '0'))
        problemas.push_back(onde + "do exterior com CNPJ " + posicoes(r, 3, 16) + " (zeros)");
      if (posicoes(r, 17, 30) != "ISENTO        ")
        problemas.push_back(onde + "do exterior com inscrição \"" + posicoes(r, 17, 30) +
                            "\" (ISENTO)");
    } else if (cfop[0] == '3' || cfop[0] == '7') {
      problemas.push_back(onde + "de CFOP " + cfop + " (exterior) com UF \"" + uf + "\" (EX)");
    }
  }
}

}  // namespace fiscaltest
