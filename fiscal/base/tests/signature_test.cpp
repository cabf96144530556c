/*
 * Checks how the XML-Signature element is written, by TSignature from filled-in values and by
 * MontarElementoSignature as an empty template, and how text is searched for the Id to sign or for
 * an existing signature. Exact text is compared where layout matters. Elsewhere the output is
 * parsed with libxml2 and queried through XPath, so those checks hold whatever the spacing. One
 * test has openssl make a real certificate.
 */
#include "fiscal/base/xml/signature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <string>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "testsupport/process.h"

namespace fiscal {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// Lets unique_ptr release the whole tree with the libxml2 call that matches xmlReadMemory. Nodes
// found in the tree die with it, so the owner must outlive every query.
struct DocumentDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

// Returns null for text that is not well formed, which the tests use as their check. The options
// forbid network access and keep libxml2 from printing errors, so a failure shows up only through
// the pointer.
Document parse(const std::string& xml) {
  return Document(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "signature.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// Changes only the pointer type, since xmlChar is an unsigned char. The result is valid as long as
// the text it was given.
const xmlChar* xmlText(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

// The values of every node the XPath expression selects; "ds" is the XML-Signature namespace.
std::vector<std::string> select(xmlDoc* document, const char* expression) {
  std::vector<std::string> values;
  xmlXPathContext* context = xmlXPathNewContext(document);
  // XPath 1.0 matches a name without prefix only against elements in no namespace. The signature
  // elements live in a default namespace, so without this prefix the queries would find nothing.
  xmlXPathRegisterNs(context, xmlText("ds"), xmlText("http://www.w3.org/2000/09/xmldsig#"));
  xmlXPathObject* result = xmlXPathEvalExpression(xmlText(expression), context);
  // An expression that fails and one that selects nothing both leave the list empty; the
  // ElementsAre checks in the tests then fail on either.
  if (result != nullptr && result->nodesetval != nullptr) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      // Returns an allocated copy, for attributes as well as elements, which must go back through
      // xmlFree. The string made on the next line keeps its own copy.
      xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
      xmlFree(text);
    }
  }
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return values;
}

// A real certificate's Base64 text, made by openssl (about 1.8 k characters for RSA 4096).
std::string realCertificateBase64() {
  // The private key is thrown away because only the certificate text is needed, and -nodes avoids
  // a passphrase prompt that would stall the run.
  const auto made = testsupport::runCommand(
      {"openssl", "req", "-x509", "-newkey", "rsa:4096", "-nodes", "-keyout", "/dev/null", "-subj",
       "/CN=EMPRESA TESTE:11222333000181", "-days", "1", "-outform", "PEM"});
  std::string base64;
  bool inside = false;
  std::size_t start = 0;
  while (start < made.output.size()) {
    std::size_t end = made.output.find('\n', start);
    // A last line without a newline still counts and runs to the end of the output.
    if (end == std::string::npos) end = made.output.size();
    const std::string line = made.output.substr(start, end - start);
    // The marker lines only switch the flag and are not copied, so text outside the PEM block is
    // skipped. Without a BEGIN line the result stays empty, and the size check in the calling test
    // fails.
    if (line.starts_with("-----BEGIN")) {
      inside = true;
    } else if (line.starts_with("-----END")) {
      inside = false;
    } else if (inside) {
      // Joined without line breaks, because the certificate is later compared as one unbroken
      // text.
      base64 += line;
    }
    start = end + 1;
  }
  return base64;
}

// Compares the whole text, since white space inside SignedInfo is part of what gets signed. No
// digest is chosen here, and the element names the SHA-1 algorithms. The URI is written as given,
// so the caller supplies the # itself.
TEST(Signature, WritesTheSignatureElementOnOneLine) {
  TSignature signature;
  signature.URI = "#NFe35";
  signature.DigestValue = "ZGln";
  signature.SignatureValue = "c2ln";
  signature.X509Certificate = "Y2VydA==";
  ASSERT_TRUE(signature.GerarXML());
  EXPECT_EQ(
      signature.Gerador.ArquivoFormatoXML,
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
      "<Reference URI=\"#NFe35\"><Transforms>"
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
      "<DigestValue>ZGln</DigestValue></Reference></SignedInfo>"
      "<SignatureValue>c2ln</SignatureValue><KeyInfo><X509Data>"
      "<X509Certificate>Y2VydA==</X509Certificate></X509Data></KeyInfo></Signature>");
}

// Each level indents by three blanks and each line ends in CR LF. The expected text fixes
// DigestValue at twelve blanks, although its sibling DigestMethod has nine.
TEST(Signature, IndentsTheElementByItsIgnoreList) {
  TSignature signature;
  signature.Gerador.Opcoes.IdentarXML = true;
  signature.URI = "#NFe35";
  signature.DigestValue = "d";
  signature.SignatureValue = "s";
  signature.X509Certificate = "c";
  ASSERT_TRUE(signature.GerarXML());
  EXPECT_EQ(signature.Gerador.ArquivoFormatoXML,
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">\r\n"
            "   <SignedInfo>\r\n"
            "      <CanonicalizationMethod "
            "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\r\n"
            "      <SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>\r\n"
            "      <Reference URI=\"#NFe35\">\r\n"
            "         <Transforms>\r\n"
            "            <Transform "
            "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>\r\n"
            "            <Transform "
            "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>\r\n"
            "         </Transforms>\r\n"
            "         <DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>\r\n"
            "            <DigestValue>d</DigestValue>\r\n"
            "      </Reference>\r\n"
            "   </SignedInfo>\r\n"
            "   <SignatureValue>s</SignatureValue>\r\n"
            "   <KeyInfo>\r\n"
            "      <X509Data>\r\n"
            "         <X509Certificate>c</X509Certificate>\r\n"
            "      </X509Data>\r\n"
            "   </KeyInfo>\r\n"
            "</Signature>\r\n");
  // The level must be back at zero, or the next element written by the same generator would start
  // indented.
  EXPECT_EQ(signature.Gerador.Opcoes.FNivelIdentacao, 0);
  EXPECT_NE(parse(signature.Gerador.ArquivoFormatoXML), nullptr);
}

// Missing values do not make GerarXML return false, and their elements stay in place as open and
// close pairs instead of being left out.
TEST(Signature, EmptyValuesAreWrittenAsEmptyElements) {
  TSignature signature;
  ASSERT_TRUE(signature.GerarXML());
  const std::string& xml = signature.Gerador.ArquivoFormatoXML;
  EXPECT_THAT(xml, HasSubstr("<Reference URI=\"\">"));
  EXPECT_THAT(xml, HasSubstr("<DigestValue></DigestValue>"));
  EXPECT_THAT(xml, HasSubstr("<SignatureValue></SignatureValue>"));
  EXPECT_THAT(xml, HasSubstr("<X509Certificate></X509Certificate>"));
}

TEST(Signature, ARealCertificateIsWrittenWholeWithoutAlert) {
  // Comes first because the certificate below is made by this program; without it the test would
  // fail later with a less clear message.
  ASSERT_TRUE(testsupport::haveProgram("openssl"));
  TSignature signature;
  signature.URI = "#NFe35";
  // 28 characters is the Base64 length of a 20-byte SHA-1 digest: 20 bytes make 7 groups of 3, the
  // last one padded, at 4 characters each. The 684 below follows in the same way from the 512
  // bytes of an RSA 4096 signature, which make 171 groups.
  signature.DigestValue = std::string(28, 'A');
  signature.SignatureValue = std::string(684, 'B');  // RSA 4096
  signature.X509Certificate = realCertificateBase64();
  ASSERT_GT(signature.X509Certificate.size(), 1500u);
  EXPECT_TRUE(signature.GerarXML());
  // The certificate is far longer than the other values, so this shows that its length raises no
  // alert.
  EXPECT_THAT(signature.Gerador.ListaDeAlertas, IsEmpty());

  const Document document = parse(signature.Gerador.ArquivoFormatoXML);
  ASSERT_NE(document, nullptr);
  // ElementsAre also demands exactly one match, so a repeated or split certificate element would
  // fail.
  EXPECT_THAT(select(document.get(), "//ds:X509Certificate"),
              ElementsAre(signature.X509Certificate));
  EXPECT_THAT(select(document.get(), "//ds:Reference/@URI"), ElementsAre("#NFe35"));
  EXPECT_THAT(select(document.get(), "//ds:SignatureMethod/@Algorithm"),
              ElementsAre("http://www.w3.org/2000/09/xmldsig#rsa-sha1"));
  EXPECT_THAT(select(document.get(), "//ds:Transform/@Algorithm"),
              ElementsAre("http://www.w3.org/2000/09/xmldsig#enveloped-signature",
                          "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"));
}

// MD5 has no algorithm names of its own here and gets those of SHA-1. The SHA-2 rows mix two
// namespaces, xmldsig-more for the signature method and xmlenc for the digest method, so one
// cannot be derived from the other by swapping the ending.
TEST(Signature, TemplatesNameTheAlgorithmsOfTheDigest) {
  const struct {
    TSSLDgst digest;
    const char* signatureMethod;
    const char* digestMethod;
  } cases[] = {
      {dgstSHA1, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
       "http://www.w3.org/2000/09/xmldsig#sha1"},
      {dgstMD5, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
       "http://www.w3.org/2000/09/xmldsig#sha1"},
      {dgstSHA256, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
       "http://www.w3.org/2001/04/xmlenc#sha256"},
      {dgstSHA512, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
       "http://www.w3.org/2001/04/xmlenc#sha512"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signatureMethod);
    // The identifier goes in without #, which the template adds. The third argument is pasted into
    // the opening tag as it stands, hence its leading blank.
    const std::string xml = MontarElementoSignature("NFe35", true, " Id=\"Ass1\"", c.digest);
    const Document document = parse(xml);
    ASSERT_NE(document, nullptr) << xml;
    EXPECT_THAT(select(document.get(), "/ds:Signature/@Id"), ElementsAre("Ass1"));
    EXPECT_THAT(select(document.get(), "//ds:SignatureMethod/@Algorithm"),
                ElementsAre(c.signatureMethod));
    EXPECT_THAT(select(document.get(), "//ds:DigestMethod/@Algorithm"),
                ElementsAre(c.digestMethod));
    EXPECT_THAT(select(document.get(), "//ds:CanonicalizationMethod/@Algorithm"),
                ElementsAre("http://www.w3.org/TR/2001/REC-xml-c14n-20010315"));
    EXPECT_THAT(select(document.get(), "//ds:Reference/@URI"), ElementsAre("#NFe35"));
    // One empty text means the element exists once and waits for its value; a missing element
    // would give an empty list.
    EXPECT_THAT(select(document.get(), "//ds:X509Data/ds:X509Certificate"), ElementsAre(""));
  }
}

// An empty identifier must not leave a lone # in the URI. Without the certificate block KeyInfo
// stays as an empty pair. The template also writes a blank before the closing slash, which
// TSignature does not.
TEST(Signature, TemplateWithoutUriOrCertificate) {
  const std::string xml = MontarElementoSignature("", false);
  EXPECT_THAT(xml, HasSubstr("<Reference URI=\"\">"));
  EXPECT_THAT(xml, HasSubstr("<KeyInfo></KeyInfo></Signature>"));
  EXPECT_THAT(xml, HasSubstr("<CanonicalizationMethod "
                             "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"));
  EXPECT_NE(parse(xml), nullptr);
}

// The inputs are unclosed fragments, so the search has to work on plain text and not on a parsed
// tree. An empty attribute name means Id, and either kind of quote is accepted. A match inside a
// longer name such as xId must be passed over, and the search goes on to the real one. The result
// has no # in front.
TEST(Signature, FindsTheIdToSign) {
  const struct {
    const char* name;
    const char* xml;
    const char* idAttr;
    const char* uri;
  } cases[] = {
      {"infNFe", "<NFe><infNFe versao=\"4.00\" Id=\"NFe35191122\">", "", "NFe35191122"},
      {"no Id", "<NFe><infNFe versao=\"4.00\">", "", ""},
      {"apostrophes", "<infEvento Id='ID1101113519'>", "", "ID1101113519"},
      {"blanks around =", "<infInut Id = \"ID35\">", "", "ID35"},
      {"name inside another name", "<a xId=\"x\" Id=\"y\">", "", "y"},
      {"only inside another name", "<a xId=\"x\">", "", ""},
      {"other attribute name", "<a Id=\"x\" ref=\"y\">", "ref", "y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtrairURIReferencia(c.xml, c.idAttr), c.uri);
  }
}

// An absent attribute gives an empty result, but one that is found without a proper value raises.
// The message tells which quote is missing: the opening one, also when the text ends right after
// the equals sign, or the closing one.
TEST(Signature, MissingQuotesOfTheIdRaise) {
  EXPECT_THAT([] { ExtrairURIReferencia("<a Id=NFe1>"); },
              ThrowsMessage<EFiscalDFeException>("Não encontrei inicio do URI: aspas inicial"));
  EXPECT_THAT([] { ExtrairURIReferencia("<a Id="); },
              ThrowsMessage<EFiscalDFeException>("Não encontrei inicio do URI: aspas inicial"));
  EXPECT_THAT([] { ExtrairURIReferencia("<a Id=\"NFe1>"); },
              ThrowsMessage<EFiscalDFeException>("Não encontrei inicio do URI: aspas final"));
}

// The answer depends on the element name in any letter case. Neither the namespace nor the content
// matters: the first row has a made-up namespace and no children, and still counts as signed.
TEST(Signature, TellsWhetherATextIsSigned) {
  const struct {
    const char* xml;
    bool signedText;
  } cases[] = {
      {"<NFe><Signature xmlns=\"x\"></Signature></NFe>", true},
      {"<NFe><SIGNATURE></SIGNATURE></NFe>", true},
      {"<NFe><infNFe/></NFe>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(XMLAssinado(c.xml), c.signedText);
  }
}

TEST(Signature, ClearsAndCopiesItsValues) {
  TSignature source;
  source.URI = "#NFe1";
  source.DigestValue = "d";
  source.SignatureValue = "s";
  source.X509Certificate = "c";
  TSignature copy;
  // The source is cleared after this copy, and the values read from the copy at the end show that
  // the two share no storage.
  copy.Assign(source);
  EXPECT_EQ(copy.URI, "#NFe1");
  EXPECT_EQ(copy.X509Certificate, "c");
  source.Clear();
  // Joining the four texts tests them in one comparison: the sum is empty only if each part is.
  EXPECT_EQ(source.URI + source.DigestValue + source.SignatureValue + source.X509Certificate, "");
  EXPECT_EQ(copy.DigestValue + copy.SignatureValue, "ds");
}

}  // namespace
}  // namespace fiscal
