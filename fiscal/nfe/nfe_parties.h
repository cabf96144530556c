#pragma once
// The NF-e model's identification, referenced documents and parties (groups infNFe, ide, NFref,
// emit, avulsa, dest, retirada, entrega, autXML). Members bear the schema's tag names; the model
// holds values only and checks nothing.

#include <string>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/codes/codes_item.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/nfe/model_object.h"
#include "fiscal/nfe/owned_list.h"

namespace fiscal {

// The note's Id and layout version. A version of zero or below reads as 2.0.
class TInfNFe {
 public:
  std::string ID;  // "NFe" and the 44-digit access key, set by the writer

  double Versao() const { return versao_ <= 0 ? 2.0 : versao_; }
  void SetVersao(double value) { versao_ = value; }
  // The version attribute: versao="2.00" for an unset version, else versao="4.00", "3.10"...
  std::string VersaoStr() const;

  // Copies ID and the version as read: a source version of 0 becomes 2.0 here.
  void Assign(const TInfNFe& source);

 private:
  double versao_ = 0;
};

struct TRefNF : ModelObject<TRefNF> {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
};

struct TRefNFP : ModelObject<TRefNFP> {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;
  std::string IE;
  std::string modelo;
  int serie = 0;
  int nNF = 0;
};

struct TRefECF : ModelObject<TRefECF> {
  TpcnECFModRef modelo = TpcnECFModRef::ECFModRefVazio;
  std::string nECF;
  std::string nCOO;
};

// One referenced document.
struct TNFrefCollectionItem : ModelObject<TNFrefCollectionItem> {
  std::string refNFe;
  std::string refCTe;
  TRefNF RefNF;
  TRefNFP RefNFP;
  TRefECF RefECF;
};

using TNFrefCollection = OwnedList<TNFrefCollectionItem>;

struct TIde : ModelObject<TIde> {
  int cUF = 0;
  int cNF = 0;
  std::string natOp;
  TpcnIndicadorPagamento indPag = TpcnIndicadorPagamento::ipVista;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
  DateTime dEmi;
  DateTime dSaiEnt;
  DateTime hSaiEnt;
  TpcnTipoNFe tpNF = TpcnTipoNFe::tnEntrada;
  TpcnDestinoOperacao idDest = TpcnDestinoOperacao::doInterna;
  int cMunFG = 0;
  TNFrefCollection NFref;
  TpcnTipoImpressao tpImp = TpcnTipoImpressao::tiSemGeracao;
  TpcnTipoEmissao tpEmis = TpcnTipoEmissao::teNormal;
  int cDV = 0;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  TpcnFinalidadeNFe finNFe = TpcnFinalidadeNFe::fnNormal;
  TpcnConsumidorFinal indFinal = TpcnConsumidorFinal::cfNao;
  TpcnPresencaComprador indPres = TpcnPresencaComprador::pcNao;
  TpcnProcessoEmissao procEmi = TpcnProcessoEmissao::peAplicativoContribuinte;
  std::string verProc;
  DateTime dhCont;
  std::string xJust;
};

struct TenderEmit : ModelObject<TenderEmit> {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
};

struct TEmit : ModelObject<TEmit> {
  std::string CNPJCPF;
  std::string xNome;
  std::string xFant;
  TenderEmit EnderEmit;
  std::string IE;
  std::string IEST;
  std::string IM;
  std::string CNAE;
  TpcnCRT CRT = TpcnCRT::crtRegimeNormal;
};

struct TAvulsa : ModelObject<TAvulsa> {
  std::string CNPJ;
  std::string xOrgao;
  std::string matr;
  std::string xAgente;
  std::string fone;
  std::string UF;
  std::string nDAR;
  DateTime dEmi;
  Money vDAR;
  std::string repEmi;
  DateTime dPag;
};

struct TenderDest : ModelObject<TenderDest> {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
};

struct TDest : ModelObject<TDest> {
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string xNome;
  TenderDest EnderDest;
  TpcnindIEDest indIEDest = TpcnindIEDest::inContribuinte;
  std::string IE;
  std::string ISUF;
  std::string IM;
  std::string Email;
};

// Place of withdrawal.
struct TRetirada : ModelObject<TRetirada> {
  std::string CNPJCPF;
  std::string xNome;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  std::string Email;
  std::string IE;
};

// Place of delivery.
struct TEntrega : ModelObject<TEntrega> {
  std::string CNPJCPF;
  std::string xNome;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  std::string Email;
  std::string IE;
};

// One party authorised to download the note's XML.
struct TautXMLCollectionItem : ModelObject<TautXMLCollectionItem> {
  std::string CNPJCPF;
};

using TautXMLCollection = OwnedList<TautXMLCollectionItem>;

}  // namespace fiscal
