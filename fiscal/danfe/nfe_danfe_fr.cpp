/*
 * Passes each print operation on to the engine object, which does the work. The three PDF variants
 * also go through paraPdf, which copies the resulting file name from the engine back to the
 * component.
 */
#include "fiscal/danfe/nfe_danfe_fr.h"

namespace fiscal {

// Members are initialized in declaration order, so the settings declared before engine_ already
// have their defaults when the engine receives this object.
TFiscalNFeDANFEFR::TFiscalNFeDANFEFR() : engine_(std::make_unique<TFiscalNFeFRClass>(*this)) {}

TFiscalNFeDANFEFR::~TFiscalNFeDANFEFR() = default;

// The PDF name is the engine's after the operation, and empty whenever it fails.
template <typename Operacao>
void TFiscalNFeDANFEFR::paraPdf(Operacao operacao) {
  // An exception from operacao skips the last assignment, so without this the name from an earlier
  // print would remain.
  SetArquivoPDF({});
  operacao();
  SetArquivoPDF(engine_->ArquivoPDF());
}

void TFiscalNFeDANFEFR::ImprimirDANFE(const TNFe* nfe) {
  engine_->ImprimirDANFE(nfe);
}

void TFiscalNFeDANFEFR::ImprimirDANFEResumido(const TNFe* nfe) {
  engine_->ImprimirDANFEResumido(nfe);
}

void TFiscalNFeDANFEFR::ImprimirDANFEPDF(const TNFe* nfe) {
  paraPdf([&] { engine_->ImprimirDANFEPDF(nfe); });
}

void TFiscalNFeDANFEFR::ImprimirEVENTO(const TNFe* nfe) {
  engine_->ImprimirEVENTO(nfe);
}

void TFiscalNFeDANFEFR::ImprimirEVENTOPDF(const TNFe* nfe) {
  paraPdf([&] { engine_->ImprimirEVENTOPDF(nfe); });
}

void TFiscalNFeDANFEFR::ImprimirINUTILIZACAO(const TNFe* nfe) {
  engine_->ImprimirINUTILIZACAO(nfe);
}

void TFiscalNFeDANFEFR::ImprimirINUTILIZACAOPDF(const TNFe* nfe) {
  paraPdf([&] { engine_->ImprimirINUTILIZACAOPDF(nfe); });
}

}  // namespace fiscal
