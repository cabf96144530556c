#include "fiscal/danfe/dados/danfe_dataset.h"

#include <stdexcept>

#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/time/date_text.h"

namespace fiscal {

void DanfeDataset::AddField(std::string_view nome, TipoCampo tipo, int tamanho) {
  if (FieldIndex(nome)) {
    throw std::invalid_argument("Campo " + std::string(nome) + " repetido em " + userName_);
  }
  campos_.push_back({std::string(nome), tipo, tamanho});
  const int indice = static_cast<int>(campos_.size()) - 1;
  porNome_.emplace(std::string(nome), indice);
  porMaiusculo_.emplace(upperAscii(nome), indice);
  for (auto& linha : linhas_)
    linha.resize(campos_.size());
  if (editando_) linhaNova_.resize(campos_.size());
}

void DanfeDataset::ClearFields() {
  campos_.clear();
  porNome_.clear();
  porMaiusculo_.clear();
  CreateDataSet();
}

std::optional<int> DanfeDataset::FieldIndex(std::string_view nome) const {
  const std::string chave(nome);
  if (const auto exato = porNome_.find(chave); exato != porNome_.end()) return exato->second;
  if (const auto it = porMaiusculo_.find(upperAscii(nome)); it != porMaiusculo_.end()) {
    return it->second;
  }
  return std::nullopt;
}

void DanfeDataset::CreateDataSet() {
  linhas_.clear();
  linhaNova_.clear();
  editando_ = false;
}

void DanfeDataset::Append() {
  if (editando_) Post();
  linhaNova_.assign(campos_.size(), Valor{});
  editando_ = true;
}

void DanfeDataset::Post() {
  if (!editando_) return;
  linhas_.push_back(std::move(linhaNova_));
  linhaNova_.clear();
  editando_ = false;
}

void DanfeDataset::Cancel() {
  linhaNova_.clear();
  editando_ = false;
}

int DanfeDataset::indiceObrigatorio(std::string_view campo) const {
  const std::optional<int> indice = FieldIndex(campo);
  if (!indice) {
    throw std::invalid_argument("Campo " + std::string(campo) + " não existe em " + userName_);
  }
  return *indice;
}

std::vector<DanfeDataset::Valor>& DanfeDataset::linhaAtual() {
  if (!editando_) throw std::logic_error(userName_ + ": nenhuma linha em edição");
  return linhaNova_;
}

void DanfeDataset::SetText(std::string_view campo, std::string_view valor) {
  const int indice = indiceObrigatorio(campo);
  const DefinicaoCampo& definicao = campos_[static_cast<size_t>(indice)];
  if (definicao.tipo != TipoCampo::Texto) {
    throw std::invalid_argument(userName_ + "." + definicao.nome + " não é um campo de texto");
  }
  linhaAtual()[static_cast<size_t>(indice)] =
      utf8::left(valor, static_cast<size_t>(definicao.tamanho));
}

void DanfeDataset::SetFloat(std::string_view campo, double valor) {
  const int indice = indiceObrigatorio(campo);
  if (campos_[static_cast<size_t>(indice)].tipo != TipoCampo::Float) {
    throw std::invalid_argument(userName_ + "." + std::string(campo) + " não é numérico");
  }
  linhaAtual()[static_cast<size_t>(indice)] = valor;
}

void DanfeDataset::SetInteger(std::string_view campo, std::int64_t valor) {
  const int indice = indiceObrigatorio(campo);
  if (campos_[static_cast<size_t>(indice)].tipo != TipoCampo::Inteiro) {
    throw std::invalid_argument(userName_ + "." + std::string(campo) + " não é inteiro");
  }
  linhaAtual()[static_cast<size_t>(indice)] = valor;
}

void DanfeDataset::SetDateTime(std::string_view campo, DateTime valor) {
  const int indice = indiceObrigatorio(campo);
  if (campos_[static_cast<size_t>(indice)].tipo != TipoCampo::DataHora) {
    throw std::invalid_argument(userName_ + "." + std::string(campo) + " não é data e hora");
  }
  linhaAtual()[static_cast<size_t>(indice)] = valor;
}

void DanfeDataset::SetBytes(std::string_view campo, std::string_view bytes) {
  const int indice = indiceObrigatorio(campo);
  const TipoCampo tipo = campos_[static_cast<size_t>(indice)].tipo;
  if (tipo != TipoCampo::Blob && tipo != TipoCampo::Grafico) {
    throw std::invalid_argument(userName_ + "." + std::string(campo) + " não guarda bytes");
  }
  linhaAtual()[static_cast<size_t>(indice)] = std::string(bytes);
}

void DanfeDataset::SetNull(std::string_view campo) {
  linhaAtual()[static_cast<size_t>(indiceObrigatorio(campo))] = Valor{};
}

const DanfeDataset::Valor& DanfeDataset::valor(int linha, std::string_view campo) const {
  const int indice = indiceObrigatorio(campo);
  if (linha < 0 || linha >= RecordCount()) {
    throw std::out_of_range(userName_ + ": linha " + std::to_string(linha) + " não existe");
  }
  return linhas_[static_cast<size_t>(linha)][static_cast<size_t>(indice)];
}

bool DanfeDataset::IsNull(int linha, std::string_view campo) const {
  return std::holds_alternative<std::monostate>(valor(linha, campo));
}

std::string DanfeDataset::AsString(int linha, std::string_view campo) const {
  const Valor& v = valor(linha, campo);
  if (const auto* texto = std::get_if<std::string>(&v)) return *texto;
  if (const auto* inteiro = std::get_if<std::int64_t>(&v)) return std::to_string(*inteiro);
  if (const auto* numero = std::get_if<double>(&v)) return FormatFloatPlain('.', {}, *numero);
  if (const auto* data = std::get_if<DateTime>(&v)) {
    return data->isEmpty() ? std::string() : FormatDateTimePtBr(*data);
  }
  return {};
}

double DanfeDataset::AsFloat(int linha, std::string_view campo) const {
  const Valor& v = valor(linha, campo);
  if (const auto* numero = std::get_if<double>(&v)) return *numero;
  if (const auto* inteiro = std::get_if<std::int64_t>(&v)) return static_cast<double>(*inteiro);
  return 0;
}

std::int64_t DanfeDataset::AsInteger(int linha, std::string_view campo) const {
  const Valor& v = valor(linha, campo);
  if (const auto* inteiro = std::get_if<std::int64_t>(&v)) return *inteiro;
  return 0;
}

DateTime DanfeDataset::AsDateTime(int linha, std::string_view campo) const {
  const Valor& v = valor(linha, campo);
  if (const auto* data = std::get_if<DateTime>(&v)) return *data;
  return {};
}

std::string DanfeDataset::Text(std::string_view campo) const {
  indiceObrigatorio(campo);
  return RecordCount() == 0 ? std::string() : AsString(0, campo);
}

double DanfeDataset::Float(std::string_view campo) const {
  indiceObrigatorio(campo);
  return RecordCount() == 0 ? 0 : AsFloat(0, campo);
}

}  // namespace fiscal
