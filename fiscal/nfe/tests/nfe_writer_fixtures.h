#pragma once
// Notes for the writer's tests: a plain sale of layout 4.00 and the variations that the golden
// files and the table tests start from, and the writer set up the way those tests read it.

#include <string>
#include <vector>

#include "fiscal/base/numbers/decimal10.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/nfe.h"
#include "fiscal/nfe/nfe_writer.h"

namespace nfetest {

// Keeps the process-wide time-zone setting on the state rules, then restores it.
class TimeZoneByState {
 public:
  TimeZoneByState() {
    saved_.Assign(fiscal::TimeZoneConfGlobal());
    fiscal::TimeZoneConfGlobal().setModoDeteccao(fiscal::TTimeZoneModoDeteccao::tzPCN);
  }
  ~TimeZoneByState() { fiscal::TimeZoneConfGlobal().Assign(saved_); }
  TimeZoneByState(const TimeZoneByState&) = delete;
  TimeZoneByState& operator=(const TimeZoneByState&) = delete;

 private:
  fiscal::TTimeZoneConf saved_;
};

// The time-zone setting of the state rules.
inline fiscal::TTimeZoneConf fusoPorEstado() {
  fiscal::TTimeZoneConf conf;
  conf.setModoDeteccao(fiscal::TTimeZoneModoDeteccao::tzPCN);
  return conf;
}

// A writer on `nfe` given the state time-zone rules as its option, whose alerts read
// "ID/tag(description) - message".
struct Escrita {
  explicit Escrita(fiscal::TNFe& nfe) : writer(nfe) {
    writer.Gerador.Opcoes.FormatoAlerta = "%ID%/%TAG%(%DESCRICAO%) - %MSG%";
    writer.Opcoes.TimeZone = fusoPorEstado();
  }
  // Writes the note; `ok` keeps the writer's answer.
  const std::string& gerar() {
    ok = writer.GerarXml();
    return writer.Gerador.ArquivoFormatoXML;
  }
  const std::vector<std::string>& alertas() const { return writer.Gerador.ListaDeAlertas; }
  fiscal::TNFeW writer;
  bool ok = false;
};

// The element `tag` (no attributes) with its content, the first in `xml`; empty when absent.
inline std::string elemento(const std::string& xml, const std::string& tag) {
  return fiscal::TextBetween(xml, "<" + tag + ">", "</" + tag + ">", true);
}

inline fiscal::Money valor(const char* text) {
  return *fiscal::Money::parse(text);
}

inline fiscal::Decimal10 decimal(const char* text) {
  return *fiscal::Decimal10::parse(text);
}

inline fiscal::DateTime momento(int year, unsigned month, unsigned day, unsigned hour = 0,
                                unsigned minute = 0, unsigned second = 0) {
  return *fiscal::DateTime::fromParts({year, month, day, hour, minute, second, 0});
}

// Placeholder Base64 values: the schema requires a Signature, its content is not checked here.
inline void assinar(fiscal::TNFe& nfe) {
  nfe.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  nfe.signature.SignatureValue = "QUJDRA==";
  nfe.signature.X509Certificate = "TUlJQg==";
}

// The authorisation protocol of the note whose key is `chave`, as the authority answers it.
inline void autorizar(fiscal::TNFe& nfe, const std::string& chave) {
  fiscal::TProcNFe& proc = nfe.procNFe;
  proc.tpAmb = fiscal::taProducao;
  proc.verAplic = "SP_NFE_PL009_V4";
  proc.chNFe = chave;
  proc.dhRecbto = momento(2026, 3, 10, 14, 5, 30);
  proc.nProt = "135260000000001";
  proc.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  proc.cStat = 100;
  proc.xMotivo = "Autorizado o uso da NF-e";
}

// One goods item sold at 10 x 12.50, taxed by ICMS00 at 18 %, PIS and COFINS at their basic
// rates.
inline void adicionarItem(fiscal::TNFe& nfe, int numero) {
  using namespace fiscal;
  TDetCollectionItem& det = nfe.Det.New();
  TProd& prod = det.Prod;
  prod.nItem = numero;
  prod.cProd = "P" + std::to_string(numero);
  prod.cEAN = "7891000000014";
  prod.xProd = "PRODUTO DE TESTE " + std::to_string(numero);
  prod.NCM = "84713012";
  prod.CFOP = "5102";
  prod.uCom = "UN";
  prod.qCom = valor("10");
  prod.vUnCom = decimal("12.5");
  prod.vProd = valor("125");
  prod.cEANTrib = "7891000000014";
  prod.uTrib = "UN";
  prod.qTrib = valor("10");
  prod.vUnTrib = decimal("12.5");
  prod.IndTot = itSomaTotalNFe;
  TICMS& icms = det.Imposto.ICMS;
  icms.orig = oeNacional;
  icms.CST = cst00;
  icms.modBC = dbiValorOperacao;
  icms.vBC = valor("125");
  icms.pICMS = valor("18");
  icms.vICMS = valor("22.50");
  TPIS& pis = det.Imposto.PIS;
  pis.CST = pis01;
  pis.vBC = valor("125");
  pis.pPIS = valor("1.65");
  pis.vPIS = valor("2.06");
  TCOFINS& cofins = det.Imposto.COFINS;
  cofins.CST = cof01;
  cofins.vBC = valor("125");
  cofins.pCOFINS = valor("7.6");
  cofins.vCOFINS = valor("9.50");
}

// A sale of one item from São Paulo to a company in Rio de Janeiro, layout `versao`.
inline fiscal::TNFe notaBase(double versao = 4.00) {
  using namespace fiscal;
  TNFe nfe;
  nfe.infNFe.SetVersao(versao);
  TIde& ide = nfe.Ide;
  ide.cUF = 35;
  ide.cNF = 12345678;
  ide.natOp = "VENDA DE MERCADORIA";
  ide.indPag = ipVista;
  ide.modelo = 55;
  ide.serie = 1;
  ide.nNF = 1001;
  ide.dEmi = momento(2026, 3, 10, 14, 3, 9);
  ide.dSaiEnt = momento(2026, 3, 10, 15, 0, 0);
  ide.tpNF = tnSaida;
  ide.idDest = doInterestadual;
  ide.cMunFG = 3550308;
  ide.tpImp = tiRetrato;
  ide.tpEmis = teNormal;
  ide.tpAmb = taProducao;
  ide.finNFe = fnNormal;
  ide.indFinal = cfNao;
  ide.indPres = pcPresencial;
  ide.procEmi = peAplicativoContribuinte;
  ide.verProc = "EmissorNFe 1.0";

  TEmit& emit = nfe.Emit;
  emit.CNPJCPF = "11.222.333/0001-81";
  emit.xNome = "EMPRESA EMITENTE LTDA";
  emit.xFant = "EMITENTE";
  emit.EnderEmit.xLgr = "RUA DAS FLORES";
  emit.EnderEmit.nro = "7";
  emit.EnderEmit.xBairro = "CENTRO";
  emit.EnderEmit.cMun = 3550308;
  emit.EnderEmit.xMun = "SAO PAULO";
  emit.EnderEmit.UF = "SP";
  emit.EnderEmit.CEP = 1001000;
  emit.EnderEmit.fone = "(11) 3333-4444";
  emit.IE = "123.456.789.012";
  emit.CRT = crtRegimeNormal;

  TDest& dest = nfe.Dest;
  dest.CNPJCPF = "44778899000143";
  dest.xNome = "CLIENTE DESTINATARIO S.A.";
  dest.EnderDest.xLgr = "AVENIDA ATLANTICA";
  dest.EnderDest.nro = "1500";
  dest.EnderDest.xBairro = "COPACABANA";
  dest.EnderDest.cMun = 3304557;
  dest.EnderDest.xMun = "RIO DE JANEIRO";
  dest.EnderDest.UF = "RJ";
  dest.EnderDest.CEP = 22021001;
  dest.indIEDest = inContribuinte;
  dest.IE = "12.345.678";
  dest.Email = "compras@cliente.com.br";

  adicionarItem(nfe, 1);

  TICMSTot& total = nfe.Total.ICMSTot;
  total.vBC = valor("125");
  total.vICMS = valor("22.50");
  total.vProd = valor("125");
  total.vPIS = valor("2.06");
  total.vCOFINS = valor("9.50");
  total.vNF = valor("125");

  nfe.Transp.modFrete = mfContaEmitente;
  TpagCollectionItem& pagamento = nfe.pag.New();
  pagamento.indPag = ipVista;
  pagamento.tPag = fpDinheiro;
  pagamento.vPag = valor("125");
  return nfe;
}

}  // namespace nfetest
