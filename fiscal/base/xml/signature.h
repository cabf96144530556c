#pragma once
// The XML signature of a document (W3C XML-Signature, enveloped, RSA): the values read from or to
// be written into a document, the Signature element written back, and the helpers of the signing
// code (the empty template, the Id to point the Reference at, whether a text is signed).

#include <string>
#include <string_view>

#include "fiscal/base/codes/digest.h"
#include "fiscal/base/xml/gerador.h"

namespace fiscal {

inline constexpr std::string_view kXmlSignatureNamespace = "http://www.w3.org/2000/09/xmldsig#";
inline constexpr std::string_view kCanonicalXml = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
inline constexpr std::string_view kEnvelopedSignature =
    "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
inline constexpr std::string_view kRsaSha1 = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
inline constexpr std::string_view kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
inline constexpr std::string_view kRsaSha512 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
inline constexpr std::string_view kSha1 = "http://www.w3.org/2000/09/xmldsig#sha1";
inline constexpr std::string_view kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
inline constexpr std::string_view kSha512 = "http://www.w3.org/2001/04/xmlenc#sha512";

class TSignature {
 public:
  TGerador Gerador;             // writes the element; GerarXML empties its XML first
  std::string URI;              // the Reference URI as written, "#" included
  std::string DigestValue;      // Base64
  std::string SignatureValue;   // Base64
  std::string X509Certificate;  // Base64 certificate of the signer

  // Empties URI and the three values.
  void Clear();
  // Copies URI and the three values, not the generator.
  void Assign(const TSignature& source);

  // Writes the Signature element (RSA-SHA1, SHA-1) into Gerador.ArquivoFormatoXML; values of any
  // length are written whole. Answers true when the generator's alert list is empty.
  bool GerarXML();
};

// The empty Signature template that a signing library fills: "#" + uri as Reference (empty when
// uri is), idSignature put unchanged inside the Signature tag, RSA-SHA256/SHA-256 for
// dgstSHA256, RSA-SHA512/SHA-512 for dgstSHA512, RSA-SHA1/SHA-1 for anything else.
std::string MontarElementoSignature(std::string_view uri, bool addX509Data,
                                    std::string_view idSignature = {}, TSSLDgst digest = dgstSHA1);

// The value of the attribute idAttr ("Id" when empty) to sign: the first occurrence of the name
// standing on its own (after a blank), "=" with optional blanks around it, the value between
// double quotes or apostrophes. The empty text when there is none; throws EFiscalDFeException
// when the opening or the closing quote is missing.
std::string ExtrairURIReferencia(std::string_view xml, std::string_view idAttr = {});

// True when the text holds an opening Signature tag, in any letter case.
bool XMLAssinado(std::string_view xml);

}  // namespace fiscal
