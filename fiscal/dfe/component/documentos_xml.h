#pragma once
// The XML texts of notes read with the XML parser: one text in UTF-8 whatever encoding it
// declares, a text of several documents split at their own closing tags, and the NFe element of
// a processed note. Nothing here decodes entities: values are decoded once, by the reader that
// takes them out of the document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

// The text in UTF-8: without a byte-order mark; a text that declares another encoding is
// converted once and its declaration then names UTF-8. Throws EFiscalNFeException
// "Codificação não suportada: <name>" for an encoding the system cannot convert.
std::string XmlEmUtf8(std::string_view xml);

// One top-level document of a text: its bytes (from its own declaration, when it has one,
// through its closing tag) and the local name of its root element.
struct TDocumentoXml {
  std::string Texto;
  std::string Raiz;
};

// The documents of a UTF-8 text, in order; blanks between them are dropped. Throws
// EFiscalNFeException "XML inválido: <parser's message>" when a document is not well-formed
// (or carries a DTD), or the text holds anything else between or after them.
std::vector<TDocumentoXml> SepararDocumentosXml(std::string_view xml);

// The NFe element of a note (the text itself) or of a processed note (the element taken out
// as a document of its own, with the namespaces it uses); nullopt when the text does not parse
// or holds no NFe.
std::optional<std::string> ElementoNFe(std::string_view xml);

}  // namespace fiscal
