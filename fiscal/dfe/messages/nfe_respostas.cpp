#include "fiscal/dfe/messages/nfe_respostas.h"

#include <exception>

#include "fiscal/dfe/messages/xml_resposta.h"

namespace fiscal {

namespace {

// "1" production, "2" homologation; anything else reads as production.
TpcnTipoAmbiente ambiente(const xmlNode* dentro) {
  return XmlResposta::Texto(dentro, "tpAmb") == "2" ? taHomologacao : taProducao;
}

bool situacaoComProtocolo(int cStat) {
  switch (cStat) {
    case 100:
    case 101:
    case 104:
    case 110:
    case 150:
    case 151:
    case 155:
    case 301:
    case 302:
    case 303:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TRetConsStatServ::LerXml() {
  try {
    const XmlResposta xml(Leitor.Arquivo);
    const xmlNode* raiz = xml.Elemento("retConsStatServ" + tagGrupoMsg_);
    if (raiz == nullptr) return false;
    versao = XmlResposta::Atributo(raiz, "versao");
    tpAmb = ambiente(raiz);
    verAplic = XmlResposta::Texto(raiz, "verAplic");
    cStat = XmlResposta::Inteiro(raiz, "cStat");
    xMotivo = XmlResposta::Texto(raiz, "xMotivo");
    cUF = XmlResposta::Inteiro(raiz, "cUF");
    dhRecbto = XmlResposta::DataHora(raiz, "dhRecbto");
    tMed = XmlResposta::Inteiro(raiz, "tMed");
    dhRetorno = XmlResposta::DataHora(raiz, "dhRetorno");
    xObs = XmlResposta::Texto(raiz, "xObs");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TretEnvNFe::LerXml() {
  try {
    const XmlResposta xml(Leitor.Arquivo);
    const xmlNode* raiz = xml.Elemento("retEnviNFe");
    if (raiz == nullptr) return false;
    versao = XmlResposta::Atributo(raiz, "versao");
    tpAmb = ambiente(raiz);
    verAplic = XmlResposta::Texto(raiz, "verAplic");
    cStat = XmlResposta::Inteiro(raiz, "cStat");
    xMotivo = XmlResposta::Texto(raiz, "xMotivo");
    cUF = XmlResposta::Inteiro(raiz, "cUF");
    infRec.nRec = XmlResposta::Texto(raiz, "nRec");
    infRec.dhRecbto = XmlResposta::DataHora(raiz, "dhRecbto");
    infRec.tMed = XmlResposta::Inteiro(raiz, "tMed");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRetConsReciDFe::LerXML() {
  try {
    const XmlResposta xml(Leitor.Arquivo);
    const xmlNode* raiz = xml.Elemento("retConsReci" + tagGrupoMsg_);
    if (raiz == nullptr) return false;
    versao = XmlResposta::Atributo(raiz, "versao");
    tpAmb = ambiente(raiz);
    verAplic = XmlResposta::Texto(raiz, "verAplic");
    nRec = XmlResposta::Texto(raiz, "nRec");
    cStat = XmlResposta::Inteiro(raiz, "cStat");
    xMotivo = XmlResposta::Texto(raiz, "xMotivo");
    cUF = XmlResposta::Inteiro(raiz, "cUF");
    cMsg = XmlResposta::Inteiro(raiz, "cMsg");
    xMsg = XmlResposta::Texto(raiz, "xMsg");
    if (cStat != 104) return true;
    const std::string nomeProtocolo = "prot" + tagGrupoMsg_;
    for (int i = 1;; ++i) {
      const xmlNode* protocolo = xml.Elemento(nomeProtocolo, raiz, i);
      if (protocolo == nullptr) break;
      TProtDFeCollectionItem& item = ProtDFe.New();
      item.XMLprotDFe = xml.Bytes(protocolo);
      const xmlNode* inf = xml.Elemento("infProt", protocolo);
      if (inf == nullptr) continue;
      item.Id = XmlResposta::Atributo(inf, "Id");
      item.tpAmb = ambiente(inf);
      item.verAplic = XmlResposta::Texto(inf, "verAplic");
      item.chDFe = XmlResposta::Texto(inf, "ch" + tagGrupoMsg_);
      item.dhRecbto = XmlResposta::DataHora(inf, "dhRecbto");
      item.nProt = XmlResposta::Texto(inf, "nProt");
      item.digVal = XmlResposta::Texto(inf, "digVal");
      item.cStat = XmlResposta::Inteiro(inf, "cStat");
      item.xMotivo = XmlResposta::Texto(inf, "xMotivo");
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRetConsSitNFe::LerXml(std::string_view raizNome) {
  try {
    const XmlResposta xml(Leitor.Arquivo);
    const xmlNode* raiz = xml.Elemento(raizNome);
    if (raiz == nullptr) return false;
    versao = XmlResposta::Atributo(raiz, "versao");
    tpAmb = ambiente(raiz);
    verAplic = XmlResposta::Texto(raiz, "verAplic");
    nRec = XmlResposta::Texto(raiz, "nRec");
    cStat = XmlResposta::Inteiro(raiz, "cStat");
    xMotivo = XmlResposta::Texto(raiz, "xMotivo");
    cUF = XmlResposta::Inteiro(raiz, "cUF");
    dhRecbto = XmlResposta::DataHora(raiz, "dhRecbto");
    chNfe = XmlResposta::Texto(raiz, "chNFe");

    if (situacaoComProtocolo(cStat)) {
      if (const xmlNode* protocolo = xml.Elemento("protNFe", raiz)) {
        XMLprotNFe = xml.Bytes(protocolo);
        protNFe.Versao = XmlResposta::Atributo(protocolo, "versao");
        if (const xmlNode* inf = xml.Elemento("infProt", protocolo)) {
          protNFe.tpAmb = ambiente(inf);
          protNFe.verAplic = XmlResposta::Texto(inf, "verAplic");
          protNFe.chNFe = XmlResposta::Texto(inf, "chNFe");
          protNFe.dhRecbto = XmlResposta::DataHora(inf, "dhRecbto");
          protNFe.nProt = XmlResposta::Texto(inf, "nProt");
          protNFe.digVal = XmlResposta::Texto(inf, "digVal");
          protNFe.cStat = XmlResposta::Inteiro(inf, "cStat");
          protNFe.xMotivo = XmlResposta::Texto(inf, "xMotivo");
          protNFe.cMsg = XmlResposta::Inteiro(inf, "cMsg");
          protNFe.xMsg = XmlResposta::Texto(inf, "xMsg");
        }
      }
    }

    retCancNFe.cStat = 0;
    if (cStat == 101 || cStat == 151 || cStat == 155) {
      if (const xmlNode* inf = xml.Elemento("infCanc", raiz)) {
        retCancNFe.tpAmb = ambiente(inf);
        retCancNFe.verAplic = XmlResposta::Texto(inf, "verAplic");
        retCancNFe.cStat = XmlResposta::Inteiro(inf, "cStat");
        retCancNFe.xMotivo = XmlResposta::Texto(inf, "xMotivo");
        retCancNFe.cUF = XmlResposta::Inteiro(inf, "cUF");
        retCancNFe.chNFE = XmlResposta::Texto(inf, "chNFe");
        retCancNFe.dhRecbto = XmlResposta::DataHora(inf, "dhRecbto");
        retCancNFe.nProt = XmlResposta::Texto(inf, "nProt");
      }
    }

    procEventoNFe.Clear();
    for (int i = 1;; ++i) {
      const xmlNode* evento = xml.Elemento("procEventoNFe", raiz, i);
      if (evento == nullptr) break;
      TRetEventoNFe& retorno = procEventoNFe.New().RetEventoNFe;
      retorno.Leitor.Arquivo = xml.Bytes(evento);
      retorno.XML = retorno.Leitor.Arquivo;
      retorno.LerXml();
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRetInutNFe::LerXml() {
  try {
    const XmlResposta xml(Leitor.Arquivo);
    if (const xmlNode* pedido = xml.Elemento("inutNFe")) {
      if (const xmlNode* inf = xml.Elemento("infInut", pedido))
        Id = XmlResposta::Atributo(inf, "Id");
    }
    const xmlNode* grupo = xml.Elemento("retInutNFe");
    if (grupo == nullptr) grupo = xml.Elemento("infInut");
    if (grupo == nullptr) return false;
    versao = XmlResposta::Atributo(grupo, "versao");
    tpAmb = ambiente(grupo);
    verAplic = XmlResposta::Texto(grupo, "verAplic");
    cStat = XmlResposta::Inteiro(grupo, "cStat");
    xMotivo = XmlResposta::Texto(grupo, "xMotivo");
    cUF = XmlResposta::Inteiro(grupo, "cUF");
    ano = XmlResposta::Inteiro(grupo, "ano");
    CNPJ = XmlResposta::Texto(grupo, "CNPJ");
    Modelo = XmlResposta::Inteiro(grupo, "mod");
    Serie = XmlResposta::Inteiro(grupo, "serie");
    nNFIni = XmlResposta::Inteiro(grupo, "nNFIni");
    nNFFin = XmlResposta::Inteiro(grupo, "nNFFin");
    dhRecbto = XmlResposta::DataHora(grupo, "dhRecbto");
    nProt = XmlResposta::Texto(grupo, "nProt");
    if (const xmlNode* pedido = xml.Elemento("infInut"))
      xJust = XmlResposta::Texto(pedido, "xJust");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscal
