#pragma once
// The field formats of the Sintegra records, shared by the writer and by the main data module's
// records written as text. A record is 126 characters read by position, in single-byte text, so
// no formatter ever returns a text of another width or a character the file cannot hold (a
// control character, or one outside ISO 8859-1): a name, an address or a description is cut to
// its field and such a character becomes a blank, told in a message; an identifier that does not
// fit whole, a number that does not fit, a negative amount or a tax situation outside 0-4 is
// refused with ESintegra naming the record, the field and the value. Texts are UTF-8 and widths
// count characters.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/time/date_time.h"

namespace fiscal::sintegra {

// A value the file cannot hold; the message names record, field and value.
class ESintegra : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a value goes, for the messages: the record ("60M") and the field ("VENDA_BRUTA").
struct Campo {
  std::string_view registro;
  std::string_view nome;
};

// The characters 0-9 of the text, in order.
std::string SomenteDigitos(std::string_view texto);

// Whether the file holds the character as it is: printable ISO 8859-1 (the bytes 0x20-0x7E and
// 0xA0-0xFF, alike in Windows-1252).
bool CabeNoArquivo(char32_t caractere);

// "left" for a name, an address or a description: the text followed by blanks up to the width, a
// longer one cut to the width. Each character the file cannot hold becomes a blank; the field's
// message naming record, field and those characters is added to `avisos`.
std::string Texto(std::string_view texto, int largura, const Campo& campo,
                  std::vector<std::string>& avisos);
// "left" for an identifier (a state registration, a printer serial, a product code, a series, a
// code): never cut nor changed; one longer than its field or with a character the file cannot
// hold is refused.
std::string Identificador(std::string_view texto, int largura, const Campo& campo);
// "blanks".
std::string Brancos(int largura);
// "zeros": the trimmed text, all digits, left-filled with "0"; an empty text gives zeros.
std::string Zeros(std::string_view texto, int largura, const Campo& campo);
std::string Zeros(std::int64_t numero, int largura, const Campo& campo);
// "digits, zeros": the digits of the text (separators of documents, telephones and postal codes
// dropped), left-filled with "0".
std::string Digitos(std::string_view texto, int largura, const Campo& campo);
// "money": hundredths (halves away from zero), no separator, no sign, left-filled with "0".
std::string Valor(double valor, int largura, const Campo& campo);
// "quantity": thousandths, as Valor.
std::string Quantidade(double valor, int largura, const Campo& campo);
// "date": YYYYMMDD; the empty date (day zero) gives zeros.
std::string Data(fiscal::DateTime data);
// "MMYYYY" of the date.
std::string MesAno(fiscal::DateTime data);

// The tax situation of a product, 4 characters: 0 "I", 1 "F", 3 "N" (left), 2 and 4 the rate
// as money in 4 digits (18 % gives 1800, 7 % gives 0700). Anything else, an empty one included,
// is refused.
std::string Situacao(std::optional<int> tributacao, double aliquota, const Campo& campo);
// Whether the situation is a rate (2 or 4): only then base and ICMS are above 0.
bool SituacaoTributada(std::optional<int> tributacao);
// The amount as written in hundredths, back as a number (for ICMS computed on the base written).
double ValorEscrito(double valor);

// One record being written: fields appended in order; Fecha checks that the record is exactly
// 126 characters the file holds (a fault of the record's layout otherwise: std::logic_error).
class LinhaSintegra {
 public:
  LinhaSintegra& operator<<(std::string_view campo) {
    texto_ += campo;
    return *this;
  }
  std::string Fecha() const;

 private:
  std::string texto_;
};

inline constexpr int kTamanhoRegistro = 126;

}  // namespace fiscal::sintegra
