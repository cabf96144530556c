// The fixed-width line builder: each rule on its own, the "?"-fill, and a value its field cannot
// hold refused with register and field named.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fiscal/layout/linha_fixa.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using namespace fiscal::layout;

// Checks the line builder through tables of cases: a Registro describes the fields, values are
// streamed into a LinhaFixa in field order, and Texto() gives the finished line. Most single-field
// cases go through umCampo, which sets the field between two fixed texts and hands back what was
// written for it. Bad data raises ERegistroFixo, while a table or a value list that does not agree
// with itself raises std::logic_error.
fiscal::DateTime momento(int ano, unsigned mes, unsigned dia, unsigned hora, unsigned minuto,
                         unsigned segundo) {
  // fromParts gives an optional that is read without a test, so the cases must pass dates that
  // exist.
  return *fiscal::DateTime::fromParts({ano, mes, dia, hora, minuto, segundo, 0});
}

// One field between two fixed ones, so a field that ran over its width would show.
std::string umCampo(const Campo& campo, const Valor& valor, bool marcada = false) {
  // The declared width is 2 for "T1", the field's own, and 1 for "|": a field of 6 makes a line of
  // 9.
  const Registro registro{"T1", 3 + campo.largura, {Fixo("T1"), campo, Fixo("|")}};
  LinhaFixa linha(registro);
  linha << valor;
  const std::string texto = linha.Marcada(marcada).Texto();
  // Takes off the two leading bytes and the last one. The fixed texts are plain ASCII, so counting
  // bytes is right even when the field holds accents: "T1UN    |" gives "UN    ".
  return texto.substr(2, texto.size() - 3);
}

TEST(LinhaFixa, EachRuleWritesItsFieldAtItsWidth) {
  const struct {
    const char* caso;
    Campo campo;
    Valor valor;
    // Matters to the fields with Interrogada(): with false they are blank-filled like any other
    // text.
    bool marcada;
    std::string esperado;
  } casos[] = {
      {"A is left-aligned and blank-filled", A("a", 6), std::string("UN"), false, "UN    "},
      {"A is not trimmed", A("a", 6), std::string(" UN"), false, " UN   "},
      {"A longer than its width is cut", A("a", 5), std::string("ABCDEFGH"), false, "ABCDE"},
      {"A counts characters, not bytes", A("a", 6), std::string("AÇÚCAR DE CANA"), false, "AÇÚCAR"},
      {"A cut to fewer characters than its width", A("a", 6).CortadaEm(4), std::string("ABCDEFGH"),
       false, "ABCD  "},
      {"A of an integer", A("a", 4), std::int64_t{108}, false, "108 "},
      {"\"?\"-fill of a marked line", A("a", 10).Interrogada(), std::string("VENDA"), true,
       "VENDA?????"},
      {"\"?\"-fill cuts a longer value", A("a", 4).Interrogada(), std::string("VENDAS"), true,
       "VEND"},
      {"\"?\"-fill, then the cut", A("a", 6).Interrogada().CortadaEm(5), std::string("GAS"), true,
       "GAS?? "},
      {"an unmarked line keeps the value", A("a", 8).Interrogada(), std::string("VENDA"), false,
       "VENDA   "},
      {"N is trimmed and zero-filled", N("n", 6), std::string(" 456 "), false, "000456"},
      {"N of an integer", N("n", 9), std::int64_t{1234}, false, "000001234"},
      {"N of nothing is zeros", N("n", 3), std::string(), false, "000"},
      {"N exactly at its width", N("n", 3), std::string("123"), false, "123"},
      {"V in hundredths", V("v", 12), 25.0, false, "000000002500"},
      {"V rounds halves away from zero", V("v", 6), 2.675, false, "000268"},
      {"V drops the sign", V("v", 6), -12.5, false, "001250"},
      {"V of money", V("v", 13), fiscal::Money::fromDouble(45), false, "0000000004500"},
      {"V of money rounds at the hundredth", V("v", 6), fiscal::Money::fromDouble(0.125), false,
       "000013"},
      {"Q3 in thousandths", Q3("q", 9), 12.5, false, "000012500"},
      {"Q3 of money", Q3("q", 15), fiscal::Money::fromDouble(959.75), false, "000000000959750"},
      {"Q2 in hundredths", Q2("q", 7), 1.5, false, "0000150"},
      {"D as YYYYMMDD", D("d"), momento(2024, 2, 29, 18, 30, 0), false, "20240229"},
      {"H as HHMMSS", H("h"), momento(2024, 2, 29, 8, 5, 9), false, "080509"},
      {"H at midnight", H("h"), momento(2024, 2, 29, 0, 0, 0), false, "000000"},
      {"no value is blanks whatever the rule", N("n", 9), SemValor{}, false, "         "},
      {"no value in a date", D("d"), SemValor{}, false, "        "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(umCampo(c.campo, c.valor, c.marcada), c.esperado);
  }
}

// The value in the message is written with the decimals of its rule: 1000000.0 under Q3 becomes
// 1000000000, ten digits for nine, and is reported as 1000000,000. The amount of -100 is reported
// without its sign, as V would have written it.
TEST(LinhaFixa, AValueThatDoesNotFitStopsTheLineNamingRegisterAndField) {
  const struct {
    const char* caso;
    Campo campo;
    Valor valor;
    const char* mensagem;
  } casos[] = {
      {"a number one digit too long", N("COO", 3), std::string("1234"),
       "Registro T1, campo COO: o valor \"1234\" não cabe em 3 posições."},
      {"ten digits for nine", Q3("estoque", 9), 1000000.0,
       "Registro T1, campo estoque: o valor 1000000,000 não cabe em 9 posições."},
      {"an amount too large", V("VALOR", 4), 100.0,
       "Registro T1, campo VALOR: o valor 100,00 não cabe em 4 posições."},
      {"money too large", V("VALOR", 4), fiscal::Money::fromDouble(-100),
       "Registro T1, campo VALOR: o valor 100,00 não cabe em 4 posições."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The matcher calls the lambda itself, and a plain string must equal the whole message, not
    // just part of it.
    EXPECT_THAT([&] { umCampo(c.campo, c.valor); },
                ThrowsMessage<ERegistroFixo>(std::string(c.mensagem)));
  }
}

// A field never cut writes a longer value whole, whatever its rule, and the rest of the line
// shifts; a value that fits is written as in any other field.
TEST(LinhaFixa, AFieldNeverCutWritesALongerValueWholeShiftingTheLine) {
  // Without a cut the declared width is only a minimum: 1234.5 under Q3 gives "1234500", seven
  // digits in a field of 6, while 42 is still filled to "000042".
  const struct {
    const char* caso;
    Campo campo;
    Valor valor;
    std::string esperado;
  } casos[] = {
      {"a text at its width", A("série", 4).SemCorte(), std::string("ABCD"), "ABCD"},
      {"a shorter text, blank-filled", A("série", 6).SemCorte(), std::string("AB"), "AB    "},
      {"a text longer than its width", A("série", 4).SemCorte(),
       std::string("BE0101SC567890123456"), "BE0101SC567890123456"},
      {"a number kept as text", A("nota", 6).SemCorte(), std::int64_t{1234567}, "1234567"},
      {"a longer number, trimmed", N("total", 3).SemCorte(), std::string(" 12345 "), "12345"},
      {"a shorter number, zero-filled", N("total", 6).SemCorte(), std::int64_t{42}, "000042"},
      {"a quantity never cut", Q3("volume", 6).SemCorte(), 1234.5, "1234500"},
      {"an amount never cut", V("valor", 4).SemCorte(), fiscal::Money::fromDouble(123.45), "12345"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(umCampo(c.campo, c.valor), c.esperado);
  }

  // Declared as 2 + 4 + 6 = 12 positions, but "SERIE01" takes 7 instead of 4, so the line comes
  // out 15 long and COO starts at position 10 instead of 7.
  const Registro registro{"T5", 12, {Fixo("T5"), A("série", 4).SemCorte(), N("COO", 6)}};
  LinhaFixa linha(registro);
  linha << "SERIE01" << 123;
  EXPECT_EQ(linha.Texto(), "T5SERIE01000123");
  // The positions follow the text as written (003-009), while the width column keeps the declared
  // 4.
  EXPECT_EQ(linha.Anotacao(),
            "T5  001-002   2 fixo \"T5\"\n"
            "T5  003-009   4 A    série = \"SERIE01\"\n"
            "T5  010-015   6 N    COO = \"000123\"\n");
}

TEST(LinhaFixa, ATableOrValuesThatDoNotAgreeAreTheCallersFault) {
  // The record claims 10 positions and its fields add up to 2 + 6 = 8.
  const Registro curto{"T2", 10, {Fixo("T2"), A("texto", 6)}};
  EXPECT_THAT([&] { (LinhaFixa(curto) << "X").Texto(); },
              ThrowsMessage<std::logic_error>(HasSubstr("campos somam 8 posições")));
  // This table is consistent (2 + 6 = 8), so the failures below come from the values alone.
  const Registro certo{"T3", 8, {Fixo("T3"), A("texto", 6)}};
  // Fixed fields take no value, which leaves one field for the two values.
  EXPECT_THAT(
      [&] {
        (LinhaFixa(certo) << "X"
                          << "Y")
            .Texto();
      },
      ThrowsMessage<std::logic_error>(HasSubstr("2 valores para 1 campos")));
  // A text field takes strings and integers but not a double; the message names the field.
  EXPECT_THAT([&] { (LinhaFixa(certo) << 2.5).Texto(); },
              ThrowsMessage<std::logic_error>(HasSubstr("campo texto")));
}

TEST(LinhaFixa, TheAnnotationNamesEveryFieldWithItsPositions) {
  // The widths 2 + 6 + 1 + 4 + 8 make the 21 declared.
  const Registro registro{
      "T4", 21, {Fixo("T4"), A("UNIDADE", 6).Interrogada(), Fixo("T"), V("VALOR", 4), D("DATA")}};
  LinhaFixa linha(registro);
  linha << "UN" << 7.0 << momento(2024, 2, 5, 0, 0, 0);
  // Traced: "UN" is filled with four "?", 7.0 becomes 700 hundredths and is written "0700", and
  // the date closes the line.
  EXPECT_EQ(linha.Marcada(true).Texto(), "T4UN????T070020240205");
  // The mark set above stays with the line, so the annotation shows the "?"-filled text as well.
  EXPECT_EQ(linha.Anotacao(),
            "T4  001-002   2 fixo \"T4\"\n"
            "T4  003-008   6 A    UNIDADE (\"?\" quando o registro não confere) = \"UN????\"\n"
            "T4  009-009   1 fixo \"T\"\n"
            "T4  010-013   4 V    VALOR = \"0700\"\n"
            "T4  014-021   8 D    DATA = \"20240205\"\n");
}

}  // namespace
