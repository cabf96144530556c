#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/sintegra/sintegra_formatos.h"

namespace {

using fiscal::sintegra::Campo;
using fiscal::sintegra::ESintegra;
using testing::HasSubstr;
using testing::ThrowsMessage;
namespace s = fiscal::sintegra;

const Campo kCampo{"60M", "VENDA_BRUTA"};

TEST(SintegraFormatos, WriteEachNotationAtItsWidth) {
  std::vector<std::string> avisos;
  const struct {
    const char* caso;
    std::function<std::string()> formata;
    const char* esperado;
  } casos[] = {
      {"money in hundredths", [] { return s::Valor(1234.5, 6, kCampo); }, "123450"},
      {"money zero-filled", [] { return s::Valor(1234.5, 13, kCampo); }, "0000000123450"},
      {"money halves away from zero", [] { return s::Valor(2.675, 4, kCampo); }, "0268"},
      {"money zero", [] { return s::Valor(0, 4, kCampo); }, "0000"},
      {"quantity in thousandths", [] { return s::Quantidade(1.5, 13, kCampo); }, "0000000001500"},
      {"rate 7 % as situation", [] { return s::Situacao(2, 7, kCampo); }, "0700"},
      {"rate 18 % as situation", [] { return s::Situacao(4, 18, kCampo); }, "1800"},
      {"exempt", [] { return s::Situacao(0, 18, kCampo); }, "I   "},
      {"tax substitution", [] { return s::Situacao(1, 0, kCampo); }, "F   "},
      {"not taxed", [] { return s::Situacao(3, 0, kCampo); }, "N   "},
      {"text filled with blanks", [&] { return s::Texto("UN", 6, kCampo, avisos); }, "UN    "},
      {"text cut to its field",
       [&] { return s::Texto("COMERCIO DE ACUCAR LTDA", 8, kCampo, avisos); }, "COMERCIO"},
      {"accented text counted in characters", [&] { return s::Texto("AÇÚCAR", 3, kCampo, avisos); },
       "AÇÚ"},
      {"identifier filled with blanks", [] { return s::Identificador("AAA111", 8, kCampo); },
       "AAA111  "},
      {"zeros", [] { return s::Zeros(" 12 ", 6, kCampo); }, "000012"},
      {"zeros of an empty text", [] { return s::Zeros("", 3, kCampo); }, "000"},
      {"zeros of a number", [] { return s::Zeros(7, 3, kCampo); }, "007"},
      {"digits of a telephone", [] { return s::Digitos("(11) 3333-4444", 12, kCampo); },
       "001133334444"},
      {"digits of a CNPJ", [] { return s::Digitos("11.222.333/0001-81", 14, kCampo); },
       "11222333000181"},
      {"date", [] { return s::Data(*fiscal::DateTime::fromDate(2026, 3, 9)); }, "20260309"},
      {"empty date", [] { return s::Data(fiscal::DateTime()); }, "00000000"},
      {"month and year", [] { return s::MesAno(*fiscal::DateTime::fromDate(2026, 3, 9)); },
       "032026"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(c.formata(), c.esperado);
  }
  EXPECT_THAT(avisos, testing::IsEmpty());
}

// A name, an address or a description keeps its width in single-byte text: what the file cannot
// hold becomes a blank, and the field's message names record, field and characters.
TEST(SintegraFormatos, TextsWriteWhatTheFileCannotHoldAsBlanksAndSaySo) {
  const Campo campo{"75", "Descricao do produto 102"};
  const struct {
    const char* caso;
    std::string texto;
    int largura;
    const char* esperado;
    const char* aviso;  // empty: none
  } casos[] = {
      {"accented letters of ISO 8859-1", "AÇÚCAR ÀS ÖNIBUS", 16, "AÇÚCAR ÀS ÖNIBUS", ""},
      {"a line end", "LINHA\r\nDOIS", 12, "LINHA  DOIS ",
       "Registro 75, campo Descricao do produto 102: caracteres que o arquivo não comporta "
       "gravados como espaço: U+000D, U+000A."},
      {"a tab, twice", "A\tB\tC", 5, "A B C",
       "Registro 75, campo Descricao do produto 102: caractere que o arquivo não comporta "
       "gravado como espaço: U+0009."},
      {"a NUL", std::string("A\0B", 3), 3, "A B", "gravado como espaço: U+0000."},
      {"the euro sign", "CAFÉ €", 6, "CAFÉ  ", "gravado como espaço: € (U+20AC)."},
      {"a control character of the upper range",
       "A\xC2\x85"
       "B",
       3, "A B", "U+0085."},
      {"a letter outside ISO 8859-1", "ĀB", 2, " B", "Ā (U+0100)."},
      {"a character cut off with the end", "ABC\r", 3, "ABC", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    std::vector<std::string> avisos;
    EXPECT_EQ(s::Texto(c.texto, c.largura, campo, avisos), c.esperado);
    if (*c.aviso == '\0') {
      EXPECT_THAT(avisos, testing::IsEmpty());
    } else {
      EXPECT_THAT(avisos, testing::ElementsAre(testing::EndsWith(c.aviso)));
    }
  }
}

TEST(SintegraFormatos, RefuseWhatDoesNotFitNamingRecordFieldAndValue) {
  const struct {
    const char* caso;
    std::function<void()> formata;
    const char* mensagem;
  } casos[] = {
      {"a number too wide", [] { s::Valor(12345.67, 6, kCampo); },
       "Registro 60M, campo VENDA_BRUTA: o valor 12345,67 não cabe em 6 posições."},
      {"a negative amount", [] { s::Valor(-10, 13, kCampo); },
       "Registro 60M, campo VENDA_BRUTA: valor negativo (-10,00)."},
      {"a negative quantity", [] { s::Quantidade(-0.5, 13, kCampo); },
       "Registro 60M, campo VENDA_BRUTA: valor negativo (-0,500)."},
      {"a counter too wide", [] { s::Zeros(1234567, 6, kCampo); },
       "Registro 60M, campo VENDA_BRUTA: o número 1234567 não cabe em 6 posições."},
      {"letters in a number", [] { s::Zeros("1A", 3, kCampo); },
       "Registro 60M, campo VENDA_BRUTA: \"1A\" não é um número."},
      {"a telephone with too many digits", [] { s::Digitos("(11) 93333-4444", 10, kCampo); },
       "Registro 60M, campo VENDA_BRUTA: \"(11) 93333-4444\" tem mais de 10 dígitos."},
      {"a tax situation outside 0-4",
       [] {
         s::Situacao(7, 18, Campo{"60D", "TRIBUTACAO"});
       },
       "Registro 60D, campo TRIBUTACAO: valor 7 fora de 0 a 4."},
      {"no tax situation",
       [] {
         s::Situacao(std::nullopt, 18, Campo{"61", "TRIBUTACAO"});
       },
       "Registro 61, campo TRIBUTACAO: vazio (esperado de 0 a 4)."},
      {"an identifier longer than its field",
       [] {
         s::Identificador("AAA111BBB222CCC333DDD4", 20, Campo{"60M", "NumSerie"});
       },
       "Registro 60M, campo NumSerie: \"AAA111BBB222CCC333DDD4\" não cabe em 20 posições."},
      {"an identifier with a tab",
       [] {
         s::Identificador("AB\tC", 20, Campo{"60M", "NumSerie"});
       },
       "Registro 60M, campo NumSerie: \"AB<U+0009>C\" tem o caractere U+0009, que o arquivo não "
       "comporta."},
      {"an identifier with the euro sign",
       [] {
         s::Identificador("SÉRIE€", 20, Campo{"60M", "NumSerie"});
       },
       "Registro 60M, campo NumSerie: \"SÉRIE€\" tem o caractere € (U+20AC), que o arquivo não "
       "comporta."},
      {"digits among a line end", [] { s::Zeros("1\n2", 3, kCampo); },
       "Registro 60M, campo VENDA_BRUTA: \"1<U+000A>2\" não é um número."},
      {"a rate too wide for the situation",
       [] {
         s::Situacao(2, 125, Campo{"60D", "ALIQUOTA"});
       },
       "Registro 60D, campo ALIQUOTA: o valor 125,00 não cabe em 4 posições."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_THAT(c.formata, ThrowsMessage<ESintegra>(testing::StrEq(c.mensagem)));
  }
}

TEST(SintegraFormatos, ARecordOfAnotherWidthOrWithAControlCharacterIsAFaultOfItsLayout) {
  EXPECT_EQ((s::LinhaSintegra() << "90" << s::Brancos(124)).Fecha().size(), 126U);
  EXPECT_THROW((s::LinhaSintegra() << "90" << s::Brancos(125)).Fecha(), std::logic_error);
  EXPECT_THROW((s::LinhaSintegra() << "90" << s::Brancos(123) << "\n").Fecha(), std::logic_error);
}

}  // namespace
