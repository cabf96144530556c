#pragma once
// The reader of the authority's answer to an event batch (retEnvEvento, retEvento), which also
// reads a single event and a processed event (procEventoNFe).

#include <cstdint>
#include <string>

#include "fiscal/base/xml/leitor.h"
#include "fiscal/base/xml/signature.h"
#include "fiscal/dfe/nfe_event.h"

namespace fiscal {

class TRetEventoNFe {
 public:
  TLeitor Leitor;  // its Arquivo is the text to read
  std::int32_t idLote = 0;
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  TRetInfEventoCollection retEvento;
  TInfEvento InfEvento;  // the event found in the text
  TSignature signature;  // its signature
  std::string XML;       // not filled by the reader

  // Reads Leitor.Arquivo. Never throws: false when the text holds neither an event nor an
  // answer, or on a reading error (what was read before the error stays).
  bool LerXml();
};

}  // namespace fiscal
