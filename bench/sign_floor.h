#pragma once
// The raw floor of signing a note: what any signer of it has to do, with nothing around it —
// parse, Canonical XML of infNFe, SHA-1, Canonical XML of SignedInfo, RSA — done directly with
// libxml2 and OpenSSL.

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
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

// PKCS#12 bytes of `key` with a self-signed certificate whose subject carries a CNPJ, sealed with
// `password`. Throws std::runtime_error when OpenSSL refuses.
inline std::string selfSignedPfx(const Key& key, const char* password) {
  Certificate cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("BENCH:11222333000181"), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("X509_sign");
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
      PKCS12_create(password, "bench", key.get(), cert.get(), nullptr, 0, 0, 0, 0, 0), PKCS12_free);
  if (!p12) throw std::runtime_error("PKCS12_create");
  unsigned char* bytes = nullptr;
  const int length = i2d_PKCS12(p12.get(), &bytes);
  std::string pfx(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return pfx;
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
