#pragma once
// The CF-e SAT device component (FiscalSAT1 of the component module) as a stand-in: no SAT device
// is attached to this machine, so the component holds the settings the program gives it, builds
// its CF-e model in memory, answers the device calls itself and appends every call (the logged
// setters included) to its command log. The CF-e is never signed, sent or saved here.

#include <functional>
#include <string>
#include <vector>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/codes/codes_tax.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/dfe/dfe_ssl.h"

namespace app {

class TFiscalSATExtratoClass;

enum TSATModelo { satNenhum, satDinamico_cdecl, satDinamico_stdcall, mfe_Integrador_XML };
// Tax regime of the issuer and its ISSQN regime.
enum TpcnRegTrib { RTSimplesNacional, RTRegimeNormal };
enum TpcnRegTribISSQN {
  RTISSMicroempresaMunicipal,
  RTISSEstimativa,
  RTISSSociedadeProfissionais,
  RTISSCooperativa,
  RTISSMEI,
  RTISSMEEPP,
  RTISSNenhum
};
// Whether the ISSQN discount is apportioned over the items.
enum TpcnindRatISSQN { irSim, irNao };
// How the item total is computed from quantity and price.
enum TpcnindRegra { irArredondamento, irTruncamento };
enum TpcnCodigoMP {
  mpDinheiro,
  mpCheque,
  mpCartaodeCredito,
  mpCartaodeDebito,
  mpCreditoLoja,
  mpValeAlimentacao,
  mpValeRefeicao,
  mpValePresente,
  mpValeCombustivel,
  mpOutros
};
// The device's network.
enum TTipoInterface { infETHE, infWIFI };
enum TSegSemFio { segNONE, segWEP, segWPA, segWPA2, segWPA_PERSONAL, segWPA_ENTERPRISE };
enum TTipoLan { lanDHCP, lanPPPoE, lanIPFIX };

const char* SATModeloToStr(TSATModelo modelo);

// The CF-e document model, with the groups a sale fills.
struct TCFeIde {
  std::string CNPJ;  // the software house's
  std::string signAC;
  int numeroCaixa = 0;
};

struct TCFeEmit {
  std::string CNPJ;
  std::string IE;
  std::string IM;
  TpcnRegTrib cRegTrib = RTSimplesNacional;
  TpcnRegTribISSQN cRegTribISSQN = RTISSMicroempresaMunicipal;
  TpcnindRatISSQN indRatISSQN = irNao;
};

struct TCFeDest {
  std::string CNPJCPF;
  std::string xNome;
};

struct TCFeEntrega {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  std::string xMun;
  std::string UF;
};

struct TCFeProd {
  std::string cProd;
  std::string cEAN;
  std::string xProd;
  std::string NCM;
  std::string CFOP;
  std::string uCom;
  TpcnindRegra indRegra = irArredondamento;
  double qCom = 0;
  fiscal::Money vUnCom;
  fiscal::Money vDesc;
  fiscal::Money vOutro;
  fiscal::Money vProd;
  fiscal::Money vItem;
};

struct TCFeICMS {
  fiscal::TpcnOrigemMercadoria orig = fiscal::oeNacional;
  fiscal::TpcnCSTIcms CST = fiscal::cst00;
  fiscal::TpcnCSOSNIcms CSOSN = fiscal::csosnVazio;
  double pICMS = 0;
  fiscal::Money vICMS;
};

struct TCFePIS {
  fiscal::TpcnCstPis CST = fiscal::pis01;
  fiscal::Money vBC;
  double pPIS = 0;
  fiscal::Money vPIS;
};

struct TCFeCOFINS {
  fiscal::TpcnCstCofins CST = fiscal::cof01;
  fiscal::Money vBC;
  double pCOFINS = 0;
  fiscal::Money vCOFINS;
};

struct TCFeImposto {
  TCFeICMS ICMS;
  TCFePIS PIS;
  TCFeCOFINS COFINS;
};

// A new entry holds the defaults above ("as Det.Add initialised it").
struct TCFeDet {
  int nItem = 0;
  TCFeProd Prod;
  TCFeImposto Imposto;
};

struct TCFeDescAcrEntr {
  fiscal::Money vDescSubtot;
  fiscal::Money vAcresSubtot;
};

struct TCFeTotal {
  TCFeDescAcrEntr DescAcrEntr;
  fiscal::Money vCFeLei12741;
};

struct TCFeMP {
  TpcnCodigoMP cMP = mpDinheiro;
  fiscal::Money vMP;
};

struct TCFeInfAdic {
  std::string infCpl;
};

class TCFe {
 public:
  double versaoDadosEnt = 0;
  TCFeIde ide;
  TCFeEmit Emit;
  TCFeDest Dest;
  TCFeEntrega Entrega;
  std::vector<TCFeDet> Det;
  TCFeTotal Total;
  std::vector<TCFeMP> Pagto;
  TCFeInfAdic InfAdic;
  // Formatting of the XML the device would be given.
  bool IdentarXML = false;
  int TamanhoIdentacao = 0;

  // Empties the document (the formatting options stay).
  void Clear();
};

struct TSATConfig {
  double infCFe_versaoDadosEnt = 0.07;
  int ide_numeroCaixa = 0;
  fiscal::TpcnTipoAmbiente ide_tpAmb = fiscal::taProducao;
  std::string ide_CNPJ;
  std::string emit_CNPJ;
  std::string emit_IE;
  std::string emit_IM;
  TpcnRegTrib emit_cRegTrib = RTSimplesNacional;
  TpcnRegTribISSQN emit_cRegTribISSQN = RTISSMicroempresaMunicipal;
  TpcnindRatISSQN emit_indRatISSQN = irNao;
  int PaginaDeCodigo = 0;
  fiscal::TSSLXmlSignLib XmlSignLib = fiscal::xsNone;
  bool EhUTF8() const { return ehUTF8_; }

 private:
  friend class TFiscalSAT;
  bool ehUTF8_ = false;
};

struct TSATConfigArquivos {
  std::string PastaCFeVenda;
  std::string PastaCFeCancelamento;
  std::string PastaEnvio;
  std::string PrefixoArqCFe;
  std::string PrefixoArqCFeCanc;
  bool SalvarCFe = false;
  bool SalvarCFeCanc = false;
  bool SalvarEnvio = false;
  bool SepararPorCNPJ = false;
  bool SepararPorMes() const { return separarPorMes_; }

 private:
  friend class TFiscalSAT;
  bool separarPorMes_ = false;
};

struct TSATRede {
  TTipoInterface tipoInter = infETHE;
  std::string SSID;
  TSegSemFio seg = segNONE;
  std::string codigo;
  TTipoLan tipoLan = lanDHCP;
  std::string lanIP;
  std::string lanMask;
  std::string lanGW;
  std::string lanDNS1;
  std::string lanDNS2;
  std::string usuario;
  std::string senha;
  int proxy = 0;
  std::string proxy_ip;
  int proxy_porta = 0;
  std::string proxy_user;
  std::string proxy_senha;
};

class TFiscalSAT {
 public:
  TFiscalSAT() = default;
  TFiscalSAT(const TFiscalSAT&) = delete;
  TFiscalSAT& operator=(const TFiscalSAT&) = delete;

  TSATModelo Modelo() const { return modelo_; }
  void SetModelo(TSATModelo modelo);
  const std::string& NomeDLL() const { return nomeDLL_; }
  void SetNomeDLL(const std::string& nome);
  std::string ArqLOG;

  TSATConfig Config;
  void SetEhUTF8(bool valor);
  TSATConfigArquivos ConfigArquivos;
  void SetSepararPorMes(bool valor);
  TSATRede Rede;

  // The receipt the device's answers are printed on; not owned, null for none.
  TFiscalSATExtratoClass* Extrato() const { return extrato_; }
  void SetExtrato(TFiscalSATExtratoClass* extrato);

  // The device asks these for the activation code and the software house's signature.
  std::function<void(std::string& Chave)> OnGetcodigoDeAtivacao;
  std::function<void(std::string& Chave)> OnGetsignAC;

  TCFe CFe;

  // Starts `cfe` from the settings: version, till, the software house's CNPJ and signature
  // (asked of OnGetsignAC), and the issuer's identification and regimes.
  void InicializaCFe(TCFe& cfe);
  // Hands the company's certificate (its file's bytes) to the device, with the activation code
  // asked of OnGetcodigoDeAtivacao. Answers the device's reply: session, code "06000" on
  // success, "06001" when no activation code was given, and the message, joined by "|".
  std::string ComunicarCertificadoICPBRASIL(const std::string& certificado);

  // Every call, in order ("Modelo := satDinamico_cdecl", "InicializaCFe").
  const std::vector<std::string>& Comandos() const { return comandos_; }
  void LimpaComandos() { comandos_.clear(); }

 private:
  TSATModelo modelo_ = satNenhum;
  std::string nomeDLL_;
  TFiscalSATExtratoClass* extrato_ = nullptr;
  int sessao_ = 0;
  std::vector<std::string> comandos_;
};

}  // namespace app
