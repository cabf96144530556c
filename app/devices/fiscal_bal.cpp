/*
 * Keeps a scale's settings and its active state without opening any port. Settings change only
 * while inactive, activation needs a nonzero model, and a reading needs activation and gives 0.
 */
#include "app/devices/fiscal_bal.h"

namespace app {

// Setters call this before storing, so a refused change leaves the old value.
void TFiscalBAL::exigeInativa() const {
  if (ativo_) throw EFiscalBAL("Não é possível alterar a configuração com a balança ativa!");
}

void TFiscalBAL::SetModelo(int modelo) {
  exigeInativa();
  modelo_ = modelo;
}

void TFiscalBAL::SetPorta(const std::string& porta) {
  exigeInativa();
  porta_ = porta;
}

void TFiscalBAL::SetDevice(const TFiscalBALDevice& device) {
  exigeInativa();
  device_ = device;
}

void TFiscalBAL::Ativar() {
  if (ativo_) return;
  if (modelo_ == 0) throw EFiscalBAL("Modelo de balança não definido!");
  ativo_ = true;
}

double TFiscalBAL::LePeso(int /*timeoutMs*/) {
  if (!ativo_) throw EFiscalBAL("Balança não está ativa!");
  ultimoPeso_ = 0;  // nothing on the pan of a scale that is not there
  return ultimoPeso_;
}

}  // namespace app
