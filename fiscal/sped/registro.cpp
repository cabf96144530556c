#include "fiscal/sped/registro.h"

#include <stdexcept>

#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/sped/arquivo_sped.h"

namespace fiscal::sped {

namespace {

std::string virgula(std::string texto) {
  for (char& c : texto)
    if (c == '.') c = ',';
  return texto;
}

std::string_view nomeTipo(TipoCampo tipo) {
  switch (tipo) {
    case TipoCampo::texto:
      return "texto";
    case TipoCampo::numerico:
      return "numérico";
    case TipoCampo::valor:
      return "valor";
    case TipoCampo::data:
      return "data";
  }
  return "?";
}

}  // namespace

std::string TextoNumero(double valor, int decimais) {
  return virgula(fiscal::fixedDecimalText(valor, decimais));
}

std::string TextoValor(fiscal::Money valor, int decimais) {
  if (decimais <= fiscal::Money::kDecimals)
    return virgula(valor.toXml(decimais < 0 ? 0 : decimais));
  return virgula(valor.toXml(fiscal::Money::kDecimals)) +
         std::string(static_cast<std::size_t>(decimais - fiscal::Money::kDecimals), '0');
}

std::string TextoData(fiscal::DateTime valor) {
  if (valor.isEmpty()) return {};
  const fiscal::DateTimeParts partes = valor.parts();
  return fiscal::ZeroFilledInt(2, partes.day) + fiscal::ZeroFilledInt(2, partes.month) +
         fiscal::ZeroFilledInt(4, partes.year);
}

Registro::Registro(const LeiauteRegistro& leiaute, ArquivoSped* arquivo, Registro* pai)
    : leiaute_(&leiaute), arquivo_(arquivo), pai_(pai), valores_(leiaute.campos.size()) {}

std::size_t Registro::indice(std::string_view campo) const {
  for (std::size_t i = 0; i < leiaute_->campos.size(); ++i)
    if (leiaute_->campos[i].nome == campo) return i;
  recusa(campo, "campo inexistente");
}

void Registro::recusa(std::string_view campo, std::string_view motivo) const {
  throw ERegistroSped("registro " + std::string(codigo()) + ", campo " + std::string(campo) + ": " +
                      std::string(motivo));
}

void Registro::guarda(std::size_t i, std::optional<std::string> texto) {
  const Campo& definicao = campo(i);
  if (concluido_) recusa(definicao.nome, "registro já concluído");
  if (arquivo_ != nullptr && !leiaute_->chave.empty() && definicao.nome == leiaute_->chave) {
    arquivo_->indexaChave(*this, valores_[i] ? &*valores_[i] : nullptr, texto.value_or(""));
  }
  valores_[i] = std::move(texto);
}

void Registro::setTexto(std::string_view nome, std::string_view valor) {
  const std::size_t i = indice(nome);
  if (campo(i).tipo != TipoCampo::texto && campo(i).tipo != TipoCampo::numerico)
    recusa(nome, "um texto num campo de " + std::string(nomeTipo(campo(i).tipo)));
  guarda(i, fiscal::trimText(valor));
}

void Registro::setTextoCodigo(std::string_view nome, std::string_view codigo) {
  setTexto(nome, codigo);
}

void Registro::setInteiro(std::string_view nome, std::int64_t valor) {
  const std::size_t i = indice(nome);
  switch (campo(i).tipo) {
    case TipoCampo::texto:
    case TipoCampo::numerico:
      guarda(i, std::to_string(valor));
      return;
    case TipoCampo::valor:
      guarda(i, TextoValor(fiscal::Money::fromInteger(valor), campo(i).decimais));
      return;
    case TipoCampo::data:
      break;
  }
  recusa(nome, "um inteiro num campo de data");
}

void Registro::setNumero(std::string_view nome, double valor) {
  const std::size_t i = indice(nome);
  if (campo(i).tipo != TipoCampo::valor) recusa(nome, "um número num campo sem decimais");
  guarda(i, TextoNumero(valor, campo(i).decimais));
}

void Registro::setValor(std::string_view nome, fiscal::Money valor) {
  const std::size_t i = indice(nome);
  if (campo(i).tipo != TipoCampo::valor) recusa(nome, "um valor num campo sem decimais");
  guarda(i, TextoValor(valor, campo(i).decimais));
}

void Registro::setData(std::string_view nome, fiscal::DateTime valor) {
  const std::size_t i = indice(nome);
  if (campo(i).tipo != TipoCampo::data) recusa(nome, "uma data num campo que não é data");
  if (valor.isEmpty()) {
    guarda(i, std::nullopt);
  } else {
    guarda(i, TextoData(valor));
  }
}

void Registro::limpa(std::string_view nome) {
  guarda(indice(nome), std::nullopt);
}

std::string Registro::valor(std::string_view nome) const {
  const std::optional<std::string>& texto = valores_[indice(nome)];
  return texto ? *texto : std::string();
}

bool Registro::preenchido(std::string_view nome) const {
  return valores_[indice(nome)].has_value();
}

std::vector<std::string> Registro::valores() const {
  std::vector<std::string> textos;
  textos.reserve(valores_.size());
  for (const auto& texto : valores_)
    textos.push_back(texto ? *texto : std::string());
  return textos;
}

}  // namespace fiscal::sped
