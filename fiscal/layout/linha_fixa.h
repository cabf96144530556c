#pragma once
// The fixed-width line builder of the point of sale's register files. A register is a table of
// fields, each with its width and rule; a line is built from the register's table and one value
// per field that is not fixed, in table order, and comes out exactly as long as the register
// declares, or not at all: a number, amount, quantity or code that does not fit its field stops
// the line with ERegistroFixo naming the register and the field, and a text is cut to its field.
// A field marked SemCorte instead writes a longer value whole, the rest of the line shifting.
// Texts are UTF-8 and widths count characters. Standard C++ only.

#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace fiscal::layout {

// A value its field cannot hold; the message names register, field and value.
class ERegistroFixo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Regra {
  Fixo,  // exactly the characters of the table
  A,     // text, left-aligned and blank-filled; a longer text is cut (to `corte` when set)
  N,     // number or code: trimmed, right-aligned and "0"-filled; a longer one is refused
  V,     // money: hundredths, no separator, no sign, then as N
  Q3,    // quantity in thousandths, as V
  Q2,    // quantity in hundredths, as V
  D,     // date YYYYMMDD
  H,     // time HHMMSS
};

// The rule's code as the register tables write it ("fixo", "A", "N", "V", "Q3", "Q2", "D", "H").
std::string_view NomeRegra(Regra regra);

struct Campo {
  std::string nome;  // what the field holds, as messages and annotations name it
  int largura = 0;
  Regra regra = Regra::Fixo;
  std::string fixo;           // the characters of a fixed field
  bool interrogacao = false;  // "?"-filled to its width when the line's row failed its check
  int corte = 0;              // A: the value is cut to this many characters (0: the width)
  bool inteiro = false;       // a value longer than the width is written whole (SemCorte)

  // The field "?"-filled when its line is marked (LinhaFixa::Marcada).
  Campo Interrogada() const;
  // An A field whose value is cut to `caracteres` (fewer than its width; the rest is blank).
  Campo CortadaEm(int caracteres) const;
  // A field whose value is never cut nor refused for its length: a longer text, number or
  // quantity is written whole and the rest of the line shifts (the line is then longer than its
  // register declares by as many characters).
  Campo SemCorte() const;
};

// The fields of each rule. A fixed field is as wide as its text.
Campo Fixo(std::string_view texto);
Campo Brancos(int largura);  // a fixed field of blanks
Campo Zeros(int largura);    // a fixed field of "0"
Campo A(std::string_view nome, int largura);
Campo N(std::string_view nome, int largura);
Campo V(std::string_view nome, int largura);
Campo Q3(std::string_view nome, int largura);
Campo Q2(std::string_view nome, int largura);
Campo D(std::string_view nome);
Campo H(std::string_view nome);

// A register: its name ("P2"), the length it declares and its fields in line order.
struct Registro {
  std::string nome;
  int tamanho = 0;
  std::vector<Campo> campos;
};

// A field written as blanks whatever its rule ("blanks when coo < 1").
struct SemValor {};

using Valor =
    std::variant<SemValor, std::string, std::int64_t, double, fiscal::Money, fiscal::DateTime>;

// One line of a register being built. Values go to the fields that are not fixed, in order:
// A and N take a text or an integer, V, Q3 and Q2 a double or money, D and H a date and time,
// any of them SemValor. A value of another kind, too many or too few values, or a table whose
// widths do not add up to the declared length are faults of the caller (std::logic_error).
class LinhaFixa {
 public:
  explicit LinhaFixa(const Registro& registro) : registro_(&registro) {}

  LinhaFixa& operator<<(Valor valor);
  LinhaFixa& operator<<(const char* texto) { return *this << Valor(std::string(texto)); }
  LinhaFixa& operator<<(const std::string& texto) { return *this << Valor(texto); }
  LinhaFixa& operator<<(std::string_view texto) { return *this << Valor(std::string(texto)); }
  template <std::integral Inteiro>
  requires(!std::same_as<Inteiro, bool>) LinhaFixa& operator<<(Inteiro numero) {
    return *this << Valor(static_cast<std::int64_t>(numero));
  }
  // Whether the row of the line failed its digest check: its "?"-filled field shows it.
  LinhaFixa& Marcada(bool falhou) {
    marcada_ = falhou;
    return *this;
  }

  const Registro& registro() const { return *registro_; }
  // The line, registro().tamanho characters (more where a SemCorte field holds a longer value),
  // without line end. Throws ERegistroFixo.
  std::string Texto() const;
  // The line field by field, one text line each: register, positions, width, rule, what the
  // field holds and its characters in the line. Throws as Texto().
  std::string Anotacao() const;

 private:
  std::vector<std::string> formataCampos() const;

  const Registro* registro_;
  std::vector<Valor> valores_;
  bool marcada_ = false;
};

// A value formatted by one rule into `largura` characters, as a line would write it (for codes
// made of several parts, such as a rate in four digits inside a totalizer code). Throws
// ERegistroFixo naming `registro` and `campo`.
std::string Formata(Regra regra, const Valor& valor, int largura, std::string_view registro,
                    std::string_view campo);

// "?"-fill: the first `largura` characters of the text followed by "?" up to `largura`.
std::string CompletaInterrogacao(std::string_view texto, int largura);

// The digits 0-9 of the text, in order.
std::string SomenteDigitos(std::string_view texto);

}  // namespace fiscal::layout
