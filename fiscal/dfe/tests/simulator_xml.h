#pragma once
// What the authority simulator reads and writes XML with: libxml2 and OpenSSL alone, never the
// code under test. Internal to the simulator's library.

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal::testing::sim {

constexpr std::string_view kNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view kDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kVerAplic = "SIMULADOR_NFE_4.00";

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Without network, DTD or error output; null when the text is not well-formed.
Doc parse(std::string_view text);
std::string_view nameOf(const xmlNode* node);
bool inNamespace(const xmlNode* node, std::string_view href);
xmlNode* firstChildElement(xmlNode* node);
// The first element named `name` in document order below `node` (itself and its following
// siblings included).
xmlNode* find(xmlNode* node, std::string_view name);
void findAll(xmlNode* node, std::string_view name, std::vector<xmlNode*>& found);
// The trimmed text of the node; empty for null.
std::string content(const xmlNode* node);
// The trimmed text of the first element `name` of the document.
std::string field(xmlDoc* doc, std::string_view name);
std::string attribute(const xmlNode* node, const char* name);
xmlNode* elementWithId(xmlNode* node, const std::string& id);
// A copy of the element as a document of its own.
Doc standalone(xmlNode* node);
// Canonical XML 1.0 (no comments) of the subtree of `top`.
std::string canonical(xmlDoc* doc, xmlNode* top);
// The element written out by libxml2 (its namespace declarations included).
std::string serialized(xmlDoc* doc, xmlNode* node);
std::string base64Decode(std::string_view text);
std::string base64Encode(std::string_view bytes);
std::string sha1(std::string_view bytes);
std::string gunzip(std::string_view data);
std::string gzip(std::string_view data);
// Why the enveloped signature of the document's root does not hold; empty when it does.
std::string signatureProblem(xmlDoc* doc);
// The messages of the schema file (of the published package, compiled once per process) for
// the document; empty when it is valid.
std::string schemaErrors(xmlDoc* doc, const std::string& file);
std::string element(std::string_view name, std::string_view value);
std::string soapFault(std::string_view reason);
std::string envelope(std::string_view service, std::string_view answer);
// The start tag of an answer's root in the NF-e namespace.
std::string root(std::string_view name, std::string_view version = "4.00");
// The environment the request names ("2" when it names none).
std::string environment(xmlDoc* request);
std::string zeroFilled(long value, std::size_t width);

}  // namespace fiscal::testing::sim
