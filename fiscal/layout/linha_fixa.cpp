#include "fiscal/layout/linha_fixa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal::layout {

namespace {

std::size_t tamanho(int largura) {
  return largura > 0 ? static_cast<std::size_t>(largura) : 0;
}

std::string local(std::string_view registro, std::string_view campo) {
  return "Registro " + std::string(registro) + ", campo " + std::string(campo) + ": ";
}

[[noreturn]] void naoCabe(std::string_view registro, std::string_view campo,
                          const std::string& valor, int largura) {
  throw ERegistroFixo(local(registro, campo) + "o valor " + valor + " não cabe em " +
                      std::to_string(largura) + " posições.");
}

[[noreturn]] void tipoErrado(std::string_view registro, std::string_view campo) {
  throw std::logic_error(local(registro, campo) + "valor de tipo incompatível com a regra " +
                         std::string(NomeRegra(Regra::Fixo)) + "/A/N/V/Q/D/H do campo.");
}

// The trimmed text right-aligned in `largura` with "0" in front; a longer one is refused, or
// written whole when `inteiro`.
std::string zerosEsquerda(std::string_view texto, int largura, bool inteiro,
                          std::string_view registro, std::string_view campo) {
  std::string aparado = fiscal::trimText(texto);
  const std::size_t comprimento = fiscal::utf8::length(aparado);
  if (comprimento > tamanho(largura)) {
    if (inteiro) return aparado;
    naoCabe(registro, campo, "\"" + aparado + "\"", largura);
  }
  return std::string(tamanho(largura) - comprimento, '0') + aparado;
}

int decimaisDe(Regra regra) {
  return regra == Regra::Q3 ? 3 : 2;
}

// The magnitude in units of the rule's last decimal place; more digits than `largura` are
// refused, or written whole when `inteiro`.
std::string escalado(const Valor& valor, Regra regra, int largura, bool inteiro,
                     std::string_view registro, std::string_view campo) {
  const int decimais = decimaisDe(regra);
  std::int64_t unidades = 0;
  double numero = 0;
  if (const auto* dinheiro = std::get_if<fiscal::Money>(&valor)) {
    std::int64_t casas = dinheiro->rounded(decimais).units();
    for (int casa = decimais; casa < 4; ++casa)
      casas /= 10;
    unidades = casas < 0 ? -casas : casas;
    numero = dinheiro->toDouble();
  } else {
    numero = std::get<double>(valor);
    const std::optional<std::int64_t> escala = fiscal::scaledInteger(std::fabs(numero), decimais);
    if (!escala) naoCabe(registro, campo, fiscal::fixedDecimalText(numero, decimais), largura);
    unidades = *escala;
  }
  std::string digitos = std::to_string(unidades);
  if (digitos.size() > tamanho(largura)) {
    if (inteiro) return digitos;
    std::string texto = fiscal::fixedDecimalText(std::fabs(numero), decimais);
    std::replace(texto.begin(), texto.end(), '.', ',');
    naoCabe(registro, campo, texto, largura);
  }
  return std::string(tamanho(largura) - digitos.size(), '0') + digitos;
}

std::string doisDigitos(unsigned valor) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%02u", valor % 100U);
  return texto;
}

std::string textoDe(const Valor& valor, std::string_view registro, std::string_view campo) {
  if (const auto* texto = std::get_if<std::string>(&valor)) return *texto;
  if (const auto* numero = std::get_if<std::int64_t>(&valor)) return std::to_string(*numero);
  tipoErrado(registro, campo);
}

}  // namespace

std::string_view NomeRegra(Regra regra) {
  switch (regra) {
    case Regra::Fixo:
      return "fixo";
    case Regra::A:
      return "A";
    case Regra::N:
      return "N";
    case Regra::V:
      return "V";
    case Regra::Q3:
      return "Q3";
    case Regra::Q2:
      return "Q2";
    case Regra::D:
      return "D";
    case Regra::H:
      return "H";
  }
  return "?";
}

Campo Campo::Interrogada() const {
  Campo campo = *this;
  campo.interrogacao = true;
  return campo;
}

Campo Campo::CortadaEm(int caracteres) const {
  Campo campo = *this;
  campo.corte = caracteres;
  return campo;
}

Campo Campo::SemCorte() const {
  Campo campo = *this;
  campo.inteiro = true;
  return campo;
}

Campo Fixo(std::string_view texto) {
  Campo campo;
  campo.nome = "\"" + std::string(texto) + "\"";
  campo.largura = static_cast<int>(fiscal::utf8::length(texto));
  campo.fixo = std::string(texto);
  return campo;
}

Campo Brancos(int largura) {
  Campo campo = Fixo(std::string(tamanho(largura), ' '));
  campo.nome = std::to_string(largura) + " brancos";
  return campo;
}

Campo Zeros(int largura) {
  Campo campo = Fixo(std::string(tamanho(largura), '0'));
  campo.nome = std::to_string(largura) + " zeros";
  return campo;
}

namespace {

Campo comRegra(std::string_view nome, int largura, Regra regra) {
  Campo campo;
  campo.nome = std::string(nome);
  campo.largura = largura;
  campo.regra = regra;
  return campo;
}

}  // namespace

Campo A(std::string_view nome, int largura) {
  return comRegra(nome, largura, Regra::A);
}
Campo N(std::string_view nome, int largura) {
  return comRegra(nome, largura, Regra::N);
}
Campo V(std::string_view nome, int largura) {
  return comRegra(nome, largura, Regra::V);
}
Campo Q3(std::string_view nome, int largura) {
  return comRegra(nome, largura, Regra::Q3);
}
Campo Q2(std::string_view nome, int largura) {
  return comRegra(nome, largura, Regra::Q2);
}
Campo D(std::string_view nome) {
  return comRegra(nome, 8, Regra::D);
}
Campo H(std::string_view nome) {
  return comRegra(nome, 6, Regra::H);
}

namespace {

// As Formata; with `inteiro` a value longer than `largura` is written whole (see SemCorte).
std::string formata(Regra regra, const Valor& valor, int largura, bool inteiro,
                    std::string_view registro, std::string_view campo) {
  if (std::holds_alternative<SemValor>(valor)) return std::string(tamanho(largura), ' ');
  switch (regra) {
    case Regra::Fixo:
      tipoErrado(registro, campo);
    case Regra::A: {
      std::string texto = textoDe(valor, registro, campo);
      if (inteiro && fiscal::utf8::length(texto) > tamanho(largura)) return texto;
      return fiscal::FitLeftAligned(texto, largura);
    }
    case Regra::N:
      return zerosEsquerda(textoDe(valor, registro, campo), largura, inteiro, registro, campo);
    case Regra::V:
    case Regra::Q3:
    case Regra::Q2:
      if (!std::holds_alternative<double>(valor) && !std::holds_alternative<fiscal::Money>(valor))
        tipoErrado(registro, campo);
      return escalado(valor, regra, largura, inteiro, registro, campo);
    case Regra::D:
    case Regra::H: {
      const auto* data = std::get_if<fiscal::DateTime>(&valor);
      if (data == nullptr) tipoErrado(registro, campo);
      const fiscal::DateTimeParts partes = data->parts();
      std::string texto =
          regra == Regra::D
              ? fiscal::ZeroFilledInt(4, partes.year) + doisDigitos(partes.month) +
                    doisDigitos(partes.day)
              : doisDigitos(partes.hour) + doisDigitos(partes.minute) + doisDigitos(partes.second);
      if (fiscal::utf8::length(texto) != tamanho(largura)) naoCabe(registro, campo, texto, largura);
      return texto;
    }
  }
  tipoErrado(registro, campo);
}

}  // namespace

std::string Formata(Regra regra, const Valor& valor, int largura, std::string_view registro,
                    std::string_view campo) {
  return formata(regra, valor, largura, false, registro, campo);
}

std::string CompletaInterrogacao(std::string_view texto, int largura) {
  std::string resultado = fiscal::utf8::left(texto, tamanho(largura));
  resultado.append(tamanho(largura) - fiscal::utf8::length(resultado), '?');
  return resultado;
}

std::string SomenteDigitos(std::string_view texto) {
  std::string digitos;
  for (const char c : texto) {
    if (c >= '0' && c <= '9') digitos += c;
  }
  return digitos;
}

LinhaFixa& LinhaFixa::operator<<(Valor valor) {
  valores_.push_back(std::move(valor));
  return *this;
}

std::vector<std::string> LinhaFixa::formataCampos() const {
  const Registro& r = *registro_;
  int soma = 0;
  std::size_t variaveis = 0;
  for (const Campo& campo : r.campos) {
    soma += campo.largura;
    if (campo.regra != Regra::Fixo) ++variaveis;
  }
  if (soma != r.tamanho) {
    throw std::logic_error("Registro " + r.nome + ": campos somam " + std::to_string(soma) +
                           " posições, o registro declara " + std::to_string(r.tamanho) + ".");
  }
  if (variaveis != valores_.size()) {
    throw std::logic_error("Registro " + r.nome + ": " + std::to_string(valores_.size()) +
                           " valores para " + std::to_string(variaveis) + " campos.");
  }
  std::vector<std::string> campos;
  campos.reserve(r.campos.size());
  std::size_t proximo = 0;
  for (const Campo& campo : r.campos) {
    if (campo.regra == Regra::Fixo) {
      campos.push_back(campo.fixo);
      continue;
    }
    Valor valor = valores_[proximo++];
    if (campo.regra == Regra::A && !std::holds_alternative<SemValor>(valor)) {
      std::string texto = textoDe(valor, r.nome, campo.nome);
      if (marcada_ && campo.interrogacao) texto = CompletaInterrogacao(texto, campo.largura);
      if (campo.corte > 0) texto = fiscal::utf8::left(texto, tamanho(campo.corte));
      valor = std::move(texto);
    }
    campos.push_back(formata(campo.regra, valor, campo.largura, campo.inteiro, r.nome, campo.nome));
  }
  return campos;
}

std::string LinhaFixa::Texto() const {
  std::string linha;
  std::size_t excesso = 0;  // what the fields written whole take beyond their widths
  const std::vector<std::string> campos = formataCampos();
  for (std::size_t i = 0; i < campos.size(); ++i) {
    const std::size_t largura = tamanho(registro_->campos[i].largura);
    const std::size_t escrito = fiscal::utf8::length(campos[i]);
    if (registro_->campos[i].inteiro && escrito > largura) excesso += escrito - largura;
    linha += campos[i];
  }
  // Every field is formatted to its width (or beyond it, whole); the declared length is checked
  // once more as written.
  const std::size_t comprimento = fiscal::utf8::length(linha);
  if (comprimento != tamanho(registro_->tamanho) + excesso) {
    throw std::logic_error("Registro " + registro_->nome + " com " + std::to_string(comprimento) +
                           " caracteres: " + linha);
  }
  return linha;
}

std::string LinhaFixa::Anotacao() const {
  const std::vector<std::string> campos = formataCampos();
  std::string texto;
  int inicio = 1;
  for (std::size_t i = 0; i < campos.size(); ++i) {
    const Campo& campo = registro_->campos[i];
    char posicoes[48];
    const int ocupa =
        static_cast<int>(std::max(tamanho(campo.largura), fiscal::utf8::length(campos[i])));
    std::snprintf(posicoes, sizeof posicoes, "%-3s %03d-%03d %3d %-4s ", registro_->nome.c_str(),
                  inicio, inicio + ocupa - 1, campo.largura,
                  std::string(NomeRegra(campo.regra)).c_str());
    texto += posicoes;
    texto += campo.nome;
    if (campo.interrogacao) texto += " (\"?\" quando o registro não confere)";
    if (campo.regra != Regra::Fixo) texto += " = \"" + campos[i] + "\"";
    texto += '\n';
    inicio += ocupa;
  }
  return texto;
}

}  // namespace fiscal::layout
