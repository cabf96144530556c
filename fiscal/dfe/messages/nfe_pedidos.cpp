/*
 * Writes the status, receipt and register queries and the request that invalidates a range of
 * numbers, and reads the latter back. The GerarXML methods share one course: empty the generator,
 * write groups and fields in order, and answer from the alert list, so a text is produced even
 * when the result is false. The invalidation request derives its identifier from its fields and
 * its file name from that identifier, so GerarXML or a read must come before ObterNomeArquivo. Its
 * reader goes over one text twice, for the request and for the answer, and the answer decides the
 * result.
 */
#include "fiscal/dfe/messages/nfe_pedidos.h"

#include <exception>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/dfe/messages/xml_resposta.h"

namespace fiscal {

namespace {

constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
constexpr std::string_view kNFeNamespaceAttribute = R"(xmlns="http://www.portalfiscal.inf.br/nfe")";

// wGrupo is given all that stands inside the opening tag, so the attributes are joined to the name
// here; the closing call passes the bare name after a slash.
std::string grupoComVersao(std::string_view nome, std::string_view nameSpace,
                           std::string_view versao) {
  return std::string(nome) + " " + std::string(nameSpace) + " versao=\"" + std::string(versao) +
         "\"";
}

// `value` zero-filled to `width`; a longer number keeps its first `width` digits.
std::string digitos(int width, std::int64_t value) {
  // digitos(3, 7) gives "007" and digitos(3, 1234) gives "123". The fixed width keeps every part
  // of the invalidation identifier in its place.
  return ZeroFilledInt(width, value).substr(0, static_cast<std::size_t>(width));
}

}  // namespace

TConsStatServ::TConsStatServ(std::string_view versao, std::string_view nameSpace,
                             std::string_view tagGrupoMsg, bool gerarcUF)
    : versao_(versao), nameSpace_(nameSpace), tagGrupoMsg_(tagGrupoMsg), gerarcUF_(gerarcUF) {}

bool TConsStatServ::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  // The suffix tagGrupoMsg_ is part of the element name, so the closing group below has to append
  // the same one.
  Gerador.wGrupo(grupoComVersao("consStatServ" + tagGrupoMsg_, nameSpace_, versao_));
  Gerador.wCampo(tcStr, "FP03", "tpAmb", 1, 1, 1, TipoAmbienteToStr(tpAmb),
                 "Identificação do Ambiente");
  if (gerarcUF_)
    Gerador.wCampo(tcInt, "FP04", "cUF", 2, 2, 1, cUF, "Código do UF (Unidade da Federação)");
  Gerador.wCampo(tcStr, "FP05", "xServ", 6, 6, 1, "STATUS", "Descrição do serviço");
  Gerador.wGrupo("/consStatServ" + tagGrupoMsg_);
  return Gerador.ListaDeAlertas.empty();
}

std::string TConsStatServ::ObterNomeArquivo(DateTime agora) {
  return DateTimeCompactText(agora) + "-ped-sta.xml";
}

bool TConsSitNFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  Gerador.wGrupo(grupoComVersao("consSitNFe", kNFeNamespaceAttribute, Versao));
  Gerador.wCampo(tcStr, "EP03", "tpAmb", 1, 1, 1, TipoAmbienteToStr(tpAmb),
                 "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "EP04", "xServ", 9, 9, 1, "CONSULTAR", "Descrição do serviço");
  // A key typed with spaces or punctuation is reduced to its digits for the text and for the file
  // name; the member chNFe stays as it was given.
  Gerador.wCampo(tcEsp, "EP05", "chNFe", 44, 44, 1, KeepDigits(chNFe), "Chave da NFe");
  Gerador.wGrupo("/consSitNFe");
  return Gerador.ListaDeAlertas.empty();
}

std::string TConsSitNFe::ObterNomeArquivo() const {
  return KeepDigits(chNFe) + "-ped-sit.xml";
}

TConsReciDFe::TConsReciDFe(std::string_view versao, std::string_view nameSpace,
                           std::string_view tagGrupoMsg)
    : versao_(versao), nameSpace_(nameSpace), tagGrupoMsg_(tagGrupoMsg) {}

bool TConsReciDFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  Gerador.wGrupo(grupoComVersao("consReci" + tagGrupoMsg_, nameSpace_, versao_));
  Gerador.wCampo(tcStr, "BP03", "tpAmb", 1, 1, 1, TipoAmbienteToStr(tpAmb),
                 "Identificação do Ambiente");
  Gerador.wCampo(tcEsp, "BP04", "nRec", 15, 15, 1, nRec, "Numero do recibo");
  Gerador.wGrupo("/consReci" + tagGrupoMsg_);
  return Gerador.ListaDeAlertas.empty();
}

std::string TConsReciDFe::ObterNomeArquivo() const {
  return KeepDigits(nRec) + "-ped-rec.xml";
}

// The identifier is "ID" followed by state (2 digits), year (2), CNPJ (14), model (2), series (3),
// first number (9) and last number (9). For the year, 2020 gives "2020" and 20 gives "0020", and
// the last two characters of both are "20".
bool TinutNFe::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  // Built before the year is shortened below: 2020 and 20 give the same identifier.
  id_ = "ID" + digitos(2, cUF) + digitos(4, ano).substr(2, 2) + KeepDigits(CNPJ) +
        digitos(2, modelo) + digitos(3, serie) + digitos(9, nNFIni) + digitos(9, nNFFin);

  Gerador.wGrupo(grupoComVersao("inutNFe", kNFeNamespaceAttribute, Versao));
  Gerador.wGrupo("infInut Id=\"" + id_ + "\"");
  // "ID" and 2+2+14+2+3+9+9 = 41 digits make 43 characters. All parts but the CNPJ have a fixed
  // width, so a shorter identifier means a CNPJ with fewer than 14 digits.
  if (id_.size() < 43)
    Gerador.wAlerta("DP04", "ID", "ID de inutilização inválido", kConteudoInvalido);
  Gerador.wCampo(tcStr, "DP05", "tpAmb", 1, 1, 1, TipoAmbienteToStr(tpAmb),
                 "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "DP06", "xServ", 10, 10, 1, "INUTILIZAR", "Descrição do serviço");
  Gerador.wCampo(tcInt, "DP07", "cUF", 2, 2, 1, cUF, "Código do UF (Unidade da Federação)");
  // wCampo is given only a size of two digits; whether the code belongs to a state is asked here.
  // The alert does not stop the writing.
  if (!CodigoUFValido(cUF))
    Gerador.wAlerta("DP07", "cUF", "Código do UF (Unidade da Federação)", kConteudoInvalido);
  // This changes the member itself: after the call a caller that set 2020 finds 20. A second call
  // still gives the same identifier and the same field.
  if (ano > 2000) ano -= 2000;
  Gerador.wCampo(tcInt, "DP08", "ano", 2, 2, 1, ano, "Ano");
  Gerador.wCampo(tcStr, "DP09", "CNPJ", 14, 14, 1, KeepDigits(CNPJ), "CNPJ(MF)");
  if (!CNPJValido(CNPJ)) Gerador.wAlerta("DP09", "CNPJ", "CNPJ(MF)", kConteudoInvalido);
  Gerador.wCampo(tcInt, "DP10", "mod", 2, 2, 1, modelo, "Modelo");
  Gerador.wCampo(tcInt, "DP11", "serie", 1, 3, 1, serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "DP12", "nNFIni", 1, 9, 1, nNFIni, "Numero inicial");
  Gerador.wCampo(tcInt, "DP13", "nNFFin", 1, 9, 1, nNFFin, "Numero final");
  // Equal numbers pass, as 5 to 5 invalidates a single number.
  if (nNFFin < nNFIni)
    Gerador.wAlerta("DP13", "nNFFin", "Numero final",
                    "O numero final não pode ser menor que o inicial");
  Gerador.wCampo(tcStr, "CP14", "xJust", 15, 255, 1, xJust, "Justificativa");
  Gerador.wGrupo("/infInut");
  // The signature is written only when its URI was set. It has its own generator, so the
  // indentation option is copied before its text is built, and that text goes in after infInut is
  // closed and before inutNFe is, making the two siblings.
  if (!signature.URI.empty()) {
    signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
    signature.GerarXML();
    Gerador.wTexto(signature.Gerador.ArquivoFormatoXML);
  }
  Gerador.wGrupo("/inutNFe");
  return Gerador.ListaDeAlertas.empty();
}

std::string TinutNFe::ObterNomeArquivo() const {
  // The letters "ID" are dropped. Before GerarXML or a read has set id_, the name has no digits in
  // front.
  return KeepDigits(id_) + "-ped-inu.xml";
}

bool TinutNFe::LerXML(const std::string& caminhoArquivo) {
  return LerXMLFromString(readFileContent(caminhoArquivo));
}

bool TinutNFe::LerXMLFromString(std::string_view texto) {
  // The whole text is kept for the caller; the request is read from it first and the answer after
  // that, so a text with both fills both.
  Leitor.Arquivo = std::string(texto);
  try {
    const XmlResposta xml(texto);
    if (const xmlNode* inf = xml.Elemento("infInut")) {
      id_ = XmlResposta::Atributo(inf, "Id");
      // versao is an attribute of the element around infInut, hence the step to the parent.
      Versao = XmlResposta::Atributo(inf->parent, "versao");
      tpAmb = XmlResposta::Ambiente(inf);
      cUF = XmlResposta::Inteiro(inf, "cUF");
      ano = XmlResposta::Inteiro(inf, "ano");
      CNPJ = XmlResposta::Texto(inf, "CNPJ");
      modelo = XmlResposta::Inteiro(inf, "mod");
      serie = XmlResposta::Inteiro(inf, "serie");
      nNFIni = XmlResposta::Inteiro(inf, "nNFIni");
      nNFFin = XmlResposta::Inteiro(inf, "nNFFin");
      xJust = XmlResposta::Texto(inf, "xJust");
    }
    // Inside the same try as the request, so a malformed request value also leaves the signature
    // unread.
    if (const xmlNode* assinatura = xml.Elemento("Signature")) {
      signature.URI = XmlResposta::Atributo(xml.Elemento("Reference", assinatura), "URI");
      signature.DigestValue = XmlResposta::Texto(assinatura, "DigestValue");
      signature.SignatureValue = XmlResposta::Texto(assinatura, "SignatureValue");
      signature.X509Certificate = XmlResposta::Texto(assinatura, "X509Certificate");
    }
  } catch (const std::exception&) {
    // A malformed request field: the answer part below decides the result.
  }

  // A separate reader with its own copy of the text, so a failure in the request part does not
  // keep the answer from being read.
  TRetInutNFe resposta;
  resposta.Leitor.Arquivo = std::string(texto);
  const bool lido = resposta.LerXml();
  // The identifier of the request has precedence. Only when there is none do the answer's
  // identifier and environment, taken together, fill this object.
  if (id_.empty()) {
    id_ = resposta.Id;
    tpAmb = resposta.tpAmb;
  }
  // Copied whatever the outcome: when lido is false, RetInutNFe holds what the reader had got so
  // far and its initial values for the rest.
  RetInutNFe.Id = resposta.Id;
  RetInutNFe.tpAmb = resposta.tpAmb;
  RetInutNFe.verAplic = resposta.verAplic;
  RetInutNFe.cStat = resposta.cStat;
  RetInutNFe.xMotivo = resposta.xMotivo;
  RetInutNFe.cUF = resposta.cUF;
  RetInutNFe.xJust = resposta.xJust;
  RetInutNFe.ano = resposta.ano;
  RetInutNFe.CNPJ = resposta.CNPJ;
  RetInutNFe.Modelo = resposta.Modelo;
  RetInutNFe.Serie = resposta.Serie;
  RetInutNFe.nNFIni = resposta.nNFIni;
  RetInutNFe.nNFFin = resposta.nNFFin;
  RetInutNFe.dhRecbto = resposta.dhRecbto;
  RetInutNFe.nProt = resposta.nProt;
  return lido;
}

// One identifier at most is written, with IE before CNPJ before CPF: when IE and CNPJ are both
// set, the CNPJ is left out. With none of them the query carries just the service and the state,
// and the choice itself raises no alert.
bool TConsCad::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  Gerador.wGrupo(grupoComVersao("ConsCad", kNFeNamespaceAttribute, Versao));
  Gerador.wGrupo("infCons");
  Gerador.wCampo(tcStr, "GP04", "xServ", 8, 8, 1, "CONS-CAD", "Descrição do serviço");
  Gerador.wCampo(tcStr, "GP05", "UF", 2, 2, 1, UF, "Sigla da UF");
  if (!IE.empty())
    Gerador.wCampo(tcStr, "GP06", "IE", 2, 14, 1, IE, "Inscrição Estadual");
  else if (!CNPJ.empty())
    Gerador.wCampoCNPJCPF("GP07", "CNPJ", CNPJ, true, true);
  else if (!CPF.empty())
    Gerador.wCampoCNPJCPF("GP08", "CPF", CPF, true, true);
  Gerador.wGrupo("/infCons");
  Gerador.wGrupo("/ConsCad");
  return Gerador.ListaDeAlertas.empty();
}

}  // namespace fiscal
