#pragma once
// An XML text the authority sent, read with the XML parser (no network, no DTD, no entity
// loading): elements are found by local name in document order, values are the parser's text
// (each entity decoded once, never the whole text), and an element can be taken out as the very
// bytes it has in the text, so that a protocol put into a processed note is the authority's.

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/codes/codes_field_kind.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/xml/field_value.h"
#include "fiscal/dfe/libxml_handles.h"
#include "fiscal/dfe/xml_element_spans.h"

namespace fiscal {

class XmlResposta {
 public:
  // Parses the text, converted to UTF-8 first when it declares another encoding. A text that is
  // not well-formed gives a document without elements (ok() false); nothing is thrown.
  explicit XmlResposta(std::string_view xml);
  XmlResposta(const XmlResposta&) = delete;
  XmlResposta& operator=(const XmlResposta&) = delete;

  bool ok() const { return document_ != nullptr; }
  // The parser's message when the text is not well-formed.
  const std::string& erro() const { return erro_; }
  // The text that was parsed (in UTF-8).
  const std::string& texto() const { return texto_; }

  // The item-th (from 1) element whose local name is `nome`, in document order, below `dentro`
  // (the root included when `dentro` is null); null when there is none.
  const xmlNode* Elemento(std::string_view nome, const xmlNode* dentro = nullptr,
                          int item = 1) const;
  // The first element below `dentro` (the root included when null) whose local name is one of
  // `nomes`, tried in that order, letter case ignored; null when none.
  const xmlNode* PrimeiroDe(const std::vector<std::string_view>& nomes,
                            const xmlNode* dentro = nullptr) const;

  // The bytes of the element as they stand in the text, tags included.
  std::string Bytes(const xmlNode* elemento) const;
  // The element's bytes as a document of its own: the default namespace it has from an ancestor
  // declared on its start tag (a prefixed element is given as it stands).
  std::string Documento(const xmlNode* elemento) const;
  // The bytes between the element's start and end tags; empty for an empty element.
  std::string Conteudo(const xmlNode* elemento) const;

  // The trimmed text of the first element `nome` below `dentro` (itself excluded); empty when
  // absent.
  static std::string Texto(const xmlNode* dentro, std::string_view nome);
  // That text converted by kind as the XML reader converts fields (tcInt, tcDatHor...): 0 or the
  // empty date when absent or empty. Throws EConvertError for a malformed value.
  static int Inteiro(const xmlNode* dentro, std::string_view nome);
  static DateTime DataHora(const xmlNode* dentro, std::string_view nome);
  // The environment in the text of `tpAmb` below `dentro`: "2" homologation, anything else
  // production.
  static TpcnTipoAmbiente Ambiente(const xmlNode* dentro);
  // The text of `nome` converted by any kind (tcDat, tcDe2...); the integer 0 when empty.
  static FieldValue Campo(TpcnTipoCampo tipo, const xmlNode* dentro, std::string_view nome);
  // The first child element (not deeper) of `dentro` whose local name is `nome`; null when none.
  static const xmlNode* Filho(const xmlNode* dentro, std::string_view nome);
  // The value of an attribute without namespace; empty when absent.
  static std::string Atributo(const xmlNode* elemento, std::string_view nome);

 private:
  XmlElementSpan Span(const xmlNode* elemento) const;

  std::string texto_;
  lx::Document document_;
  std::string erro_;
};

}  // namespace fiscal
