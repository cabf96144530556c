/*
 * Turns the services' XML answers into plain fields. Each reader parses Leitor.Arquivo, which the
 * caller must fill first, into a local XmlResposta, finds its root element by name and copies the
 * values out. The nodes belong to that local parser, so only copies leave a reader. Two templates
 * hold the field groups that several answers share. A conversion error ends in the reader's catch,
 * which answers false and leaves the fields assigned so far.
 */
#include "fiscal/dfe/messages/nfe_respostas.h"

#include <exception>

#include "fiscal/dfe/messages/xml_resposta.h"

namespace fiscal {

namespace {

// The situation every answer group carries, read in this order: tpAmb, verAplic, cStat, xMotivo
// and cUF (cStat and cUF throw EConvertError when malformed).
template <class Resposta>
void lerSituacao(const xmlNode* grupo, Resposta& resposta) {
  // Each lookup takes the first tag of that name at any depth below the group, so the group's own
  // values win because they stand before those of nested protocols or events.
  resposta.tpAmb = XmlResposta::Ambiente(grupo);
  resposta.verAplic = XmlResposta::Texto(grupo, "verAplic");
  resposta.cStat = XmlResposta::Inteiro(grupo, "cStat");
  resposta.xMotivo = XmlResposta::Texto(grupo, "xMotivo");
  resposta.cUF = XmlResposta::Inteiro(grupo, "cUF");
}

// The fields of an authorisation protocol's infProt, `chave` taking the access key of the
// element `tagChave` (dhRecbto and cStat throw EConvertError when malformed).
template <class Protocolo>
void lerProtocolo(const xmlNode* inf, std::string_view tagChave, Protocolo& protocolo,
                  std::string& chave) {
  protocolo.tpAmb = XmlResposta::Ambiente(inf);
  protocolo.verAplic = XmlResposta::Texto(inf, "verAplic");
  // The key goes through its own reference because the two protocol types name that field
  // differently, chDFe in one and chNFe in the other.
  chave = XmlResposta::Texto(inf, tagChave);
  protocolo.dhRecbto = XmlResposta::DataHora(inf, "dhRecbto");
  protocolo.nProt = XmlResposta::Texto(inf, "nProt");
  protocolo.digVal = XmlResposta::Texto(inf, "digVal");
  protocolo.cStat = XmlResposta::Inteiro(inf, "cStat");
  protocolo.xMotivo = XmlResposta::Texto(inf, "xMotivo");
}

// The result codes under which the query reader looks for a protNFe. 104 belongs here because a
// synchronous batch answer goes through the same reader. With other codes XMLprotNFe and protNFe
// keep what they held.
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
    // Null stands both for a text that did not parse and for a different root element.
    if (raiz == nullptr) return false;
    versao = XmlResposta::Atributo(raiz, "versao");
    lerSituacao(raiz, *this);
    dhRecbto = XmlResposta::DataHora(raiz, "dhRecbto");
    tMed = XmlResposta::Inteiro(raiz, "tMed");
    // An absent date gives the empty date and an absent number gives 0; only a malformed value
    // makes the read fail.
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
    lerSituacao(raiz, *this);
    // The search goes to any depth, so the element that wraps these receipt fields needs no lookup
    // of its own.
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
    nRec = XmlResposta::Texto(raiz, "nRec");
    lerSituacao(raiz, *this);
    cMsg = XmlResposta::Inteiro(raiz, "cMsg");
    xMsg = XmlResposta::Texto(raiz, "xMsg");
    // Any other code still counts as a successful read, only without protocols.
    if (cStat != 104) return true;
    const std::string nomeProtocolo = "prot" + tagGrupoMsg_;
    // Elemento counts matches from 1 and starts over on each call. With two protocols, i = 3 gives
    // null and ends the loop.
    for (int i = 1;; ++i) {
      const xmlNode* protocolo = xml.Elemento(nomeProtocolo, raiz, i);
      if (protocolo == nullptr) break;
      TProtDFeCollectionItem& item = ProtDFe.New();
      // The bytes are stored before infProt is looked for, so a protocol without that group still
      // gives an item, holding its XML alone.
      item.XMLprotDFe = xml.Bytes(protocolo);
      const xmlNode* inf = xml.Elemento("infProt", protocolo);
      if (inf == nullptr) continue;
      item.Id = XmlResposta::Atributo(inf, "Id");
      // With the tag group "NFe" the key is read from chNFe.
      lerProtocolo(inf, "ch" + tagGrupoMsg_, item, item.chDFe);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The root's name is a parameter so that a query and a synchronous batch answer can fill the same
// fields.
bool TRetConsSitNFe::LerXml(std::string_view raizNome) {
  try {
    const XmlResposta xml(Leitor.Arquivo);
    const xmlNode* raiz = xml.Elemento(raizNome);
    if (raiz == nullptr) return false;
    versao = XmlResposta::Atributo(raiz, "versao");
    nRec = XmlResposta::Texto(raiz, "nRec");
    lerSituacao(raiz, *this);
    dhRecbto = XmlResposta::DataHora(raiz, "dhRecbto");
    chNfe = XmlResposta::Texto(raiz, "chNFe");

    if (situacaoComProtocolo(cStat)) {
      if (const xmlNode* protocolo = xml.Elemento("protNFe", raiz)) {
        XMLprotNFe = xml.Bytes(protocolo);
        protNFe.Versao = XmlResposta::Atributo(protocolo, "versao");
        if (const xmlNode* inf = xml.Elemento("infProt", protocolo)) {
          lerProtocolo(inf, "chNFe", protNFe, protNFe.chNFe);
          protNFe.cMsg = XmlResposta::Inteiro(inf, "cMsg");
          protNFe.xMsg = XmlResposta::Texto(inf, "xMsg");
        }
      }
    }

    // Clears the code a former read may have left, so a cStat other than 0 here comes from this
    // answer. The other cancellation fields are not reset.
    retCancNFe.cStat = 0;
    // These three codes are also in situacaoComProtocolo, so a cancelled note can have both its
    // protocol and its cancellation read.
    if (cStat == 101 || cStat == 151 || cStat == 155) {
      if (const xmlNode* inf = xml.Elemento("infCanc", raiz)) {
        lerSituacao(inf, retCancNFe);
        retCancNFe.chNFE = XmlResposta::Texto(inf, "chNFe");
        retCancNFe.dhRecbto = XmlResposta::DataHora(inf, "dhRecbto");
        retCancNFe.nProt = XmlResposta::Texto(inf, "nProt");
      }
    }

    // New adds to the list, so without this a second read on the same object would repeat the
    // events.
    procEventoNFe.Clear();
    for (int i = 1;; ++i) {
      const xmlNode* evento = xml.Elemento("procEventoNFe", raiz, i);
      if (evento == nullptr) break;
      TRetEventoNFe& retorno = procEventoNFe.New().RetEventoNFe;
      // The event gets a text of its own, with the namespace it inherited, because its reader
      // parses that text apart from this answer.
      retorno.Leitor.Arquivo = xml.Documento(evento);
      retorno.XML = retorno.Leitor.Arquivo;
      // The result is not looked at: an event whose reader answers false stays in the list with
      // its XML and does not make the whole answer fail.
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
    // Only a request supplies Id here; with an answer alone Id keeps its former value.
    if (const xmlNode* pedido = xml.Elemento("inutNFe")) {
      if (const xmlNode* inf = xml.Elemento("infInut", pedido))
        Id = XmlResposta::Atributo(inf, "Id");
    }
    const xmlNode* grupo = xml.Elemento("retInutNFe");
    // A request alone has no retInutNFe, so its infInut serves as the group. Tags it lacks, such
    // as cStat, then come out as 0 or empty.
    if (grupo == nullptr) grupo = xml.Elemento("infInut");
    if (grupo == nullptr) return false;
    versao = XmlResposta::Atributo(grupo, "versao");
    lerSituacao(grupo, *this);
    ano = XmlResposta::Inteiro(grupo, "ano");
    CNPJ = XmlResposta::Texto(grupo, "CNPJ");
    Modelo = XmlResposta::Inteiro(grupo, "mod");
    Serie = XmlResposta::Inteiro(grupo, "serie");
    nNFIni = XmlResposta::Inteiro(grupo, "nNFIni");
    nNFFin = XmlResposta::Inteiro(grupo, "nNFFin");
    dhRecbto = XmlResposta::DataHora(grupo, "dhRecbto");
    nProt = XmlResposta::Texto(grupo, "nProt");
    // Takes the first infInut of the whole text, which is the request's when the request stands
    // before the answer. The justification is read from there and not from the answer group.
    if (const xmlNode* pedido = xml.Elemento("infInut"))
      xJust = XmlResposta::Texto(pedido, "xJust");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscal
