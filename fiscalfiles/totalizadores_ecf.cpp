#include "fiscalfiles/totalizadores_ecf.h"

#include <algorithm>
#include <cctype>

namespace fiscalfiles {

namespace {

std::string maiusculas(std::string_view texto) {
  const auto inicio = texto.find_first_not_of(" \t\r\n");
  if (inicio == std::string_view::npos) return {};
  texto = texto.substr(inicio, texto.find_last_not_of(" \t\r\n") - inicio + 1);
  std::string resultado(texto);
  for (char& c : resultado)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return resultado;
}

bool digito(char c) {
  return c >= '0' && c <= '9';
}

// Digits only, at most six of them (a number, not a stray text).
bool soDigitos(std::string_view texto) {
  return !texto.empty() && texto.size() <= 6 && std::all_of(texto.begin(), texto.end(), digito);
}

std::string digitos(std::string_view texto) {
  std::string resultado;
  for (const char c : texto)
    if (digito(c)) resultado += c;
  return resultado;
}

std::string doisDigitos(int numero) {
  return numero < 10 ? "0" + std::to_string(numero) : std::to_string(numero);
}

// The kinds numbered on their own, the names the point of sale stores for them, and the ICMS
// situation of the goods each one sums.
struct Especial {
  std::string_view tipo;
  std::string_view nome1;
  std::string_view nome2;
  std::string_view situacao;
};
constexpr Especial kEspeciais[] = {
    {"F", "F", "FF", "060"}, {"I", "I", "II", "040"}, {"N", "N", "NN", "041"},
    {"FS", "FS", "", "060"}, {"NS", "NS", "", "041"}, {"IS", "IS", "", "040"},
};

// Kinds without a number: the name the point of sale stores, the one a SPED import stores.
struct Fixo {
  std::string_view nome1;
  std::string_view nome2;
  std::string_view codigo;
};
constexpr Fixo kFixos[] = {
    {"DESC", "DT", "DT"},     {"ACRE", "AT", "AT"}, {"CANC", "CAN-T", "Can-T"},
    {"DS", "DS", "DS"},       {"AS", "AS", "AS"},   {"CAN-S", "CAN-S", "Can-S"},
    {"OPNF", "OPNF", "OPNF"},
};

}  // namespace

std::optional<TotalizadorParcial> NumeracaoTotalizadores::classifica(std::string_view nome) {
  const std::string texto = maiusculas(nome);

  for (const Especial& especial : kEspeciais) {
    int& proximo = proximos_.try_emplace(std::string(especial.tipo), 1).first->second;
    if (texto == especial.nome1 || (!especial.nome2.empty() && texto == especial.nome2)) {
      return TotalizadorParcial{std::string(especial.tipo) + std::to_string(proximo++), 0,
                                std::string(especial.situacao), 0};
    }
    // Imported: the kind followed by its number ("F1", "FS2").
    if (texto.size() > especial.tipo.size() && texto.starts_with(especial.tipo) &&
        soDigitos(std::string_view(texto).substr(especial.tipo.size()))) {
      const int numero = std::stoi(texto.substr(especial.tipo.size()));
      proximo = std::max(proximo, numero + 1);
      return TotalizadorParcial{std::string(especial.tipo) + std::to_string(numero), 0,
                                std::string(especial.situacao), 0};
    }
  }
  for (const Fixo& fixo : kFixos) {
    if (texto == fixo.nome1 || texto == fixo.nome2)
      return TotalizadorParcial{std::string(fixo.codigo), 0, {}, 0};
  }

  // Imported rates: "nnTdddd" (ICMS) and "nnSdddd" (ISS, no goods).
  if (texto.size() == 7 && soDigitos(texto.substr(0, 2)) && (texto[2] == 'T' || texto[2] == 'S') &&
      soDigitos(texto.substr(3))) {
    const int numero = std::stoi(texto.substr(0, 2));
    const double aliquota = std::stoi(texto.substr(3)) / 100.0;
    if (texto[2] == 'S') return TotalizadorParcial{texto, numero, {}, aliquota};
    proximaTaxa_ = std::max(proximaTaxa_, numero + 1);
    return TotalizadorParcial{texto, numero, "000", aliquota};
  }

  // A stored rate: its digits.
  const std::string taxa = digitos(texto);
  if (taxa.empty()) return std::nullopt;
  if (taxa.size() > 6) return std::nullopt;
  const int numero = proximaTaxa_++;
  return TotalizadorParcial{doisDigitos(numero) + "T" + taxa, numero, "000",
                            std::stod(taxa) / 100.0};
}

}  // namespace fiscalfiles
