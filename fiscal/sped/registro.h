#pragma once
// The records of a SPED file: a register code and its fields in the layout's order, each field
// filled through a setter of its kind and kept as the text it will be written with (UTF-8; the
// file's code page and the field separator are applied when the file is written). A field never
// set is written empty.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace fiscal::sped {

enum class TipoCampo {
  texto,     // C: trimmed text
  numerico,  // N without decimals: a code or number written with its digits as given
  valor,     // N with decimals: decimal comma, the field's decimals, no thousands separator
  data,      // N 8*: ddmmyyyy
};

struct Campo {
  std::string_view nome;
  TipoCampo tipo = TipoCampo::texto;
  int decimais = 0;  // for TipoCampo::valor
};

// One register of a layout: its code, where it hangs and its fields after REG.
struct LeiauteRegistro {
  std::string_view codigo;        // "0150"
  std::string_view pai;           // the parent register's code; empty: directly in its block
  std::span<const Campo> campos;  // in the file's order, REG left out
  std::string_view chave = {};    // the field a record is looked up by (LocalizaRegistro)
  bool precedeAbertura = false;   // written before its block's x001 (0000 in block 0)
};

class ArquivoSped;

// A record of the file. Setters take the field's name as the layout writes it; a name the
// register lacks, or a setter of another kind than the field's, is a programming error
// (std::logic_error naming register and field).
class Registro {
 public:
  Registro(const LeiauteRegistro& leiaute, ArquivoSped* arquivo, Registro* pai);
  Registro(const Registro&) = delete;
  Registro& operator=(const Registro&) = delete;

  const LeiauteRegistro& leiaute() const { return *leiaute_; }
  std::string_view codigo() const { return leiaute_->codigo; }
  Registro* pai() const { return pai_; }

  // Text fields: the text trimmed. Numeric fields without decimals take digits as text too.
  void setTexto(std::string_view campo, std::string_view valor);
  // Text or numeric fields without decimals: the decimal text; fields with decimals: the integer
  // with the field's decimals ("0,00").
  void setInteiro(std::string_view campo, std::int64_t valor);
  // Fields with decimals: rounded half away from zero to the field's decimals.
  void setNumero(std::string_view campo, double valor);
  // Fields with decimals: the exact value at the field's decimals (rounded when they are fewer
  // than four).
  void setValor(std::string_view campo, fiscal::Money valor);
  // Date fields: ddmmyyyy; the empty date (day zero) leaves the field empty.
  void setData(std::string_view campo, fiscal::DateTime valor);
  // An enumeration value: its code in the file (`CodigoSped(E)`, declared with the enumeration).
  template <typename E>
  void setCodigo(std::string_view campo, E valor) {
    setTextoCodigo(campo, CodigoSped(valor));
  }
  // Back to "not set" (written empty).
  void limpa(std::string_view campo);

  // The field's text as set (empty when not set).
  std::string valor(std::string_view campo) const;
  bool preenchido(std::string_view campo) const;
  // Every field's text in the layout's order, REG left out (empty for fields not set).
  std::vector<std::string> valores() const;

  // The records under this one, in the order they were created.
  const std::vector<std::unique_ptr<Registro>>& filhos() const { return filhos_; }

 private:
  friend class ArquivoSped;
  std::size_t indice(std::string_view campo) const;
  const Campo& campo(std::size_t indice) const { return leiaute_->campos[indice]; }
  void guarda(std::size_t indice, std::optional<std::string> texto);
  void setTextoCodigo(std::string_view campo, std::string_view codigo);
  [[noreturn]] void recusa(std::string_view campo, std::string_view motivo) const;

  const LeiauteRegistro* leiaute_;
  ArquivoSped* arquivo_;
  Registro* pai_;
  std::vector<std::optional<std::string>> valores_;
  std::vector<std::unique_ptr<Registro>> filhos_;
  std::vector<std::size_t> trechos_;  // the runs of its children written out (ArquivoSped)
  bool concluido_ = false;
  bool escrito_ = false;
};

// The text of a number with `decimais` places, decimal comma, no thousands separator, "-" in
// front of a negative value.
std::string TextoNumero(double valor, int decimais);
std::string TextoValor(fiscal::Money valor, int decimais);
// ddmmyyyy; empty for the empty date.
std::string TextoData(fiscal::DateTime valor);

}  // namespace fiscal::sped
