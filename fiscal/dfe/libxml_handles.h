#pragma once
// libxml2 documents held with RAII, and parsing of XML that comes from outside: no network, no
// DTD loading, no entity substitution, and a document that carries a DTD is refused.

#include <memory>
#include <string>
#include <string_view>

#include <libxml/tree.h>

namespace fiscal::lx {

struct DocFree {
  void operator()(xmlDoc* p) const { xmlFreeDoc(p); }
};
using Document = std::unique_ptr<xmlDoc, DocFree>;

struct ParseResult {
  Document document;    // null when the text is not well-formed (or carries a DTD)
  std::string message;  // libxml2's message for the failure
};

ParseResult parseUntrusted(std::string_view xml);

// Canonical XML 1.0 without comments of the subtree of `element` (in-scope namespaces of its
// ancestors included, as a document subset); of the whole document when `element` is null.
// Negative answers give nullopt-like empty text with `ok` false.
bool canonicalize(xmlDoc* document, xmlNode* element, std::string& out);

// The text of an attribute without namespace, or empty.
std::string attribute(const xmlNode* node, const char* name);
// The element's text content.
std::string content(const xmlNode* node);

}  // namespace fiscal::lx
