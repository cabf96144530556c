#include "fiscal/nfe/nfe_writer.h"

#include <string>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/text/document_text.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/nfe_txt_layout.h"

namespace fiscal {

namespace {

constexpr std::string_view kNFeNamespace = "http://www.portalfiscal.inf.br/nfe";

}  // namespace

TNFeW::TNFeW(TNFe& nfe) : NFe(nfe) {
  Gerador.FIgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
}

std::string TNFeW::ObterNomeArquivo() const {
  return KeepDigits(NFe.infNFe.ID) + "-nfe.xml";
}

std::string TNFeW::textoEscapado(std::string_view texto) {
  std::string escapado;
  escapado.reserve(texto.size());
  for (const char c : texto) {
    switch (c) {
      case '&':
        escapado += "&amp;";
        break;
      case '<':
        escapado += "&lt;";
        break;
      case '>':
        escapado += "&gt;";
        break;
      case '"':
        escapado += "&quot;";
        break;
      default:
        escapado += c;
    }
  }
  return escapado;
}

std::string TNFeW::fusoHorario(DateTime dataHora) const {
  return ObterFusoHorario(CodigoIBGEToUF(NFe.Ide.cUF), dataHora,
                          Opcoes.TimeZone ? *Opcoes.TimeZone : TimeZoneConfGlobal());
}

std::string TNFeW::dataHoraComFuso(DateTime dataHora) const {
  return DataHoraToISO(dataHora) + fusoHorario(dataHora);
}

bool TNFeW::GerarXml() {
  Gerador.ListaDeAlertas.clear();
  FUsar_tcDe4 = versao() >= 3.10;
  const std::string versaoAtributo = NFe.infNFe.VersaoStr();
  FVersao = versaoAtributo.substr(8, 4);

  const std::string documento = NFe.Avulsa.CNPJ.empty() ? NFe.Emit.CNPJCPF : NFe.Avulsa.CNPJ;
  const int tipoEmissao = std::stoi(TipoEmissaoToStr(NFe.Ide.tpEmis));
  const std::string chaveAnterior = FChaveNFe;
  FChaveNFe = GerarChaveAcesso(NFe.Ide.cUF, NFe.Ide.dEmi, documento, NFe.Ide.serie, NFe.Ide.nNF,
                               tipoEmissao, NFe.Ide.cNF, NFe.Ide.modelo);
  const std::string chaveInformada = ChaveInformada(chaveAnterior);
  NFe.infNFe.ID = "NFe" + FChaveNFe;
  NFe.Ide.cDV = ExtrairDigitoChave(FChaveNFe);
  NFe.Ide.cNF = ExtrairCodigoNumericoChave(FChaveNFe);
  if (!chaveInformada.empty() && chaveInformada != FChaveNFe)
    Gerador.wAlerta("A03", "Id", "Chave de acesso",
                    "Chave de acesso informada (" + chaveInformada + ") difere da calculada (" +
                        FChaveNFe + ")");

  Gerador.LayoutArquivoTXT.clear();
  if (Opcoes.GerarTXTSimultaneamente) Gerador.LayoutArquivoTXT = LayoutTXT(FVersao);
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ArquivoFormatoTXT.clear();

  // A protocol of another key is never wrapped around this note.
  bool comProtocolo = !NFe.procNFe.nProt.empty();
  const std::string chaveProtocolo = KeepDigits(NFe.procNFe.chNFe);
  if (comProtocolo && !chaveProtocolo.empty() && chaveProtocolo != FChaveNFe) {
    Gerador.wAlerta("XR01", "chNFe", "Chave de acesso do protocolo",
                    "Chave do protocolo difere da chave da NF-e");
    comProtocolo = false;
  }
  const std::string namespaceAtributo = "xmlns=\"" + std::string(kNFeNamespace) + "\"";
  if (comProtocolo) Gerador.wGrupo("nfeProc " + versaoAtributo + " " + namespaceAtributo);
  Gerador.wGrupo("NFe " + namespaceAtributo);
  Gerador.wGrupo("infNFe " + versaoAtributo + " Id=\"" + NFe.infNFe.ID + "\"");

  GerarIde();
  GerarEmit();
  if (!trimText(NFe.Avulsa.CNPJ).empty()) GerarAvulsa();
  if (!NFe.Dest.CNPJCPF.empty() || !NFe.Dest.idEstrangeiro.empty() ||
      NFe.Dest.EnderDest.UF == "EX" || NFe.Ide.modelo != 65)
    GerarDest();
  if (!trimText(NFe.Retirada.xLgr).empty()) GerarRetirada();
  if (!trimText(NFe.Entrega.xLgr).empty()) GerarEntrega();
  GerarAutXML();
  GerarDet();
  GerarTotal();
  GerarTransp();
  GerarCobr();
  if ((versao() >= 3.00 && NFe.Ide.modelo != 55) || versao() >= 4.00) GerarPag();
  GerarInfAdic();
  GerarExporta();
  GerarCompra();
  GerarCana();
  if (versao() >= 4.00) GerarInfRespTec();

  Gerador.wGrupo("/infNFe");
  GerarInfNFeSupl();
  GerarSignature();
  Gerador.wGrupo("/NFe");
  if (comProtocolo) {
    Gerador.wTexto(ProtNFeTexto());
    Gerador.wGrupo("/nfeProc");
  }
  Gerador.gtAjustarRegistros(NFe.infNFe.ID);
  return Gerador.ListaDeAlertas.empty();
}

void TNFeW::GerarInfNFeSupl() {
  if (NFe.infNFeSupl.qrCode.empty()) return;
  Gerador.wGrupo("infNFeSupl");
  Gerador.wCampo(tcStr, "ZX02", "qrCode", 100, 600, 1, "<![CDATA[" + NFe.infNFeSupl.qrCode + "]]>",
                 "Texto com o QR-Code impresso no DANFE NFC-e.", false);
  if (versao() >= 4.00)
    Gerador.wCampo(tcStr, "ZX03", "urlChave", 21, 85, 1, NFe.infNFeSupl.urlChave,
                   "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false);
  Gerador.wGrupo("/infNFeSupl");
}

void TNFeW::GerarSignature() {
  TSignature& assinatura = NFe.signature;
  const bool semValores = assinatura.DigestValue.empty() && assinatura.SignatureValue.empty() &&
                          assinatura.X509Certificate.empty();
  const bool completa = !assinatura.DigestValue.empty() && !assinatura.SignatureValue.empty() &&
                        !assinatura.X509Certificate.empty();
  bool gerar = false;
  switch (Opcoes.GerarTagAssinatura()) {
    case taSempre:
      gerar = true;
      break;
    case taNunca:
      gerar = false;
      break;
    case taSomenteSeAssinada:
      gerar = completa;
      break;
    case taSomenteParaNaoAssinada:
      gerar = semValores;
      break;
  }
  if (!gerar) return;
  assinatura.URI = "#NFe" + KeepDigits(NFe.infNFe.ID);
  assinatura.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
  assinatura.GerarXML();
  Gerador.wTexto(assinatura.Gerador.ArquivoFormatoXML);
}

std::string TNFeW::ChaveInformada(const std::string& chaveAnterior) const {
  // An Id that this writer put there itself was not read from anywhere.
  if (NFe.infNFe.ID.empty() || NFe.infNFe.ID == "NFe" + chaveAnterior) return {};
  std::string chave = KeepDigits(NFe.infNFe.ID);
  // The Id agrees with the fields; a check digit read beside it may still not.
  if (chave == FChaveNFe && NFe.Ide.cDV != ExtrairDigitoChave(FChaveNFe))
    chave = chave.substr(0, chave.size() - 1) + std::to_string(NFe.Ide.cDV);
  return chave;
}

std::string TNFeW::ProtNFeTexto() const {
  const TProcNFe& proc = NFe.procNFe;
  // The protocol as read, attributes included, while it is still the one the fields describe.
  if (!proc.XML_prot.empty() &&
      trimText(TextBetween(proc.XML_prot, "<nProt>", "</nProt>")) == textoEscapado(proc.nProt) &&
      trimText(TextBetween(proc.XML_prot, "<chNFe>", "</chNFe>")) == textoEscapado(proc.chNFe))
    return proc.XML_prot;

  std::string recebimento = DataHoraToISO(proc.dhRecbto);
  if (versao() >= 3.10) recebimento += fusoHorario(proc.dhRecbto);

  std::string texto = "<protNFe " + NFe.infNFe.VersaoStr() + ">";
  texto += "<infProt>";
  texto += "<tpAmb>" + TipoAmbienteToStr(proc.tpAmb) + "</tpAmb>";
  texto += "<verAplic>" + textoEscapado(proc.verAplic) + "</verAplic>";
  texto += "<chNFe>" + textoEscapado(proc.chNFe) + "</chNFe>";
  texto += "<dhRecbto>" + recebimento + "</dhRecbto>";
  texto += "<nProt>" + textoEscapado(proc.nProt) + "</nProt>";
  texto += "<digVal>" + textoEscapado(proc.digVal) + "</digVal>";
  texto += "<cStat>" + std::to_string(proc.cStat) + "</cStat>";
  texto += "<xMotivo>" + textoEscapado(proc.xMotivo) + "</xMotivo>";
  if (proc.cMsg > 0 || !proc.xMsg.empty()) {
    texto += "<cMsg>" + std::to_string(proc.cMsg) + "</cMsg>";
    texto += "<xMsg>" + textoEscapado(proc.xMsg) + "</xMsg>";
  }
  texto += "</infProt>";
  texto += "</protNFe>";
  return texto;
}

}  // namespace fiscal
