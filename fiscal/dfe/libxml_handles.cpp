/*
 * Parses XML into an owned libxml2 document, writes the canonical form of a document or one of its
 * elements, and copies attribute and text values into strings. The caller keeps the ParseResult
 * while it uses nodes of its document in the other functions. Failures come back as a null
 * document, false or an empty string.
 */
#include "fiscal/dfe/libxml_handles.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <limits>

namespace fiscal::lx {
namespace {

struct ParserContextFree {
  void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};

// The subtree whose canonical form is wanted. Canonicalisation asks about every node of the
// document in order, so the answer for the last parent asked about is kept.
struct Subtree {
  const xmlNode* top;
  const xmlNode* knownParent = nullptr;
  int parentInside = 0;
};

int insideElement(void* user, xmlNodePtr node, xmlNodePtr parent) {
  auto* subtree = static_cast<Subtree*>(user);
  // A namespace declaration is an xmlNs, which has no parent field where a node has one, so the
  // element carrying it is judged instead.
  const xmlNode* n = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
  if (n == nullptr) return 0;
  if (n == subtree->top) return 1;
  const xmlNode* up = n->parent;
  // Walks up the ancestors once per run of siblings: for three children of one parent, the second
  // and third reuse the first one's answer. An attribute of top has top as its parent and so
  // counts as inside.
  if (up != subtree->knownParent) {
    subtree->knownParent = up;
    subtree->parentInside = 0;
    for (const xmlNode* p = up; p != nullptr; p = p->parent) {
      if (p == subtree->top) {
        subtree->parentInside = 1;
        break;
      }
    }
  }
  return subtree->parentInside;
}

}  // namespace

ParseResult parseUntrusted(std::string_view xml) {
  ParseResult result;
  // The parser takes the length as an int; a larger size would be cut or turn negative in the cast
  // below.
  if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    result.message = "documento grande demais";
    return result;
  }
  std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
  if (!context) return result;
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  result.document.reset(xmlCtxtReadMemory(context.get(), xml.data(), static_cast<int>(xml.size()),
                                          nullptr, nullptr, kOptions));
  if (!result.document) {
    // The error belongs to the context, so its text is copied before the context is freed on
    // return.
    const xmlError* error = xmlCtxtGetLastError(context.get());
    if (error != nullptr && error->message != nullptr) result.message = error->message;
  } else if (result.document->intSubset != nullptr || result.document->extSubset != nullptr) {
    result.document.reset();
    result.message = "DTD não é aceito";
  }
  return result;
}

bool canonicalize(xmlDoc* document, xmlNode* element, std::string& out) {
  out.clear();
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  if (buffer == nullptr) return false;
  Subtree subtree{element};
  // A null element means the whole document. The form is inclusive C14N 1.0, and the 0 leaves
  // comments out.
  const int status =
      element == nullptr
          ? xmlC14NExecute(document, nullptr, nullptr, XML_C14N_1_0, nullptr, 0, buffer)
          : xmlC14NExecute(document, insideElement, &subtree, XML_C14N_1_0, nullptr, 0, buffer);
  if (status >= 0) {
    const xmlChar* bytes = xmlOutputBufferGetContent(buffer);
    const std::size_t size = xmlOutputBufferGetSize(buffer);
    // Copied before the close below, which frees the buffer's memory.
    if (bytes != nullptr) out.assign(reinterpret_cast<const char*>(bytes), size);
  }
  xmlOutputBufferClose(buffer);
  // Empty output counts as failure too, as when the element is not part of the document and no
  // node passes insideElement.
  return status >= 0 && !out.empty();
}

// Finds attributes without a namespace; an absent one and an empty one both give an empty string.
std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Joins the text of all descendants: an element holding "a" and a child holding "b" gives "ab".
// libxml2 allocates the value, so it is copied and then released with xmlFree.
std::string content(const xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

}  // namespace fiscal::lx
