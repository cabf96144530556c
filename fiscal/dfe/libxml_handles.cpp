#include "fiscal/dfe/libxml_handles.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <limits>

namespace fiscal::lx {
namespace {

struct ParserContextFree {
  void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};

int insideElement(void* user, xmlNodePtr node, xmlNodePtr parent) {
  const auto* top = static_cast<const xmlNode*>(user);
  const xmlNode* n = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
  for (; n != nullptr; n = n->parent) {
    if (n == top) return 1;
  }
  return 0;
}

}  // namespace

ParseResult parseUntrusted(std::string_view xml) {
  ParseResult result;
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
  const int status =
      element == nullptr
          ? xmlC14NExecute(document, nullptr, nullptr, XML_C14N_1_0, nullptr, 0, buffer)
          : xmlC14NExecute(document, insideElement, element, XML_C14N_1_0, nullptr, 0, buffer);
  if (status >= 0) {
    const xmlChar* bytes = xmlOutputBufferGetContent(buffer);
    const std::size_t size = xmlOutputBufferGetSize(buffer);
    if (bytes != nullptr) out.assign(reinterpret_cast<const char*>(bytes), size);
  }
  xmlOutputBufferClose(buffer);
  return status >= 0 && !out.empty();
}

std::string attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string content(const xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

}  // namespace fiscal::lx
