#pragma once
// One NF-e event as the issuer fills it (correction letter, cancellation, manifestations, EPEC,
// prorogation requests, cancellation by substitution) and the authority's registration of it.

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_events.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/xml/signature.h"
#include "fiscal/nfe/owned_list.h"

namespace fiscal {

// The conditions of use of the correction letter, stored whenever xCondUso is set empty.
extern const std::string_view kCondicoesDeUsoCCe;

// The six-digit code and the description written in the XML of an event type; types without a
// description give the empty text.
std::string DescEventoDoTipo(TpcnTpEvento tipo);

class TDestinatario {
 public:
  std::string UF;
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string IE;
};

class TitemPedidoCollectionItem {
 public:
  int numItem = 0;
  Money qtdeItem;
};

class TDetEvento {
 public:
  std::string versao;
  std::string descEvento;  // kept as read; the writer uses the event's DescEvento()
  std::string xCorrecao;
  std::string nProt;
  std::string xJust;
  int cOrgaoAutor = 0;
  TpcnTipoAutor tpAutor = taEmpresaEmitente;
  std::string verAplic;
  DateTime dhEmi;
  TpcnTipoNFe tpNF = tnSaida;
  std::string IE;
  TDestinatario dest;
  Money vNF;
  Money vICMS;
  Money vST;
  OwnedList<TitemPedidoCollectionItem> itemPedido;
  std::string idPedidoCancelado;
  std::string chNFeRef;

  const std::string& xCondUso() const { return xCondUso_; }
  // An empty text stores the correction letter's conditions of use instead.
  void setXCondUso(std::string_view value);

 private:
  std::string xCondUso_;
};

class TInfEvento {
 public:
  std::string id;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string CNPJ;
  std::string chNFe;
  DateTime dhEvento;
  TpcnTpEvento tpEvento = teNaoMapeado;
  int nSeqEvento = 0;
  std::string versaoEvento;
  TDetEvento detEvento;

  // Zero stands for the state code of the key (its first two digits; 0 when not numeric).
  int cOrgao() const;
  void setCOrgao(int value) { cOrgao_ = value; }

  std::string DescEvento() const { return DescEventoDoTipo(tpEvento); }
  // The six-digit code of tpEvento.
  std::string TipoEvento() const;
  // The printed title of an event type; "Não Definido" for types without one.
  static std::string DescricaoTipoEvento(TpcnTpEvento tipo);

 private:
  int cOrgao_ = 0;
};

class TRetchNFePendCollectionItem {
 public:
  std::string ChavePend;
};

// The registration of one event by the authority.
class TRetInfEvento {
 public:
  std::string Id;
  std::string NomeArquivo;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chNFe;
  TpcnTpEvento tpEvento = teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;
  int cOrgaoAutor = 0;
  DateTime dhRegEvento;
  std::string nProt;
  OwnedList<TRetchNFePendCollectionItem> chNFePend;
  std::string XML;  // the registration element, later the whole processed event
};

class TInfEventoCollectionItem {
 public:
  TInfEvento InfEvento;
  TSignature signature;
  TRetInfEvento RetInfEvento;
};

using TInfEventoCollection = OwnedList<TInfEventoCollectionItem>;
using TRetInfEventoCollection = OwnedList<TRetInfEvento>;

}  // namespace fiscal
