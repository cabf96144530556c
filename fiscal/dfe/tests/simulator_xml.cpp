/*
 * Turns text into libxml2 trees, looks up elements and attributes in them, checks them against
 * schemas and enveloped signatures, and builds answers by joining strings. Lookups return raw
 * pointers into the tree, so the Doc that owns it must outlive them. The signature check ties many
 * helpers together: it finds the signed element by Id, canonicalizes it, hashes it, and then
 * verifies the signature over SignedInfo. Compiled schemas are kept between calls behind a mutex.
 * Failed lookups and decodes give null or empty values, while a schema that does not compile
 * throws.
 */
#include "fiscal/dfe/tests/simulator_xml.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <map>
#include <mutex>
#include <stdexcept>

#include "testsupport/test_paths.h"

namespace fiscal::testing::sim {

namespace {

// Keeps schema compilation quiet; a failure still shows as the null result of xmlSchemaParse.
void ignoreError(void* /*context*/, xmlError* /*error*/) {}

// Called once per validation error, so the messages pile up in the string passed as context.
void collectError(void* context, xmlError* error) {
  auto* text = static_cast<std::string*>(context);
  if (error != nullptr && error->message != nullptr) *text += error->message;
}

// Canonical XML: the nodes of the subtree of `top`.
struct Subtree {
  const xmlNode* top;
};
// Called by the canonicalizer for each node; a node is written when walking up its parents reaches
// `top`.
int visible(void* user, xmlNodePtr node, xmlNodePtr parent) {
  const xmlNode* top = static_cast<Subtree*>(user)->top;
  // A namespace declaration is really an xmlNs, which has no parent link to follow, so the element
  // it is being written for stands in for it. This also lets declarations inherited from ancestors
  // of `top` through.
  const xmlNode* at = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
  for (; at != nullptr; at = at->parent)
    if (at == top) return 1;
  return 0;
}
// Compiled schemas, each compiled once per process and then only read.
xmlSchemaPtr schema(const std::string& file) {
  // Never destroyed: a simulator thread may still validate while static objects are torn down.
  static auto* lock = new std::mutex;
  static auto* compiled = new std::map<std::string, xmlSchemaPtr>;
  // Held during compilation too, so two threads asking for the same file cannot both compile it.
  const std::lock_guard guard(*lock);
  const auto found = compiled->find(file);
  if (found != compiled->end()) return found->second;
  const std::string path = (testsupport::schemasDir() / file).string();
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.c_str());
  xmlSchemaSetParserStructuredErrors(parser, ignoreError, nullptr);
  xmlSchemaPtr result = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  // Thrown before the map is touched, so a failed file is not remembered and the next call tries
  // again.
  if (result == nullptr)
    throw std::runtime_error("simulator: schema " + path + " does not compile");
  (*compiled)[file] = result;
  return result;
}

}  // namespace

Doc parse(std::string_view text) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return nullptr;
  // The tree does not depend on the parser context, which can be freed as soon as the Doc owns the
  // result.
  Doc doc(xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlFreeParserCtxt(context);
  return doc;
}

// The local name without its prefix, so `ds:Signature` gives "Signature"; callers that care about
// the namespace also need inNamespace. The view points into the node and lasts only as long as it
// does.
std::string_view nameOf(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

bool inNamespace(const xmlNode* node, std::string_view href) {
  return node->ns != nullptr && node->ns->href != nullptr &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == href;
}

xmlNode* firstChildElement(xmlNode* node) {
  for (xmlNode* child = node == nullptr ? nullptr : node->children; child != nullptr;
       child = child->next)
    if (child->type == XML_ELEMENT_NODE) return child;
  return nullptr;
}

// The first element named `name` in document order below `node` (itself included).
xmlNode* find(xmlNode* node, std::string_view name) {
  // Recursion passes the first child and this loop walks the siblings, which is why the start
  // node's own following siblings are searched as well. Starting at b in <a><b/><c/></a>, a search
  // for "c" succeeds. A null start gives null.
  for (xmlNode* at = node; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE) continue;
    if (nameOf(at) == name) return at;
    if (xmlNode* inside = find(at->children, name)) return inside;
  }
  return nullptr;
}

// Appends in document order without clearing `found`. It also descends into matches, so a nested
// element of the same name follows its outer one.
void findAll(xmlNode* node, std::string_view name, std::vector<xmlNode*>& found) {
  for (xmlNode* at = node; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE) continue;
    if (nameOf(at) == name) found.push_back(at);
    findAll(at->children, name, found);
  }
}

std::string content(const xmlNode* node) {
  if (node == nullptr) return {};
  xmlChar* value = xmlNodeGetContent(node);
  // Copied first because libxml2 allocated the value and it must be released with xmlFree.
  std::string text = value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
  xmlFree(value);
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  // Text of whitespace alone has no first position and gives an empty string. For " \n12 " first
  // is 2 and last is 3, so two characters, "12", are kept.
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string field(xmlDoc* doc, std::string_view name) {
  return doc == nullptr ? std::string() : content(find(xmlDocGetRootElement(doc), name));
}

// A missing attribute and an empty one both give an empty string.
std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value =
      node == nullptr ? nullptr : xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

// Depth first, like find, following siblings included. The id must not be empty: an element
// without an Id attribute reads as "" and would match.
xmlNode* elementWithId(xmlNode* node, const std::string& id) {
  for (xmlNode* at = node; at != nullptr; at = at->next) {
    if (at->type != XML_ELEMENT_NODE) continue;
    if (attribute(at, "Id") == id) return at;
    if (xmlNode* inside = elementWithId(at->children, id)) return inside;
  }
  return nullptr;
}

// A copy of the element as a document of its own.
Doc standalone(xmlNode* node) {
  Doc doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  // The 1 asks for a deep copy, with attributes and children; the new document owns it and the
  // source tree stays as it was.
  xmlDocSetRootElement(doc.get(), xmlDocCopyNode(node, doc.get(), 1));
  return doc;
}

// `doc` must be the document that holds `top`, since the canonicalizer walks it from there and
// `visible` filters out what lies outside the subtree. Empty when canonicalization fails.
std::string canonical(xmlDoc* doc, xmlNode* top) {
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  Subtree subtree{top};
  std::string out;
  if (xmlC14NExecute(doc, visible, &subtree, XML_C14N_1_0, nullptr, 0, buffer) >= 0)
    out.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
               xmlOutputBufferGetSize(buffer));
  xmlOutputBufferClose(buffer);
  return out;
}

std::string base64Decode(std::string_view text) {
  std::string clean;
  // Line breaks and blanks are dropped first, because the length check and the padding test below
  // count on bare base64 characters.
  for (const char c : text)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
  if (clean.empty() || clean.size() % 4 != 0) return {};
  std::string out(clean.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(clean.data()),
                                     static_cast<int>(clean.size()));
  if (length < 0) return {};
  // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off here. "TQ==" decodes
  // to 3 bytes, of which 1, "M", remains.
  std::size_t size = static_cast<std::size_t>(length);
  if (clean.ends_with("=="))
    size -= 2;
  else if (clean.ends_with("="))
    size -= 1;
  out.resize(size);
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the terminating NUL that
  // EVP_EncodeBlock writes. Four bytes need 4 * 2 + 1 = 9, and the resize to the returned 8 drops
  // the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Returns the 20 raw digest bytes, not hexadecimal text.
std::string sha1(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string gunzip(std::string_view data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  std::string out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    // Truncated input ends the loop too: once no progress is possible inflate returns Z_BUF_ERROR
    // instead of Z_OK.
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  // Partial output is discarded unless the end of the stream was reached.
  return status == Z_STREAM_END ? out : std::string();
}

// Level and format are 0, so no indentation is added. Unlike canonical, this is libxml2's ordinary
// output and not the form that gets hashed.
std::string serialized(xmlDoc* doc, xmlNode* node) {
  xmlBufferPtr buffer = xmlBufferCreate();
  std::string text;
  if (xmlNodeDump(buffer, doc, node, 0, 0) >= 0)
    text.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                static_cast<std::size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

std::string gzip(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::string out;
  char buffer[16384];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    // All input is supplied at once, so Z_FINISH is used from the start; Z_OK then means only that
    // the buffer filled up and more output is waiting.
    status = deflate(&stream, Z_FINISH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  deflateEnd(&stream);
  return status == Z_STREAM_END ? out : std::string();
}

// Why the enveloped signature of the document's root does not hold; empty when it does.
std::string signatureProblem(xmlDoc* doc) {
  // The document must have a root element. Signature is looked for among its direct children only,
  // and the last match counts.
  xmlNode* root = xmlDocGetRootElement(doc);
  xmlNode* signature = nullptr;
  for (xmlNode* child = root->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE && nameOf(child) == "Signature" &&
        inNamespace(child, kDsig))
      signature = child;
  if (signature == nullptr) return "sem assinatura";
  xmlNode* signedInfo = find(signature, "SignedInfo");
  xmlNode* reference = find(signature, "Reference");
  const std::string uri = attribute(reference, "URI");
  // The reference has the form "#id", so "#A1" looks up "A1". An empty URI or a lone "#" leaves no
  // target, which also keeps an empty id away from elementWithId.
  xmlNode* target = uri.size() > 1 ? elementWithId(root, uri.substr(1)) : nullptr;
  if (signedInfo == nullptr || target == nullptr) return "referência não encontrada";
  // The digest ties the target's content to SignedInfo; the signature value checked below covers
  // SignedInfo alone, so both checks are needed.
  if (base64Encode(sha1(canonical(doc, target))) != content(find(signature, "DigestValue")))
    return "digest";

  const std::string der = base64Decode(content(find(signature, "X509Certificate")));
  // d2i_X509 advances the pointer it is given, hence a separate variable.
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> certificate(
      d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
  if (!certificate) return "certificado";
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(certificate.get()),
                                                          EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  // Canonicalized in place rather than from a copy, so that namespaces declared on its ancestors
  // appear in the signed bytes.
  const std::string signedBytes = canonical(doc, signedInfo);
  const std::string value = base64Decode(content(find(signature, "SignatureValue")));
  // The null test on the key comes first, so an unreadable public key ends as an invalid signature
  // value.
  const bool valid =
      key && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(value.data()),
                       value.size(), reinterpret_cast<const unsigned char*>(signedBytes.data()),
                       signedBytes.size()) == 1;
  return valid ? std::string() : "valor da assinatura";
}

// The schema's messages for the document; empty when it is valid.
std::string schemaErrors(xmlDoc* doc, const std::string& file) {
  std::string errors;
  // The schema is shared between calls, while the validation context and the error string belong
  // to this call. An uncompilable schema throws here.
  xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema(file));
  xmlSchemaSetValidStructuredErrors(context, collectError, &errors);
  const int result = xmlSchemaValidateDoc(context, doc);
  xmlSchemaFreeValidCtxt(context);
  // Guarantees that a failure without any message is not taken for a valid document.
  if (result != 0 && errors.empty()) errors = "inválido";
  return errors;
}

// The value goes in as it stands, so elements can be nested by passing one result as the next
// value; plain text must already be escaped.
std::string element(std::string_view name, std::string_view value) {
  return "<" + std::string(name) + ">" + std::string(value) + "</" + std::string(name) + ">";
}

// The reason is inserted unescaped, so it must be valid XML text.
std::string soapFault(std::string_view reason) {
  return R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
         R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body><soap:Fault>)"
         R"(<soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason>)"
         R"(<soap:Text xml:lang="pt-BR">)" +
         std::string(reason) +
         "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

// `service` completes the namespace of nfeResultMsg. `answer` is embedded as markup and must not
// carry its own XML declaration, which is allowed only at the start of a document.
std::string envelope(std::string_view service, std::string_view answer) {
  return R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
         R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
         R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema"><soap:Body>)"
         R"(<nfeResultMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/)" +
         std::string(service) + "\">" + std::string(answer) +
         "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// Leaves the element open: the caller appends the content and the matching end tag.
std::string root(std::string_view name, std::string_view version) {
  return "<" + std::string(name) + " xmlns=\"" + std::string(kNFe) + "\" versao=\"" +
         std::string(version) + "\">";
}

// The environment the request names ("2" when it names none).
std::string environment(xmlDoc* request) {
  const std::string value = field(request, "tpAmb");
  return value.empty() ? "2" : value;
}

std::string zeroFilled(long value, std::size_t width) {
  std::string digits = std::to_string(value);
  // The test avoids unsigned wraparound when the number is already wide enough. With width 3, 7
  // becomes "007" and 1234 stays "1234", never cut.
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

}  // namespace fiscal::testing::sim
