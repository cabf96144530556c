/*
 * Exercises signing, signature checking and schema validation of NF-e XML through the TDFeSSL
 * facade, using test certificates. The usual path runs from unsignedNote() through signNote() to
 * verdict(), with the xmlsec1 program as a second judge where it is installed. Most tests share
 * the fixture's ssl_, which SetUp points at the PKCS#12 file before the body runs. Table-driven
 * cases compare exact text or messages, because the signed XML must keep the caller's bytes and a
 * refusal must give the right reason.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/xml/signature.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "fiscal/dfe/xml_sign_libxml2.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace {

using fiscal::EFiscalDFeException;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Goes in front of the element name in xmlsec1's --id-attr option, which takes the form
// namespace:element.
constexpr const char* kNFeNamespace = "http://www.portalfiscal.inf.br/nfe";

// The facade as the program sets it up for signing: OpenSSL preset, the company's PKCS#12.
class XmlSigning : public testing::Test {
 protected:
  void SetUp() override {
    const auto& c = dfetest::certificates();
    // A fatal failure in SetUp keeps the test body from running, so a problem in making the
    // certificates shows up here and not as a string of signing errors.
    ASSERT_EQ(c.error, "");
    ssl_.SetSSLCryptLib(fiscal::cryOpenSSL);
    ssl_.SetSSLXmlSignLib(fiscal::xsLibXml2);
    ssl_.SetArquivoPFX(c.validPfx.string());
    ssl_.SetSenha(dfetest::kPassword);
  }

  // A plain sale written by the NF-e writer, without signature.
  static std::string unsignedNote() {
    nfetest::TimeZoneByState timeZone;
    fiscal::TNFe nfe = nfetest::notaBase();
    fiscal::TNFeW writer(nfe);
    // GerarXml has to run first: it fills the Gerador from which the text is then read.
    writer.GerarXml();
    return writer.Gerador.ArquivoFormatoXML;
  }

  // "NFe" names the element that receives the Signature, "infNFe" the one whose Id the Reference
  // points at.
  std::string signNote(const std::string& xml) { return ssl_.Assinar(xml, "NFe", "infNFe"); }

  // Folds the result and its message into one string, so that a failed comparison prints the
  // reason for the refusal.
  std::string verdict(const std::string& xml) {
    std::string message;
    const bool ok = ssl_.VerificarAssinatura(xml, message, "infNFe");
    return ok ? "ok" : message;
  }

  // xmlsec1 as the independent oracle, trusting the test authority.
  static testsupport::CommandResult xmlsec(const std::string& xml,
                                           const std::string& idElement = "infNFe") {
    const auto& c = dfetest::certificates();
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "signed.xml", xml);
    std::vector<std::string> command{"xmlsec1", "--verify", "--trusted-pem", c.caPem.string()};
    // xmlsec1 gets no DTD here, so it must be told that Id on this element is an ID attribute;
    // otherwise a reference such as "#NFe35" would find no target. An empty idElement leaves the
    // option out.
    if (!idElement.empty()) {
      command.insert(command.end(), {"--id-attr:Id", std::string(kNFeNamespace) + ":" + idElement});
    }
    // The file comes last, after the options, as xmlsec1 expects.
    command.push_back((dir / "signed.xml").string());
    return testsupport::runCommand(command);
  }

  // Tests change its digest and its hook without restoring them, since googletest builds a new
  // fixture object for each test.
  fiscal::TDFeSSL ssl_;
};

// The text with its first Signature element cut out.
std::string withoutSignature(const std::string& text) {
  // The blank after the name keeps the search from stopping at SignatureValue or SignatureMethod.
  const auto start = text.find("<Signature ");
  const auto end = text.find("</Signature>");
  // Text without a complete signature comes back unchanged, so callers can pass it either way.
  if (start == std::string::npos || end == std::string::npos) return text;
  return text.substr(0, start) + text.substr(end + std::string("</Signature>").size());
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa". The part must not be empty, as an empty one matches at every position.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST_F(XmlSigning, SignedNoteVerifiesWithXmlsecAndOurVerifierAndMatchesTheSchema) {
  // Without xmlsec1 the whole body ends here. Tests that ask haveProgram instead just leave out
  // the oracle and keep their other checks.
  if (!testsupport::requireProgram("xmlsec1")) return;
  const std::string note = unsignedNote();
  const std::string signed_ = signNote(note);

  const auto oracle = xmlsec(signed_);
  EXPECT_EQ(oracle.exitCode, 0) << oracle.errors;
  EXPECT_EQ(verdict(signed_), "ok");
  EXPECT_FALSE(ssl_.CertificadoLido());  // the check leaves the certificate unloaded

  std::string message;
  // The validator's own message is attached, so a schema error can be read from the test output.
  EXPECT_TRUE(
      ssl_.Validar(signed_, (testsupport::schemasDir() / "nfe_v4.00.xsd").string(), message))
      << message;

  // One signature, last child of NFe, pointing at the note's Id; one line, no declaration.
  EXPECT_EQ(count(signed_, "<Signature "), 1);
  EXPECT_TRUE(signed_.ends_with("</Signature></NFe>"));
  EXPECT_THAT(signed_,
              HasSubstr("<Reference URI=\"#" + fiscal::ExtrairURIReferencia(note) + "\">"));
  EXPECT_EQ(signed_.find('\n'), std::string::npos);
  EXPECT_EQ(fiscal::XmlDeclarationOf(signed_), "");
  // The base64 of a DER certificate of ordinary size begins with these letters, so this shows that
  // the element was filled with certificate data.
  EXPECT_THAT(signed_, HasSubstr("<X509Certificate>MII"));
}

// The MSXML choices sign through the libxml2 signer, each with the crypto choice of its preset.
TEST_F(XmlSigning, EverySigningChoiceGivesTheSameSignedNote) {
  const auto& c = dfetest::certificates();
  const std::string note = unsignedNote();
  // An RSA signature of the kind used here (rsa-sha1) has no random part, so the same key over the
  // same note gives the same bytes. That is why the rows below can demand equal text and not
  // merely a valid signature.
  const std::string expected = signNote(note);
  const struct {
    fiscal::TSSLXmlSignLib signing;
    fiscal::TSSLCryptLib crypto;
  } cases[] = {
      {fiscal::xsMsXml, fiscal::cryWinCrypt},
      {fiscal::xsMsXmlCapicom, fiscal::cryCapicom},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.signing);
    fiscal::TDFeSSL ssl;
    ssl.SetSSLCryptLib(row.crypto);
    ssl.SetSSLXmlSignLib(row.signing);
    // Here the certificate is chosen by serial number from a store folder, not from a PKCS#12 path
    // as in SetUp. The outputs can be equal only if both sources give the same key and
    // certificate.
    ssl.PastaCertificados = c.store.string();
    ssl.SetNumeroSerie(dfetest::kValidSerial);
    ssl.SetSenha(dfetest::kPassword);
    EXPECT_EQ(ssl.Assinar(note, "NFe", "infNFe"), expected);
  }
  // One run of the oracle is enough, since each row was compared with this same text.
  if (testsupport::requireProgram("xmlsec1")) {
    const auto oracle = xmlsec(expected);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.errors;
  }
}

// Calls the signer's insertion step alone, before any digest or signature is computed. The fourth
// row separates two rules: the template goes before the last </evento>, while its reference takes
// E1 from the first one. Everything after the element's closing tag is dropped, which is why
// </lote> is absent from the expected text.
TEST_F(XmlSigning, TemplateGoesBeforeTheLastClosingTagOfTheDocumentElement) {
  const std::string note = R"(<NFe><infNFe Id="NFe35">a</infNFe></NFe>)";
  const struct {
    const char* name;
    std::string xml;
    bool x509;
    // An empty idAttr stands for "Id", as the rows with NFe35 show; the evento row has to pass
    // "id" because the attribute name is matched in that spelling.
    std::string docElement, idAttr;
    fiscal::TSSLDgst digest;
    std::string expected;  // empty: refused
  } cases[] = {
      {"a note", note, false, "NFe", "", fiscal::dgstSHA1,
       R"(<NFe><infNFe Id="NFe35">a</infNFe>)" + fiscal::MontarElementoSignature("NFe35", false) +
           "</NFe>"},
      {"with certificate data and SHA-256", note, true, "NFe", "", fiscal::dgstSHA256,
       R"(<NFe><infNFe Id="NFe35">a</infNFe>)" +
           fiscal::MontarElementoSignature("NFe35", true, "", fiscal::dgstSHA256) + "</NFe>"},
      {"text after the element dropped", note + "<!-- fim -->", false, "NFe", "", fiscal::dgstSHA1,
       R"(<NFe><infNFe Id="NFe35">a</infNFe>)" + fiscal::MontarElementoSignature("NFe35", false) +
           "</NFe>"},
      {"the last of two elements", R"(<lote><evento id="E1">1</evento><evento>2</evento></lote>)",
       false, "evento", "id", fiscal::dgstSHA1,
       R"(<lote><evento id="E1">1</evento><evento>2)" +
           fiscal::MontarElementoSignature("E1", false) + "</evento>"},
      {"no closing tag", "<NFe/>", false, "NFe", "", fiscal::dgstSHA1, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The digest is a setting of the facade and not an argument of the insertion, so it must be in
    // place before the signer is called.
    ssl_.SSLDgst = row.digest;
    const auto& signer = ssl_.SSLXmlSignClass();
    // "<NFe/>" holds no "</NFe>" to insert before, and the exception names the tag that was looked
    // for.
    if (row.expected.empty()) {
      EXPECT_THAT(
          [&] {
            signer.InserirSignatureElement(row.xml, row.x509, row.docElement, "", row.idAttr);
          },
          ThrowsMessage<EFiscalDFeException>("Não encontrei final do elemento: </NFe>"));
    } else {
      EXPECT_EQ(signer.InserirSignatureElement(row.xml, row.x509, row.docElement, "", row.idAttr),
                row.expected);
    }
  }
}

// Line breaks go from the whole text, but blanks are removed only inside the base64 values:
// "AB\r\n CD" becomes "ABCD", while "<b> c </b>" keeps its spaces. A certificate passed in is
// ignored when the text has no signature value, as the last row shows.
TEST(XmlSignedText, AdjustedToOneLineWithTheGivenCertificate) {
  // Left open on purpose: the rows add their own KeyInfo and the closing </Signature>.
  const std::string signature =
      "<Signature><SignedInfo a=\"x y\"/><SignatureValue>AB\r\n CD</SignatureValue>";
  const struct {
    const char* name;
    std::string xml, certificate, expected;
  } cases[] = {
      {"declaration of another encoding removed, line breaks too",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>\n<b c=\"d e\"/></a>", "",
       "<a><b c=\"d e\"/></a>"},
      {"UTF-8 declaration kept", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", "",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"},
      {"certificate replaces the X509Data content",
       signature +
           "<KeyInfo><X509Data><X509Certificate>VE\r\nLHO</X509Certificate><X509Certificate>"
           "OUTRO</X509Certificate></X509Data></KeyInfo></Signature>",
       "NOVO",
       "<Signature><SignedInfo a=\"x y\"/><SignatureValue>ABCD</SignatureValue><KeyInfo><X509Data>"
       "<X509Certificate>NOVO</X509Certificate></X509Data></KeyInfo></Signature>"},
      {"certificate fills an empty KeyInfo", signature + "<KeyInfo></KeyInfo></Signature>", "NOVO",
       "<Signature><SignedInfo a=\"x y\"/><SignatureValue>ABCD</SignatureValue><KeyInfo><X509Data>"
       "<X509Certificate>NOVO</X509Certificate></X509Data></KeyInfo></Signature>"},
      {"without a certificate only the last one stays",
       signature + "<KeyInfo><X509Data><X509Certificate>A A</X509Certificate><X509Certificate>B B"
                   "</X509Certificate></X509Data></KeyInfo></Signature>",
       "",
       "<Signature><SignedInfo a=\"x y\"/><SignatureValue>ABCD</SignatureValue><KeyInfo><X509Data>"
       "<X509Certificate>BB</X509Certificate></X509Data></KeyInfo></Signature>"},
      {"no signature value", "<a>\r\n<b> c </b></a>", "NOVO", "<a><b> c </b></a>"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fiscal::TDFeSSLXmlSignClass::AjustarXMLAssinado(row.xml, row.certificate),
              row.expected);
  }
}

TEST_F(XmlSigning, SigningAgainReplacesTheSignatureAndKeepsTheCallersDeclaration) {
  const std::string declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";
  const std::string once = signNote(declaration + unsignedNote());
  // A different digest for the second signing tells the two signatures apart: finding rsa-sha256
  // below proves that the signature was made anew and the old one not simply kept.
  ssl_.SSLDgst = fiscal::dgstSHA256;
  const std::string twice = signNote(once);

  // The declaration must come back byte for byte, including its lowercase "utf-8", with the
  // document element directly after it.
  EXPECT_TRUE(twice.starts_with(declaration + "<NFe"));
  EXPECT_EQ(count(twice, "<Signature "), 1);
  EXPECT_THAT(twice, HasSubstr("xmldsig-more#rsa-sha256"));
  EXPECT_EQ(verdict(twice), "ok");
  if (testsupport::haveProgram("xmlsec1")) {
    const auto oracle = xmlsec(twice);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.errors;
  }
}

// Each row spoils one property of a valid signed note and names the reason expected. The rows that
// edit SignedInfo also invalidate the SignatureValue, yet they expect the structural message, so
// the verifier must look at references and transforms before it checks the signature value. The
// row with a document type is well-formed XML and is still expected to fail like unparsable text.
TEST_F(XmlSigning, AlteredOrMisdirectedSignaturesFailAsVerdicts) {
  const std::string signed_ = signNote(unsignedNote());
  const std::string id = fiscal::ExtrairURIReferencia(signed_);
  // Checks that the text to replace is there, so a change in the sample note cannot turn a
  // tampering row into a test of the untouched note. On a miss it returns the text as it was,
  // because std::string::replace would throw for npos.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> tamper;
    const char* verdict;
  } cases[] = {
      {"value changed inside infNFe",
       [&](const std::string& s) { return replaced(s, "<vNF>125.00</vNF>", "<vNF>925.00</vNF>"); },
       "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado"},
      {"reference to another element",
       [&](const std::string& s) {
         // The new target is given a matching Id in the next step, so the reference does resolve;
         // it is refused because it leads to an element other than infNFe.
         std::string t = replaced(s, "URI=\"#" + id + "\"", "URI=\"#outro\"");
         return replaced(t, "<ide>", "<ide Id=\"outro\">");
       },
       "Referência da assinatura \"#outro\" não aponta para o elemento \"infNFe\""},
      {"the note's Id repeated on another element",
       [&](const std::string& s) { return replaced(s, "<ide>", "<ide Id=\"" + id + "\">"); },
       "não aponta para o elemento \"infNFe\""},
      {"an extra transform",
       [&](const std::string& s) {
         // The existing transforms stay in place and one more follows them, so the refusal comes
         // from the addition and not from a missing entry.
         return replaced(s, "</Transforms>",
                         "<Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\">"
                         "</Transform></Transforms>");
       },
       "Assinatura com transformações inesperadas"},
      {"two references",
       [&](const std::string& s) {
         // Copies the existing Reference, so neither of the two is wrong in itself and only their
         // number is.
         const std::string reference = fiscal::TextBetween(s, "<Reference", "</Reference>", true);
         return replaced(s, "</SignedInfo>", reference + "</SignedInfo>");
       },
       "SignedInfo deve ter um único Reference"},
      {"signature value of another content",
       [&](const std::string& s) {
         const std::string value = fiscal::InnerElementText(s, "SignatureValue");
         // Overwrites the first four base64 characters, which are three bytes of the signature.
         // The length and the encoding stay valid and the digest still matches, leaving the key
         // check as the one that fails.
         return replaced(s, value, "AAAA" + value.substr(4));
       },
       "SignatureValue não confere"},
      {"no signature",
       [&](const std::string& s) { return s.substr(0, s.find("<Signature ")) + "</NFe>"; },
       "Erro: Falha ao localizar o nó de Assinatura"},
      {"not XML", [](const std::string&) { return std::string("<NFe><infNFe>"); },
       "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
      {"a document type with an entity",
       [&](const std::string& s) { return "<!DOCTYPE NFe [<!ENTITY x \"y\">]>" + s; },
       "Erro: Falha ao interpretar o XML \"xmlParseDoc\""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string tampered = row.tamper(signed_);
    // The expected text may be just a part of the message, hence the substring match.
    EXPECT_THAT(verdict(tampered), HasSubstr(row.verdict));
    // A failed check must leave the certificate unloaded too, just as a successful one does.
    EXPECT_FALSE(ssl_.CertificadoLido());
  }
}

// Whether a signature still names its element as it stands, without the certificate: what tells
// a signed note changed afterwards.
TEST_F(XmlSigning, TheDigestOfASignatureTellsAChangedElement) {
  const std::string signed_ = signNote(unsignedNote());
  std::string changed = signed_;
  // 17 is the length of "<vNF>125.00</vNF>": 5 for the start tag, 6 for the number and 6 for the
  // end tag.
  changed.replace(changed.find("<vNF>125.00</vNF>"), 17, "<vNF>925.00</vNF>");
  std::string outside = signed_;  // a change outside infNFe: the signed element is intact
  // Replacing zero characters inserts the comment before the Signature, between it and the signed
  // element.
  outside.replace(outside.find("<Signature "), 0, "<!-- -->");
  const struct {
    const char* name;
    std::string text;
    bool holds;
  } cases[] = {
      {"as signed", signed_, true},
      {"changed inside infNFe", changed, false},
      {"changed outside infNFe", outside, true},
      {"without a signature", unsignedNote(), false},
  };
  // Signing has used the certificate, so it is unloaded first; otherwise the final expectation
  // could not tell whether the digest checks had loaded it.
  ssl_.DescarregarCertificado();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fiscal::DigestDaAssinaturaConfere(ssl_, c.text, "infNFe"), c.holds);
  }
  EXPECT_FALSE(ssl_.CertificadoLido()) << "digests need no certificate";
}

// An empty URI in a Reference means the whole document that holds the signature. The item elements
// have no Id to point at, so the signer falls back to this form, and the verifier must accept it
// for the same element name.
TEST_F(XmlSigning, ElementWithoutIdIsSignedAsTheWholeDocument) {
  const std::string xml = "<lote xmlns=\"urn:teste\"><item>1</item><item>2</item></lote>";
  const std::string signed_ = ssl_.Assinar(xml, "lote", "item");
  EXPECT_THAT(signed_, HasSubstr("<Reference URI=\"\">"));
  std::string message;
  EXPECT_TRUE(ssl_.VerificarAssinatura(signed_, message, "item")) << message;
  if (testsupport::haveProgram("xmlsec1")) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "signed.xml", signed_);
    // Runs xmlsec1 directly and without --id-attr, as an empty URI needs no ID lookup.
    const auto oracle = testsupport::runCommand({"xmlsec1", "--verify", "--trusted-pem",
                                                 dfetest::certificates().caPem.string(),
                                                 (dir / "signed.xml").string()});
    EXPECT_EQ(oracle.exitCode, 0) << oracle.errors;
  }
}

TEST_F(XmlSigning, SignatureGoesIntoTheDocumentElementAndTheTextKeepsItsOwnBytes) {
  // What goes around the signed element is the input's own text: quotes, character references,
  // empty-element tags, line breaks and the namespaces and xml:* attributes in scope.
  const std::string nfe = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
  // This sample already carries a signature, and its NFe sits inside a larger document, so it
  // covers both replacing a signature and leaving the text after </NFe> alone.
  const std::string authorised =
      testsupport::readFile(testsupport::testDataDir() / "nfe_writer" / "authorised_400.xml");
  const struct {
    const char* name;
    std::string xml;
    // Includes the line breaks and blanks between </infNFe> and the closing tag, which shows that
    // the signature goes directly before </NFe> and that this white space is kept.
    std::string expectedBeforeSignature;  // the text that must come just before the Signature
  } cases[] = {
      {"note from the writer", unsignedNote(), "</infNFe>"},
      {"own quoting and references",
       nfe + "<infNFe Id='NFe1' versao=\"4.00\"><a/><b>D&#39;AGUA &amp; &quot;X&quot;</b>\r\n"
             "<c  x = \"1\" ></c ></infNFe>\n</NFe >",
       "</infNFe>\n"},
      {"namespaces and language in scope",
       "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xml:lang=\"pt-BR\">"
       "<infNFe Id=\"NFe2\"><x>1</x></infNFe></NFe>",
       "</infNFe>"},
      {"note with its protocol: the signature stays inside NFe",
       fiscal::StripXmlDeclaration(authorised), "</infNFe>\n    \n  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signed_ = signNote(c.xml);
    EXPECT_EQ(count(signed_, "<Signature "), 1);
    EXPECT_THAT(signed_, HasSubstr(c.expectedBeforeSignature + "<Signature "));
    // The tag is left without its ">" because one row closes the element as "</NFe >".
    EXPECT_THAT(signed_, HasSubstr("</Signature></NFe"));
    EXPECT_EQ(verdict(signed_), "ok");
    if (testsupport::haveProgram("xmlsec1")) {
      const auto oracle = xmlsec(signed_);
      EXPECT_EQ(oracle.exitCode, 0) << oracle.errors;
    }
    // Apart from the signature (and the one the protocol's note carried), nothing changed.
    const std::string before = fiscal::StripXmlDeclaration(c.xml);
    const std::string expected =
        before.find("<Signature ") != std::string::npos ? withoutSignature(before) : before;
    // Compares from the first "<" to the last ">", since white space around the document is not
    // kept: from "\n<a/>\n" the offsets 1 and 4 give a length of 4, "<a/>".
    EXPECT_EQ(withoutSignature(signed_),
              expected.substr(expected.find('<'), expected.rfind('>') + 1 - expected.find('<')));
  }
}

// Goes further than mutual verification: two programs given one template and one key must arrive
// at the same digest and signature values. Equal digests show that both canonicalise infNFe alike,
// and equal signature values show the same for SignedInfo.
TEST_F(XmlSigning, SignatureValueEqualsXmlsecsOverTheSameTemplateAndKey) {
  if (!testsupport::requireProgram("xmlsec1")) return;
  const std::string note = unsignedNote();
  const std::string ours = signNote(note);

  // The same template, unfilled, where our signer puts it; xmlsec1 fills it with the same key.
  std::string unfilled = note;
  // rfind picks the last closing tag, the same place the signer uses. The position matters because
  // the namespaces in scope there enter the canonical form of SignedInfo.
  unfilled.insert(unfilled.rfind("</NFe>"),
                  fiscal::MontarElementoSignature(fiscal::ExtrairURIReferencia(note), true));
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "template.xml", unfilled);
  const auto signedByXmlsec = testsupport::runCommand(
      {"xmlsec1", "--sign", "--pkcs12", dfetest::certificates().validPfx.string(), "--pwd",
       dfetest::kPassword, "--id-attr:Id", std::string(kNFeNamespace) + ":infNFe", "--output",
       (dir / "signed.xml").string(), (dir / "template.xml").string()});
  ASSERT_EQ(signedByXmlsec.exitCode, 0) << signedByXmlsec.errors;
  const std::string theirs = testsupport::readFile(dir / "signed.xml");
  // Drops line breaks and blanks before comparing, as xmlsec1 wraps its base64 over several lines
  // while our text stays on one.
  const auto value = [](const std::string& xml, const char* element) {
    std::string text = fiscal::InnerElementText(xml, element);
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    return text;
  };
  for (const char* element : {"DigestValue", "SignatureValue"}) {
    SCOPED_TRACE(element);
    // Without this check, two missing elements would both give an empty text and compare as equal.
    EXPECT_FALSE(value(ours, element).empty());
    EXPECT_EQ(value(ours, element), value(theirs, element));
  }
}

TEST_F(XmlSigning, SchemaValidationAnswersWithTheLastError) {
  testsupport::TempDir dir;
  const std::string schema = (testsupport::schemasDir() / "nfe_v4.00.xsd").string();
  // The root is never closed, so this file exists but cannot be read as a schema.
  testsupport::writeFile(dir / "quebrado.xsd", "<xs:schema xmlns:xs=\"nada\">");
  std::string message;
  EXPECT_FALSE(ssl_.Validar(unsignedNote(), schema, message));  // the signature is required
  EXPECT_THAT(message, HasSubstr(" - "));
  EXPECT_THAT(message, HasSubstr("Signature"));
  // The same message variable is passed to each call, and the exact comparison below shows that
  // the earlier text is replaced and not added to.
  EXPECT_FALSE(ssl_.Validar("<NFe", schema, message));
  EXPECT_EQ(message, "Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
  EXPECT_FALSE(ssl_.Validar("<NFe/>", (dir / "quebrado.xsd").string(), message));
  EXPECT_EQ(message, "Erro: Schema inválido");
  // Two kinds of failure are kept apart: an unreadable document or schema returns false with a
  // message, while an empty path or a file that does not exist throws.
  EXPECT_THAT([&] { ssl_.Validar("<NFe/>", "", message); },
              ThrowsMessage<EFiscalDFeException>("Arquivo de Schema não especificado"));
  EXPECT_THAT([&] { ssl_.Validar("<NFe/>", (dir / "nenhum.xsd").string(), message); },
              ThrowsMessage<EFiscalDFeException>(HasSubstr("Não encontrado")));
}

TEST_F(XmlSigning, HookThatChangesTheTextSignsInsteadOfTheStrategy) {
  // The hook gets the text by reference, and auto... takes its other arguments whatever they are.
  // Once it changes the text, its result is returned as it stands, even with no Signature in it.
  ssl_.AntesDeAssinar = [](std::string& xml, auto...) { xml = "<assinado/>"; };
  EXPECT_EQ(signNote("<NFe/>"), "<assinado/>");
  // A hook that leaves the text alone does not count as having signed, so the normal signing still
  // runs.
  ssl_.AntesDeAssinar = [](std::string&, auto...) {};
  EXPECT_EQ(count(signNote(unsignedNote()), "<Signature "), 1);
}

TEST_F(XmlSigning, UnknownSignatureAlgorithmIsRefused) {
  std::string signed_ = signNote(unsignedNote());
  const std::string from = "xmldsig#rsa-sha1";
  // Changes the algorithm name in the signature method alone. Unlike the tampered notes, which
  // yield a verdict, an algorithm that is not supported raises an exception, and its message
  // quotes the part after the "#".
  signed_.replace(signed_.find(from), from.size(), "xmldsig#dsa-sha1");
  std::string message;
  EXPECT_THAT([&] { ssl_.VerificarAssinatura(signed_, message, "infNFe"); },
              ThrowsMessage<EFiscalDFeException>("Digest Algorithm, \"dsa-sha1\" não suportado"));
}

}  // namespace
