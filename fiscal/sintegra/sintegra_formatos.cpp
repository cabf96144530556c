#include "fiscal/sintegra/sintegra_formatos.h"

#include <algorithm>

#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal::sintegra {

namespace {

std::string Local(const Campo& campo) {
  return "Registro " + std::string(campo.registro) + ", campo " + std::string(campo.nome) + ": ";
}

// The number with a decimal comma, as the messages show it.
std::string NumeroTexto(double valor, int decimais) {
  std::string texto = fiscal::fixedDecimalText(valor, decimais);
  std::replace(texto.begin(), texto.end(), '.', ',');
  return texto;
}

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

std::string Texto(std::string_view texto, int largura) {
  return fiscal::FitLeftAligned(texto, largura);
}

std::string TextoSemCorte(std::string_view texto, int largura, const Campo& campo) {
  if (fiscal::utf8::length(texto) > static_cast<std::size_t>(largura)) {
    throw ESintegra(Local(campo) + "\"" + std::string(texto) + "\" não cabe em " +
                    std::to_string(largura) + " posições.");
  }
  return Texto(texto, largura);
}

std::string Brancos(int largura) {
  return fiscal::SpaceString(largura);
}

std::string Zeros(std::string_view texto, int largura, const Campo& campo) {
  const std::string aparado = fiscal::trimText(texto);
  if (SomenteDigitos(aparado) != aparado)
    throw ESintegra(Local(campo) + "\"" + aparado + "\" não é um número.");
  if (static_cast<int>(aparado.size()) > largura) {
    throw ESintegra(Local(campo) + "o número " + aparado + " não cabe em " +
                    std::to_string(largura) + " posições.");
  }
  return std::string(static_cast<std::size_t>(largura) - aparado.size(), '0') + aparado;
}

std::string Zeros(std::int64_t numero, int largura, const Campo& campo) {
  if (numero < 0)
    throw ESintegra(Local(campo) + "número negativo (" + std::to_string(numero) + ").");
  return Zeros(std::to_string(numero), largura, campo);
}

std::string Digitos(std::string_view texto, int largura, const Campo& campo) {
  const std::string digitos = SomenteDigitos(texto);
  if (static_cast<int>(digitos.size()) > largura) {
    throw ESintegra(Local(campo) + "\"" + fiscal::trimText(texto) + "\" tem mais de " +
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
      return Texto("I", 4);
    case 1:
      return Texto("F", 4);
    case 3:
      return Texto("N", 4);
    case 2:
    case 4:
      return Valor(aliquota, 4, campo);
    default:
      throw ESintegra(Local(campo) + "valor " + std::to_string(*tributacao) + " fora de 0 a 4.");
  }
}

bool SituacaoTributada(std::optional<int> tributacao) {
  return tributacao && (*tributacao == 2 || *tributacao == 4);
}

double ValorEscrito(double valor) {
  return fiscal::roundHalfAwayFromZero(valor, 2);
}

std::string LinhaSintegra::Fecha() const {
  const std::size_t tamanho = fiscal::utf8::length(texto_);
  if (tamanho != static_cast<std::size_t>(kTamanhoRegistro)) {
    throw std::logic_error("Registro Sintegra com " + std::to_string(tamanho) +
                           " caracteres: " + texto_);
  }
  return texto_;
}

}  // namespace fiscal::sintegra
