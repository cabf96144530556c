#pragma once
// The batch of NF-e events sent to the authority (envEvento): its writer, its readers from an
// event XML and from the INI form, and the names of saved batches.

#include <stdexcept>
#include <string>
#include <string_view>

#include "fiscal/base/xml/gerador.h"
#include "fiscal/dfe/nfe_event.h"

namespace fiscal {

// Raised by the batch for an operation it cannot do.
class EventoException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TEventoNFe {
 public:
  TGerador Gerador;  // receives the written batch
  std::int32_t idLote = 0;
  TInfEventoCollection Evento;
  std::string Versao;  // written in every versao attribute and in verEvento

  // Writes envEvento into Gerador.ArquivoFormatoXML and sets each entry's id. Never throws:
  // invalid or missing fields become alerts; answers true when there is none.
  bool GerarXML();

  // The file name of a saved batch of that type; EventoException for types without one.
  std::string ObterNomeArquivo(TpcnTpEvento tpEvento) const;

  // Append one entry read from an event, a processed event or an answer holding an event; the
  // first registration found goes into the entry's RetInfEvento. Answer the reader's verdict.
  bool LerXML(const std::string& caminhoArquivo);
  bool LerXMLFromString(const std::string& xml);

  // Replaces the entries by those of an INI text or file ([EVENTO001], [EVENTO002], ...).
  // With cce every entry is a correction letter. Always true.
  bool LerFromIni(std::string_view iniTextOrFile, bool cce);
};

// The text yyyy-mm-ddThh:nn:ss followed by the UTC offset of the state with IBGE code `cUF`
// (90 and 91 count as the Federal District).
std::string DataHoraEventoComFuso(DateTime dataHora, int cUF);

}  // namespace fiscal
