#include "app/routines/limites_da_nota.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A number as typed: "," before the decimals, "." between groups of three; "." as the decimal
// point only where nothing else fits. Whatever could be read two ways, or is no plain number, is
// not read at all.
TEST(NumeroDigitado, IsReadOnlyOneWay) {
  const struct {
    const char* texto;
    std::optional<double> valor;  // nullopt: refused
    int casas;
    bool ambiguo;
  } casos[] = {
      {"10", 10, 0, false},
      {"12,50", 12.5, 1, false},  // the trailing zero is no decimal the field must take
      {"1.000,50", 1000.5, 1, false},
      {"1.000.000", 1000000, 0, false},
      {"12.5", 12.5, 1, false},
      {"3.25", 3.25, 2, false},
      {"0.125", 0.125, 3, false},
      {"1040.123", 1040.123, 3, false},  // four digits before the point: no group of thousands
      {"1500.250", 1500.25, 2, false},
      {"-5", -5, 0, false},
      {" 7 ", 7, 0, false},
      {"1,999999999999999999", 2, 18, false},  // the decimals typed, not those the double keeps
      {"1.000", std::nullopt, 0, true},
      {"10.000", std::nullopt, 0, true},
      {"1e300", std::nullopt, 0, false},
      {"+5", std::nullopt, 0, false},
      {"1,2,3", std::nullopt, 0, false},
      {"1.00,5", std::nullopt, 0, false},
      {"01.000", std::nullopt, 0, false},
      {"1.0000", 1, 0, false},  // four digits after the point: no group of thousands
      {"12,", std::nullopt, 0, false},
      {"12.", std::nullopt, 0, false},
      {".", std::nullopt, 0, false},  // no digit at all: never a zero
      {"-.", std::nullopt, 0, false},
      {".5", 0.5, 1, false},
      {"", std::nullopt, 0, false},
      {"abc", std::nullopt, 0, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    QString ambiguo;
    const std::optional<app::NumeroDigitado> lido =
        app::LeNumeroDigitado(QString::fromUtf8(c.texto), &ambiguo);
    EXPECT_EQ(lido.has_value(), c.valor.has_value());
    if (lido && c.valor) {
      EXPECT_DOUBLE_EQ(lido->valor, *c.valor);
      EXPECT_EQ(lido->casas, c.casas);
    }
    EXPECT_EQ(!ambiguo.isEmpty(), c.ambiguo) << ambiguo.toStdString();
  }
}

// The decimals of a typed value are counted on its text: a value its reading rounds is refused.
TEST(NumeroDigitado, MoreDecimalsThanTheFieldTakesAreRefusedNotRounded) {
  const std::optional<app::NumeroDigitado> lido =
      app::LeNumeroDigitado(QStringLiteral("1,999999999999999999"));
  ASSERT_TRUE(lido.has_value());
  const std::optional<QString> recusa = app::RecusaDoNumeroDigitado(*lido, app::kLimiteFrete);
  ASSERT_TRUE(recusa.has_value());
  EXPECT_EQ(recusa->toStdString(),
            "O valor 1,999999999999999999 em \"Frete\" tem mais casas decimais do que a NF-e leva "
            "nesse campo: no máximo 2 (centavos, como 0,01).");
  EXPECT_FALSE(app::RecusaDoNumeroDigitado(*app::LeNumeroDigitado(QStringLiteral("1,9900")),
                                           app::kLimiteFrete)
                   .has_value());
}

}  // namespace
