/*
 * Computes a weighted check digit from settings held in the object. The caller sets the document,
 * the weight bounds and the formula, calls Calcular, and then reads the digit, the sum and the
 * remainder. Setters do not refresh the results, so Calcular must run again after a change.
 */
#include "fiscal/base/validation/calc_digito.h"

namespace fiscal {
namespace {

// Sum of the first two decimal digits of a number of at least two digits (126 gives 1 + 2).
int firstTwoDigitsSum(int value) {
  while (value >= 100)
    value /= 10;
  return value / 10 + value % 10;
}

}  // namespace

void TFiscalCalcDigito::CalculoPadrao() {
  fsMultIni = 2;
  fsMultFim = 9;
  fsMultAtu = 0;
  fsFormulaDigito = TFiscalCalcDigFormula::frModulo11;
}

void TFiscalCalcDigito::Calcular() {
  fsSomaDigitos = 0;
  fsDigitoFinal = 0;
  fsModuloFinal = 0;

  const bool ascending = fsMultFim >= fsMultIni;
  const bool currentInRange = ascending ? (fsMultAtu >= fsMultIni && fsMultAtu <= fsMultFim)
                                        : (fsMultAtu <= fsMultIni && fsMultAtu >= fsMultFim);
  // A current weight outside the bounds, such as the default 0, gives way to the initial one.
  int weight = currentInRange ? fsMultAtu : fsMultIni;

  for (auto it = fsDocto.rbegin(); it != fsDocto.rend(); ++it) {
    const int digit = (*it >= '0' && *it <= '9') ? *it - '0' : 0;
    int product = digit * weight;
    if (fsFormulaDigito == TFiscalCalcDigFormula::frModulo10 && product > 9) {
      product = firstTwoDigitsSum(product);
    }
    fsSomaDigitos += product;
    if (ascending) {
      // The bounds may run up or down; past the final weight the cycle restarts at the initial
      // one.
      weight = weight + 1 > fsMultFim ? fsMultIni : weight + 1;
    } else {
      weight = weight - 1 < fsMultFim ? fsMultIni : weight - 1;
    }
  }

  switch (fsFormulaDigito) {
    case TFiscalCalcDigFormula::frModulo11:
      fsModuloFinal = fsSomaDigitos % 11;
      // "123" with weights 2 to 9 sums 6 + 6 + 4 = 16, remainder 5, digit 6.
      fsDigitoFinal = fsModuloFinal > 1 ? 11 - fsModuloFinal : 0;
      break;
    case TFiscalCalcDigFormula::frModulo10PIS:
      fsModuloFinal = fsSomaDigitos % 11;
      fsDigitoFinal = 11 - fsModuloFinal;
      if (fsDigitoFinal > 9) fsDigitoFinal = 0;
      break;
    case TFiscalCalcDigFormula::frModulo10:
      fsModuloFinal = fsSomaDigitos % 10;
      fsDigitoFinal = 10 - fsModuloFinal;
      if (fsDigitoFinal > 9) fsDigitoFinal = 0;
      break;
  }
}

}  // namespace fiscal
