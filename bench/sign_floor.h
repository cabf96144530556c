#pragma once
// The raw floor of signing a note: what any signer of it has to do, with nothing around it —
// parse, Canonical XML of infNFe, SHA-1, Canonical XML of SignedInfo, RSA — done directly with
// libxml2 and OpenSSL.

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <memory>
#include <string>
#include <utility>

namespace bench {

namespace floor_detail {

struct Subtree {
  const xmlNode* top;
  const xmlNode* parent = nullptr;
  int inside = 0;
};

inline int insideSubtree(void* user, xmlNodePtr node, xmlNodePtr parent) {
  auto* s = static_cast<Subtree*>(user);
  const xmlNode* n = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
  if (n == nullptr) return 0;
  if (n == s->top) return 1;
  if (n->parent != s->parent) {
    s->parent = n->parent;
    s->inside = 0;
    for (const xmlNode* p = n->parent; p != nullptr; p = p->parent) {
      if (p == s->top) s->inside = 1;
    }
  }
  return s->inside;
}

inline std::string canonical(xmlDoc* doc, xmlNode* element) {
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  Subtree subtree{element};
  if (element == nullptr) {
    xmlC14NExecute(doc, nullptr, nullptr, XML_C14N_1_0, nullptr, 0, buffer);
  } else {
    xmlC14NExecute(doc, insideSubtree, &subtree, XML_C14N_1_0, nullptr, 0, buffer);
  }
  std::string out(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                  xmlOutputBufferGetSize(buffer));
  xmlOutputBufferClose(buffer);
  return out;
}

inline std::string base64(const unsigned char* bytes, std::size_t size) {
  std::string out(4 * ((size + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  return out;
}

}  // namespace floor_detail

struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// The private key and certificate of the PKCS#12 bytes `pfx`; null when they cannot be read.
inline std::pair<Key, Certificate> keyAndCertificateOf(const std::string& pfx,
                                                       const char* password) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(pfx.data());
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
      d2i_PKCS12(nullptr, &bytes, static_cast<long>(pfx.size())), PKCS12_free);
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  if (p12) PKCS12_parse(p12.get(), password, &key, &certificate, nullptr);
  return {Key(key), Certificate(certificate, X509_free)};
}

// The private key of the PKCS#12 bytes `pfx`; null when they cannot be read.
inline Key keyOf(const std::string& pfx, const char* password) {
  return std::move(keyAndCertificateOf(pfx, password).first);
}

// The signature value of the unsigned note `xml` with `key`, as the project writes it.
inline std::string rawSignatureValue(const std::string& xml, EVP_PKEY* key) {
  using floor_detail::base64;
  using floor_detail::canonical;
  xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlNode* infNFe = xmlFirstElementChild(xmlDocGetRootElement(doc));
  const std::string content = canonical(doc, infNFe);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_Digest(content.data(), content.size(), digest, &digestLength, EVP_sha1(), nullptr);
  xmlChar* id = xmlGetProp(infNFe, reinterpret_cast<const xmlChar*>("Id"));
  const std::string signedInfoText =
      std::string(
          "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
          "<CanonicalizationMethod "
          "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
          "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
          "<Reference URI=\"#") +
      reinterpret_cast<const char*>(id) +
      "\"><Transforms><Transform "
      "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/><Transform "
      "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue>" +
      base64(digest, digestLength) + "</DigestValue></Reference></SignedInfo>";
  xmlFree(id);
  xmlFreeDoc(doc);
  xmlDoc* signedInfoDoc =
      xmlReadMemory(signedInfoText.data(), static_cast<int>(signedInfoText.size()), nullptr,
                    nullptr, XML_PARSE_NONET);
  const std::string signedInfo = canonical(signedInfoDoc, nullptr);
  xmlFreeDoc(signedInfoDoc);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  unsigned char signature[512];
  std::size_t signatureLength = sizeof signature;
  EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key);
  EVP_DigestSign(context.get(), signature, &signatureLength,
                 reinterpret_cast<const unsigned char*>(signedInfo.data()), signedInfo.size());
  return base64(signature, signatureLength);
}

}  // namespace bench
