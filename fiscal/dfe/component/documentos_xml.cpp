/*
 * Prepares XML text for the readers of notes: converts it to UTF-8, cuts a text of several
 * documents into single ones, and takes the NFe element out of a wrapping document. Splitting runs
 * a light SAX pass that only finds where the first root closes, then parses that piece in full to
 * accept or refuse it. The SAX callbacks share a Divisao reached through the parser context. The
 * splitter expects UTF-8, so XmlEmUtf8 has to come first for text in another encoding.
 */
#include "fiscal/dfe/component/documentos_xml.h"

#include <iconv.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/libxml_handles.h"

namespace fiscal {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct IconvCloser {
  void operator()(iconv_t handle) const { iconv_close(handle); }
};
using Conversor = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// The value of the encoding pseudo-attribute of a declaration, empty when it names none.
std::string codificacaoDeclarada(std::string_view declaracao) {
  const auto chave = declaracao.find("encoding");
  if (chave == std::string_view::npos) return {};
  const auto aspa = declaracao.find_first_of("\"'", chave);
  if (aspa == std::string_view::npos) return {};
  // Looks for the same quote character that opened the value, so both single and double quotes are
  // accepted.
  const auto fim = declaracao.find(declaracao[aspa], aspa + 1);
  if (fim == std::string_view::npos) return {};
  return std::string(declaracao.substr(aspa + 1, fim - aspa - 1));
}

std::string converter(std::string_view bytes, const std::string& codificacao) {
  iconv_t handle = iconv_open("UTF-8", codificacao.c_str());
  // iconv_open's failure value: (iconv_t)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (handle == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)))
    throw EFiscalNFeException("Codificação não suportada: " + codificacao);
  const Conversor conversor(handle);
  std::string entrada(bytes);
  // UTF-8 needs at most four bytes per character, so the buffer is sized for the worst case and
  // one iconv call suffices. For 100 input bytes it holds 416; if 102 are written, `livre` ends at
  // 314 and the text is cut to 102.
  std::string saida(entrada.size() * 4 + 16, '\0');
  char* de = entrada.data();
  std::size_t restante = entrada.size();
  char* para = saida.data();
  std::size_t livre = saida.size();
  if (iconv(conversor.get(), &de, &restante, &para, &livre) == static_cast<std::size_t>(-1))
    throw EFiscalNFeException("XML inválido: bytes fora da codificação " + codificacao);
  saida.resize(saida.size() - livre);
  return saida;
}

// The state of the pass that finds where the first top-level element ends.
struct Divisao {
  int profundidade = 0;
  // Stays -1 until the root closes, which is how the caller tells an unfinished document from a
  // split one.
  long fim = -1;
  std::string raiz;
};

// `contexto` is the parser itself because dividir sets userData to it; _private then leads to the
// Divisao on dividir's stack.
Divisao& divisaoDe(void* contexto) {
  return *static_cast<Divisao*>(static_cast<xmlParserCtxtPtr>(contexto)->_private);
}

void inicioElemento(void* contexto, const xmlChar* nome, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int, int, const xmlChar**) {
  Divisao& divisao = divisaoDe(contexto);
  // The depth is tested before it is raised, so only the root is recorded. For <a><b/></a> the
  // depth goes 1, 2, 1, 0 and raiz stays "a".
  if (divisao.profundidade++ == 0) divisao.raiz = reinterpret_cast<const char*>(nome);
}

void fimElemento(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*) {
  Divisao& divisao = divisaoDe(contexto);
  if (--divisao.profundidade > 0) return;
  auto* parser = static_cast<xmlParserCtxtPtr>(contexto);
  // The closing tag is already consumed here, so the offset falls just past its ">". It is read
  // before the parser is stopped, because stopping discards the input. Stopping keeps a following
  // document from being parsed as trailing content.
  divisao.fim = xmlByteConsumed(parser);
  xmlStopParser(parser);
}

// Silences the splitting pass; a malformed text is reported later, with the message of the full
// parse.
void semMensagem(void*, const char*, ...) {}

struct ParserFree {
  void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
};

// Where the first document of `texto` ends and the name of its root; fim -1 when it does not
// end (the text is not well-formed before that point).
Divisao dividir(std::string_view texto) {
  Divisao divisao;
  // libxml2 takes the size as an int; a longer text is answered as one whose end was not found.
  if (texto.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return divisao;
  std::unique_ptr<xmlParserCtxt, ParserFree> parser(
      xmlCreateMemoryParserCtxt(texto.data(), static_cast<int>(texto.size())));
  if (!parser) return divisao;
  xmlSAXHandler eventos;
  std::memset(&eventos, 0, sizeof eventos);
  // This mark makes libxml2 call the namespace-aware callbacks. The other events stay null, so no
  // tree is built in this pass.
  eventos.initialized = XML_SAX2_MAGIC;
  eventos.startElementNs = inicioElemento;
  eventos.endElementNs = fimElemento;
  eventos.error = semMensagem;
  eventos.warning = semMensagem;
  xmlSAXHandler* original = parser->sax;
  parser->sax = &eventos;
  parser->userData = parser.get();
  parser->_private = &divisao;
  xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(parser.get());
  // The context frees its handler when destroyed, so the original must be back in place; `eventos`
  // lives on the stack.
  parser->sax = original;
  return divisao;
}

std::string_view semBrancosIniciais(std::string_view texto) {
  const auto inicio = texto.find_first_not_of(" \t\r\n");
  return inicio == std::string_view::npos ? std::string_view() : texto.substr(inicio);
}

std::string_view semBrancosFinais(std::string_view texto) {
  const auto fim = texto.find_last_not_of(" \t\r\n");
  return fim == std::string_view::npos ? std::string_view() : texto.substr(0, fim + 1);
}

// The closing tag of `elemento` as written without blanks: "</prefixo:nome>".
std::string fechamento(const xmlNode* elemento) {
  std::string tag = "</";
  if (elemento->ns != nullptr && elemento->ns->prefix != nullptr) {
    tag += reinterpret_cast<const char*>(elemento->ns->prefix);
    tag += ':';
  }
  tag += reinterpret_cast<const char*>(elemento->name);
  tag += '>';
  return tag;
}

}  // namespace

std::string XmlEmUtf8(std::string_view xml) {
  if (xml.starts_with(kBom)) xml.remove_prefix(kBom.size());
  const std::string declaracao = XmlDeclarationOf(xml);
  // Without a declaration at the very start the bytes are returned as they are, taken as UTF-8.
  if (declaracao.empty() || !xml.starts_with(declaracao)) return std::string(xml);
  const std::string codificacao = codificacaoDeclarada(declaracao);
  const std::string nome = upperAscii(codificacao);
  if (codificacao.empty() || nome == "UTF-8" || nome == "UTF8") return std::string(xml);
  std::string texto = converter(xml, codificacao);
  const auto posicao = texto.find(codificacao);
  // The bound limits the replacement to the declaration, leaving the same word in the body alone.
  // Were the old name kept, a parser would decode the converted text a second time.
  if (posicao != std::string::npos && posicao < declaracao.size())
    texto.replace(posicao, codificacao.size(), "UTF-8");
  return texto;
}

std::vector<TDocumentoXml> SepararDocumentosXml(std::string_view xml) {
  std::vector<TDocumentoXml> documentos;
  std::string_view resto = semBrancosIniciais(xml);
  // The usual text is one document ending at its root's closing tag: read once as a whole
  // instead of being split first. Any other text (several documents, or anything after the
  // root) is split below.
  const std::string_view inteiro = semBrancosFinais(resto);
  if (!inteiro.empty() && inteiro.back() == '>') {
    const lx::ParseResult lido = lx::parseUntrusted(inteiro);
    const xmlNode* raiz = lido.document ? xmlDocGetRootElement(lido.document.get()) : nullptr;
    // A text with a comment after the root also parses as a whole, but does not end in the root's
    // tag. It goes to the loop, where the leftover comment has no root and is refused. A root
    // written as "<a/>" or "</a >" takes the loop too and is split normally.
    if (raiz != nullptr && inteiro.ends_with(fechamento(raiz))) {
      documentos.push_back({std::string(inteiro), reinterpret_cast<const char*>(raiz->name)});
      return documentos;
    }
  }
  while (!resto.empty()) {
    const Divisao divisao = dividir(resto);
    // When no end was found the whole remainder goes to the full parse, so the exception carries
    // the parser's own message.
    const std::string_view texto =
        divisao.fim > 0 ? resto.substr(0, static_cast<std::size_t>(divisao.fim)) : resto;
    const lx::ParseResult conferido = lx::parseUntrusted(texto);
    if (!conferido.document) throw EFiscalNFeException("XML inválido: " + conferido.message);
    documentos.push_back({std::string(texto), divisao.raiz});
    // For "<a/>\n<b/>" the first piece is 4 bytes; the line break is then dropped and the next
    // turn starts at "<b/>".
    resto = semBrancosIniciais(resto.substr(texto.size()));
  }
  return documentos;
}

std::optional<std::string> ElementoNFe(std::string_view xml) {
  const lx::ParseResult lido = lx::parseUntrusted(xml);
  if (!lido.document) return std::nullopt;
  xmlNode* raiz = xmlDocGetRootElement(lido.document.get());
  const auto chamado = [](const xmlNode* no, const char* nome) {
    return no != nullptr && no->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(no->name), nome) == 0;
  };
  if (chamado(raiz, "NFe")) return std::string(xml);
  if (raiz == nullptr) return std::nullopt;
  // Only direct children of the root are searched and the first match wins. The comparison uses
  // the local name, so a prefix makes no difference.
  for (xmlNode* filho = raiz->children; filho != nullptr; filho = filho->next) {
    if (!chamado(filho, "NFe")) continue;
    lx::Document copia(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    // The deep copy also brings namespaces declared on ancestors, which a plain cut of the text
    // would lose. Once set as root, the copy is owned and freed by `copia`.
    xmlNode* elemento = xmlDocCopyNode(filho, copia.get(), 1);
    if (elemento == nullptr) return std::nullopt;
    xmlDocSetRootElement(copia.get(), elemento);
    xmlChar* bytes = nullptr;
    int tamanho = 0;
    xmlDocDumpMemoryEnc(copia.get(), &bytes, &tamanho, "UTF-8");
    if (bytes == nullptr) return std::nullopt;
    std::string texto(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(tamanho));
    // The dump buffer was allocated by libxml2 and has to be returned to it, after the bytes are
    // copied.
    xmlFree(bytes);
    return texto;
  }
  return std::nullopt;
}

}  // namespace fiscal
