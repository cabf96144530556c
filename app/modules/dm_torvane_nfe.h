#pragma once
// The values the main data module's NF-e routines exchange with their callers: the order to
// build a note from, the settings of the NF-e component the builder reads, and the NF-e columns
// written on an order.

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"

namespace fiscal {
class TNFe;
}

namespace app {

// The operator's answers, given beforehand (the command line's options), to what a note whose
// nature is not a sale asks: its finality and the access keys of the notes it refers to.
struct RespostasDaNota {
  fiscal::TpcnFinalidadeNFe finalidade = fiscal::fnNormal;
  std::vector<std::string> referencias;
};

// The order GerarNFe builds a note from.
struct TPedidoNFe {
  int IDEmpresa = 0;             // the issuing company
  int IDPedido = 0;              // the order
  bool Apropria = false;         // "Apropriar Credito de ICMS": accepted, no rule depends on it
  bool NFCe = false;             // model 65 instead of 55
  bool ContingenciaOff = false;  // an offline-contingency emission
  // Answers given beforehand: the note asks the operator nothing.
  std::optional<RespostasDaNota> Respostas = std::nullopt;
};

// What GerarNFe reads of the NF-e component's configuration and of the point of sale. The
// emission screen passes the component's own values; TDmTorvane::ConfigNFe gives the same from
// the settings loaded at login.
struct TConfigNFe {
  fiscal::TpcnVersaoDF VersaoDF = fiscal::ve400;              // layout version
  fiscal::TpcnTipoAmbiente Ambiente = fiscal::taHomologacao;  // environment of the web services
  fiscal::TpcnTipoEmissao FormaEmissao = fiscal::teNormal;    // emission type
  QString UF;            // the state whose web services authorise the note ("SP")
  QString CNPJContador;  // the accountant allowed to download the XML (CNPJ or CPF)
  QString UFAlternada;   // an alternate issuer state; empty: the company's own
};

// The NF-e columns of an order (GravaChaveNFEPedido). Texts are written as given, an empty text
// as an empty text. DATA_AUTORIZA takes the day of DataAutoriza, HORA_AUTORIZA the time of day
// of HoraAutoriza, both local times of the process time zone (DataHoraRecebimentoLocal).
struct TColunasNFePedido {
  QString ChaveNFe;
  QString Protocolo;
  QString Recibo;
  QString NumLote;
  QString NomeArqXML;
  QString StatusNFe;
  int TipoEmiss = 0;
  fiscal::DateTime DataAutoriza;
  fiscal::DateTime HoraAutoriza;
};

// The authority's receipt time `dhRecbto` ("2025-03-10T23:30:00-04:00"), taken with its own UTC
// offset, as a local date-time of the process time zone ("2025-03-11 00:30:00" in São Paulo).
// Without an offset the text is already local. The empty text gives the empty date-time; throws
// fiscal::EConvertError for any other text that is not such a date-time.
fiscal::DateTime DataHoraRecebimentoLocal(const QString& dhRecbto);

}  // namespace app
