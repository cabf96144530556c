#pragma once
// The NF-e model's items (group det): product data with its vehicle, medicine, weapon, fuel,
// import, export, batch and NVE details, and the item's taxes. Amounts and quantities are
// four-decimal Money; the unit values vUnCom and vUnTrib are exact ten-place decimals.

#include <cstdint>
#include <string>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/codes/codes_item.h"
#include "fiscal/base/codes/codes_tax.h"
#include "fiscal/base/numbers/decimal10.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/nfe/model_object.h"
#include "fiscal/nfe/owned_list.h"

namespace fiscal {

// A new vehicle sold as the item.
struct TveicProd : ModelObject<TveicProd> {
  TpcnTipoOperacao tpOP = TpcnTipoOperacao::toVendaConcessionaria;
  std::string chassi;
  std::string cCor;
  std::string xCor;
  std::string pot;
  std::string Cilin;
  std::string pesoL;
  std::string pesoB;
  std::string nSerie;
  std::string tpComb;
  std::string nMotor;
  std::string CMT;
  std::string dist;
  int anoMod = 0;
  int anoFab = 0;
  std::string tpPint;
  int tpVeic = 0;
  int espVeic = 0;
  std::string VIN;
  TpcnCondicaoVeiculo condVeic = TpcnCondicaoVeiculo::cvAcabado;
  std::string cMod;
  std::string cCorDENATRAN;
  int lota = 0;
  int tpRest = 0;

  // The fuel's description ("02 - GASOLINA" for 2 or "02"); tpComb itself when it names no fuel.
  std::string CombDescricao() const;
};

// One batch of the product.
struct TRastroCollectionItem : ModelObject<TRastroCollectionItem> {
  std::string nLote;
  Money qLote;
  DateTime dFab;
  DateTime dVal;
  std::string cAgreg;
};

struct TmedCollectionItem : ModelObject<TmedCollectionItem> {
  std::string cProdANVISA;
  std::string xMotivoIsencao;
  std::string nLote;
  Money qLote;
  DateTime dFab;
  DateTime dVal;
  Money vPMC;
};

struct TarmaCollectionItem : ModelObject<TarmaCollectionItem> {
  TpcnTipoArma tpArma = TpcnTipoArma::taUsoPermitido;
  std::string nSerie;
  std::string nCano;
  std::string descr;
};

struct TCIDE : ModelObject<TCIDE> {
  Money qBCProd;
  Money vAliqProd;
  Money vCIDE;
};

struct TICMSComb : ModelObject<TICMSComb> {
  Money vBCICMS;
  Money vICMS;
  Money vBCICMSST;
  Money vICMSST;
};

struct TICMSInter : ModelObject<TICMSInter> {
  Money vBCICMSSTDest;
  Money vICMSSTDest;
};

struct TICMSCons : ModelObject<TICMSCons> {
  Money vBCICMSSTCons;
  Money vICMSSTCons;
  std::string UFcons;
};

// Pump meter readings of a fuelling.
struct Tencerrante : ModelObject<Tencerrante> {
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;
  Money vEncIni;
  Money vEncFin;
};

struct TComb : ModelObject<TComb> {
  int cProdANP = 0;
  Money pMixGN;
  std::string descANP;
  Money pGLP;
  Money pGNn;
  Money pGNi;
  Money vPart;
  std::string CODIF;
  Money qTemp;
  std::string UFcons;
  TCIDE CIDE;
  TICMSComb ICMS;
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
};

// One addition of an import declaration.
struct TAdiCollectionItem : ModelObject<TAdiCollectionItem> {
  int nAdicao = 0;
  int nSeqAdi = 0;
  std::string cFabricante;
  Money vDescDI;
  std::string nDraw;
};

using TAdiCollection = OwnedList<TAdiCollectionItem>;

// One import declaration.
struct TDICollectionItem : ModelObject<TDICollectionItem> {
  std::string nDi;
  DateTime dDi;
  std::string xLocDesemb;
  std::string UFDesemb;
  DateTime dDesemb;
  TpcnTipoViaTransp tpViaTransp = TpcnTipoViaTransp::tvMaritima;
  Money vAFRMM;
  TpcnTipoIntermedio tpIntermedio = TpcnTipoIntermedio::tiContaPropria;
  std::string CNPJ;
  std::string UFTerceiro;
  std::string cExportador;
  TAdiCollection adi;
};

struct TNVECollectionItem : ModelObject<TNVECollectionItem> {
  std::string NVE;
};

struct TdetExportCollectionItem : ModelObject<TdetExportCollectionItem> {
  std::string nDraw;
  std::string nRE;
  std::string chNFe;
  Money qExport;
};

using TDICollection = OwnedList<TDICollectionItem>;
using TNVECollection = OwnedList<TNVECollectionItem>;
using TdetExportCollection = OwnedList<TdetExportCollectionItem>;
using TRastroCollection = OwnedList<TRastroCollectionItem>;
using TmedCollection = OwnedList<TmedCollectionItem>;
using TarmaCollection = OwnedList<TarmaCollectionItem>;

struct TProd : ModelObject<TProd> {
  std::string cProd;
  int nItem = 0;
  std::string cEAN;
  std::string xProd;
  std::string NCM;
  TNVECollection NVE;
  std::string EXTIPI;
  std::string CFOP;  // kept as given, never checked or formatted
  std::string uCom;
  Money qCom;
  Decimal10 vUnCom;
  Money vProd;
  std::string cEANTrib;
  std::string uTrib;
  Money qTrib;
  Decimal10 vUnTrib;
  Money vFrete;
  Money vSeg;
  Money vDesc;
  Money vOutro;
  TpcnIndicadorTotal IndTot = TpcnIndicadorTotal::itSomaTotalNFe;
  TDICollection DI;
  std::string xPed;
  std::string nItemPed;
  TdetExportCollection detExport;
  TRastroCollection rastro;
  TveicProd veicProd;
  TmedCollection med;
  TarmaCollection arma;
  TComb comb;
  std::string nRECOPI;
  std::string nFCI;
  std::string CEST;
  TpcnIndEscala indEscala = TpcnIndEscala::ieNenhum;  // not informed
  std::string CNPJFab;
  std::string cBenef;
};

// ICMS of the item, every tax situation in one group.
struct TICMS : ModelObject<TICMS> {
  TpcnOrigemMercadoria orig = TpcnOrigemMercadoria::oeNacional;
  TpcnCSTIcms CST = TpcnCSTIcms::cst00;
  TpcnCSOSNIcms CSOSN = TpcnCSOSNIcms::csosnVazio;
  TpcnDeterminacaoBaseIcms modBC = TpcnDeterminacaoBaseIcms::dbiMargemValorAgregado;
  Money pRedBC;
  Money vBC;
  Money pICMS;
  Money vICMS;
  TpcnDeterminacaoBaseIcmsST modBCST = TpcnDeterminacaoBaseIcmsST::dbisPrecoTabelado;
  Money pMVAST;
  Money pRedBCST;
  Money vBCST;
  Money pICMSST;
  Money vICMSST;
  std::string UFST;
  Money pBCOp;
  Money vBCSTRet;
  Money vICMSSTRet;
  TpcnMotivoDesoneracaoICMS motDesICMS = TpcnMotivoDesoneracaoICMS::mdiTaxi;
  Money pCredSN;
  Money vCredICMSSN;
  Money vBCSTDest;
  Money vICMSSTDest;
  Money vICMSDeson;
  Money vICMSOp;
  Money pDif;
  Money vICMSDif;
  Money vBCFCP;
  Money pFCP;
  Money vFCP;
  // Situation 51: the deferral's percentage of the fund, its deferred part and the rest owed.
  Money pFCPDif;
  Money vFCPDif;
  Money vFCPEfet;
  Money vBCFCPST;
  Money pFCPST;
  Money vFCPST;
  Money vBCFCPSTRet;
  Money pFCPSTRet;
  Money vFCPSTRet;
  Money pST;
  Money pRedBCEfet;
  Money vBCEfet;
  Money pICMSEfet;
  Money vICMSEfet;
  Money vICMSSubstituto;
  // The ICMS charged once at the source on fuels (groups ICMS02, ICMS15, ICMS53 and ICMS61): the
  // quantity taxed, the ad rem rate (reais per unit) and the tax, of the operation itself, retained
  // by the operation (15), of the operation before deferment and deferred (53, with pDif), and
  // retained before (61). pRedAdRem and motRedAdRem (1 or 9) reduce the ad rem rate (15).
  Money qBCMono;
  Money adRemICMS;
  Money vICMSMono;
  Money qBCMonoReten;
  Money adRemICMSReten;
  Money vICMSMonoReten;
  Money pRedAdRem;
  int motRedAdRem = 0;
  Money vICMSMonoOp;
  Money vICMSMonoDif;
  Money qBCMonoDif;
  Money adRemICMSDif;
  Money qBCMonoRet;
  Money adRemICMSRet;
  Money vICMSMonoRet;
  // Whether vICMSDeson comes off the item's value and the note's total (indDeduzDeson).
  bool indDeduzDeson = false;
};

struct TIPI : ModelObject<TIPI> {
  std::string clEnq;
  std::string CNPJProd;
  std::string cSelo;
  std::int64_t qSelo = 0;  // up to 12 digits
  std::string cEnq;
  TpcnCstIpi CST = TpcnCstIpi::ipi00;
  Money vBC;
  Money qUnid;
  Money vUnid;
  Money pIPI;
  Money vIPI;
};

// Import tax.
struct TII : ModelObject<TII> {
  Money vBc;
  Money vDespAdu;
  Money vII;
  Money vIOF;
};

struct TPIS : ModelObject<TPIS> {
  TpcnCstPis CST = TpcnCstPis::pis01;
  Money vBC;
  Money pPIS;
  Money vPIS;
  Money qBCProd;
  Money vAliqProd;
};

struct TPISST : ModelObject<TPISST> {
  Money vBc;
  Money pPis;
  Money qBCProd;
  Money vAliqProd;
  Money vPIS;
};

struct TCOFINS : ModelObject<TCOFINS> {
  TpcnCstCofins CST = TpcnCstCofins::cof01;
  Money vBC;
  Money pCOFINS;
  Money vCOFINS;
  Money vBCProd;
  Money vAliqProd;
  Money qBCProd;
};

struct TCOFINSST : ModelObject<TCOFINSST> {
  Money vBC;
  Money pCOFINS;
  Money qBCProd;
  Money vAliqProd;
  Money vCOFINS;
};

// Tax on services.
struct TISSQN : ModelObject<TISSQN> {
  Money vBC;
  Money vAliq;
  Money vISSQN;
  int cMunFG = 0;
  std::string cListServ;
  TpcnISSQNcSitTrib cSitTrib = TpcnISSQNcSitTrib::ISSQNcSitTribVazio;
  Money vDeducao;
  Money vOutro;
  Money vDescIncond;
  Money vDescCond;
  TpcnindISSRet indISSRet = TpcnindISSRet::iirSim;
  Money vISSRet;
  TpcnindISS indISS = TpcnindISS::iiExigivel;
  std::string cServico;
  int cMun = 0;
  int cPais = 0;
  std::string nProcesso;
  TpcnindIncentivo indIncentivo = TpcnindIncentivo::iiSim;
};

// ICMS due to the state of destination.
struct TICMSUFDest : ModelObject<TICMSUFDest> {
  Money vBCUFDest;
  Money vBCFCPUFDest;
  Money pFCPUFDest;
  Money pICMSUFDest;
  Money pICMSInter;
  Money pICMSInterPart;
  Money vFCPUFDest;
  Money vICMSUFDest;
  Money vICMSUFRemet;
};

struct TImposto : ModelObject<TImposto> {
  Money vTotTrib;
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;
};

// One product line of the note.
struct TDetCollectionItem : ModelObject<TDetCollectionItem> {
  TProd Prod;
  TImposto Imposto;
  Money pDevol;
  Money vIPIDevol;
  std::string infAdProd;
};

using TDetCollection = OwnedList<TDetCollectionItem>;

}  // namespace fiscal
