/*
 * Signs an XML text by splicing a Signature into its own bytes, verifies such signatures and
 * validates texts against a schema. To sign, libxml2 parses the text to choose the element,
 * canonicalise it and compute its digest, while the output is copied from the input around byte
 * offsets found by ordinal. Verification checks the structure of the Signature first, then the
 * digest of the signed element, then the signature value over SignedInfo. Hashing, keys and
 * certificates come from owner_, and texts that passed a schema are remembered in a list guarded
 * by validadosLock_.
 */
#include "fiscal/dfe/xml_sign_libxml2.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/xml/signature.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/libxml_handles.h"
#include "fiscal/dfe/openssl_handles.h"
#include "fiscal/dfe/schema_cache.h"
#include "fiscal/dfe/xml_element_spans.h"

namespace fiscal {
namespace {

constexpr const char* kParseError = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
constexpr const char* kRootError = "Erro: Falha ao localizar o nó Raiz";
constexpr const char* kSelectError = "Erro ao selecionar os elementos do XML.";

// Cuts at the first colon, so "ds:Signature" gives "Signature"; a name without a colon comes back
// whole. The result is a view into the argument and must not outlive it.
std::string_view withoutPrefix(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Compares the local name, since libxml2 keeps the prefix in node->ns and not in node->name. An
// empty `ns` accepts any namespace, or none. A null node simply does not match, so callers can
// pass the result of a lookup unchecked.
bool corresponde(const xmlNode* node, std::string_view name, std::string_view ns) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
  if (std::string_view(reinterpret_cast<const char*>(node->name)) != name) return false;
  if (ns.empty()) return true;
  return node->ns != nullptr && node->ns->href != nullptr &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == ns;
}

// Walks siblings in the loop and children by recursion. A node is tested before its descendants
// and these before its next sibling, which gives document order.
xmlNode* localizarEmCadeia(xmlNode* first, std::string_view name, std::string_view ns) {
  for (xmlNode* n = first; n != nullptr; n = n->next) {
    if (corresponde(n, name, ns)) return n;
    if (xmlNode* found = localizarEmCadeia(n->children, name, ns)) return found;
  }
  return nullptr;
}

// The start node when it matches (or the name is blank), else the first match in document order
// among its descendants.
xmlNode* localizarNo(xmlNode* start, std::string_view name, std::string_view ns = {}) {
  if (start == nullptr) return nullptr;
  // A blank name selects the start node itself, so callers that treat a blank name differently
  // have to test for it first.
  if (trimView(name).empty() || corresponde(start, name, ns)) return start;
  return localizarEmCadeia(start->children, name, ns);
}

// Text, comments and processing instructions are passed over, so blanks or a line break after a
// Signature do not hide it. Gives null when there is no child element.
xmlNode* lastElementChild(xmlNode* node) {
  xmlNode* last = nullptr;
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) last = c;
  }
  return last;
}

// The Signature element in the XML-DSig namespace: the last child of the element that holds
// `signedElement` (the root when there is none), its following siblings, then the same around
// the root.
xmlNode* localizarNoAssinatura(xmlDoc* doc, xmlNode* signedElement) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) return nullptr;
  const std::string_view name = "Signature";
  const std::string_view ns = kXmlSignatureNamespace;
  xmlNode* holder = root;
  if (signedElement != nullptr) {
    // The parent of a root element is the document node, not an element; in that case the signed
    // element acts as its own holder.
    holder = (signedElement->parent != nullptr && signedElement->parent->type == XML_ELEMENT_NODE)
                 ? signedElement->parent
                 : signedElement;
  }
  // The holder is tried before the root, so in a batch the Signature beside the signed element
  // wins over one that closes the whole batch. When both are the same node, the second round just
  // repeats the first.
  for (xmlNode* around : {holder, root}) {
    if (xmlNode* last = lastElementChild(around); corresponde(last, name, ns)) return last;
    for (xmlNode* s = around->next; s != nullptr; s = s->next) {
      if (corresponde(s, name, ns)) return s;
    }
  }
  return nullptr;
}

// Finds the signed element by name first. A blank name searches around the root, but a name that
// matches nothing gives null instead of falling back to the root, so a Signature belonging to
// something else is not returned.
xmlNode* localizarNoAssinatura(xmlDoc* doc, std::string_view infElement) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) return nullptr;
  const std::string_view inf = withoutPrefix(infElement);
  if (inf.empty()) return localizarNoAssinatura(doc, static_cast<xmlNode*>(nullptr));
  xmlNode* found = localizarNo(root, inf);
  return found == nullptr ? nullptr : localizarNoAssinatura(doc, found);
}

// An empty name leaves `element` null, which asks lx::canonicalize for the whole document. A name
// that matches nothing throws, so it is not mistaken for that case.
std::string canonizarElemento(xmlDoc* doc, std::string_view elementName) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) throw EFiscalDFeException(kRootError);
  xmlNode* element = nullptr;
  const std::string_view name = withoutPrefix(elementName);
  if (!name.empty()) {
    element = localizarNo(root, name);
    if (element == nullptr) throw EFiscalDFeException(kSelectError);
  }
  std::string out;
  if (!lx::canonicalize(doc, element, out)) {
    throw EFiscalDFeException("Erro ao aplicar transformação C14N");
  }
  return out;
}

// xmlNodeSetContent reads its argument as XML content and would interpret "&" as the start of an
// entity reference, so the text is escaped first. The escaped copy belongs to this function and is
// freed here.
void setText(xmlNode* node, const std::string& text) {
  xmlChar* escaped =
      xmlEncodeSpecialChars(node->doc, reinterpret_cast<const xmlChar*>(text.c_str()));
  xmlNodeSetContent(node, escaped);
  xmlFree(escaped);
}

// One element written on its own, without indentation; with `noEmptyTags`, empty elements as a
// start and an end tag.
std::string serializarNo(xmlNode* node, bool noEmptyTags = false) {
  xmlBufferPtr buffer = xmlBufferCreate();
  if (noEmptyTags) {
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_EMPTY);
    xmlSaveTree(save, node);
    // Closing the save context flushes what it still holds into the buffer, so it has to happen
    // before the buffer is read below.
    xmlSaveClose(save);
  } else {
    xmlNodeDump(buffer, node->doc, node, 0, 0);
  }
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

// Looks at direct children in the XML-DSig namespace, not at deeper descendants. A null node gives
// an empty list, which lets lookups be chained without a test at each level.
std::vector<xmlNode*> childElements(xmlNode* node, std::string_view name) {
  std::vector<xmlNode*> found;
  if (node == nullptr) return found;
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (corresponde(c, name, kXmlSignatureNamespace)) found.push_back(c);
  }
  return found;
}

// Gives null both when the child is missing and when it is repeated, so a Signature with two
// DigestValue elements is refused just like one with none.
xmlNode* onlyChild(xmlNode* node, std::string_view name) {
  const auto found = childElements(node, name);
  return found.size() == 1 ? found.front() : nullptr;
}

// Gives the algorithm URI to compare with DigestMethod; any digest other than SHA-256 and SHA-512
// is taken as SHA-1.
std::string_view digestMethodOf(TSSLDgst digest) {
  switch (digest) {
    case dgstSHA256:
      return kSha256;
    case dgstSHA512:
      return kSha512;
    default:
      return kSha1;
  }
}

// Elements carrying `attr` with `value` anywhere in the document.
int countIds(xmlNode* first, const char* attr, const std::string& value) {
  int count = 0;
  for (xmlNode* n = first; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    // The presence test comes first so that an element lacking the attribute is not counted,
    // whatever lx::attribute gives for it.
    if (xmlHasProp(n, reinterpret_cast<const xmlChar*>(attr)) != nullptr &&
        lx::attribute(n, attr) == value) {
      ++count;
    }
    count += countIds(n->children, attr, value);
  }
  return count;
}

// The name as the tag spells it, prefix included, because it is compared with the input's bytes
// and written into a new end tag.
std::string qualifiedName(const xmlNode* node) {
  std::string name;
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    name = reinterpret_cast<const char*>(node->ns->prefix);
    name += ':';
  }
  return name + reinterpret_cast<const char*>(node->name);
}

// Looks at the last child element alone, which is the place where Assinar puts a Signature.
bool temAssinatura(xmlNode* element) {
  return corresponde(lastElementChild(element), "Signature", kXmlSignatureNamespace);
}

// The nearest ancestor of `node` named `docElement` (any namespace), else the root.
xmlNode* recipienteDe(xmlNode* node, std::string_view docElement, xmlNode* root) {
  if (docElement.empty()) return root;
  // The search starts at the parent, so a node is not its own holder by name; it can be so only
  // through the fallback, when it is itself the root.
  for (xmlNode* p = node->parent; p != nullptr && p->type == XML_ELEMENT_NODE; p = p->parent) {
    if (corresponde(p, docElement, {})) return p;
  }
  return root;
}

// The next element named `name` after the subtree of `node`, in document order.
xmlNode* proximoNo(xmlNode* node, std::string_view name) {
  // At each level the following siblings and their subtrees are searched before climbing to the
  // parent, so descendants of `node` are never visited. In
  // <lote><doc><inf/></doc><doc><inf/></doc></lote>, the first inf has no sibling; the climb
  // reaches the first doc, whose next sibling holds the second inf.
  for (xmlNode* n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
    if (xmlNode* found = localizarEmCadeia(n->next, name, {})) return found;
  }
  return nullptr;
}

// What a signing covers and where its Signature goes.
struct Alvo {
  xmlNode* elemento = nullptr;    // the element named infElement that is signed, if any
  bool documentoInteiro = false;  // the Reference covers the whole document (empty URI)
  xmlNode* recipiente = nullptr;  // receives the Signature as its last child
  std::string uri;                // the signed element's Id
};

// The signed element is the first one named `infElement`, unless the element that holds it
// (`docElement`) is already signed: then the first one after it whose holder is not, so that a
// batch is signed one document after another; with every one signed, the first is signed again.
// Without an Id to point at, the whole document is signed.
Alvo escolherAlvo(xmlDoc* doc, std::string_view xml, std::string_view docElement,
                  std::string_view infElement, std::string_view idAttr) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) throw EFiscalDFeException(kRootError);
  const std::string_view documento = withoutPrefix(docElement);
  const std::string_view inf = withoutPrefix(infElement);
  Alvo alvo;
  alvo.elemento = trimView(inf).empty() ? nullptr : localizarNo(root, inf);
  if (alvo.elemento == nullptr) {
    alvo.uri = ExtrairURIReferencia(xml, idAttr);
    // A name was asked for and not found, yet the text does carry an Id to refer to. Signing the
    // whole document under that reference would cover something else than was requested, so this
    // stops.
    if (!trimView(inf).empty() && !alvo.uri.empty()) throw EFiscalDFeException(kSelectError);
    alvo.documentoInteiro = true;
    xmlNode* holder = documento.empty() ? nullptr : localizarNo(root, documento);
    alvo.recipiente = holder != nullptr ? holder : root;
    return alvo;
  }
  const std::string attrName = idAttr.empty() ? std::string("Id") : std::string(idAttr);
  xmlNode* first = alvo.elemento;
  // The holder of the first element already has its Signature, so the search moves on. In a batch
  // of three with the first signed, the second is taken; calling again with that result takes the
  // third.
  if (temAssinatura(recipienteDe(first, documento, root))) {
    for (xmlNode* n = proximoNo(first, inf); n != nullptr; n = proximoNo(n, inf)) {
      // A later candidate needs a non-empty Id as well as an unsigned holder, since its reference
      // is built from that Id. If none qualifies, `elemento` still points at the first one.
      if (!temAssinatura(recipienteDe(n, documento, root)) &&
          !lx::attribute(n, attrName.c_str()).empty()) {
        alvo.elemento = n;
        break;
      }
    }
  }
  // ExtrairURIReferencia receives the text and the attribute name but not the chosen element, so
  // for a later element of a batch the Id is read from the element itself.
  alvo.uri = alvo.elemento == first ? ExtrairURIReferencia(xml, idAttr)
                                    : lx::attribute(alvo.elemento, attrName.c_str());
  alvo.documentoInteiro = alvo.uri.empty();
  alvo.recipiente = recipienteDe(alvo.elemento, documento, root);
  return alvo;
}

// The position of `target` among the elements of the tree in document order.
std::size_t ordinalOf(xmlNode* root, const xmlNode* target) {
  // Counts elements in pre-order, the same order in which FindXmlElementSpans counts start tags,
  // so the number found in the tree locates the tag in the text. In <a><b/><c><d/></c></a>, a is
  // 0, b is 1, c is 2 and d is 3.
  std::size_t count = 0;
  xmlNode* n = root;
  while (n != nullptr && n != target) {
    ++count;
    if (xmlNode* child = xmlFirstElementChild(n)) {
      n = child;
      continue;
    }
    // After a leaf, climbs until some ancestor has a next sibling element, stopping at the root.
    // When `target` is not in the tree the walk ends there and the result is the total number of
    // elements, an ordinal that matches no start tag.
    while (n != nullptr && n != root && xmlNextElementSibling(n) == nullptr)
      n = n->parent;
    n = (n == nullptr || n == root) ? nullptr : xmlNextElementSibling(n);
  }
  return count;
}

// Text escaped for an attribute value written between double quotes.
std::string atributoEscapado(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // A parser turns a literal tab, line feed or carriage return in an attribute value into a
      // space. Written as character references they survive parsing, and the canonical form stays
      // equal to that of the document.
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// An element that gives the template the namespaces and the xml:* attributes that `recipiente`
// has in scope, so that SignedInfo canonicalises as it would inside the document.
std::string envoltorioDe(xmlDoc* doc, xmlNode* recipiente, std::string_view conteudo) {
  std::string out = "<w";
  // xmlGetNsList allocates the array, but the entries belong to the document, so just the array is
  // freed below. An inner declaration of a prefix hides an outer one, so a prefix is not declared
  // twice on the wrapper.
  if (xmlNs** list = xmlGetNsList(doc, recipiente)) {
    for (xmlNs** ns = list; *ns != nullptr; ++ns) {
      const char* prefix = reinterpret_cast<const char*>((*ns)->prefix);
      // The xml prefix is bound by the XML standard itself and needs no declaration.
      if (prefix != nullptr && std::strcmp(prefix, "xml") == 0) continue;
      out += prefix == nullptr ? std::string(" xmlns") : std::string(" xmlns:") + prefix;
      out += "=\"";
      out += atributoEscapado((*ns)->href != nullptr ? reinterpret_cast<const char*>((*ns)->href)
                                                     : "");
      out += '"';
    }
    xmlFree(static_cast<void*>(list));
  }
  // Names already written. The walk goes from the holder outwards, so the nearest value wins, as
  // inheritance requires: xml:lang="pt" on the holder hides xml:lang="en" on the root. It also
  // keeps the wrapper from carrying the same attribute twice, which would not parse.
  std::vector<std::string> vistos;
  for (xmlNode* e = recipiente; e != nullptr && e->type == XML_ELEMENT_NODE; e = e->parent) {
    for (xmlAttr* a = e->properties; a != nullptr; a = a->next) {
      if (a->ns == nullptr || a->ns->href == nullptr ||
          std::strcmp(reinterpret_cast<const char*>(a->ns->href),
                      reinterpret_cast<const char*>(XML_XML_NAMESPACE)) != 0) {
        continue;
      }
      const std::string name(reinterpret_cast<const char*>(a->name));
      if (std::find(vistos.begin(), vistos.end(), name) != vistos.end()) continue;
      vistos.push_back(name);
      // The string is newly allocated and freed below; an empty attribute may give null, which is
      // written as an empty value.
      xmlChar* value = xmlNodeListGetString(e->doc, a->children, 1);
      out += " xml:" + name + "=\"";
      out += atributoEscapado(value != nullptr ? reinterpret_cast<const char*>(value) : "");
      out += '"';
      xmlFree(value);
    }
  }
  out += '>';
  out += conteudo;
  out += "</w>";
  return out;
}

// Where the body of the text starts and ends: after a byte-order mark, the declaration and the
// blanks that follow them, up to the last character that is not blank.
std::pair<std::size_t, std::size_t> limitesDoCorpo(std::string_view xml) {
  // Offsets are bytes of the text as given. A three-byte mark followed by a 38-byte declaration
  // and a line feed gives a start of 42. A text of nothing but blanks gives start equal to end.
  std::size_t start = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (xml.substr(start).starts_with("<?xml")) {
    const std::size_t close = xml.find("?>", start);
    if (close != std::string_view::npos) start = close + 2;
  }
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (start < xml.size() && blank(xml[start]))
    ++start;
  std::size_t end = xml.size();
  while (end > start && blank(xml[end - 1]))
    --end;
  return {start, end};
}

// The "</" of the root's end tag when it is the last markup of the body; npos otherwise.
std::size_t fimDaRaiz(std::string_view xml, std::size_t bodyEnd, const std::string& rootName) {
  // A shortcut that reads from the end of the text instead of scanning it all. It gives npos for
  // an empty-element root and for a text that ends in a comment or processing instruction; Assinar
  // then finds the position through the element spans.
  if (bodyEnd == 0 || xml[bodyEnd - 1] != '>') return std::string_view::npos;
  const std::size_t open = xml.rfind('<', bodyEnd - 1);
  // The first ">" after the last "<" must be the final character of the body. This rejects a
  // "</root>" quoted inside a trailing comment, where another ">" still follows.
  if (open == std::string_view::npos || xml.substr(open, 2) != "</" ||
      xml.substr(open + 2, rootName.size()) != rootName || xml.find('>', open) != bodyEnd - 1) {
    return std::string_view::npos;
  }
  // Just blanks may stand between the name and the ">". Without this test "</rootX>" would pass as
  // the end tag of "root".
  for (std::size_t at = open + 2 + rootName.size(); at + 1 < bodyEnd; ++at) {
    const char c = xml[at];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return std::string_view::npos;
  }
  return open;
}

// The declaration libxml2's writer gives the document.
std::string declaracaoDe(const xmlDoc* doc) {
  std::string out = "<?xml version=\"";
  out += doc->version != nullptr ? reinterpret_cast<const char*>(doc->version) : "1.0";
  out += "\" encoding=\"UTF-8\"";
  // libxml2 uses negative values when the declaration says nothing about standalone, so the
  // attribute is written for 0 and 1 alone.
  if (doc->standalone == 0) out += " standalone=\"no\"";
  if (doc->standalone == 1) out += " standalone=\"yes\"";
  return out + "?>";
}

// Callback for libxml2's structured errors. Each call overwrites the string behind `user`, so
// after a validation with several errors the last one remains, as "code - message" without its
// trailing line break.
void keepLastError(void* user, xmlErrorPtr error) {
  auto* last = static_cast<std::string*>(user);
  if (error == nullptr) return;
  std::string message = error->message != nullptr ? error->message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  *last = std::to_string(error->code) + " - " + message;
}

struct SchemaValidFree {
  void operator()(xmlSchemaValidCtxt* p) const { xmlSchemaFreeValidCtxt(p); }
};

}  // namespace

// Overwrites whatever the caller passed: the signature is looked up by this fixed name and
// namespace.
void TDFeSSLXmlSignLibXml2::AjustarParametrosAssinatura(std::string& signatureNode,
                                                        std::string& selectionNamespaces) {
  signatureNode = "Signature";
  selectionNamespaces = std::string(kXmlSignatureNamespace);
}

std::string TDFeSSLXmlSignLibXml2::Assinar(std::string_view conteudoXml,
                                           std::string_view docElement, std::string_view infElement,
                                           std::string_view signatureNode,
                                           std::string_view selectionNamespaces,
                                           std::string_view idSignature, std::string_view idAttr) {
  // The text holds UTF-8 whatever it declares: a declaration of another encoding is dropped.
  const bool declaraUtf8 = DeclaresUtf8(conteudoXml);
  // Owns the shortened text that `xml` then points into, so it must live as long as `xml` does.
  // All offsets below count from the start of `xml`, not of `conteudoXml`.
  std::string semDeclaracao;
  std::string_view xml = conteudoXml;
  if (!declaraUtf8 && !XmlDeclarationOf(conteudoXml).empty()) {
    semDeclaracao = StripXmlDeclaration(conteudoXml);
    xml = semDeclaracao;
  }
  lx::ParseResult parsed = lx::parseUntrusted(xml);
  if (!parsed.document) throw EFiscalDFeException(kParseError);
  xmlDoc* doc = parsed.document.get();
  xmlNode* root = xmlDocGetRootElement(doc);
  std::string node(signatureNode);
  std::string namespaces(selectionNamespaces);
  AjustarParametrosAssinatura(node, namespaces);
  const Alvo alvo = escolherAlvo(doc, xml, docElement, infElement, idAttr);
  xmlNode* existente = localizarNoAssinatura(doc, alvo.elemento);

  // Where the text changes: the Signature goes in before the end tag of its holder, and a
  // signature already there goes away. The tree is only read: the signed bytes are the input's.
  const auto [bodyStart, bodyEnd] = limitesDoCorpo(xml);
  std::size_t insercao = std::string_view::npos;
  XmlElementSpan holderSpan;
  XmlElementSpan existingSpan;
  // With the root as holder and nothing to remove, the position can be read off the end of the
  // text. Both spans then keep their defaults, which the copying below relies on: emptyTag is
  // false and the existing span is not consulted.
  if (alvo.recipiente == root && existente == nullptr)
    insercao = fimDaRaiz(xml, bodyEnd, qualifiedName(root));
  if (insercao == std::string_view::npos) {
    // Ordinals have to be taken while the old Signature is still in the tree, because the text
    // being scanned still contains it.
    const std::size_t holderOrdinal = ordinalOf(root, alvo.recipiente);
    std::vector<std::size_t> ordinals{holderOrdinal};
    if (existente != nullptr) ordinals.push_back(ordinalOf(root, existente));
    // FindXmlElementSpans needs ascending ordinals. If the old Signature comes before the holder
    // the two are swapped, and the results are picked in the swapped order as well.
    const bool existingFirst = ordinals.size() == 2 && ordinals[1] < ordinals[0];
    if (existingFirst) std::swap(ordinals[0], ordinals[1]);
    const auto spans = FindXmlElementSpans(xml, ordinals);
    holderSpan = spans[existingFirst ? 1 : 0];
    if (existente != nullptr) existingSpan = spans[existingFirst ? 0 : 1];
    insercao = holderSpan.endTagStart;
  }
  // The digest must not cover the old Signature, so it leaves the tree before canonicalisation.
  // Unlinking does not free the node, hence the second call. From here on the pointer is dangling
  // and may be compared with null but not followed.
  if (existente != nullptr) {
    xmlUnlinkNode(existente);
    xmlFreeNode(existente);
  }

  std::string digestInput;
  if (!lx::canonicalize(doc, alvo.documentoInteiro ? nullptr : alvo.elemento, digestInput)) {
    throw EFiscalDFeException("Erro ao aplicar transformação C14N");
  }

  // The Signature is filled in a small document of its own whose root carries what the holder
  // has in scope, so that SignedInfo canonicalises as it would in place.
  lx::ParseResult modelo = lx::parseUntrusted(envoltorioDe(
      doc, alvo.recipiente, MontarElementoSignature(alvo.uri, true, idSignature, owner_.SSLDgst)));
  if (!modelo.document) throw EFiscalDFeException(kParseError);
  // The root of this small document is the wrapper from envoltorioDe, so its first child element
  // is the Signature.
  xmlNode* signature = xmlFirstElementChild(xmlDocGetRootElement(modelo.document.get()));
  if (signature == nullptr) throw EFiscalDFeException(kSelectError);
  xmlNode* digestValue = localizarNo(signature, "DigestValue");
  if (digestValue == nullptr) throw EFiscalDFeException("Node DigestValue não encontrado");
  // This has to come before SignedInfo is canonicalised, since DigestValue is part of SignedInfo
  // and so of the bytes that get signed.
  setText(digestValue, owner_.CalcHash(digestInput, owner_.SSLDgst, outBase64, false));

  std::string signedInfo;
  if (!lx::canonicalize(modelo.document.get(), localizarNo(signature, "SignedInfo"), signedInfo)) {
    throw EFiscalDFeException("Erro ao aplicar transformação C14N");
  }
  xmlNode* signatureValue = localizarNo(signature, "SignatureValue");
  if (signatureValue == nullptr) throw EFiscalDFeException("Node SignatureValue não encontrado");
  setText(signatureValue, owner_.CalcHash(signedInfo, owner_.SSLDgst, outBase64, true));

  xmlNode* certificate = localizarNo(signature, "X509Certificate");
  if (certificate == nullptr) throw EFiscalDFeException("X509Certificate não encontrado");
  // The certificate stands outside SignedInfo, so filling it in after the signing leaves the
  // signed bytes as they were.
  setText(certificate, owner_.DadosCertificado().DERBase64);
  const std::string assinatura = serializarNo(signature, true);

  std::string out;
  out.reserve(bodyEnd - bodyStart + assinatura.size() + 64);
  // The input's own mark and declaration lie before bodyStart and are not copied. A new
  // declaration is written just when the input declared UTF-8; otherwise the output has none.
  if (declaraUtf8) out += declaracaoDe(doc);
  std::size_t at = bodyStart;
  // Appends the input from `at` to `position` and moves `at` there. Positions must not go
  // backwards, since the unsigned difference would wrap around; this is why the old Signature is
  // handled either before or after the insertion.
  const auto copyUpTo = [&](std::size_t position) {
    out.append(xml.substr(at, position - at));
    at = position;
  };
  // Copies up to the old Signature and resumes after it. With a body of 0 to 100, an old Signature
  // at 60 to 80 and the insertion at 90, the output takes 0 to 60, 80 to 90, the new Signature and
  // then 90 to 100.
  if (existente != nullptr && existingSpan.start < insercao) {
    copyUpTo(existingSpan.start);
    at = existingSpan.end;
  }
  if (holderSpan.emptyTag) {
    // A holder written as "<a/>" opens and closes around the Signature.
    copyUpTo(insercao);
    out += '>';
    out += assinatura;
    out += "</" + qualifiedName(alvo.recipiente) + '>';
    // `at` was left on the "/>", which the new start and end tags replace. For "<a/>" at offset
    // 10, the copy stops at 12 and resumes at 14.
    at = holderSpan.end;
  } else {
    copyUpTo(insercao);
    out += assinatura;
  }
  // The old Signature stood after the insertion point, for instance as a later sibling of the
  // holder, so it is cut out once the new one is written.
  if (existente != nullptr && existingSpan.start > insercao) {
    copyUpTo(existingSpan.start);
    at = existingSpan.end;
  }
  copyUpTo(bodyEnd);
  return out;
}

bool TDFeSSLXmlSignLibXml2::Validar(std::string_view conteudoXml, std::string_view arqSchema,
                                    std::string& msgErro) {
  msgErro.clear();
  const SchemaCache::Loaded loaded = SchemaCache::process().load(arqSchema);
  // The same schema object and the same bytes passed before, so parsing and validation are
  // skipped. If the schema failed to load, this test is skipped too and its error is reported
  // below.
  if (loaded.schema && jaValidado(loaded.schema, conteudoXml)) return true;
  lx::ParseResult parsed = lx::parseUntrusted(conteudoXml);
  // Tested before the schema, so a malformed text is reported as such even when the schema could
  // not be loaded either.
  if (!parsed.document || xmlDocGetRootElement(parsed.document.get()) == nullptr) {
    msgErro = kParseError;
    return false;
  }
  if (!loaded.schema) {
    msgErro = loaded.error;
    return false;
  }
  std::unique_ptr<xmlSchemaValidCtxt, SchemaValidFree> validation(
      xmlSchemaNewValidCtxt(loaded.schema.get()));
  if (!validation) {
    msgErro = "Erro: Não foi possivel criar um contexto para o Schema";
    return false;
  }
  std::string lastError;
  xmlSchemaSetValidStructuredErrors(validation.get(), keepLastError, &lastError);
  // Zero means valid; a positive result is a validation error and a negative one an internal
  // failure. The latter may come without a callback, which is when the generic message below is
  // used. Just the texts that pass are remembered.
  if (xmlSchemaValidateDoc(validation.get(), parsed.document.get()) == 0) {
    guardaValidado(loaded.schema, conteudoXml);
    return true;
  }
  msgErro = lastError.empty() ? "Erro indefinido, ao validar o Documento com o Schema" : lastError;
  return false;
}

// Compares the schema by identity and the text in full. The stored pointer keeps its schema alive,
// so a schema loaded later cannot take over its address and match an old entry.
bool TDFeSSLXmlSignLibXml2::jaValidado(const std::shared_ptr<xmlSchema>& schema,
                                       std::string_view conteudoXml) {
  const std::lock_guard guard(validadosLock_);
  return std::any_of(validados_.begin(), validados_.end(), [&](const auto& validado) {
    return validado.first == schema && validado.second == conteudoXml;
  });
}

void TDFeSSLXmlSignLibXml2::guardaValidado(const std::shared_ptr<xmlSchema>& schema,
                                           std::string_view conteudoXml) {
  const std::lock_guard guard(validadosLock_);
  // When full, the oldest entry goes first; a hit does not renew an entry. The lock is not held
  // between lookup and storing, so two calls validating the same text at once may both store it.
  if (validados_.size() == kValidadosGuardados) validados_.pop_front();
  validados_.emplace_back(schema, std::string(conteudoXml));
}

// Mismatches and unexpected structure return false with the reason in msgErro, while an element
// that is not found or a failed canonicalisation throws. Callers have to handle both.
bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(std::string_view conteudoXml, std::string& msgErro,
                                                std::string_view infElement,
                                                std::string_view signatureNode,
                                                std::string_view selectionNamespaces,
                                                std::string_view, std::string_view idAttr) {
  msgErro.clear();
  // The destructor unloads owner_'s certificate on each way out, early returns and exceptions
  // included, even when this call had not loaded one yet. A caller that needs a certificate
  // afterwards has to load it again.
  struct Unload {
    TDFeSSL& ssl;
    ~Unload() { ssl.DescarregarCertificado(); }
  } unload{owner_};

  lx::ParseResult parsed = lx::parseUntrusted(conteudoXml);
  if (!parsed.document) {
    msgErro = kParseError;
    return false;
  }
  xmlDoc* doc = parsed.document.get();
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) {
    msgErro = kRootError;
    return false;
  }
  std::string node(signatureNode);
  std::string namespaces(selectionNamespaces);
  AjustarParametrosAssinatura(node, namespaces);
  xmlNode* signature = localizarNoAssinatura(doc, infElement);
  if (signature == nullptr) {
    msgErro = "Erro: Falha ao localizar o nó de Assinatura";
    return false;
  }
  const std::string s = serializarNo(signature);
  // The digest is derived from the SignatureMethod, and DigestMethod must agree with it further
  // down: an RSA-SHA256 signature over a SHA-1 digest is refused.
  const TSSLDgst digest = ObterDigestDoSignatureMethod(s);

  // What was signed: one Reference to the element's Id, the expected transforms alone.
  xmlNode* signedInfo = onlyChild(signature, "SignedInfo");
  xmlNode* canonicalization = onlyChild(signedInfo, "CanonicalizationMethod");
  const auto references = childElements(signedInfo, "Reference");
  // A missing or repeated SignedInfo also ends here, because the chained lookups above turn its
  // null into a null method and an empty list.
  if (canonicalization == nullptr ||
      lx::attribute(canonicalization, "Algorithm") != kCanonicalXml || references.size() != 1) {
    msgErro = "Assinatura com estrutura inesperada: SignedInfo deve ter um único Reference";
    return false;
  }
  xmlNode* reference = references.front();
  const auto transforms = childElements(onlyChild(reference, "Transforms"), "Transform");
  // The order matters as well: first the enveloped-signature transform, then canonicalisation.
  // This method applies these two steps itself, so any other list would describe a different
  // digest input.
  if (transforms.size() != 2 || lx::attribute(transforms[0], "Algorithm") != kEnvelopedSignature ||
      lx::attribute(transforms[1], "Algorithm") != kCanonicalXml) {
    msgErro = "Assinatura com transformações inesperadas";
    return false;
  }
  xmlNode* digestMethod = onlyChild(reference, "DigestMethod");
  xmlNode* digestValue = onlyChild(reference, "DigestValue");
  if (digestMethod == nullptr || digestValue == nullptr ||
      lx::attribute(digestMethod, "Algorithm") != digestMethodOf(digest)) {
    msgErro = "Assinatura com método de digest inesperado";
    return false;
  }
  const std::string inf(withoutPrefix(infElement));
  xmlNode* element = inf.empty() ? root : localizarNo(root, inf);
  if (element == nullptr) throw EFiscalDFeException(kSelectError);
  const std::string attrName = idAttr.empty() ? std::string("Id") : std::string(idAttr);
  const std::string id = lx::attribute(element, attrName.c_str());
  const std::string uri = lx::attribute(reference, "URI");
  const bool wholeDocument = id.empty();
  // An element with Id "X1" needs the URI "#X1"; one without an Id needs an empty URI, meaning the
  // whole document. The Id must also occur exactly once, otherwise the reference would not single
  // out the element whose digest is computed.
  if (uri != (wholeDocument ? std::string() : "#" + id) ||
      (!wholeDocument && countIds(root, attrName.c_str(), id) != 1)) {
    msgErro = "Referência da assinatura \"" + uri + "\" não aponta para o elemento \"" + inf + "\"";
    return false;
  }

  std::string canonical;
  // The digest of a whole document leaves out the Signature itself, so it is detached while
  // canonicalising and then added back as the root's last child, where SignedInfo has its
  // surrounding namespaces again. Meanwhile the unique_ptr owns it, so it is freed if
  // canonicalisation throws.
  if (wholeDocument) {
    xmlUnlinkNode(signature);
    std::unique_ptr<xmlNode, void (*)(xmlNode*)> detached(signature, xmlFreeNode);
    canonical = canonizarElemento(doc, "");
    signature = xmlAddChild(root, detached.release());
  } else {
    canonical = canonizarElemento(doc, inf);
  }
  const std::string expected = ossl::base64Decode(lx::content(digestValue));
  // Compared as raw digest bytes, not as base64 text.
  if (owner_.CalcHash(canonical, digest, outBinary, false) != expected) {
    msgErro = "DigestValue não confere. Conteúdo de \"" + inf + "\" foi alterado";
    return false;
  }

  xmlNode* certificate = localizarNo(signature, "X509Certificate");
  xmlNode* signatureValue = onlyChild(signature, "SignatureValue");
  if (signatureValue == nullptr) {
    msgErro = "Assinatura sem SignatureValue";
    return false;
  }
  // Loaded into owner_ ahead of the ValidarHash call below; `unload` drops it when the method
  // returns.
  if (certificate != nullptr) owner_.CarregarCertificadoPublico(trimView(lx::content(certificate)));
  std::string signedInfoCanonical;
  // SignedInfo is canonicalised in place, so the namespaces in scope around it count, as they did
  // when it was signed.
  if (!lx::canonicalize(doc, signedInfo, signedInfoCanonical)) {
    throw EFiscalDFeException("Erro ao aplicar transformação C14N");
  }
  const std::string value = ossl::base64Decode(lx::content(signatureValue));
  // An empty decoded value is refused before owner_ is asked to check it.
  if (value.empty() || !owner_.ValidarHash(signedInfoCanonical, digest, value, true)) {
    msgErro = "SignatureValue não confere com o certificado da assinatura";
    return false;
  }
  return true;
}

// Recomputes just the digest of the named element; SignatureValue, the certificate, the transforms
// and the reference URI are not examined, so true does not mean that the signature is valid. A
// blank name gives false here, whereas VerificarAssinatura takes the root for it.
bool DigestDaAssinaturaConfere(TDFeSSL& ssl, std::string_view conteudoXml,
                               std::string_view infElement) {
  lx::ParseResult parsed = lx::parseUntrusted(conteudoXml);
  if (!parsed.document) throw EFiscalDFeException(kParseError);
  xmlDoc* doc = parsed.document.get();
  xmlNode* root = xmlDocGetRootElement(doc);
  const std::string inf(withoutPrefix(infElement));
  xmlNode* element = root == nullptr || inf.empty() ? nullptr : localizarNo(root, inf);
  xmlNode* signature = element == nullptr ? nullptr : localizarNoAssinatura(doc, element);
  // Null travels through the chain: a missing root, element, Signature or SignedInfo, or a
  // repeated Reference, all end in a null digestValue and a result of false.
  xmlNode* reference = onlyChild(onlyChild(signature, "SignedInfo"), "Reference");
  xmlNode* digestValue = onlyChild(reference, "DigestValue");
  if (digestValue == nullptr) return false;
  const TSSLDgst digest =
      TDFeSSLXmlSignClass::ObterDigestDoSignatureMethod(serializarNo(signature));
  const std::string expected = ossl::base64Decode(trimView(lx::content(digestValue)));
  // The emptiness test comes first, so a blank DigestValue gives false without canonicalising or
  // hashing anything.
  return !expected.empty() &&
         ssl.CalcHash(canonizarElemento(doc, inf), digest, outBinary, false) == expected;
}

}  // namespace fiscal
