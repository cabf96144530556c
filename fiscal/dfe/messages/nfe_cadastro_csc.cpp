/*
 * Reads two kinds of answer into plain fields and writes one request as XML text. A reader needs
 * Leitor.Arquivo filled first; it parses that text with XmlResposta, copies the values of the
 * elements it finds and turns an exception into a false result. Repeated elements become items of
 * an owned list, emptied before they are read. The writer goes the other way, from fields through
 * Gerador to its ArquivoFormatoXML, and its alert list decides the result.
 */
#include "fiscal/dfe/messages/nfe_cadastro_csc.h"

#include <exception>

#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/dfe/libxml_handles.h"
#include "fiscal/dfe/messages/xml_resposta.h"

namespace fiscal {

namespace {

constexpr std::string_view kNFeNamespaceAttribute = R"(xmlns="http://www.portalfiscal.inf.br/nfe")";

// Trimmed; a shorter non-empty number zero-filled on the left to `largura`.
std::string documento(std::string_view texto, std::size_t largura) {
  // "191" with largura 14 becomes "00000000000191". Empty text stays empty, so an identifier that
  // was not given never turns into a row of zeros, and a text already at or over the width is not
  // cut.
  std::string valor = trimText(texto);
  if (!valor.empty() && valor.size() < largura) valor.insert(0, largura - valor.size(), '0');
  return valor;
}

// The trimmed text of the child `nome` of `dentro` (only its own children).
std::string filho(const xmlNode* dentro, std::string_view nome) {
  const xmlNode* elemento = XmlResposta::Filho(dentro, nome);
  return elemento == nullptr ? std::string() : trimText(lx::content(elemento));
}

DateTime data(const xmlNode* dentro, std::string_view nome) {
  return XmlResposta::Campo(tcDat, dentro, nome).toDateTime();
}

}  // namespace

bool TRetConsCad::LerXML() {
  try {
    const XmlResposta xml(Leitor.Arquivo);
    const xmlNode* raiz = xml.Elemento("retConsCad");
    versao = XmlResposta::Atributo(raiz, "versao");
    const xmlNode* infCons = xml.Elemento("infCons");
    // The presence of infCons decides the result; retConsCad is asked for nothing but its versao.
    if (infCons == nullptr) return false;
    // The query's own identifier: a child of infCons, never one of an infCad.
    CNPJ = documento(filho(infCons, "CNPJ"), 14);
    CPF = documento(filho(infCons, "CPF"), 11);
    verAplic = filho(infCons, "verAplic");
    cStat = XmlResposta::Inteiro(infCons, "cStat");
    xMotivo = filho(infCons, "xMotivo");
    UF = filho(infCons, "UF");
    IE = filho(infCons, "IE");
    dhCons = XmlResposta::DataHora(infCons, "dhCons");
    cUF = XmlResposta::Inteiro(infCons, "cUF");

    // Without this, a second read on the same object would add to the taxpayers of the first.
    InfCad.Clear();
    // Positions count from 1, and the first one without an element ends the list.
    for (int i = 1;; ++i) {
      const xmlNode* infCad = xml.Elemento("infCad", infCons, i);
      if (infCad == nullptr) break;
      TInfCadCollectionItem& item = InfCad.New();
      item.CNPJ = documento(filho(infCad, "CNPJ"), 14);
      item.CPF = documento(filho(infCad, "CPF"), 11);
      item.IE = filho(infCad, "IE");
      item.UF = filho(infCad, "UF");
      item.cSit = XmlResposta::Inteiro(infCad, "cSit");
      item.indCredNFe = XmlResposta::Inteiro(infCad, "indCredNFe");
      item.indCredCTe = XmlResposta::Inteiro(infCad, "indCredCTe");
      item.xNome = XmlResposta::Texto(infCad, "xNome");
      item.xFant = XmlResposta::Texto(infCad, "xFant");
      item.xRegApur = XmlResposta::Texto(infCad, "xRegApur");
      item.CNAE = XmlResposta::Inteiro(infCad, "CNAE");
      item.dIniAtiv = data(infCad, "dIniAtiv");
      item.dUltSit = data(infCad, "dUltSit");
      item.dBaixa = data(infCad, "dBaixa");
      item.IEUnica = XmlResposta::Texto(infCad, "IEUnica");
      item.IEAtual = XmlResposta::Texto(infCad, "IEAtual");
      item.xLgr = XmlResposta::Texto(infCad, "xLgr");
      item.nro = XmlResposta::Texto(infCad, "nro");
      item.xCpl = XmlResposta::Texto(infCad, "xCpl");
      item.xBairro = XmlResposta::Texto(infCad, "xBairro");
      item.cMun = XmlResposta::Inteiro(infCad, "cMun");
      item.xMun = XmlResposta::Texto(infCad, "xMun");
      item.CEP = XmlResposta::Inteiro(infCad, "CEP");
    }
    // After a successful read Count() is therefore at least 1, and a count of 1 does not prove
    // that a taxpayer was listed: look at the item's fields or at cStat.
    if (InfCad.Count() == 0) InfCad.New();
    return true;
  } catch (const std::exception&) {
    // A bad value inside an infCad leaves that item partly filled and the later ones unread; one
    // before the list was cleared leaves the items of an earlier read in place.
    return false;
  }
}

bool TAdmCSCNFCe::GerarXML() {
  // The result is taken from the alert list, so alerts of an earlier call must go before anything
  // is written.
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  Gerador.wGrupo("admCscNFCe " + std::string(kNFeNamespaceAttribute) + " versao=\"" + Versao +
                 "\"");
  Gerador.wCampo(tcStr, "AP03", "tpAmb", 1, 1, 1, TipoAmbienteToStr(tpAmb),
                 "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "AP04", "indOp", 1, 1, 1, IndOperacaoToStr(indOP), "Indicador de Operação");
  Gerador.wCampo(tcStr, "AP05", "raizCNPJ", 8, 8, 1, raizCNPJ, "Raiz do CNPJ");
  if (indOP == ioRevogaCSC) {
    std::string id = std::to_string(idCsc);
    // 7 is written as "000007". A number with more than six digits is passed on whole, and the 6
    // to 6 size given to wCampo is then what it is measured against.
    if (id.size() < 6) id.insert(0, 6 - id.size(), '0');
    Gerador.wGrupo("dadosCsc");
    Gerador.wCampo(tcStr, "AP07", "idCsc", 6, 6, 1, id, "Identificador do CSC");
    Gerador.wCampo(tcStr, "AP08", "codigoCsc", 16, 16, 1, codigoCsc, "Código do CSC");
    Gerador.wGrupo("/dadosCsc");
  }
  Gerador.wGrupo("/admCscNFCe");
  return Gerador.ListaDeAlertas.empty();
}

std::string TAdmCSCNFCe::ObterNomeArquivo(DateTime agora) {
  return DateTimeCompactText(agora) + "-ped-csc.xml";
}

bool TRetAdmCSCNFCe::LerXml() {
  try {
    const XmlResposta xml(Leitor.Arquivo);
    const xmlNode* raiz = xml.Elemento("retAdmCscNFCe");
    if (raiz == nullptr) return false;
    versao = XmlResposta::Atributo(raiz, "versao");
    tpAmb = XmlResposta::Ambiente(raiz);
    indOP = StrToIndOperacao(XmlResposta::Texto(raiz, "indOp")).value;
    cStat = XmlResposta::Inteiro(raiz, "cStat");
    xMotivo = XmlResposta::Texto(raiz, "xMotivo");
    dadosCsc.Clear();
    for (int i = 1;; ++i) {
      const xmlNode* dados = xml.Elemento("dadosCsc", raiz, i);
      if (dados == nullptr) break;
      TRetdadosCscCollectionItem& item = dadosCsc.New();
      item.idCsc = XmlResposta::Inteiro(dados, "idCsc");
      item.codigoCsc = XmlResposta::Texto(dados, "codigoCsc");
    }
    if (dadosCsc.Count() == 0) dadosCsc.New();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace fiscal
