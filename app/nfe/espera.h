#pragma once
// The wait window of the emission screen around one blocking call.

#include <QString>

#include "app/nfe/emissao_nfe.h"

namespace app::nfe {

// Removes the wait window however the call in between ends.
class Espera {
 public:
  Espera(TelaEmissao& tela, const QString& texto) : tela_(tela) { tela_.mostraEspera(texto); }
  ~Espera() { tela_.fechaEspera(); }
  Espera(const Espera&) = delete;
  Espera& operator=(const Espera&) = delete;

 private:
  TelaEmissao& tela_;
};

}  // namespace app::nfe
