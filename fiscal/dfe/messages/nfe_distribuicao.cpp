/*
 * Builds the request that asks for documents by NSU or key, and unpacks the documents that come in
 * the answer. LerXml reads the answer's own fields, then walks the docZip elements and, unless the
 * answer's limit was already reached, hands them to lerDocumento, which decodes, decompresses and
 * parses the package and fills the part of the item that fits the kind of document. A document's
 * error ends in that item's Erro, while an error in the answer's own fields leaves LerXml as an
 * exception. The documents share a running total of unpacked text, and reaching its limit moves
 * ultNSU back.
 */
#include "fiscal/dfe/messages/nfe_distribuicao.h"

#include <algorithm>
#include <cctype>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/compression.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/libxml_handles.h"
#include "fiscal/dfe/messages/xml_resposta.h"
#include "fiscal/dfe/openssl_handles.h"

namespace fiscal {

namespace {

// A number of NSU written with 15 digits; a text that is not a number counts as 0.
std::string nsu15(std::string_view texto) {
  // " 00123 " is trimmed, stripped to "123" and written as "000000000000123". Leading zeros go
  // first so that they do not count towards the 15 digits. "12A", a text of zeros alone and a
  // number with more than 15 significant digits all end as fifteen zeros.
  std::string digitos = trimText(texto);
  const auto inicio = digitos.find_first_not_of('0');
  digitos = inicio == std::string::npos ? std::string() : digitos.substr(inicio);
  if (!IsAllDigits(digitos) || digitos.size() > 15) digitos.clear();
  return std::string(15 - digitos.size(), '0') + digitos;
}

// The trimmed text of the child `nome` of `dentro` (only its own children).
std::string filho(const xmlNode* dentro, std::string_view nome) {
  const xmlNode* elemento = XmlResposta::Filho(dentro, nome);
  return elemento == nullptr ? std::string() : trimText(lx::content(elemento));
}

// The CPF is looked up only when the CNPJ is absent or empty, so a party with both is known by its
// CNPJ.
std::string cnpjOuCpf(const xmlNode* dentro) {
  const std::string cnpj = XmlResposta::Texto(dentro, "CNPJ");
  return cnpj.empty() ? XmlResposta::Texto(dentro, "CPF") : cnpj;
}

Money valor(const xmlNode* dentro, std::string_view nome) {
  return XmlResposta::Campo(tcDe2, dentro, nome).toMoney();
}

TpcnTpEvento tipoEvento(std::string_view texto) {
  return StrToTpEventoNFe(trimText(texto)).value;
}

}  // namespace

TDistDFeInt::TDistDFeInt(std::string_view versao, std::string_view nameSpace,
                         std::string_view tagGrupo, std::string_view tagConsChDFe,
                         std::string_view tagChDFe, bool gerarcUFAutor)
    : versao_(versao),
      nameSpace_(nameSpace),
      tagGrupo_(tagGrupo),
      tagConsChDFe_(tagConsChDFe),
      tagChDFe_(tagChDFe),
      gerarcUFAutor_(gerarcUFAutor) {}

bool TDistDFeInt::GerarXML() {
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ListaDeAlertas.clear();
  if (!tagGrupo_.empty()) Gerador.wGrupo(tagGrupo_);
  Gerador.wGrupo("distDFeInt " + nameSpace_ + " versao=\"" + versao_ + "\"");
  Gerador.wCampo(tcStr, "A03", "tpAmb", 1, 1, 1, TipoAmbienteToStr(tpAmb),
                 "Identificação do Ambiente");
  if (gerarcUFAutor_) Gerador.wCampo(tcInt, "A04", "cUFAutor", 2, 2, 0, cUFAutor, "Sigla da UF");
  Gerador.wCampoCNPJCPF("A05", "A06", CNPJCPF);
  // The order of the tests is the precedence: with NSU and Chave both set, only consNSU is
  // written. distNSU is also the fallback when nothing is set, and then carries fifteen zeros as
  // the last NSU.
  if (!NSU.empty()) {
    Gerador.wGrupo("consNSU");
    Gerador.wCampo(tcStr, "A10", "NSU", 1, 15, 1, nsu15(NSU), "NSU específico");
    Gerador.wGrupo("/consNSU");
  } else if (!Chave.empty()) {
    Gerador.wGrupo(tagConsChDFe_);
    Gerador.wCampo(tcStr, "A12", tagChDFe_, 44, 44, 1, Chave, "Chave do DFe");
    // The key is written before it is checked, so an invalid one still appears in the text; the
    // alert is what makes the result false.
    if (!ChaveAcessoValida(Chave))
      Gerador.wAlerta("A12", tagChDFe_, "Chave do DFe", "Chave do DFe inválida");
    Gerador.wGrupo("/" + tagConsChDFe_);
  } else {
    Gerador.wGrupo("distNSU");
    Gerador.wCampo(tcStr, "A08", "ultNSU", 1, 15, 1, nsu15(ultNSU),
                   "Último NSU recebido pela Empresa");
    Gerador.wGrupo("/distNSU");
  }
  Gerador.wGrupo("/distDFeInt");
  if (!tagGrupo_.empty()) Gerador.wGrupo("/" + tagGrupo_);
  return Gerador.ListaDeAlertas.empty();
}

std::string TDistDFeInt::ObterNomeArquivo(DateTime agora) {
  return DateTimeCompactText(agora) + "-con-dist-dfe.xml";
}

bool TRetDistDFeInt::LerXMLFromFile(const std::string& caminhoArquivo) {
  Leitor.Arquivo = readFileContent(caminhoArquivo);
  return LerXml();
}

bool TRetDistDFeInt::LerXml() {
  // Kept before parsing, so the raw answer is at hand even when the result is false or a value
  // throws.
  XML = Leitor.Arquivo;
  const XmlResposta xml(Leitor.Arquivo);
  const xmlNode* raiz = xml.Elemento("retDistDFeInt");
  if (raiz == nullptr) return false;
  versao = XmlResposta::Atributo(raiz, "versao");
  tpAmb = XmlResposta::Ambiente(raiz);
  verAplic = XmlResposta::Texto(raiz, "verAplic");
  cStat = XmlResposta::Inteiro(raiz, "cStat");
  xMotivo = XmlResposta::Texto(raiz, "xMotivo");
  dhResp = XmlResposta::DataHora(raiz, "dhResp");
  ultNSU = XmlResposta::Texto(raiz, "ultNSU");
  maxNSU = XmlResposta::Texto(raiz, "maxNSU");

  docZip.Clear();
  std::size_t usado = 0;  // by the documents of this answer read so far
  // Once the answer's limit refuses a document, the later ones are refused too, and the answer
  // reports as its last NSU the one before it: a caller that keeps that NSU asks for the refused
  // documents again.
  bool noLimite = false;
  std::string ultimoTomado;
  for (int i = 1;; ++i) {
    const xmlNode* elemento = xml.Elemento("docZip", raiz, i);
    if (elemento == nullptr) break;
    // The entry is added before anything about the document can fail, so a refused document still
    // has its place in the list.
    TdocZipCollectionItem& item = docZip.New();
    item.NSU = XmlResposta::Atributo(elemento, "NSU");
    item.InfZip = xml.Conteudo(elemento);
    const std::size_t restante = kLimiteDocumentosDaResposta - usado;
    // With 60 MiB already used, 4 MiB are left and that becomes this document's limit; with 10 MiB
    // used, 54 are left and the ordinary limit per document applies.
    const std::size_t limite = std::min(kDecompressionLimit, restante);
    try {
      // Converted before the limit is tested, so an unknown schema name is reported as such even
      // after the limit was reached.
      item.schema = StrToSchemaDFe(XmlResposta::Atributo(elemento, "schema"));
      if (restante == 0 || noLimite) throw EDecompressionError("limite da resposta");
      lerDocumento(item, limite);
      // Counts the text that was kept, declaration included; a document that failed adds nothing.
      usado += item.XML.size();
    } catch (const EDecompressionError& erro) {
      item.XML.clear();
      // Past what the answer had left (less than a document's own limit): the answer's limit.
      noLimite = noLimite || restante == 0 || limite < kDecompressionLimit;
      item.Erro = noLimite ? std::string("limite da resposta") : erro.what();
    } catch (const std::exception& erro) {
      item.XML.clear();
      item.Erro = erro.what();
    }
    // A document that failed for a reason of its own still moves this forward, so it is not asked
    // for again; only the answer's limit holds it back.
    if (!noLimite) ultimoTomado = item.NSU;
  }
  // The first document has the whole answer's limit before it, so it cannot be the one refused
  // here, and ultimoTomado holds the NSU of a document that was taken.
  if (noLimite) ultNSU = ultimoTomado;
  return true;
}

void TRetDistDFeInt::lerDocumento(TdocZipCollectionItem& item, std::size_t limite) const {
  std::string pacote;
  // White space between the Base64 characters is dropped in a copy; InfZip keeps the text as it
  // came.
  for (const char c : item.InfZip)
    if (std::isspace(static_cast<unsigned char>(c)) == 0) pacote += c;
  if (!IsBase64Text(pacote)) throw EFiscalDFeException("Documento não está em Base64");
  const std::string documento = DecompressText(ossl::base64Decode(pacote), limite);

  const XmlResposta xml(documento);
  if (!xml.ok()) throw EFiscalDFeException("Documento inválido: " + xml.erro());
  // The declaration is added to the stored text alone, and only when the first five characters are
  // not already "<?xml"; parsing uses the unpacked text as it is.
  const std::string texto =
      documento.starts_with("<?xml") ? documento : std::string(kUtf8Declaration) + documento;
  // Only the processed document has a name in lower case: "NFe" gives "nfeProc", while resNFe and
  // procEventoNFe keep tpDFe_ as written.
  std::string minusculo = tpDFe_;
  for (char& c : minusculo)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  // The four kinds are tried in turn and the first one found is read. When none is found nothing
  // is stored and nothing is thrown, so XML and Erro both stay empty.
  if (const xmlNode* res = xml.Elemento("res" + tpDFe_); res != nullptr) {
    // Stored before the values are read; if one of them then throws, LerXml empties XML again, but
    // the fields already filled stay.
    item.XML = texto;
    TresDFe& r = item.resDFe;
    r.chDFe = XmlResposta::Texto(res, "ch" + tpDFe_);
    r.CNPJCPF = cnpjOuCpf(res);
    r.xNome = XmlResposta::Texto(res, "xNome");
    r.IE = XmlResposta::Texto(res, "IE");
    r.dhEmi = XmlResposta::DataHora(res, "dhEmi");
    r.tpNF = StrToTipoNFe(XmlResposta::Texto(res, "tpNF")).value;
    r.vNF = valor(res, "vNF");
    r.digVal = XmlResposta::Texto(res, "digVal");
    r.dhRecbto = XmlResposta::DataHora(res, "dhRecbto");
    r.nProt = XmlResposta::Texto(res, "nProt");
    r.cSitDFe = StrToSituacaoDFe(XmlResposta::Texto(res, "cSit" + tpDFe_)).value;
  } else if (const xmlNode* resumo = xml.Elemento("resEvento"); resumo != nullptr) {
    item.XML = texto;
    TresEvento& r = item.resEvento;
    r.cOrgao = XmlResposta::Inteiro(resumo, "cOrgao");
    r.CNPJCPF = cnpjOuCpf(resumo);
    r.chDFe = XmlResposta::Texto(resumo, "ch" + tpDFe_);
    r.dhEvento = XmlResposta::DataHora(resumo, "dhEvento");
    r.tpEvento = tipoEvento(XmlResposta::Texto(resumo, "tpEvento"));
    r.nSeqEvento = XmlResposta::Inteiro(resumo, "nSeqEvento");
    r.xEvento = XmlResposta::Texto(resumo, "xEvento");
    r.dhRecbto = XmlResposta::DataHora(resumo, "dhRecbto");
    r.nProt = XmlResposta::Texto(resumo, "nProt");
  } else if (const xmlNode* proc = xml.Elemento(minusculo + "Proc"); proc != nullptr) {
    item.XML = texto;
    // The full document fills the same resDFe as the summary does, so a caller finds key, issuer
    // and value in one place for both.
    TresDFe& r = item.resDFe;
    // The CTe element does not follow the pattern: its name is infCte, where "inf" + tpDFe_ would
    // give infCTe.
    const xmlNode* inf = xml.Elemento(tpDFe_ == "CTe" ? "infCte" : "inf" + tpDFe_, proc);
    if (inf == nullptr) throw EFiscalDFeException("Documento inválido: sem inf" + tpDFe_);
    const std::string id = XmlResposta::Atributo(inf, "Id");
    // For "NFe" the Id is the three letters followed by the key: the prefix is skipped and at most
    // 44 characters are taken. An Id with another prefix gives an empty key.
    r.chDFe = id.starts_with(tpDFe_) ? id.substr(tpDFe_.size(), 44) : std::string();
    const xmlNode* emit = xml.Elemento("emit", inf);
    r.CNPJCPF = cnpjOuCpf(emit);
    r.xNome = XmlResposta::Texto(emit, "xNome");
    r.IE = XmlResposta::Texto(emit, "IE");
    const xmlNode* ide = xml.Elemento("ide", inf);
    r.dhEmi = XmlResposta::DataHora(ide, "dhEmi");
    // Some documents give the issue date as dEmi, without a time; it is read only when dhEmi gave
    // nothing.
    if (r.dhEmi.isEmpty()) r.dhEmi = XmlResposta::Campo(tcDat, ide, "dEmi").toDateTime();
    r.tpNF = StrToTipoNFe(XmlResposta::Texto(ide, "tpNF")).value;
    const xmlNode* total = xml.Elemento("total", inf);
    r.vNF = valor(total, "vNF");
    // A zero total, whether absent or really zero, sends the search to vTPrest in vPrest, which
    // holds the value of a transport document.
    if (r.vNF == Money()) r.vNF = valor(xml.Elemento("vPrest", inf), "vTPrest");
    const xmlNode* prot = xml.Elemento("infProt", proc);
    r.digVal = XmlResposta::Texto(prot, "digVal");
    r.dhRecbto = XmlResposta::DataHora(prot, "dhRecbto");
    r.nProt = XmlResposta::Texto(prot, "nProt");
    // The protocol's status is turned into the situation that a summary would state directly. A
    // cStat not listed here leaves the item's initial value, snAutorizado.
    switch (XmlResposta::Inteiro(prot, "cStat")) {
      case 100:
        r.cSitDFe = snAutorizado;
        break;
      case 101:
        r.cSitDFe = snCancelado;
        break;
      case 110:
        r.cSitDFe = snDenegado;
        break;
      case 132:
        r.cSitDFe = snEncerrado;
        break;
      default:
        break;
    }
  } else if (const xmlNode* processado = xml.Elemento("procEvento" + tpDFe_);
             processado != nullptr) {
    item.XML = texto;
    TprocEvento& p = item.procEvento;
    const xmlNode* evento = xml.Elemento("evento", processado);
    // infEvento occurs under both evento and retEvento, so each is searched for inside its own
    // parent; a search from the top could confuse the request with its registration.
    const xmlNode* inf = evento == nullptr ? nullptr : xml.Elemento("infEvento", evento);
    if (inf == nullptr) throw EFiscalDFeException("Documento inválido: sem evento");
    p.Id = XmlResposta::Atributo(inf, "Id");
    p.cOrgao = XmlResposta::Inteiro(inf, "cOrgao");
    // Exactly "2" means homologation; every other text, a missing element included, counts as
    // production.
    p.tpAmb = filho(inf, "tpAmb") == "2" ? taHomologacao : taProducao;
    // filho looks at direct children only, which matters because detEvento can hold a CNPJ of its
    // own inside emit.
    p.CNPJ = filho(inf, "CNPJ");
    p.chDFe = filho(inf, "ch" + tpDFe_);
    p.dhEvento = XmlResposta::DataHora(inf, "dhEvento");
    p.tpEvento = tipoEvento(filho(inf, "tpEvento"));
    p.nSeqEvento = XmlResposta::Inteiro(inf, "nSeqEvento");
    p.verEvento = filho(inf, "verEvento");
    if (const xmlNode* det = xml.Elemento("detEvento", inf); det != nullptr) {
      TprocEvento_DetEvento& d = p.detEvento;
      d.versao = XmlResposta::Atributo(det, "versao");
      // The CTe group below has an nProt too, so only a direct child of detEvento is accepted as
      // the event's.
      d.nProt = filho(det, "nProt");
      d.xJust = filho(det, "xJust");
      d.xCorrecao = filho(det, "xCorrecao");
      d.descEvento = filho(det, "descEvento");
      if (const xmlNode* cte = XmlResposta::Filho(det, "CTe"); cte != nullptr) {
        d.CTe.chCTe = XmlResposta::Texto(cte, "chCTe");
        d.CTe.modal = StrToModal(XmlResposta::Texto(cte, "modal")).value;
        d.CTe.dhEmi = XmlResposta::DataHora(cte, "dhEmi");
        d.CTe.nProt = XmlResposta::Texto(cte, "nProt");
        d.CTe.dhRecbto = XmlResposta::DataHora(cte, "dhRecbto");
      }
      if (const xmlNode* emit = XmlResposta::Filho(det, "emit"); emit != nullptr) {
        d.emit.CNPJ = XmlResposta::Texto(emit, "CNPJ");
        d.emit.IE = XmlResposta::Texto(emit, "IE");
        d.emit.xNome = XmlResposta::Texto(emit, "xNome");
      }
    }
    const xmlNode* retorno = xml.Elemento("retEvento", processado);
    // The answer may be named with the document type, such as retEventoNFe. Unlike a missing
    // evento, a missing answer is no error: RetinfEvento keeps its initial values.
    if (retorno == nullptr) retorno = xml.Elemento("retEvento" + tpDFe_, processado);
    const xmlNode* reg = retorno == nullptr ? nullptr : xml.Elemento("infEvento", retorno);
    if (reg != nullptr) {
      TprocEvento_RetInfEvento& r = p.RetinfEvento;
      r.Id = XmlResposta::Atributo(reg, "Id");
      r.tpAmb = XmlResposta::Ambiente(reg);
      r.verAplic = XmlResposta::Texto(reg, "verAplic");
      r.cOrgao = XmlResposta::Inteiro(reg, "cOrgao");
      r.cStat = XmlResposta::Inteiro(reg, "cStat");
      r.xMotivo = XmlResposta::Texto(reg, "xMotivo");
      r.chDFe = XmlResposta::Texto(reg, "ch" + tpDFe_);
      r.tpEvento = tipoEvento(XmlResposta::Texto(reg, "tpEvento"));
      r.xEvento = XmlResposta::Texto(reg, "xEvento");
      r.nSeqEvento = XmlResposta::Inteiro(reg, "nSeqEvento");
      r.CNPJDest = XmlResposta::Texto(reg, "CNPJDest");
      r.dhRegEvento = XmlResposta::DataHora(reg, "dhRegEvento");
      r.nProt = XmlResposta::Texto(reg, "nProt");
    }
  }
}

}  // namespace fiscal
