#pragma once
// The weighted check-digit calculator shared by the document validator, the access keys and the
// customs-document helpers.

#include <string>
#include <string_view>

namespace fiscal {

// How the weighted sum becomes the digit.
enum class TFiscalCalcDigFormula {
  frModulo11,     // 11 - (sum mod 11), 0 when the remainder is 0 or 1
  frModulo10PIS,  // 11 - (sum mod 11), 0 when that is above 9
  frModulo10,     // 10 - (sum mod 10), 0 when that is above 9; two-digit products add their digits
};

// Computes a check digit over `Documento` with weights cycling between `MultiplicadorInicial` and
// `MultiplicadorFinal`, starting at the rightmost character. Not-a-digit characters count as 0.
class TFiscalCalcDigito {
 public:
  TFiscalCalcDigito() = default;

  const std::string& Documento() const { return fsDocto; }
  void setDocumento(std::string_view documento) { fsDocto = std::string(documento); }
  int MultiplicadorInicial() const { return fsMultIni; }
  void setMultiplicadorInicial(int value) { fsMultIni = value; }
  int MultiplicadorFinal() const { return fsMultFim; }
  void setMultiplicadorFinal(int value) { fsMultFim = value; }
  // The weight of the rightmost character when it lies between the two bounds; 0 = the initial.
  int MultiplicadorAtual() const { return fsMultAtu; }
  void setMultiplicadorAtual(int value) { fsMultAtu = value; }
  TFiscalCalcDigFormula FormulaDigito() const { return fsFormulaDigito; }
  void setFormulaDigito(TFiscalCalcDigFormula value) { fsFormulaDigito = value; }

  int DigitoFinal() const { return fsDigitoFinal; }
  int SomaDigitos() const { return fsSomaDigitos; }
  int ModuloFinal() const { return fsModuloFinal; }

  // Weights 2 to 9, no current weight, modulus 11.
  void CalculoPadrao();
  // Computes SomaDigitos, ModuloFinal and DigitoFinal from Documento.
  void Calcular();

 private:
  int fsMultIni = 2;
  int fsMultFim = 9;
  int fsMultAtu = 0;
  TFiscalCalcDigFormula fsFormulaDigito = TFiscalCalcDigFormula::frModulo11;
  std::string fsDocto;
  int fsDigitoFinal = 0;
  int fsSomaDigitos = 0;
  int fsModuloFinal = 0;
};

}  // namespace fiscal
