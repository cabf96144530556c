#pragma once
// The readers of the NF-e services' answers: service status (retConsStatServ), batch reception
// (retEnviNFe), batch result by receipt (retConsReciNFe, with its protocols), protocol query of
// one key (retConsSitNFe, with the note's protocol, an old-style cancellation and the note's
// events) and voiding (retInutNFe, also read from a stored request or processed voiding).
//
// Each reader reads Leitor.Arquivo with the XML parser: values are the parser's text, and the
// protocol elements are kept as the very bytes the authority sent. A reader never throws: false
// when its root element is missing or a value is malformed (the fields read before stay).

#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/xml/leitor.h"
#include "fiscal/dfe/nfe_event_answer.h"
#include "fiscal/nfe/owned_list.h"
#include "fiscal/nfe/proc_nfe.h"

namespace fiscal {

class TRetConsStatServ {
 public:
  // `tagGrupoMsg` follows "retConsStatServ" in the root's name (empty for the NF-e).
  explicit TRetConsStatServ(std::string_view tagGrupoMsg = {}) : tagGrupoMsg_(tagGrupoMsg) {}

  TLeitor Leitor;  // its Arquivo is the text to read
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  DateTime dhRecbto;
  int tMed = 0;
  DateTime dhRetorno;
  std::string xObs;

  bool LerXml();

 private:
  std::string tagGrupoMsg_;
};

struct TInfREC {
  std::string nRec;
  DateTime dhRecbto;
  int tMed = 0;
};

class TretEnvNFe {
 public:
  TLeitor Leitor;
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  TInfREC infRec;

  bool LerXml();
};

class TProtDFeCollectionItem {
 public:
  std::string Id;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  std::string chDFe;  // the access key
  DateTime dhRecbto;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string XMLprotDFe;  // the whole protocol element, byte for byte as received
};
using TProtDFeCollection = OwnedList<TProtDFeCollectionItem>;

class TRetConsReciDFe {
 public:
  // `tagGrupoMsg` names the document: "NFe" reads retConsReciNFe with its protNFe elements.
  explicit TRetConsReciDFe(std::string_view tagGrupoMsg) : tagGrupoMsg_(tagGrupoMsg) {}

  TLeitor Leitor;
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  std::string nRec;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  int cMsg = 0;
  std::string xMsg;
  // Read only when the batch was processed (cStat 104), in document order.
  TProtDFeCollection ProtDFe;

  bool LerXML();

 private:
  std::string tagGrupoMsg_;
};

class TRetCancNFe {
 public:
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  std::string chNFE;
  DateTime dhRecbto;
  std::string nProt;
};

class TRetEventoNFeCollectionItem {
 public:
  TRetEventoNFe RetEventoNFe;
};
using TRetEventoNFeCollection = OwnedList<TRetEventoNFeCollectionItem>;

class TRetConsSitNFe {
 public:
  TLeitor Leitor;
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  DateTime dhRecbto;
  std::string chNfe;
  TProcNFe protNFe;  // the protocol's fields
  TRetCancNFe retCancNFe;
  // The note's events, in document order; each one's XML is its procEventoNFe as a document of
  // its own (with the NF-e namespace).
  TRetEventoNFeCollection procEventoNFe;
  std::string nRec;
  std::string XMLprotNFe;  // the whole protNFe element, byte for byte as received

  // Reads the root element `raiz`: "retConsSitNFe" for a query; a synchronous batch answer is
  // read with "retEnviNFe".
  bool LerXml(std::string_view raiz = "retConsSitNFe");
};

class TRetInutNFe {
 public:
  TLeitor Leitor;
  std::string versao;
  std::string Id;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string xJust;
  int cUF = 0;
  int ano = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  DateTime dhRecbto;
  std::string nProt;

  // Reads an answer, a request with its answer (processed voiding) or a request alone.
  bool LerXml();
};

}  // namespace fiscal
