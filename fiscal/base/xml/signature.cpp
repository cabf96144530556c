/*
 * Writes and inspects XML signatures as plain text. A signature is either written in full from the
 * values a TSignature holds, through its generator, or assembled as an empty template whose
 * digest, signature and certificate are filled in later. The two search functions at the end scan
 * a document without parsing it: one fetches the attribute value a Reference points at, the other
 * tells whether a Signature tag is already there. The free functions keep no state; only the class
 * carries values from call to call.
 */
#include "fiscal/base/xml/signature.h"

#include <limits>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {

namespace {

// The tag text comes without angle brackets and with a closing slash at its end, the form the
// wGrupo calls below receive.
std::string algorithm(std::string_view element, std::string_view identifier) {
  std::string tag(element);
  tag += " Algorithm=\"";
  tag += identifier;
  tag += "\"/";
  return tag;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void TSignature::Clear() {
  URI.clear();
  DigestValue.clear();
  SignatureValue.clear();
  X509Certificate.clear();
}

void TSignature::Assign(const TSignature& source) {
  URI = source.URI;
  DigestValue = source.DigestValue;
  SignatureValue = source.SignatureValue;
  X509Certificate = source.X509Certificate;
}

bool TSignature::GerarXML() {
  // Base64 values have no size limit: a real certificate is 1.5 to 2.5 k characters.
  constexpr int kAnyLength = std::numeric_limits<int>::max();
  Gerador.ArquivoFormatoXML.clear();
  Gerador.Opcoes.TagVaziaNoFormatoResumido = false;
  // The identifier is cut just after "/TR", its first 20 characters, so this entry is only the
  // beginning of the canonicalization Transform tag. The enveloped-signature identifier has no
  // "/TR" there and so does not begin the same way.
  Gerador.FIgnorarTagIdentacao =
      "|Reference URI|SignatureMethod|Transform Algorithm=\"" +
      std::string(kCanonicalXml.substr(0, kCanonicalXml.find("/TR") + 3)) +
      "|/Transforms|/Reference|";

  // The calls follow document order, and each opened group needs its own slash-prefixed closing
  // call in reverse order of opening.
  Gerador.wGrupo("Signature xmlns=\"" + std::string(kXmlSignatureNamespace) + "\"", "XS01");
  Gerador.wGrupo("SignedInfo", "XS02");
  Gerador.wGrupo(algorithm("CanonicalizationMethod", kCanonicalXml), "XS03");
  Gerador.wGrupo(algorithm("SignatureMethod", kRsaSha1), "XS05");
  // URI goes in unchanged, so it must already hold its "#"; MontarElementoSignature, in contrast,
  // adds it.
  Gerador.wGrupo("Reference URI=\"" + URI + "\"", "XS07");
  Gerador.wGrupo("Transforms", "XS10");
  Gerador.wGrupo(algorithm("Transform", kEnvelopedSignature), "SX12");
  Gerador.wGrupo(algorithm("Transform", kCanonicalXml), "SX12");
  Gerador.wGrupo("/Transforms");
  Gerador.wGrupo(algorithm("DigestMethod", kSha1), "XS15");
  Gerador.wCampo(tcStr, "XS17", "DigestValue", 0, kAnyLength, 1, DigestValue, "Digest Value",
                 false);
  Gerador.wGrupo("/Reference");
  Gerador.wGrupo("/SignedInfo");
  Gerador.wCampo(tcStr, "XS18", "SignatureValue", 0, kAnyLength, 1, SignatureValue,
                 "Signature Value", false);
  Gerador.wGrupo("KeyInfo", "XS19");
  Gerador.wGrupo("X509Data", "XS20");
  Gerador.wCampo(tcStr, "XS21", "X509Certificate", 0, kAnyLength, 1, X509Certificate,
                 "X509 Certificate", false);
  Gerador.wGrupo("/X509Data");
  Gerador.wGrupo("/KeyInfo");
  Gerador.wGrupo("/Signature");
  return Gerador.ListaDeAlertas.empty();
}

std::string MontarElementoSignature(std::string_view uri, bool addX509Data,
                                    std::string_view idSignature, TSSLDgst digest) {
  // Signature method and digest method change together in one branch, so the template cannot pair
  // one hash with another.
  std::string_view signatureMethod = kRsaSha1;
  std::string_view digestMethod = kSha1;
  if (digest == dgstSHA256) {
    signatureMethod = kRsaSha256;
    digestMethod = kSha256;
  } else if (digest == dgstSHA512) {
    signatureMethod = kRsaSha512;
    digestMethod = kSha512;
  }
  std::string xml;
  xml.reserve(1024);
  xml += "<Signature xmlns=\"";
  xml += kXmlSignatureNamespace;
  xml += '"';
  // This lands directly after the closing quote of xmlns, so a non-empty value must be a complete
  // attribute that begins with its own blank.
  xml += idSignature;
  xml += "><SignedInfo><CanonicalizationMethod Algorithm=\"";
  xml += kCanonicalXml;
  xml += "\" /><SignatureMethod Algorithm=\"";
  xml += signatureMethod;
  xml += "\" /><Reference URI=\"";
  // A bare "#" would be no valid pointer, so an empty uri leaves the reference empty, which in
  // XML-Signature means the whole document.
  if (!uri.empty()) {
    xml += '#';
    xml += uri;
  }
  xml += "\"><Transforms><Transform Algorithm=\"";
  xml += kEnvelopedSignature;
  xml += "\" /><Transform Algorithm=\"";
  xml += kCanonicalXml;
  xml += "\" /></Transforms><DigestMethod Algorithm=\"";
  xml += digestMethod;
  xml += "\" /><DigestValue></DigestValue></Reference></SignedInfo>";
  xml += "<SignatureValue></SignatureValue><KeyInfo>";
  if (addX509Data) xml += "<X509Data><X509Certificate></X509Certificate></X509Data>";
  xml += "</KeyInfo></Signature>";
  return xml;
}

std::string ExtrairURIReferencia(std::string_view xml, std::string_view idAttr) {
  const std::string_view name = idAttr.empty() ? std::string_view("Id") : idAttr;
  std::size_t at = 0;
  std::size_t valueStart = std::string_view::npos;
  while ((at = xml.find(name, at)) != std::string_view::npos) {
    std::size_t next = at + name.size();
    // The blank before the name keeps a search for "Id" from stopping inside a longer name such as
    // "infId".
    const bool onItsOwn = at > 0 && isBlank(xml[at - 1]);
    while (next < xml.size() && isBlank(xml[next]))
      ++next;
    if (onItsOwn && next < xml.size() && xml[next] == '=') {
      valueStart = next + 1;
      break;
    }
    at += name.size();
  }
  if (valueStart == std::string_view::npos) return {};
  while (valueStart < xml.size() && isBlank(xml[valueStart]))
    ++valueStart;
  if (valueStart >= xml.size() || (xml[valueStart] != '"' && xml[valueStart] != '\''))
    throw EFiscalDFeException("Não encontrei inicio do URI: aspas inicial");
  // The value ends only at the same kind of quote that opened it, so an apostrophe may stand
  // inside double quotes.
  const char quote = xml[valueStart];
  const std::size_t close = xml.find(quote, valueStart + 1);
  if (close == std::string_view::npos)
    throw EFiscalDFeException("Não encontrei inicio do URI: aspas final");
  return std::string(xml.substr(valueStart + 1, close - valueStart - 1));
}

bool XMLAssinado(std::string_view xml) {
  constexpr std::string_view kTag = "<signature";
  for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    // Later "<" positions have even less room left, so the search can end here.
    if (at + kTag.size() > xml.size()) return false;
    std::size_t k = 1;
    // Setting bit 0x20 turns "S" (0x53) into "s" (0x73). A closing tag fails at once, because its
    // slash stays 0x2F.
    while (k < kTag.size() && (xml[at + k] | 0x20) == kTag[k])
      ++k;
    if (k == kTag.size()) return true;
  }
  return false;
}

}  // namespace fiscal
