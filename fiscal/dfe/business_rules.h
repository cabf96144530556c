#pragma once
// The tax authority's rejection rules checked on one note before it is sent, so that the issuer
// sees every rejection at once with the authority's code and wording. Reads the note only.

#include <string>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/nfe/nfe.h"

namespace fiscal {

// What the rules read of the component's configuration: the authorising state's IBGE code
// (WebServices.UFCodigo), the web service's environment (WebServices.Ambiente) and the
// configured emission form (Geral.FormaEmissao). "Now" comes from the clock.
struct TRegrasNegocioContexto {
  int UFCodigo = 0;
  TpcnTipoAmbiente Ambiente = taProducao;
  TpcnTipoEmissao FormaEmissao = teNormal;
  const Clock* Relogio = nullptr;  // the system clock when null
};

// Evaluates every rule in order. Answers true when none fired; `erros` receives the empty text,
// or the header line with the note's number followed by one line (CR LF) per rule that fired.
bool ValidarRegrasdeNegocios(const TNFe& nfe, const TRegrasNegocioContexto& contexto,
                             std::string& erros);

}  // namespace fiscal
