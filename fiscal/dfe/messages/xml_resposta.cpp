/*
 * Keeps a received text in two forms, the parser's tree and the UTF-8 text it was parsed from.
 * Lookups walk the tree in document order through proximo. Span ties a node back to its place in
 * the text, and Bytes, Documento and Conteudo cut their results from there. The typed readers
 * fetch a trimmed text with Texto and pass it to convertido, which lets TLeitor apply its field
 * rules. The nodes handed out belong to the object and must not be used after it is gone.
 */
#include "fiscal/dfe/messages/xml_resposta.h"

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/xml/leitor.h"
#include "fiscal/dfe/component/documentos_xml.h"
#include "fiscal/dfe/xml_element_spans.h"

namespace fiscal {

namespace {

// The view points into the parser's memory, so it lives no longer than the document.
std::string_view nomeLocal(const xmlNode* node) {
  return node->name == nullptr ? std::string_view{}
                               : std::string_view(reinterpret_cast<const char*>(node->name));
}

// The next element after `node` in document order, not leaving the subtree of `topo`.
const xmlNode* proximo(const xmlNode* node, const xmlNode* topo) {
  // Goes down before going sideways, skipping text and comments. In <a><b><c/></b><d/></a>, c
  // follows b.
  for (const xmlNode* child = node->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return child;
  // With no child left, climbs until an ancestor has a later sibling: from c through b to d.
  // Stopping at topo before its siblings are tried keeps the walk inside the subtree; a null topo
  // lets it cover the whole document.
  for (const xmlNode* at = node; at != nullptr && at != topo; at = at->parent) {
    for (const xmlNode* sibling = at->next; sibling != nullptr; sibling = sibling->next)
      if (sibling->type == XML_ELEMENT_NODE) return sibling;
  }
  return nullptr;
}

// The value converted by the XML reader's own rules for `tipo`.
FieldValue convertido(TpcnTipoCampo tipo, std::string_view nome, const std::string& valor) {
  // TLeitor is not asked about empty values; callers get the integer 0 whatever the kind.
  if (valor.empty()) return std::int64_t{0};
  // The value is already decoded, and either character would be read as markup in the small
  // element built below, so it is refused as malformed.
  if (valor.find_first_of("<&") != std::string::npos)
    throw EConvertError("'" + valor + "' não é um valor válido (<" + std::string(nome) + ">)");
  TLeitor leitor;
  // For cStat and 100 the group is <cStat>100</cStat>, and rCampo reads the field back from it.
  leitor.Grupo = "<" + std::string(nome) + ">" + valor + "</" + std::string(nome) + ">";
  return leitor.rCampo(tipo, nome);
}

}  // namespace

XmlResposta::XmlResposta(std::string_view xml) {
  try {
    texto_ = XmlEmUtf8(xml);
  } catch (const std::exception& erro) {
    // A failed conversion leaves document_ null, so ok() is false and the lookups answer null.
    erro_ = erro.what();
    return;
  }
  lx::ParseResult resultado = lx::parseUntrusted(texto_);
  // texto_ must stay exactly as parsed from here on, because Span counts its start tags against
  // this tree.
  document_ = std::move(resultado.document);
  erro_ = std::move(resultado.message);
}

const xmlNode* XmlResposta::Elemento(std::string_view nome, const xmlNode* dentro, int item) const {
  if (!ok()) return nullptr;
  const xmlNode* topo = dentro != nullptr ? dentro : xmlDocGetRootElement(document_.get());
  if (topo == nullptr) return nullptr;
  // A given element is not a candidate itself, while the root is when no element is given.
  const xmlNode* at = dentro != nullptr ? proximo(topo, topo) : topo;
  for (; at != nullptr; at = proximo(at, topo)) {
    // item goes down only on a name match: with item 2 the first match leaves 1 and the second
    // reaches 0 and is returned.
    if (nomeLocal(at) == nome && --item == 0) return at;
  }
  return nullptr;
}

const xmlNode* XmlResposta::PrimeiroDe(const std::vector<std::string_view>& nomes,
                                       const xmlNode* dentro) const {
  if (!ok()) return nullptr;
  const xmlNode* topo = dentro != nullptr ? dentro : xmlDocGetRootElement(document_.get());
  if (topo == nullptr) return nullptr;
  // The names are the outer loop, so an element with an earlier name wins even if one with a later
  // name stands before it in the text. The walk starts at topo, so a given element can itself be
  // the match.
  for (const std::string_view nome : nomes) {
    for (const xmlNode* at = topo; at != nullptr; at = proximo(at, topo))
      if (equalsIgnoringCase(nomeLocal(at), nome)) return at;
  }
  return nullptr;
}

XmlElementSpan XmlResposta::Span(const xmlNode* elemento) const {
  if (!ok() || elemento == nullptr) return {};
  // The element's place among the start tags of the text, counted as the spans count them.
  std::size_t ordinal = 0;
  const xmlNode* raiz = xmlDocGetRootElement(document_.get());
  // Counts the elements before this one: in <a><b/><c/></a>, c gets 2. The node must come from
  // this document, or the count runs past the last element.
  for (const xmlNode* at = raiz; at != nullptr && at != elemento; at = proximo(at, nullptr))
    ++ordinal;
  return FindXmlElementSpans(texto_, {ordinal}).front();
}

std::string XmlResposta::Bytes(const xmlNode* elemento) const {
  const XmlElementSpan span = Span(elemento);
  if (span.end <= span.start) return {};
  return texto_.substr(span.start, span.end - span.start);
}

std::string XmlResposta::Documento(const xmlNode* elemento) const {
  std::string bytes = Bytes(elemento);
  // Only an element in a default namespace needs a declaration added; one with a prefix or without
  // a namespace goes out unchanged.
  if (bytes.empty() || elemento->ns == nullptr || elemento->ns->prefix != nullptr ||
      elemento->ns->href == nullptr)
    return bytes;
  // The start tag: up to its first ">" outside quoted values.
  std::size_t fim = 0;
  // Holds the open quote character, or 0 outside quotes, since XML allows ">" inside an attribute
  // value.
  char aspa = 0;
  for (; fim < bytes.size(); ++fim) {
    const char c = bytes[fim];
    if (aspa != 0) {
      if (c == aspa) aspa = 0;
    } else if (c == '"' || c == '\'') {
      aspa = c;
    } else if (c == '>') {
      break;
    }
  }
  const std::string_view inicio = std::string_view(bytes).substr(0, fim);
  // The blank before and the "=" after keep prefixed declarations such as xmlns:ds= from matching.
  if (inicio.find(" xmlns=") != std::string_view::npos ||
      inicio.find("\txmlns=") != std::string_view::npos ||
      inicio.find("\nxmlns=") != std::string_view::npos)
    return bytes;
  // One for "<" plus the name, which has no prefix at this point. For procEventoNFe the
  // declaration goes in at position 14.
  const std::size_t nome = 1 + std::string_view(nomeLocal(elemento)).size();
  const std::string href = reinterpret_cast<const char*>(elemento->ns->href);
  bytes.insert(nome, " xmlns=\"" + href + "\"");
  return bytes;
}

std::string XmlResposta::Conteudo(const xmlNode* elemento) const {
  const XmlElementSpan span = Span(elemento);
  if (span.end <= span.start || span.emptyTag) return {};
  // The start tag ends at its first ">" outside quoted values.
  std::size_t fimInicio = span.start;
  char aspa = 0;
  for (; fimInicio < span.endTagStart; ++fimInicio) {
    const char c = texto_[fimInicio];
    if (aspa != 0) {
      if (c == aspa) aspa = 0;
    } else if (c == '"' || c == '\'') {
      aspa = c;
    } else if (c == '>') {
      break;
    }
  }
  if (fimInicio >= span.endTagStart) return {};
  // In <a>xy</a> the start tag ends at 2 and the end tag starts at 5, so two characters are taken
  // from position 3.
  return texto_.substr(fimInicio + 1, span.endTagStart - fimInicio - 1);
}

std::string XmlResposta::Texto(const xmlNode* dentro, std::string_view nome) {
  if (dentro == nullptr) return {};
  for (const xmlNode* at = proximo(dentro, dentro); at != nullptr; at = proximo(at, dentro)) {
    // The first match decides, even when its text is empty.
    if (nomeLocal(at) == nome) return trimText(lx::content(at));
  }
  return {};
}

int XmlResposta::Inteiro(const xmlNode* dentro, std::string_view nome) {
  return static_cast<int>(convertido(tcInt, nome, Texto(dentro, nome)).toInteger());
}

DateTime XmlResposta::DataHora(const xmlNode* dentro, std::string_view nome) {
  const FieldValue valor = convertido(tcDatHor, nome, Texto(dentro, nome));
  // An empty text came back as an integer, so it holds no DateTime and falls through to the empty
  // date.
  if (const auto* data = std::get_if<DateTime>(&valor.storage())) return *data;
  return {};
}

FieldValue XmlResposta::Campo(TpcnTipoCampo tipo, const xmlNode* dentro, std::string_view nome) {
  return convertido(tipo, nome, Texto(dentro, nome));
}

// Looks at direct children only, unlike Texto and Elemento, so a tag of the same name deeper down
// is not taken.
const xmlNode* XmlResposta::Filho(const xmlNode* dentro, std::string_view nome) {
  if (dentro == nullptr) return nullptr;
  for (const xmlNode* at = dentro->children; at != nullptr; at = at->next)
    if (at->type == XML_ELEMENT_NODE && nomeLocal(at) == nome) return at;
  return nullptr;
}

TpcnTipoAmbiente XmlResposta::Ambiente(const xmlNode* dentro) {
  return Texto(dentro, "tpAmb") == "2" ? taHomologacao : taProducao;
}

std::string XmlResposta::Atributo(const xmlNode* elemento, std::string_view nome) {
  if (elemento == nullptr) return {};
  // The copy supplies the terminating null that a string_view does not guarantee.
  return lx::attribute(elemento, std::string(nome).c_str());
}

}  // namespace fiscal
