#pragma once
// A small named in-memory dataset: the contract between the DANFE's fill rules and the layouts
// that draw it. Fields have a kind and, for text, a size in characters; a longer text is cut to
// that size when written. Rows start with every field null. Qt-free.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fiscal/base/time/date_time.h"

namespace fiscal {

enum class TipoCampo { Texto, Float, Inteiro, DataHora, Blob, Grafico };

struct DefinicaoCampo {
  std::string nome;
  TipoCampo tipo = TipoCampo::Texto;
  int tamanho = 0;  // characters of a text field
};

class DanfeDataset {
 public:
  // A value: null, text (also blob and picture bytes), float, integer or date-time.
  using Valor = std::variant<std::monostate, std::string, double, std::int64_t, DateTime>;

  explicit DanfeDataset(std::string userName) : userName_(std::move(userName)) {}

  // The name the layouts find the dataset by.
  const std::string& UserName() const { return userName_; }

  // Field definitions; AddField throws std::invalid_argument for a name already defined.
  void AddField(std::string_view nome, TipoCampo tipo, int tamanho = 0);
  void ClearFields();
  int FieldCount() const { return static_cast<int>(campos_.size()); }
  const DefinicaoCampo& Field(int indice) const { return campos_.at(static_cast<size_t>(indice)); }
  std::optional<int> FieldIndex(std::string_view nome) const;  // names compare ignoring case

  // Empties the rows (and any row being written), keeping the field definitions.
  void CreateDataSet();
  int RecordCount() const { return static_cast<int>(linhas_.size()); }

  // Starts a row with every field null; the setters write into it until Post keeps it or
  // Cancel drops it. Appending again posts the row being written first.
  void Append();
  void Post();
  void Cancel();
  bool Editing() const { return editando_; }

  // Setters of the row being written; std::logic_error without one, std::invalid_argument for an
  // unknown field or a value of another kind. Text is cut to the field's size in characters.
  void SetText(std::string_view campo, std::string_view valor);
  void SetFloat(std::string_view campo, double valor);
  void SetInteger(std::string_view campo, std::int64_t valor);
  void SetDateTime(std::string_view campo, DateTime valor);
  void SetBytes(std::string_view campo, std::string_view bytes);  // blob and picture fields
  void SetNull(std::string_view campo);

  // Readers of a posted row (0-based); std::out_of_range for a row that does not exist and
  // std::invalid_argument for an unknown field. Null reads as "", 0 or the empty date-time.
  bool IsNull(int linha, std::string_view campo) const;
  std::string AsString(int linha, std::string_view campo) const;
  double AsFloat(int linha, std::string_view campo) const;
  std::int64_t AsInteger(int linha, std::string_view campo) const;
  DateTime AsDateTime(int linha, std::string_view campo) const;
  // Readers of the first row, or null values for an empty dataset.
  std::string Text(std::string_view campo) const;
  double Float(std::string_view campo) const;

 private:
  int indiceObrigatorio(std::string_view campo) const;
  std::vector<Valor>& linhaAtual();
  const Valor& valor(int linha, std::string_view campo) const;

  std::string userName_;
  std::vector<DefinicaoCampo> campos_;
  std::unordered_map<std::string, int> porNome_;       // as defined
  std::unordered_map<std::string, int> porMaiusculo_;  // upper-cased
  std::vector<std::vector<Valor>> linhas_;
  std::vector<Valor> linhaNova_;
  bool editando_ = false;
};

}  // namespace fiscal
