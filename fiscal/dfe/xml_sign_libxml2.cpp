#include "fiscal/dfe/xml_sign_libxml2.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <cstring>
#include <memory>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/xml/signature.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/libxml_handles.h"
#include "fiscal/dfe/openssl_handles.h"

namespace fiscal {
namespace {

constexpr const char* kParseError = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
constexpr const char* kRootError = "Erro: Falha ao localizar o nó Raiz";
constexpr const char* kSelectError = "Erro ao selecionar os elementos do XML.";

std::string_view withoutPrefix(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool corresponde(const xmlNode* node, std::string_view name, std::string_view ns) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
  if (std::string_view(reinterpret_cast<const char*>(node->name)) != name) return false;
  if (ns.empty()) return true;
  return node->ns != nullptr && node->ns->href != nullptr &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == ns;
}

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
  if (trimView(name).empty() || corresponde(start, name, ns)) return start;
  return localizarEmCadeia(start->children, name, ns);
}

xmlNode* lastElementChild(xmlNode* node) {
  xmlNode* last = nullptr;
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) last = c;
  }
  return last;
}

// The Signature element in the XML-DSig namespace: the last child of the element that holds
// `infElement` (the root when there is none), its following siblings, then the same around the
// root.
xmlNode* localizarNoAssinatura(xmlDoc* doc, std::string_view infElement) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) return nullptr;
  const std::string_view name = "Signature";
  const std::string_view ns = kXmlSignatureNamespace;
  const std::string_view inf = withoutPrefix(infElement);
  xmlNode* holder = root;
  if (!inf.empty()) {
    xmlNode* found = localizarNo(root, inf);
    if (found == nullptr) return nullptr;
    holder = (found->parent != nullptr && found->parent->type == XML_ELEMENT_NODE) ? found->parent
                                                                                   : found;
  }
  for (xmlNode* around : {holder, root}) {
    if (xmlNode* last = lastElementChild(around); corresponde(last, name, ns)) return last;
    for (xmlNode* s = around->next; s != nullptr; s = s->next) {
      if (corresponde(s, name, ns)) return s;
    }
  }
  return nullptr;
}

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

void setText(xmlNode* node, const std::string& text) {
  xmlChar* escaped =
      xmlEncodeSpecialChars(node->doc, reinterpret_cast<const xmlChar*>(text.c_str()));
  xmlNodeSetContent(node, escaped);
  xmlFree(escaped);
}

// The whole document: its declaration, then the tree without indentation, empty elements as a
// start and an end tag.
std::string serializar(xmlDoc* doc) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_EMPTY);
  xmlSaveDoc(save, doc);
  xmlSaveClose(save);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

std::string serializarNo(xmlNode* node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlNodeDump(buffer, node->doc, node, 0, 0);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

xmlNode* inserirTemplate(xmlDoc* doc, const std::string& templateText) {
  lx::ParseResult parsed = lx::parseUntrusted(templateText);
  if (!parsed.document) throw EFiscalDFeException(kParseError);
  xmlNode* copy = xmlDocCopyNode(xmlDocGetRootElement(parsed.document.get()), doc, 1);
  if (copy == nullptr) throw EFiscalDFeException(kSelectError);
  return xmlAddChild(xmlDocGetRootElement(doc), copy);
}

std::vector<xmlNode*> childElements(xmlNode* node, std::string_view name) {
  std::vector<xmlNode*> found;
  if (node == nullptr) return found;
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (corresponde(c, name, kXmlSignatureNamespace)) found.push_back(c);
  }
  return found;
}

xmlNode* onlyChild(xmlNode* node, std::string_view name) {
  const auto found = childElements(node, name);
  return found.size() == 1 ? found.front() : nullptr;
}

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
    if (xmlHasProp(n, reinterpret_cast<const xmlChar*>(attr)) != nullptr &&
        lx::attribute(n, attr) == value) {
      ++count;
    }
    count += countIds(n->children, attr, value);
  }
  return count;
}

struct SchemaParserFree {
  void operator()(xmlSchemaParserCtxt* p) const { xmlSchemaFreeParserCtxt(p); }
};
struct SchemaFree {
  void operator()(xmlSchema* p) const { xmlSchemaFree(p); }
};
struct SchemaValidFree {
  void operator()(xmlSchemaValidCtxt* p) const { xmlSchemaFreeValidCtxt(p); }
};

// Keeps the last error a schema context reports instead of printing it.
void keepLastError(void* user, xmlErrorPtr error) {
  auto* last = static_cast<std::string*>(user);
  if (error == nullptr) return;
  std::string message = error->message != nullptr ? error->message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  *last = std::to_string(error->code) + " - " + message;
}

// While it lives, libxml2 errors of this thread that no context handles (those of reading the
// schema file itself) are kept in `sink` instead of being printed.
class ThreadErrorSink {
 public:
  explicit ThreadErrorSink(std::string& sink) { xmlSetStructuredErrorFunc(&sink, keepLastError); }
  ~ThreadErrorSink() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
  ThreadErrorSink(const ThreadErrorSink&) = delete;
  ThreadErrorSink& operator=(const ThreadErrorSink&) = delete;
};

}  // namespace

void TDFeSSLXmlSignLibXml2::AjustarParametrosAssinatura(std::string& signatureNode,
                                                        std::string& selectionNamespaces) {
  signatureNode = "Signature";
  selectionNamespaces = std::string(kXmlSignatureNamespace);
}

std::string TDFeSSLXmlSignLibXml2::Assinar(std::string_view conteudoXml, std::string_view,
                                           std::string_view infElement,
                                           std::string_view signatureNode,
                                           std::string_view selectionNamespaces,
                                           std::string_view idSignature, std::string_view idAttr) {
  const bool declaraUtf8 = DeclaresUtf8(conteudoXml);
  const std::string xml = declaraUtf8
                              ? std::string(conteudoXml)
                              : std::string(kUtf8Declaration) + StripXmlDeclaration(conteudoXml);
  const std::string uri = ExtrairURIReferencia(xml, idAttr);
  lx::ParseResult parsed = lx::parseUntrusted(xml);
  if (!parsed.document) throw EFiscalDFeException(kParseError);
  xmlDoc* doc = parsed.document.get();
  std::string node(signatureNode);
  std::string namespaces(selectionNamespaces);
  AjustarParametrosAssinatura(node, namespaces);
  if (xmlNode* existing = localizarNoAssinatura(doc, infElement)) {
    xmlUnlinkNode(existing);
    xmlFreeNode(existing);
  }
  const std::string digestInput = canonizarElemento(doc, uri.empty() ? "" : infElement);

  xmlNode* signature =
      inserirTemplate(doc, MontarElementoSignature(uri, true, idSignature, owner_.SSLDgst));
  xmlNode* digestValue = localizarNo(signature, "DigestValue");
  if (digestValue == nullptr) throw EFiscalDFeException("Node DigestValue não encontrado");
  setText(digestValue, owner_.CalcHash(digestInput, owner_.SSLDgst, outBase64, false));

  std::string signedInfo;
  if (!lx::canonicalize(doc, localizarNo(signature, "SignedInfo"), signedInfo)) {
    throw EFiscalDFeException("Erro ao aplicar transformação C14N");
  }
  xmlNode* signatureValue = localizarNo(signature, "SignatureValue");
  if (signatureValue == nullptr) throw EFiscalDFeException("Node SignatureValue não encontrado");
  setText(signatureValue, owner_.CalcHash(signedInfo, owner_.SSLDgst, outBase64, true));

  xmlNode* certificate = localizarNo(signature, "X509Certificate");
  if (certificate == nullptr) throw EFiscalDFeException("X509Certificate não encontrado");
  setText(certificate, owner_.DadosCertificado().DERBase64);

  // The signed bytes are the document: only the break the serializer puts after the declaration
  // and at the end is removed, never a line break of the content that the digests cover.
  std::string out = serializar(doc);
  const std::string declaracao = XmlDeclarationOf(out);
  std::string corpo = out.substr(out.find(declaracao) + declaracao.size());
  if (corpo.starts_with("\n")) corpo.erase(0, 1);
  while (corpo.ends_with("\n"))
    corpo.pop_back();
  return declaraUtf8 ? declaracao + corpo : corpo;
}

bool TDFeSSLXmlSignLibXml2::Validar(std::string_view conteudoXml, std::string_view arqSchema,
                                    std::string& msgErro) {
  msgErro.clear();
  lx::ParseResult parsed = lx::parseUntrusted(conteudoXml);
  if (!parsed.document || xmlDocGetRootElement(parsed.document.get()) == nullptr) {
    msgErro = kParseError;
    return false;
  }
  const std::string schemaPath(arqSchema);
  std::unique_ptr<xmlSchemaParserCtxt, SchemaParserFree> parser(
      xmlSchemaNewParserCtxt(schemaPath.c_str()));
  if (!parser) {
    msgErro = "Error: não foi possivel criar um contexto de validação para o Schema";
    return false;
  }
  std::string schemaError;
  const ThreadErrorSink sink(schemaError);
  xmlSchemaSetParserStructuredErrors(parser.get(), keepLastError, &schemaError);
  std::unique_ptr<xmlSchema, SchemaFree> schema(xmlSchemaParse(parser.get()));
  if (!schema) {
    msgErro = "Erro: Schema inválido";
    return false;
  }
  std::unique_ptr<xmlSchemaValidCtxt, SchemaValidFree> validation(
      xmlSchemaNewValidCtxt(schema.get()));
  if (!validation) {
    msgErro = "Erro: Não foi possivel criar um contexto para o Schema";
    return false;
  }
  std::string lastError;
  xmlSchemaSetValidStructuredErrors(validation.get(), keepLastError, &lastError);
  if (xmlSchemaValidateDoc(validation.get(), parsed.document.get()) == 0) return true;
  msgErro = lastError.empty() ? "Erro indefinido, ao validar o Documento com o Schema" : lastError;
  return false;
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(std::string_view conteudoXml, std::string& msgErro,
                                                std::string_view infElement,
                                                std::string_view signatureNode,
                                                std::string_view selectionNamespaces,
                                                std::string_view, std::string_view idAttr) {
  msgErro.clear();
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
  const TSSLDgst digest = ObterDigestDoSignatureMethod(s);

  // What was signed: one Reference to the element's Id, the expected transforms alone.
  xmlNode* signedInfo = onlyChild(signature, "SignedInfo");
  xmlNode* canonicalization = onlyChild(signedInfo, "CanonicalizationMethod");
  const auto references = childElements(signedInfo, "Reference");
  if (canonicalization == nullptr ||
      lx::attribute(canonicalization, "Algorithm") != kCanonicalXml || references.size() != 1) {
    msgErro = "Assinatura com estrutura inesperada: SignedInfo deve ter um único Reference";
    return false;
  }
  xmlNode* reference = references.front();
  const auto transforms = childElements(onlyChild(reference, "Transforms"), "Transform");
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
  if (uri != (wholeDocument ? std::string() : "#" + id) ||
      (!wholeDocument && countIds(root, attrName.c_str(), id) != 1)) {
    msgErro = "Referência da assinatura \"" + uri + "\" não aponta para o elemento \"" + inf + "\"";
    return false;
  }

  std::string canonical;
  if (wholeDocument) {
    xmlUnlinkNode(signature);
    std::unique_ptr<xmlNode, void (*)(xmlNode*)> detached(signature, xmlFreeNode);
    canonical = canonizarElemento(doc, "");
    signature = xmlAddChild(root, detached.release());
  } else {
    canonical = canonizarElemento(doc, inf);
  }
  const std::string expected = ossl::base64Decode(lx::content(digestValue));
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
  if (certificate != nullptr) owner_.CarregarCertificadoPublico(trimView(lx::content(certificate)));
  std::string signedInfoCanonical;
  if (!lx::canonicalize(doc, signedInfo, signedInfoCanonical)) {
    throw EFiscalDFeException("Erro ao aplicar transformação C14N");
  }
  const std::string value = ossl::base64Decode(lx::content(signatureValue));
  if (value.empty() || !owner_.ValidarHash(signedInfoCanonical, digest, value, true)) {
    msgErro = "SignatureValue não confere com o certificado da assinatura";
    return false;
  }
  return true;
}

}  // namespace fiscal
