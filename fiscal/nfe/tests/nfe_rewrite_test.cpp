// A note read from another system's XML and written again: counters of every schema width keep
// their digits, no empty element the schema refuses is written, the protocol comes back as the
// authority wrote it, a key is never changed without a word, and a prefixed signature is read.
// Small notes of our own, each showing one fault; the shared set of real notes is read by
// nfe_peer_notes_test.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/nfe_ini.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/proc_nfe.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::Escrita;
using nfetest::momento;
using nfetest::valor;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Replaces in place. The search resumes after the inserted text, so a replacement may contain what
// it replaces, as when "<" becomes "<ds:". `from` must not be empty: an empty string is found at
// every position and the loop would not end. When nothing matches, the text stays as it was
// without a word, which is why some tests assert that the edit took.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  while (at != std::string::npos) {
    text.replace(at, from.size(), to);
    at = text.find(from, at + to.size());
  }
}

// The schema check by xmllint; the messages when the document is not valid.
std::string schemaErrors(const std::string& xml, const std::string& schema) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "nota.xml", xml);
  // --nonet keeps xmllint from fetching anything over the network, and --noout keeps the document
  // itself out of the messages.
  const testsupport::CommandResult result = testsupport::runCommand(
      {"xmllint", "--noout", "--nonet", "--schema", (testsupport::schemasDir() / schema).string(),
       (dir / "nota.xml").string()});
  return result.exitCode == 0 ? "" : result.errors + result.output;
}

// The XML of `nfe` as the writer gives it; the key it computed is then in nfe.infNFe.ID.
std::string escrito(TNFe& nfe) {
  // The alerts go away with the local Escrita; a test that checks them builds its own.
  Escrita escrita(nfe);
  return escrita.gerar();
}

// Errors raised while parsing pass through to the caller, which the refusal test relies on.
TNFe lida(const std::string& xml) {
  TNFe nfe;
  nfe.SetXMLString(xml);
  return nfe;
}

// A signed sale carrying its authorisation protocol.
TNFe notaAutorizada() {
  TNFe nfe = nfetest::notaBase();
  nfetest::assinar(nfe);
  // Written only for its side effect: the key must be in infNFe.ID before the protocol can be made
  // for it. KeepDigits then drops the "NFe" prefix.
  escrito(nfe);
  nfetest::autorizar(nfe, KeepDigits(nfe.infNFe.ID));
  return nfe;
}

TEST(NFeRewrite, CountersOfTwelveAndFifteenDigitsKeepThemWithoutAWord) {
  TNFe nfe = nfetest::notaBase();
  TIPI& ipi = nfe.Det.Items(0).Imposto.IPI;
  ipi.CST = ipi52;
  ipi.cEnq = "999";
  ipi.cSelo = "SELO1";
  // Twelve digits, beyond the 2147483647 of a 32-bit integer, so a narrower type anywhere on the
  // way would show up as another number.
  ipi.qSelo = 999999999999;
  nfe.Transp.Vol.New().qVol = 99999999999;

  // Written, read and written again: the values are checked both in the fields after reading and
  // in the second XML.
  TNFe copia = lida(escrito(nfe));
  EXPECT_EQ(copia.Det.Items(0).Imposto.IPI.qSelo, 999999999999);
  EXPECT_EQ(copia.Transp.Vol.Items(0).qVol, 99999999999);
  Escrita escrita(copia);
  const std::string xml = escrita.gerar();
  EXPECT_THAT(xml, HasSubstr("<qSelo>999999999999</qSelo>"));
  EXPECT_THAT(xml, HasSubstr("<qVol>99999999999</qVol>"));
  EXPECT_THAT(escrita.alertas(), testing::IsEmpty());

  // The INI form holds them too.
  TNFe daIni;
  LerNFeIni(IniStore::fromText(GerarNFeIniTexto(copia)), TNFeIniPadroes(), daIni);
  EXPECT_EQ(daIni.Det.Items(0).Imposto.IPI.qSelo, 999999999999);
  EXPECT_EQ(daIni.Transp.Vol.Items(0).qVol, 99999999999);
}

TEST(NFeRewrite, ACounterBeyondItsFieldIsWrittenWithAnAlertNamingIt) {
  TNFe nfe = nfetest::notaBase();
  nfe.Transp.Vol.New().qVol = 9999999999999999;  // 16 digits for a field of 15
  Escrita escrita(nfe);
  // An oversized counter is neither cut nor dropped: all 16 digits reach the XML, and the alert is
  // the only sign that the field's 15 were exceeded.
  EXPECT_THAT(escrita.gerar(), HasSubstr("<qVol>9999999999999999</qVol>"));
  EXPECT_THAT(escrita.alertas(),
              Contains("X27/qVol(Quantidade de volumes transportados) - Tamanho maior que o "
                       "máximo permitido [9999999999999999]"));
}

TEST(NFeRewrite, ANumberBeyondAnIntFieldIsRefusedNamingIt) {
  TNFe nfe = nfetest::notaBase();
  std::string xml = escrito(nfe);
  replaceAll(xml, "<nNF>1001</nNF>", "<nNF>99999999999</nNF>");
  // The parse sits in a lambda so that the matcher runs it and catches the exception.
  EXPECT_THAT([&] { lida(xml); },
              testing::ThrowsMessage<EConvertError>(HasSubstr("99999999999' is not a valid "
                                                              "integer value (<nNF>)")));
  // The number is put back first, so that the second refusal can only come from <cUF>. This one is
  // about text that is no number at all, the first about a number too large.
  replaceAll(xml, "<nNF>99999999999</nNF>", "<nNF>1001</nNF>");
  replaceAll(xml, "<cUF>35</cUF>", "<cUF>OK</cUF>");
  EXPECT_THAT([&] { lida(xml); },
              testing::ThrowsMessage<EConvertError>(HasSubstr("'OK' is not a valid integer value "
                                                              "(<cUF>)")));
}

// A unit value of 11 integer digits and 10 decimals is more than a double holds.
TEST(NFeRewrite, UnitValuesKeepEveryDigit) {
  TNFe nfe = nfetest::notaBase();
  // This value has 20 significant digits where a double keeps about 17; passing through one would
  // round it to 10000000000. It is given as text for the same reason. The next value, one unit in
  // the tenth decimal, would show a rounding to zero or an exponent form.
  nfe.Det.Items(0).Prod.vUnCom = nfetest::decimal("9999999999.9999999999");
  nfe.Det.Items(0).Prod.vUnTrib = nfetest::decimal("0.0000000001");
  TNFe copia = lida(escrito(nfe));
  const std::string xml = escrito(copia);
  EXPECT_THAT(xml, HasSubstr("<vUnCom>9999999999.9999999999</vUnCom>"));
  EXPECT_THAT(xml, HasSubstr("<vUnTrib>0.0000000001</vUnTrib>"));
}

TEST(NFeRewrite, OptionalElementsWithoutValueAreLeftOut) {
  if (!testsupport::requireProgram("xmllint")) return;
  for (const bool camposObrigatorios : {true, false}) {
    SCOPED_TRACE(camposObrigatorios ? "invoice fields mandatory" : "invoice fields optional");
    TNFe nfe = nfetest::notaBase();
    // The note is changed after this call, which does no harm here: xmllint checks the structure
    // against the schema and does not verify signatures.
    nfetest::assinar(nfe);
    nfe.Cobr.Fat.vOrig = valor("125");
    nfe.Cobr.Fat.vLiq = valor("125");
    nfe.Cobr.Dup.New().vDup = valor("125");   // no number, no due date
    nfe.Transp.veicTransp.placa = "ABC1234";  // no state
    nfe.Dest.xNome.clear();
    Escrita escrita(nfe);
    // The option makes one difference in the expected text: with it on, the discount that was
    // never set is written as <vDesc>0.00</vDesc>; with it off, the element is left out. Both
    // forms must pass the schema.
    escrita.writer.Opcoes.CamposFatObrigatorios = camposObrigatorios;
    const std::string xml = escrita.gerar();
    EXPECT_EQ(nfetest::elemento(xml, "cobr"),
              camposObrigatorios
                  ? "<cobr><fat><vOrig>125.00</vOrig><vDesc>0.00</vDesc><vLiq>125.00</vLiq></fat>"
                    "<dup><vDup>125.00</vDup></dup></cobr>"
                  : "<cobr><fat><vOrig>125.00</vOrig><vLiq>125.00</vLiq></fat>"
                    "<dup><vDup>125.00</vDup></dup></cobr>");
    EXPECT_EQ(nfetest::elemento(xml, "veicTransp"),
              "<veicTransp><placa>ABC1234</placa></veicTransp>");
    EXPECT_THAT(xml, Not(HasSubstr("<xNome/>")));
    // Compared with an empty string rather than tested as a boolean, so that a failure prints
    // xmllint's messages.
    EXPECT_EQ(schemaErrors(xml, "nfe_v4.00.xsd"), "");
    // A value the writer's rule wants is still missed aloud.
    EXPECT_THAT(escrita.alertas(),
                Contains("E04/xNome(Razão Social ou Nome) - Nenhum valor informado"));
  }
}

TEST(NFeRewrite, TheProtocolComesBackAsTheAuthorityWroteIt) {
  TNFe nfe = notaAutorizada();
  std::string xml = escrito(nfe);
  // The Id attribute marks the protocol as the received text: the writer puts no Id on <infProt>
  // when it builds one from the fields, as the last check shows, so finding it again proves the
  // text was kept.
  replaceAll(xml, "<protNFe versao=\"4.00\"><infProt>",
             "<protNFe versao=\"4.00\"><infProt Id=\"ID135260000000001\">");
  const std::string protocolo = TextBetween(xml, "<protNFe", "</protNFe>", true);
  // Without this, an edit that matched nothing would leave a plain protocol and the comparisons
  // below would prove little.
  ASSERT_THAT(protocolo, HasSubstr("Id=\"ID135260000000001\""));

  TNFe copia = lida(xml);
  EXPECT_EQ(copia.procNFe.XML_prot, protocolo);
  Escrita escrita(copia);
  const std::string reescrito = escrita.gerar();
  EXPECT_EQ(TextBetween(reescrito, "<protNFe", "</protNFe>", true), protocolo);
  EXPECT_TRUE(escrita.ok) << testing::PrintToString(escrita.alertas());

  // A protocol that has since changed is written from its fields.
  copia.procNFe.nProt = "135260000000002";
  EXPECT_THAT(escrito(copia), HasSubstr("<infProt><tpAmb>1</tpAmb>"));
}

TEST(NFeRewrite, AKeyReadThatTheFieldsDoNotGiveRaisesAnAlert) {
  TNFe base = nfetest::notaBase();
  const std::string xml = escrito(base);
  const std::string chave = KeepDigits(base.infNFe.ID);  // ...83, check digit 3
  // The first 43 digits stay and only the check digit changes, from 3 to 8.
  const std::string outroDigito = chave.substr(0, 43) + "8";
  const struct {
    const char* name;
    std::string from;
    std::string to;
    std::string lida;  // empty: no alert
  } cases[] = {
      {"the key the fields give", "", "", ""},
      {"another check digit in the Id", "Id=\"NFe" + chave + "\"", "Id=\"NFe" + outroDigito + "\"",
       outroDigito},
      {"another cDV beside the Id", "<cDV>3</cDV>", "<cDV>8</cDV>", outroDigito},
      {"another number in the fields", "<nNF>1001</nNF>", "<nNF>1002</nNF>", chave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string texto = xml;
    if (!c.from.empty()) replaceAll(texto, c.from, c.to);
    TNFe nfe = lida(texto);
    Escrita escrita(nfe);
    escrita.gerar();
    // Taken after gerar(), which has by then replaced the key read with the calculated one.
    const std::string calculada = KeepDigits(nfe.infNFe.ID);
    if (c.lida.empty()) {
      EXPECT_THAT(escrita.alertas(), testing::IsEmpty());
    } else {
      // ElementsAre also demands that this be the only alert.
      EXPECT_THAT(escrita.alertas(),
                  testing::ElementsAre("A03/Id(Chave de acesso) - Chave de acesso informada (" +
                                       c.lida + ") difere da calculada (" + calculada + ")"));
    }
    // The key the writer put there is its own: the next generation says nothing.
    escrita.gerar();
    EXPECT_THAT(escrita.alertas(), testing::IsEmpty());
  }
}

TEST(NFeRewrite, ANoteIsNeverWrappedWithTheProtocolOfAnotherKey) {
  TNFe nfe = notaAutorizada();
  const std::string chave = nfe.procNFe.chNFe;
  // The protocol's key now differs from the note's in its last digit alone, and that must be
  // enough to refuse it.
  nfe.procNFe.chNFe = chave.substr(0, 43) + "0";
  Escrita escrita(nfe);
  const std::string xml = escrita.gerar();
  // The root is the bare <NFe>, without the wrapper that would hold note and protocol together.
  // The note itself is still written in full and serves as XML_NFe below.
  EXPECT_TRUE(xml.starts_with("<NFe ")) << xml.substr(0, 60);
  EXPECT_THAT(xml, Not(HasSubstr("<protNFe")));
  EXPECT_FALSE(escrita.ok);
  EXPECT_THAT(escrita.alertas(),
              testing::ElementsAre("XR01/chNFe(Chave de acesso do protocolo) - Chave do protocolo "
                                   "difere da chave da NF-e"));

  // Nor when the processed note is assembled from the two texts.
  nfe.procNFe.chNFe = chave;
  const std::string protocolo = TextBetween(escrito(nfe), "<protNFe", "</protNFe>", true);
  TProcNFe proc;
  proc.Versao = "4.00";
  proc.XML_NFe = xml;
  proc.XML_prot = protocolo;
  replaceAll(proc.XML_prot, "<chNFe>" + chave, "<chNFe>" + chave.substr(0, 43) + "0");
  EXPECT_FALSE(proc.GerarXML());
  // A refusal leaves no partial document behind for a caller who overlooks the result.
  EXPECT_EQ(proc.Gerador.ArquivoFormatoXML, "");
  EXPECT_THAT(proc.Gerador.ListaDeAlertas,
              Contains(HasSubstr("Chave do protocolo difere da chave da NF-e")));
  // The same object with the matching protocol succeeds, so the refusal came from the key and does
  // not stick to later calls.
  proc.XML_prot = protocolo;
  EXPECT_TRUE(proc.GerarXML());
}

TEST(NFeRewrite, APrefixedSignatureReadsLikeAnUnprefixedOne) {
  TNFe base = nfetest::notaBase();
  nfetest::assinar(base);
  const std::string xml = escrito(base);
  for (const std::string prefixo : {"", "ds:", "ns1:"}) {
    SCOPED_TRACE("prefix '" + prefixo + "'");
    std::string texto = xml;
    if (!prefixo.empty()) {
      const std::string assinatura = TextBetween(xml, "<Signature", "</Signature>", true);
      std::string prefixada = assinatura;
      // The order of these replacements matters. With "ds:", </X> first becomes </ds:X>; prefixing
      // every "<" then makes it <ds:/ds:X>, and the third step turns that back into </ds:X>.
      // Opening tags are touched only by the second step.
      replaceAll(prefixada, "</", "</" + prefixo);
      replaceAll(prefixada, "<", "<" + prefixo);
      replaceAll(prefixada, "<" + prefixo + "/", "</");
      // The declaration takes the prefix without its colon, so xmlns= becomes xmlns:ds=; otherwise
      // the prefix would be bound to no namespace.
      replaceAll(prefixada, "xmlns=", "xmlns:" + prefixo.substr(0, prefixo.size() - 1) + "=");
      replaceAll(texto, assinatura, prefixada);
      // Makes sure that the prefixed form really is what gets read.
      ASSERT_THAT(texto, HasSubstr("<" + prefixo + "DigestValue>"));
    }
    TNFe nfe = lida(texto);
    // The reference is "#" and the whole Id, "NFe" prefix included, not just the digits of the
    // key.
    EXPECT_EQ(nfe.signature.URI, "#" + base.infNFe.ID);
    EXPECT_EQ(nfe.signature.DigestValue, base.signature.DigestValue);
    EXPECT_EQ(nfe.signature.SignatureValue, base.signature.SignatureValue);
    EXPECT_EQ(nfe.signature.X509Certificate, base.signature.X509Certificate);
    // Whatever prefix was read, the signature is written again without one.
    EXPECT_THAT(escrito(nfe), HasSubstr("<SignatureValue>QUJDRA==</SignatureValue>"));
  }
}

}  // namespace
}  // namespace fiscal
