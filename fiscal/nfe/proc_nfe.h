#pragma once
// The authorisation protocol a note carries. A non-empty nProt means the note has been
// authorised; the record is filled by the reader or the web services and written as protNFe.

#include <optional>
#include <string>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/base/xml/gerador.h"

namespace fiscal {

class TProcNFe {
 public:
  TGerador Gerador;  // writes the protocol element
  std::string PathNFe;
  std::string PathRetConsReciNFe;
  std::string PathRetConsSitNFe;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  std::string chNFe;
  DateTime dhRecbto;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string Versao;
  int cMsg = 0;
  std::string xMsg;
  std::string XML_NFe;
  std::string XML_prot;
  // The time-zone setting of the offset written after dhRecbto, as the writer's option of that
  // name: when empty, the process-wide setting as it stands at each generation.
  std::optional<TTimeZoneConf> TimeZone;

  // Writes nfeProc into Gerador.ArquivoFormatoXML from XML_NFe and XML_prot, or, when both are
  // empty, from the files and fields (PathNFe with a batch-result or situation answer, or the
  // protocol fields). Never throws: missing parts, and a protocol whose chNFe is not the note's
  // key, become alerts and leave the output unwritten; true when there is none.
  bool GerarXML();

  // Copies every field of the protocol from `source`; the generator stays as it is.
  void Assign(const TProcNFe& source);
};

}  // namespace fiscal
