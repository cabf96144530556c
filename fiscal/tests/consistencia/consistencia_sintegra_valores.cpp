/*
 * Runs three independent passes over the bytes of a Sintegra file: line lengths and endings, then
 * single bytes, then the amounts of each note. They share only the list of problems, to which each
 * appends, so a fault found by one pass does not stop the next. The notes pass first sums every
 * full-width record into a map keyed by note and compares the sums after the last record, so
 * records of one note may come in any order. Amounts stay whole cents, which makes the comparison
 * exact.
 */
#include "fiscal/tests/consistencia/consistencia_sintegra_valores.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace fiscaltest {

namespace {

constexpr std::size_t kLargura = 126;

// Columns first..last (1-based) of a record of full width.
std::string Colunas(std::string_view registro, std::size_t primeira, std::size_t ultima) {
  // Columns 57 to 69 become substr(56, 13). A first column beyond the end of the record makes
  // substr throw, so callers check the width before they cut.
  return std::string(registro.substr(primeira - 1, ultima - primeira + 1));
}

bool SoDigitos(const std::string& texto) {
  return !texto.empty() &&
         std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric field in cents (or thousandths); a field that is not all digits is none.
long long Numero(const std::string& campo, bool& valido) {
  // The flag is only ever cleared here, so one flag can gather several fields of a record.
  if (!SoDigitos(campo)) {
    valido = false;
    return 0;
  }
  // The widest field read here has 13 digits, well within a long long.
  return std::stoll(campo);
}

// 18574 gives "185,74"; the two-digit padding keeps 1805 as "18,05".
std::string Reais(long long centavos) {
  char texto[32];
  std::snprintf(texto, sizeof texto, "%lld,%02lld", centavos / 100, centavos % 100);
  return texto;
}

std::string Aparado(std::string texto) {
  // For a text of spaces only, npos + 1 wraps to 0 and the whole text is erased.
  texto.erase(texto.find_last_not_of(' ') + 1);
  texto.erase(0, texto.find_first_not_of(' '));
  return texto;
}

// A note as records 50, 53 and 54 name it: the party's CNPJ, model, series and number.
std::string Nota(const std::string& cnpj, const std::string& modelo, const std::string& serie,
                 const std::string& numero) {
  // Only the series is trimmed: "1  " gives 60701190000104/55/1/001001.
  return cnpj + "/" + modelo + "/" + Aparado(serie) + "/" + numero;
}

// Every line ends with CR LF and holds one record of 126 characters; the file ends after the last.
void ConfereLinhas(std::string_view bytes, std::vector<std::string>& problemas) {
  std::size_t inicio = 0;
  std::size_t n = 0;
  while (inicio < bytes.size()) {
    ++n;
    const std::size_t fim = bytes.find('\n', inicio);
    // The view leaves out the LF but keeps the CR, so a good line measures 127 here, while the
    // message counts it without the CR.
    const std::string_view linha =
        bytes.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
    const bool comCR = !linha.empty() && linha.back() == '\r';
    if (fim == std::string_view::npos || !comCR || linha.size() != kLargura + 1) {
      problemas.push_back("linha " + std::to_string(n) + ": " +
                          std::to_string(linha.size() - (comCR ? 1 : 0)) + " caracteres" +
                          (fim == std::string_view::npos ? " sem fim de linha"
                           : comCR                       ? ""
                                                         : " e LF sem CR") +
                          " (cada registro é uma linha de 126 caracteres e CR LF)");
    }
    // With no LF left, fim + 1 would wrap to 0 and start the walk over for ever.
    if (fim == std::string_view::npos) break;
    inicio = fim + 1;
  }
}

// Only printable single-byte characters: ISO 8859-1 without its control characters.
void ConfereBytes(std::string_view bytes, std::vector<std::string>& problemas) {
  std::size_t registro = 1;
  std::size_t coluna = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, an accented letter such as 0xE7 would be negative and fall under the
    // test for control bytes.
    const auto c = static_cast<unsigned char>(bytes[i]);
    // Only the pair CR LF ends a record; a CR or LF alone goes on to the test below and is
    // reported as a control byte.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
      ++registro;
      coluna = 1;
      continue;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      char texto[8];
      std::snprintf(texto, sizeof texto, "0x%02X", c);
      problemas.push_back("registro " + std::to_string(registro) + ", coluna " +
                          std::to_string(coluna) + ": byte " + texto +
                          ", que não é um caractere de texto ISO 8859-1");
    }
    ++coluna;
  }
}

struct SomasNota {
  long long registros50 = 0;  // valor total of its records 50
  long long itens54 = 0;      // value less discount plus IPI of its items, and its charges
  long long retido53 = 0;     // ICMS its records 53 retain
  // Presence needs its own flags, since records whose amounts are zero leave the sums at zero.
  bool tem50 = false;
  bool tem54 = false;
  bool cancelada = false;
};

void ConfereNotas(std::string_view bytes, std::vector<std::string>& problemas) {
  std::map<std::string, SomasNota> notas;
  std::size_t inicio = 0;
  std::size_t n = 0;
  while (inicio < bytes.size()) {
    ++n;
    std::size_t fim = bytes.find("\r\n", inicio);
    // A last record without CR LF runs to the end of the bytes; fim + 2 then passes the size and
    // ends the loop.
    if (fim == std::string_view::npos) fim = bytes.size();
    const std::string_view r = bytes.substr(inicio, fim - inicio);
    inicio = fim + 2;
    if (r.size() != kLargura) continue;  // said by the line rule
    const std::string tipo = Colunas(r, 1, 2);
    const std::string onde = "registro " + std::to_string(n) + ": ";
    bool valido = true;
    if (tipo == "50") {
      // The first record of a note creates its entry with zero sums; further records 50 of the
      // same note add to it.
      SomasNota& nota = notas[Nota(Colunas(r, 3, 16), Colunas(r, 41, 42), Colunas(r, 43, 45),
                                   Colunas(r, 46, 51))];
      nota.tem50 = true;
      nota.registros50 += Numero(Colunas(r, 57, 69), valido);
      const std::string situacao = Colunas(r, 126, 126);
      if (situacao == "S" || situacao == "X") nota.cancelada = true;
    } else if (tipo == "53") {
      // No flag is set for a record 53, yet its entry exists, so a note with nothing else is still
      // reported as lacking its record 50.
      notas[Nota(Colunas(r, 3, 16), Colunas(r, 41, 42), Colunas(r, 43, 45), Colunas(r, 46, 51))]
          .retido53 += Numero(Colunas(r, 70, 82), valido);
    } else if (tipo == "54") {
      // Record 54 holds model, series and number in other columns than 50 and 53, but they build
      // the same key.
      SomasNota& nota = notas[Nota(Colunas(r, 3, 16), Colunas(r, 17, 18), Colunas(r, 19, 21),
                                   Colunas(r, 22, 27))];
      nota.tem54 = true;
      const long long item = Numero(Colunas(r, 35, 37), valido);
      const long long valor = Numero(Colunas(r, 63, 74), valido);
      const long long descontoOuDespesa = Numero(Colunas(r, 75, 86), valido);
      const long long ipi = Numero(Colunas(r, 111, 122), valido);
      // Items 991 to 999 are the note's charges: their column 75-86 adds to the note.
      nota.itens54 += valor + ipi + (item >= 991 ? descontoOuDespesa : -descontoOuDespesa);
    } else {
      continue;
    }
    // A field that is not numeric has counted as zero, so its note may also be reported for its
    // sums.
    if (!valido) problemas.push_back(onde + tipo + " com valor não numérico");
  }

  for (const auto& [nota, somas] : notas) {
    // A cancelled note is judged by its records 54 alone; its sums are not compared.
    if (somas.cancelada) {
      if (somas.tem54)
        problemas.push_back("nota " + nota + " cancelada (situação S) com registros 54");
      continue;
    }
    if (!somas.tem50) {
      problemas.push_back("registros 54 ou 53 da nota " + nota + " sem registro 50");
      continue;
    }
    if (somas.registros50 != somas.itens54 + somas.retido53) {
      problemas.push_back("nota " + nota + ": registros 50 somam " + Reais(somas.registros50) +
                          ", os registros 54 (itens e despesas 991-999) e o ICMS retido dos 53 " +
                          Reais(somas.itens54 + somas.retido53));
    }
  }
}

}  // namespace

void ConsisteValoresSintegra(std::string_view bytes, std::vector<std::string>& problemas) {
  ConfereLinhas(bytes, problemas);
  ConfereBytes(bytes, problemas);
  ConfereNotas(bytes, problemas);
}

}  // namespace fiscaltest
