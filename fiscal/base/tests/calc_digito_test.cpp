#include "fiscal/base/validation/calc_digito.h"

#include <gtest/gtest.h>

#include "fiscal/base/validation/fiscal_validador.h"

namespace fiscal {
namespace {

TEST(CalcDigito, StartsWithTheStandardSettings) {
  const TFiscalCalcDigito calculator;
  EXPECT_EQ(calculator.MultiplicadorInicial(), 2);
  EXPECT_EQ(calculator.MultiplicadorFinal(), 9);
  EXPECT_EQ(calculator.MultiplicadorAtual(), 0);
  EXPECT_EQ(calculator.FormulaDigito(), TFiscalCalcDigFormula::frModulo11);
  EXPECT_EQ(calculator.DigitoFinal(), 0);
}

TEST(CalcDigito, WeighsFromTheRightAndAppliesTheFormula) {
  using enum TFiscalCalcDigFormula;
  const struct {
    const char* name;
    const char* digits;
    int first;
    int last;
    int current;
    TFiscalCalcDigFormula formula;
    int sum;
    int modulus;
    int digit;
  } cases[] = {
      // 1x9 + 1x8 + ... + 1x2 = 44; 44 mod 11 = 0 -> digit 0
      {"standard, remainder 0", "11111111", 2, 9, 0, frModulo11, 44, 0, 0},
      // 9 digits with 2..9: weights wrap to 2 on the ninth digit from the right: 44 + 2 = 46
      {"standard wraps to 2", "111111111", 2, 9, 0, frModulo11, 46, 2, 9},
      // 2,3,..,10 from the right over nine ones: 54 mod 11 = 10 -> 1
      {"weights 2 to 11 over nine digits", "111111111", 2, 11, 0, frModulo11, 54, 10, 1},
      // the tenth weight is 11: 54 + 11 = 65, 65 mod 11 = 10 -> 1
      {"weights 2 to 11 over ten digits", "1111111111", 2, 11, 0, frModulo11, 65, 10, 1},
      // 12: 2x2 + 1x3 = 7, 7 mod 11 = 7 -> 4
      {"remainder above 1", "12", 2, 9, 0, frModulo11, 7, 7, 4},
      // 5x2 = 10, remainder 10 -> 1
      {"remainder 10 gives 1", "5", 2, 9, 0, frModulo11, 10, 10, 1},
      // 6x2 = 12, remainder 1 -> 0
      {"remainder 1 gives 0", "6", 2, 9, 0, frModulo11, 12, 1, 0},
      // counting down 9,8,..,2 then back to 9: 9 ones -> 9+8+..+2 + 9 = 53, 53 mod 11 = 9 -> 2
      {"descending weights wrap to the initial", "111111111", 9, 2, 0, frModulo11, 53, 9, 2},
      // current weight 5 inside 2..9: 5 + 6 + 7 = 18, 18 mod 11 = 7 -> 4
      {"current weight starts the cycle", "111", 2, 9, 5, frModulo11, 18, 7, 4},
      // current weight 12 outside 2..9: starts at 2: 2 + 3 + 4 = 9 -> 2
      {"current weight outside the range is ignored", "111", 2, 9, 12, frModulo11, 9, 9, 2},
      // 7x2 = 14 -> 1 + 4 = 5; 10 - 5 = 5
      {"modulus 10 adds the digits of a product", "7", 2, 9, 0, frModulo10, 5, 5, 5},
      // 5x2 = 10 -> 1; 10 - 1 = 9
      {"modulus 10 product of ten", "5", 2, 9, 0, frModulo10, 1, 1, 9},
      // 1x2 + 9x1 = 11 -> mod 10 = 1 -> 9 (Luhn weights 2, 1 from the right)
      {"modulus 10 with weights 2 down to 1", "91", 2, 1, 0, frModulo10, 11, 1, 9},
      // 0 sum -> 10 - 0 = 10 -> 0
      {"modulus 10 remainder 0", "0", 2, 9, 0, frModulo10, 0, 0, 0},
      // PIS: 1x2 = 2, 11 - 2 = 9
      {"PIS formula", "1", 2, 9, 0, frModulo10PIS, 2, 2, 9},
      // PIS: 5x2 = 10, 11 - 10 = 1
      {"PIS formula remainder 10", "5", 2, 9, 0, frModulo10PIS, 10, 10, 1},
      // PIS: 0 -> 11 - 0 = 11 -> 0
      {"PIS formula above 9 gives 0", "0", 2, 9, 0, frModulo10PIS, 0, 0, 0},
      // letters count as 0: "1A1" = 1x2 + 0x3 + 1x4 = 6 -> 5
      {"non-digits count as zero", "1A1", 2, 9, 0, frModulo11, 6, 6, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFiscalCalcDigito calculator;
    calculator.setDocumento(c.digits);
    calculator.setMultiplicadorInicial(c.first);
    calculator.setMultiplicadorFinal(c.last);
    calculator.setMultiplicadorAtual(c.current);
    calculator.setFormulaDigito(c.formula);
    calculator.Calcular();
    EXPECT_EQ(calculator.SomaDigitos(), c.sum);
    EXPECT_EQ(calculator.ModuloFinal(), c.modulus);
    EXPECT_EQ(calculator.DigitoFinal(), c.digit);
    EXPECT_EQ(calculator.MultiplicadorAtual(), c.current);
  }
}

TEST(CalcDigito, CalculoPadraoRestoresTheStandardSettings) {
  TFiscalCalcDigito calculator;
  calculator.setMultiplicadorInicial(9);
  calculator.setMultiplicadorFinal(2);
  calculator.setMultiplicadorAtual(4);
  calculator.setFormulaDigito(TFiscalCalcDigFormula::frModulo10);
  calculator.CalculoPadrao();
  EXPECT_EQ(calculator.MultiplicadorInicial(), 2);
  EXPECT_EQ(calculator.MultiplicadorFinal(), 9);
  EXPECT_EQ(calculator.MultiplicadorAtual(), 0);
  EXPECT_EQ(calculator.FormulaDigito(), TFiscalCalcDigFormula::frModulo11);
}

TEST(CalcDigito, CheckDigitMod11GivesTheDigitAsText) {
  const struct {
    const char* digits;
    int first;
    int last;
    const char* digit;
  } cases[] = {
      {"111444777", 2, 10, "3"},    // first CPF digit of 111.444.777-35
      {"1114447773", 2, 11, "5"},   // its second digit
      {"112223330001", 2, 9, "8"},  // first CNPJ digit of 11.222.333/0001-81
      {"11111111", 2, 9, "0"},      // remainder 0
      {"6", 2, 9, "0"},             // remainder 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    EXPECT_EQ(CheckDigitMod11(c.digits, c.first, c.last), c.digit);
  }
}

}  // namespace
}  // namespace fiscal
