#pragma once
// The groups that close an NF-e: totals, transport, billing, payments, additional information,
// export, purchase and sugar-cane data, the NFC-e supplement and the responsible technician.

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

// The note totals.
struct TICMSTot : ModelObject<TICMSTot> {
  Money vBC;
  Money vICMS;
  Money vICMSDeson;
  Money vFCPUFDest;
  Money vICMSUFDest;
  Money vICMSUFRemet;
  Money vFCP;
  Money vBCST;
  Money vST;
  Money vFCPST;
  Money vFCPSTRet;
  // The fuels' ICMS charged once at the source: quantities and tax of the items' groups ICMS02,
  // ICMS15 and ICMS53 (own), ICMS15 (retained) and ICMS61 (retained before).
  Money qBCMono;
  Money vICMSMono;
  Money qBCMonoReten;
  Money vICMSMonoReten;
  Money qBCMonoRet;
  Money vICMSMonoRet;
  Money vProd;
  Money vFrete;
  Money vSeg;
  Money vDesc;
  Money vII;
  Money vIPI;
  Money vIPIDevol;
  Money vPIS;
  Money vCOFINS;
  Money vOutro;
  Money vNF;
  Money vTotTrib;
};

// Service totals. The special regime starts at "none", so a note never declares a regime it
// was not told.
struct TISSQNtot : ModelObject<TISSQNtot> {
  Money vServ;
  Money vBC;
  Money vISS;
  Money vPIS;
  Money vCOFINS;
  DateTime dCompet;
  Money vDeducao;
  Money vOutro;
  Money vDescIncond;
  Money vDescCond;
  Money vISSRet;
  TpcnRegTribISSQN cRegTrib = TpcnRegTribISSQN::RTISSNenhum;
};

// Withheld taxes.
struct TretTrib : ModelObject<TretTrib> {
  Money vRetPIS;
  Money vRetCOFINS;
  Money vRetCSLL;
  Money vBCIRRF;
  Money vIRRF;
  Money vBCRetPrev;
  Money vRetPrev;
};

struct TTotal : ModelObject<TTotal> {
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
};

// The carrier.
struct TTransporta : ModelObject<TTransporta> {
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  std::string xEnder;
  std::string xMun;
  std::string UF;
};

// ICMS withheld on transport.
struct TretTransp : ModelObject<TretTransp> {
  Money vServ;
  Money vBCRet;
  Money pICMSRet;
  Money vICMSRet;
  std::string CFOP;
  int cMunFG = 0;
};

struct TveicTransp : ModelObject<TveicTransp> {
  std::string placa;
  std::string UF;
  std::string RNTC;
};

// One trailer.
struct TreboqueCollectionItem : ModelObject<TreboqueCollectionItem> {
  std::string placa;
  std::string UF;
  std::string RNTC;
};

// One seal of a volume.
struct TLacresCollectionItem : ModelObject<TLacresCollectionItem> {
  std::string nLacre;
};

using TLacresCollection = OwnedList<TLacresCollectionItem>;

// One kind of volume.
struct TVolCollectionItem : ModelObject<TVolCollectionItem> {
  std::int64_t qVol = 0;  // up to 15 digits
  std::string esp;
  std::string marca;
  std::string nVol;
  Money pesoL;
  Money pesoB;
  TLacresCollection Lacres;
};

using TVolCollection = OwnedList<TVolCollectionItem>;
using TreboqueCollection = OwnedList<TreboqueCollectionItem>;

struct TTransp : ModelObject<TTransp> {
  TpcnModalidadeFrete modFrete = TpcnModalidadeFrete::mfContaEmitente;
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;
  TreboqueCollection Reboque;
  std::string vagao;
  std::string balsa;
};

// The invoice.
struct TFat : ModelObject<TFat> {
  std::string nFat;
  Money vOrig;
  Money vDesc;
  Money vLiq;
};

// One instalment.
struct TDupCollectionItem : ModelObject<TDupCollectionItem> {
  std::string nDup;
  DateTime dVenc;
  Money vDup;
};

using TDupCollection = OwnedList<TDupCollectionItem>;

// Billing.
struct TCobr : ModelObject<TCobr> {
  TFat Fat;
  TDupCollection Dup;
};

// One payment (detPag).
struct TpagCollectionItem : ModelObject<TpagCollectionItem> {
  TpcnIndicadorPagamento indPag = TpcnIndicadorPagamento::ipNenhum;
  TpcnFormaPagamento tPag = TpcnFormaPagamento::fpDinheiro;
  std::string xPag;  // the means of payment in words, which a payment of kind 99 must carry
  Money vPag;
  TtpIntegra tpIntegra = TtpIntegra::tiNaoInformado;
  std::string CNPJ;
  TpcnBandeiraCartao tBand = TpcnBandeiraCartao::bcVisa;
  std::string cAut;
};

// The payments of the note and the change given back.
class TpagCollection : public OwnedList<TpagCollectionItem> {
 public:
  Money vTroco;

  // Copies the source's entries (each a new entry) and its vTroco.
  void Assign(const TpagCollection& source) { *this = source; }
};

// A taxpayer observation.
struct TobsContCollectionItem : ModelObject<TobsContCollectionItem> {
  std::string xCampo;
  std::string xTexto;
};

// An observation for the tax authority.
struct TobsFiscoCollectionItem : ModelObject<TobsFiscoCollectionItem> {
  std::string xCampo;
  std::string xTexto;
};

// A referenced process.
struct TprocRefCollectionItem : ModelObject<TprocRefCollectionItem> {
  std::string nProc;
  TpcnIndicadorProcesso indProc = TpcnIndicadorProcesso::ipSEFAZ;
};

using TobsContCollection = OwnedList<TobsContCollectionItem>;
using TobsFiscoCollection = OwnedList<TobsFiscoCollectionItem>;
using TprocRefCollection = OwnedList<TprocRefCollectionItem>;

// Additional information.
struct TInfAdic : ModelObject<TInfAdic> {
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;
};

struct TExporta : ModelObject<TExporta> {
  std::string UFembarq;
  std::string xLocEmbarq;
  std::string UFSaidaPais;
  std::string xLocExporta;
  std::string xLocDespacho;
};

// Purchase data.
struct TCompra : ModelObject<TCompra> {
  std::string xNEmp;
  std::string xPed;
  std::string xCont;
};

// One day of sugar-cane supply.
struct TForDiaCollectionItem : ModelObject<TForDiaCollectionItem> {
  int dia = 0;
  Money qtde;
};

// One deduction from the sugar-cane supply.
struct TDeducCollectionItem : ModelObject<TDeducCollectionItem> {
  std::string xDed;
  Money vDed;
};

using TForDiaCollection = OwnedList<TForDiaCollectionItem>;
using TDeducCollection = OwnedList<TDeducCollectionItem>;

// Sugar-cane supply; the month, previous and general totals are exact ten-place decimals.
struct TCana : ModelObject<TCana> {
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;
  Decimal10 qTotMes;
  Decimal10 qTotAnt;
  Decimal10 qTotGer;
  TDeducCollection deduc;
  Money vFor;
  Money vTotDed;
  Money vLiqFor;
};

// The NFC-e supplement.
struct TinfNFeSupl : ModelObject<TinfNFeSupl> {
  std::string qrCode;
  std::string urlChave;
};

// The responsible technician.
struct TinfRespTec : ModelObject<TinfRespTec> {
  std::string CNPJ;
  std::string xContato;
  std::string email;
  std::string fone;
  int idCSRT = 0;
  std::string hashCSRT;
};

}  // namespace fiscal
