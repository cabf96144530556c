#pragma once
// The XML-signature strategy on libxml2: enveloped XML-DSig signature (Canonical XML 1.0, RSA
// with the facade's digest) of one element, placed as the last child of the document element
// that holds it; its check; and XML Schema validation against schemas compiled once per process
// (SchemaCache). Digests and RSA go through the facade's crypto strategy.

#include <libxml/xmlschemas.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "fiscal/dfe/dfe_ssl.h"

namespace fiscal {

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
 public:
  using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;

  std::string ClassName() const override { return "TDFeSSLXmlSignLibXml2"; }
  // Signs the first `infElement` whose `docElement` holds no signature yet (the first one again
  // when all do, replacing its signature) and puts the Signature last in that `docElement` (the
  // root when there is none). The rest of the text is the input's own bytes: only the Signature
  // goes in and a replaced one goes out. Throws EFiscalDFeException when the text cannot be
  // parsed or an element is missing; crypto errors pass through.
  std::string Assinar(std::string_view conteudoXml, std::string_view docElement,
                      std::string_view infElement, std::string_view signatureNode,
                      std::string_view selectionNamespaces, std::string_view idSignature,
                      std::string_view idAttr) override;
  // False with msgErro (libxml2's code and message of the last error) when the document does
  // not parse or does not validate, or the schema cannot be read. The same bytes found valid
  // against the same compiled schema a moment ago (a note validated, stored, read back and
  // sent) are not validated again.
  bool Validar(std::string_view conteudoXml, std::string_view arqSchema,
               std::string& msgErro) override;
  // True only when the signature is the expected one (one Reference to the Id of the first
  // `infElement`, the enveloped and Canonical XML transforms alone), the digest matches and the
  // signature value verifies with the certificate it carries. Leaves the facade's certificate
  // unloaded.
  bool VerificarAssinatura(std::string_view conteudoXml, std::string& msgErro,
                           std::string_view infElement, std::string_view signatureNode,
                           std::string_view selectionNamespaces, std::string_view idSignature,
                           std::string_view idAttr) override;

  virtual void AjustarParametrosAssinatura(std::string& signatureNode,
                                           std::string& selectionNamespaces);

 private:
  static constexpr std::size_t kValidadosGuardados = 4;
  bool jaValidado(const std::shared_ptr<xmlSchema>& schema, std::string_view conteudoXml);
  void guardaValidado(const std::shared_ptr<xmlSchema>& schema, std::string_view conteudoXml);

  std::mutex validadosLock_;
  // The last documents found valid, each with its schema, the latest last.
  std::deque<std::pair<std::shared_ptr<xmlSchema>, std::string>> validados_;
};

// Whether the text holds a signature of its first `infElement` whose DigestValue is the digest of
// that element as it stands now: false for a document changed after it was signed, or without
// such a signature. Only digests are computed (through the facade's crypto strategy, which needs
// no certificate for them); throws EFiscalDFeException for a text that does not parse.
bool DigestDaAssinaturaConfere(TDFeSSL& ssl, std::string_view conteudoXml,
                               std::string_view infElement);

}  // namespace fiscal
