/*
 * Turns values from the database into the fixed-width fields of a Sintegra record and joins them
 * into the finished line. Amounts, quantities and rates pass through Escalado, which scales,
 * checks and zero-fills them; texts are either mended with a message (Texto) or refused
 * (Identificador). A caller appends the fields to a LinhaSintegra in layout order and calls Fecha
 * last, which checks width and characters once more. Refusals are built from Local and Mostra, so
 * that a message stays on one line whatever the value holds.
 */
#include "fiscal/sintegra/sintegra_formatos.h"

#include <algorithm>
#include <cstdio>

#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal::sintegra {

namespace {

std::string Local(const Campo& campo) {
  return "Registro " + std::string(campo.registro) + ", campo " + std::string(campo.nome) + ": ";
}

bool Controle(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// "U+000D".
std::string Codigo(char32_t c) {
  // "U+", at most eight hexadecimal digits of a 32-bit value and the terminator take 11 bytes, so
  // 16 never truncate.
  char texto[16];
  std::snprintf(texto, sizeof texto, "U+%04X", static_cast<unsigned>(c));
  return texto;
}

// A character as a message shows it: a control character by its code alone, so that a message
// stays one line; any other also drawn ("€ (U+20AC)").
std::string Mostra(char32_t c) {
  return Controle(c) ? Codigo(c) : fiscal::utf8::fromCodePoint(c) + " (" + Codigo(c) + ")";
}

// A value of the database as a message quotes it: its control characters by their codes.
std::string Mostra(std::string_view texto) {
  std::string mostrado;
  std::size_t pos = 0;
  // decode moves pos past the character it reads; that is the loop's only advance.
  while (pos < texto.size()) {
    const char32_t c = fiscal::utf8::decode(texto, pos);
    if (Controle(c)) {
      mostrado += "<" + Codigo(c) + ">";
    } else {
      fiscal::utf8::append(mostrado, c);
    }
  }
  return mostrado;
}

// The number with a decimal comma, as the messages show it.
std::string NumeroTexto(double valor, int decimais) {
  std::string texto = fiscal::fixedDecimalText(valor, decimais);
  std::replace(texto.begin(), texto.end(), '.', ',');
  return texto;
}

// Scales first and judges the integer, so the sign and width tests see the digits that would be
// written. With 2 decimals, 30.5 becomes 3050 and, in 16 positions, "0000000000003050". A result
// wider than the field is refused, never cut, since losing a digit would change the amount.
std::string Escalado(double valor, int decimais, int largura, const Campo& campo) {
  const std::optional<std::int64_t> inteiro = fiscal::scaledInteger(valor, decimais);
  if (!inteiro) throw ESintegra(Local(campo) + "valor inválido.");
  if (*inteiro < 0)
    throw ESintegra(Local(campo) + "valor negativo (" + NumeroTexto(valor, decimais) + ").");
  const std::string digitos = std::to_string(*inteiro);
  if (static_cast<int>(digitos.size()) > largura) {
    throw ESintegra(Local(campo) + "o valor " + NumeroTexto(valor, decimais) + " não cabe em " +
                    std::to_string(largura) + " posições.");
  }
  return std::string(static_cast<std::size_t>(largura) - digitos.size(), '0') + digitos;
}

}  // namespace

std::string SomenteDigitos(std::string_view texto) {
  std::string digitos;
  for (const char c : texto)
    if (c >= '0' && c <= '9') digitos += c;
  return digitos;
}

bool CabeNoArquivo(char32_t caractere) {
  return (caractere >= 0x20 && caractere <= 0x7E) || (caractere >= 0xA0 && caractere <= 0xFF);
}

// Cuts and pads first, then swaps characters one for one, so the width set by FitLeftAligned holds
// to the end. A bad character beyond the cut is not reported, because it was never going to be
// written.
std::string Texto(std::string_view texto, int largura, const Campo& campo,
                  std::vector<std::string>& avisos) {
  const std::string cortado = fiscal::FitLeftAligned(texto, largura);
  std::string limpo;
  std::u32string trocados;
  std::size_t pos = 0;
  while (pos < cortado.size()) {
    const char32_t c = fiscal::utf8::decode(cortado, pos);
    if (CabeNoArquivo(c)) {
      fiscal::utf8::append(limpo, c);
      continue;
    }
    limpo += ' ';
    // Keeps one entry per distinct character, in order of first appearance: a text with five tabs
    // gives a single U+0009 in a single message.
    if (trocados.find(c) == std::u32string::npos) trocados += c;
  }
  if (!trocados.empty()) {
    std::string lista;
    for (const char32_t c : trocados)
      lista += (lista.empty() ? "" : ", ") + Mostra(c);
    avisos.push_back(Local(campo) +
                     (trocados.size() == 1
                          ? "caractere que o arquivo não comporta gravado como espaço: "
                          : "caracteres que o arquivo não comporta gravados como espaço: ") +
                     lista + ".");
  }
  return limpo;
}

// The length test counts characters, not bytes, and comes before the padding; past it,
// FitLeftAligned can only add blanks and never cuts.
std::string Identificador(std::string_view texto, int largura, const Campo& campo) {
  if (fiscal::utf8::length(texto) > static_cast<std::size_t>(largura)) {
    throw ESintegra(Local(campo) + "\"" + Mostra(texto) + "\" não cabe em " +
                    std::to_string(largura) + " posições.");
  }
  std::size_t pos = 0;
  while (pos < texto.size()) {
    const char32_t c = fiscal::utf8::decode(texto, pos);
    if (!CabeNoArquivo(c)) {
      throw ESintegra(Local(campo) + "\"" + Mostra(texto) + "\" tem o caractere " + Mostra(c) +
                      ", que o arquivo não comporta.");
    }
  }
  return fiscal::FitLeftAligned(texto, largura);
}

std::string Brancos(int largura) {
  return fiscal::SpaceString(largura);
}

std::string Zeros(std::string_view texto, int largura, const Campo& campo) {
  const std::string aparado = fiscal::trimText(texto);
  // SomenteDigitos drops whatever is not 0-9, so any difference means a foreign character: "12A"
  // gives "12" and is refused. An empty text equals itself and passes, which yields a field of
  // zeros.
  if (SomenteDigitos(aparado) != aparado)
    throw ESintegra(Local(campo) + "\"" + Mostra(aparado) + "\" não é um número.");
  if (static_cast<int>(aparado.size()) > largura) {
    throw ESintegra(Local(campo) + "o número " + aparado + " não cabe em " +
                    std::to_string(largura) + " posições.");
  }
  return std::string(static_cast<std::size_t>(largura) - aparado.size(), '0') + aparado;
}

std::string Zeros(std::int64_t numero, int largura, const Campo& campo) {
  // Tested here so that the message speaks of a negative number; the text overload would refuse
  // the "-" as not being a number.
  if (numero < 0)
    throw ESintegra(Local(campo) + "número negativo (" + std::to_string(numero) + ").");
  return Zeros(std::to_string(numero), largura, campo);
}

// Unlike Zeros, drops other characters instead of refusing them: "01310-100" becomes "01310100". A
// text without digits, such as "ISENTO", therefore gives only zeros.
std::string Digitos(std::string_view texto, int largura, const Campo& campo) {
  const std::string digitos = SomenteDigitos(texto);
  if (static_cast<int>(digitos.size()) > largura) {
    throw ESintegra(Local(campo) + "\"" + Mostra(fiscal::trimText(texto)) + "\" tem mais de " +
                    std::to_string(largura) + " dígitos.");
  }
  return std::string(static_cast<std::size_t>(largura) - digitos.size(), '0') + digitos;
}

std::string Valor(double valor, int largura, const Campo& campo) {
  return Escalado(valor, 2, largura, campo);
}

std::string Quantidade(double valor, int largura, const Campo& campo) {
  return Escalado(valor, 3, largura, campo);
}

std::string Data(fiscal::DateTime data) {
  if (data.isEmpty()) return std::string(8, '0');
  const fiscal::DateTimeParts partes = data.parts();
  return fiscal::ZeroFilledInt(4, partes.year) + fiscal::ZeroFilledInt(2, partes.month) +
         fiscal::ZeroFilledInt(2, partes.day);
}

std::string MesAno(fiscal::DateTime data) {
  const fiscal::DateTimeParts partes = data.parts();
  return fiscal::ZeroFilledInt(2, partes.month) + fiscal::ZeroFilledInt(4, partes.year);
}

std::string Situacao(std::optional<int> tributacao, double aliquota, const Campo& campo) {
  if (!tributacao) throw ESintegra(Local(campo) + "vazio (esperado de 0 a 4).");
  switch (*tributacao) {
    case 0:
      return "I   ";
    case 1:
      return "F   ";
    case 3:
      return "N   ";
    case 2:
    case 4:
      // Four digits of hundredths hold rates up to 99.99; 100 would need "10000" and is refused by
      // Escalado. The other situations ignore the rate.
      return Valor(aliquota, 4, campo);
    default:
      throw ESintegra(Local(campo) + "valor " + std::to_string(*tributacao) + " fora de 0 a 4.");
  }
}

bool SituacaoTributada(std::optional<int> tributacao) {
  return tributacao && (*tributacao == 2 || *tributacao == 4);
}

// A base of 33.333 goes to the file as 33.33; computing ICMS from this result keeps the tax
// consistent with the base a reader sees.
double ValorEscrito(double valor) {
  return fiscal::roundHalfAwayFromZero(valor, 2);
}

// Measures characters, since an accented letter takes two bytes in UTF-8 but one position in the
// record. The second pass is needed because operator<< appends any text unchecked. Both failures
// are logic_error rather than ESintegra: the fields were put together wrongly, no single value is
// to blame.
std::string LinhaSintegra::Fecha() const {
  const std::size_t tamanho = fiscal::utf8::length(texto_);
  if (tamanho != static_cast<std::size_t>(kTamanhoRegistro)) {
    throw std::logic_error("Registro Sintegra com " + std::to_string(tamanho) +
                           " caracteres: " + Mostra(texto_));
  }
  std::size_t pos = 0;
  while (pos < texto_.size()) {
    const char32_t c = fiscal::utf8::decode(texto_, pos);
    if (!CabeNoArquivo(c)) {
      throw std::logic_error("Registro Sintegra com o caractere " + Mostra(c) + ": " +
                             Mostra(texto_));
    }
  }
  return texto_;
}

}  // namespace fiscal::sintegra
