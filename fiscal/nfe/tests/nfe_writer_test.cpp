// The writer's frame and head groups: document root, key, supplement, protocol, identification,
// parties and places, and the alert lines they raise.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"

namespace fiscal {
namespace {

using nfetest::elemento;
using nfetest::Escrita;
using nfetest::momento;
using nfetest::valor;
using testing::HasSubstr;
using testing::Not;

// An infNFe with no protocol gives a bare NFe root. Once procNFe.nProt is filled, the same note is
// wrapped in nfeProc with protNFe after it.
TEST(NFeWriterFrame, RootIsNFeAloneOrNfeProcWithTheProtocol) {
  TNFe nfe = nfetest::notaBase();
  // Escrita works on this very nfe object, not on a copy. Later changes to nfe show up in the next
  // gerar(), and values the writer fills in can be read back from nfe.
  Escrita escrita(nfe);
  std::string xml = escrita.gerar();
  // The expected prefix stops after the note number: state 35, period 2603, CNPJ 11222333000181,
  // model 55, series 001, number 000001001. The rest of the key is left to
  // KeyFillsIdCheckDigitAndNumericCode.
  EXPECT_TRUE(
      xml.starts_with("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe "
                      "versao=\"4.00\" Id=\"NFe3526031122233300018155001000001001"))
      << xml.substr(0, 120);
  EXPECT_TRUE(xml.ends_with("</infNFe></NFe>"));

  // The protocol number is what switches the wrapper on; ProtocolTextsAreEscaped gets a protNFe
  // without setting a status code or a receipt time.
  nfe.procNFe.nProt = "135260000000001";
  nfe.procNFe.cStat = 100;
  nfe.procNFe.dhRecbto = momento(2026, 3, 10, 14, 5, 30);
  xml = escrita.gerar();
  EXPECT_TRUE(
      xml.starts_with("<nfeProc versao=\"4.00\" "
                      "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns="));
  EXPECT_THAT(xml, HasSubstr("</NFe><protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb>"));
  EXPECT_THAT(xml, HasSubstr("<dhRecbto>2026-03-10T14:05:30-03:00</dhRecbto>"
                             "<nProt>135260000000001</nProt>"));
  // The reason was never set, yet its tag is still written, as an open and close pair rather than
  // the short <x/> form that the head groups use for empty values.
  EXPECT_TRUE(
      xml.ends_with("<cStat>100</cStat><xMotivo></xMotivo></infProt></protNFe>"
                    "</nfeProc>"));
}

// A code of 0 counts as unset by itself, but as soon as there is a text it is written as
// <cMsg>0</cMsg>. Likewise a code of 7 without a text brings an empty xMsg, so the two tags appear
// together or not at all.
TEST(NFeWriterFrame, ProtocolMessageIsWrittenWhenEitherPartIsSet) {
  const struct {
    const char* name;
    int cMsg;
    const char* xMsg;
    const char* expected;  // empty: no cMsg/xMsg
  } cases[] = {
      {"neither", 0, "", ""},
      {"text only", 0, "Aviso", "<cMsg>0</cMsg><xMsg>Aviso</xMsg>"},
      {"code only", 7, "", "<cMsg>7</cMsg><xMsg></xMsg>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    nfe.procNFe.nProt = "1";
    nfe.procNFe.cMsg = c.cMsg;
    nfe.procNFe.xMsg = c.xMsg;
    Escrita escrita(nfe);
    const std::string xml = escrita.gerar();
    if (std::string(c.expected).empty()) {
      EXPECT_THAT(xml, Not(HasSubstr("<cMsg>")));
    } else {
      // Joining the neighbouring tags to the expected text also fixes the position: the message
      // pair comes straight after xMotivo and closes infProt.
      EXPECT_THAT(xml, HasSubstr(std::string("</xMotivo>") + c.expected + "</infProt>"));
    }
  }
}

TEST(NFeWriterFrame, ProtocolTextsAreEscaped) {
  TNFe nfe = nfetest::notaBase();
  nfe.procNFe.nProt = "135260000000001";
  // The reason is free text from the authority. An unescaped & or < in it would make the whole
  // document malformed.
  nfe.procNFe.xMotivo = "Rejeicao: A & B <x>";
  Escrita escrita(nfe);
  EXPECT_THAT(escrita.gerar(), HasSubstr("<xMotivo>Rejeicao: A &amp; B &lt;x&gt;</xMotivo>"));
}

// The key is 35 + 2603 + CNPJ + 55 + 001 + 000001001 + emission type 1 + code 12345678 + check
// digit. Weighting the 43 digits 2 to 9 from the right gives 481, which leaves 8 on division by
// 11, so the digit is 11 - 8 = 3.
TEST(NFeWriterFrame, KeyFillsIdCheckDigitAndNumericCode) {
  TNFe nfe = nfetest::notaBase();
  // Before the first generation the note has no ID, so the file name is just its suffix.
  // Afterwards it is the 44 digits of the ID without the leading "NFe".
  EXPECT_EQ(TNFeW(nfe).ObterNomeArquivo(), "-nfe.xml");
  Escrita escrita(nfe);
  escrita.gerar();
  EXPECT_EQ(nfe.infNFe.ID, "NFe35260311222333000181550010000010011123456783");
  EXPECT_EQ(nfe.Ide.cDV, 3);
  EXPECT_EQ(escrita.writer.ObterNomeArquivo(),
            "35260311222333000181550010000010011123456783-nfe.xml");

  // A CNPJ in the Avulsa group takes the emitter's place in the key. It starts at offset 9: 3
  // letters of "NFe", 2 digits of state and 4 of year and month.
  nfe.Avulsa.CNPJ = "44778899000143";
  escrita.gerar();
  EXPECT_EQ(nfe.infNFe.ID.substr(9, 14), "44778899000143");
}

// A numeric code of 0 asks the writer to draw one. The drawn code is stored in nfe, so the second
// run finds it non-zero and builds the same key; without that, each generation would give the note
// a new identity.
TEST(NFeWriterFrame, RandomNumericCodeIsKeptByTheNextGeneration) {
  TNFe nfe = nfetest::notaBase();
  nfe.Ide.cNF = 0;
  Escrita escrita(nfe);
  const std::string xml = escrita.gerar();
  EXPECT_NE(nfe.Ide.cNF, 0);
  // The code starts at offset 38: 3 letters plus 35 digits (2 + 4 + 14 + 2 + 3 + 9 + 1). It is
  // padded to 8 digits, so a small drawn value such as 42 would appear as 00000042.
  EXPECT_EQ(nfe.infNFe.ID.substr(38, 8), ZeroFilledInt(8, nfe.Ide.cNF));
  EXPECT_THAT(xml, HasSubstr("<cNF>" + ZeroFilledInt(8, nfe.Ide.cNF) + "</cNF>"));
  const std::string id = nfe.infNFe.ID;
  escrita.gerar();
  EXPECT_EQ(nfe.infNFe.ID, id);
}

// A negative code is an error, not a request for a random one. The exception has to come before
// the generator's text is replaced, because callers can still read the previous document from it.
TEST(NFeWriterFrame, InvalidNumericCodeThrowsAndKeepsThePreviousOutput) {
  TNFe nfe = nfetest::notaBase();
  Escrita escrita(nfe);
  const std::string anterior = escrita.gerar();
  nfe.Ide.cNF = -3;
  EXPECT_THROW(escrita.writer.GerarXml(), EFiscalDFeException);
  EXPECT_EQ(escrita.writer.Gerador.ArquivoFormatoXML, anterior);
}

// A version of 0 falls back to layout 2.00, where dates carry no time or offset and the exit time
// has its own tag. The payment group is absent there, while indPag sits in the identification.
TEST(NFeWriterFrame, UnsetVersionWritesLayout200) {
  TNFe nfe = nfetest::notaBase(0);
  // Just the time of day of this value reaches the XML, as 15:00:00; its date part is not written.
  nfe.Ide.hSaiEnt = momento(1899, 12, 30, 15, 0, 0);
  Escrita escrita(nfe);
  const std::string xml = escrita.gerar();
  EXPECT_THAT(xml, HasSubstr("<infNFe versao=\"2.00\""));
  EXPECT_THAT(xml, HasSubstr("<dEmi>2026-03-10</dEmi><dSaiEnt>2026-03-10</dSaiEnt>"
                             "<hSaiEnt>15:00:00</hSaiEnt><tpNF>1</tpNF><cMunFG>"));
  EXPECT_THAT(xml, HasSubstr("<indPag>0</indPag>"));
  EXPECT_THAT(xml, Not(HasSubstr("<pag>")));
}

// The QR code decides whether the supplement exists: with none, urlChave is dropped even though it
// is set. Layout 3.10 writes the supplement but leaves the URL out.
TEST(NFeWriterFrame, SupplementCarriesTheQrCodeAndFromLayout400TheUrl) {
  const std::string qrCode(120, 'q');
  const struct {
    double versao;
    const char* qr;
    bool supplement;
    bool url;
  } cases[] = {{4.00, "", false, false}, {4.00, "x", true, true}, {3.10, "x", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versao);
    TNFe nfe = nfetest::notaBase(c.versao);
    // c.qr is just a switch between no code and the long one. The added "&a=1" shows that the text
    // goes into CDATA as it is, since outside CDATA the & would have to be &amp;.
    nfe.infNFeSupl.qrCode = std::string(c.qr).empty() ? "" : qrCode + "&a=1";
    nfe.infNFeSupl.urlChave = "http://www.sefaz.sp.gov.br/nfce";
    Escrita escrita(nfe);
    const std::string xml = escrita.gerar();
    EXPECT_EQ(xml.find("<infNFeSupl>") != std::string::npos, c.supplement);
    if (c.supplement) {
      EXPECT_THAT(
          xml, HasSubstr("</infNFe><infNFeSupl><qrCode><![CDATA[" + qrCode + "&a=1]]></qrCode>"));
    }
    EXPECT_EQ(xml.find("<urlChave>http://www.sefaz.sp.gov.br/nfce</urlChave>") != std::string::npos,
              c.url);
  }
}

// One missing part, here the certificate, suppresses the whole Signature element instead of
// leaving a partial one.
TEST(NFeWriterFrame, SignatureIsWrittenOnlyWhenComplete) {
  TNFe nfe = nfetest::notaBase();
  nfetest::assinar(nfe);
  nfe.signature.X509Certificate.clear();
  Escrita escrita(nfe);
  EXPECT_THAT(escrita.gerar(), Not(HasSubstr("<Signature")));
  nfetest::assinar(nfe);
  const std::string xml = escrita.gerar();
  EXPECT_THAT(xml, HasSubstr("</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"));
  // The reference is "#" followed by the Id attribute of infNFe. This link names the signed
  // element, so it must follow the key whenever the key changes.
  EXPECT_THAT(xml,
              HasSubstr("<Reference URI=\"#NFe35260311222333000181550010000010011123456783\">"));
  EXPECT_TRUE(xml.ends_with("</Signature></NFe>"));
}

// An alert does not stop the writer: the text still reaches its closing tag, and the problem shows
// in ok and in alertas(). An alert line reads field id, slash, tag, description in brackets, then
// the message.
TEST(NFeWriterFrame, AlertsMakeTheAnswerFalseButTheTextComplete) {
  TNFe nfe = nfetest::notaBase();
  nfe.Emit.xNome.clear();
  Escrita escrita(nfe);
  const std::string xml = escrita.gerar();
  EXPECT_FALSE(escrita.ok);
  EXPECT_THAT(escrita.alertas(), testing::ElementsAre("C03/xNome(Razão Social ou Nome) - Nenhum "
                                                      "valor informado"));
  EXPECT_TRUE(xml.ends_with("</NFe>"));
  // The same Escrita is used again to show that alerts belong to one generation and do not pile up
  // over several.
  nfe.Emit.xNome = "EMPRESA";
  escrita.gerar();
  EXPECT_TRUE(escrita.ok);
  EXPECT_TRUE(escrita.alertas().empty());
}

// The TXT stays empty until the option is turned on, and it is produced in the same run as the
// XML. Its records start with a group letter or id, separate fields with | and end in CR LF.
TEST(NFeWriterFrame, TxtIsWrittenAlongsideWhenAsked) {
  TNFe nfe = nfetest::notaBase();
  Escrita escrita(nfe);
  escrita.gerar();
  EXPECT_EQ(escrita.writer.Gerador.ArquivoFormatoTXT, "");
  escrita.writer.Opcoes.GerarTXTSimultaneamente = true;
  const std::string xml = escrita.gerar();
  // This is a reference into the generator, not a copy, so it has to be taken and checked after
  // the run that fills it.
  const std::string& txt = escrita.writer.Gerador.ArquivoFormatoTXT;
  EXPECT_TRUE(
      txt.starts_with("A|4.00|NFe35260311222333000181550010000010011123456783\r\n"
                      "B|35|12345678|VENDA DE MERCADORIA|55|1|1001|"))
      << txt;
  EXPECT_THAT(txt, HasSubstr("\r\nC02|11222333000181\r\n"));
  EXPECT_THAT(txt, HasSubstr("\r\nH|1|\r\n"));
  EXPECT_TRUE(xml.ends_with("</NFe>"));
}

// From layout 3.00 the date and time share one tag with the UTC offset, here -03:00 for a São
// Paulo emitter. The contingency time dhCont follows the same rule and comes before its
// justification.
TEST(NFeWriterHead, DatesCarryTheStateOffsetFromLayout300) {
  TNFe nfe = nfetest::notaBase(3.00);
  nfe.Ide.dhCont = momento(2026, 3, 10, 13, 0, 0);
  nfe.Ide.xJust = "Falha de comunicacao com a SEFAZ";
  Escrita escrita(nfe);
  const std::string ide = elemento(escrita.gerar(), "ide");
  EXPECT_THAT(ide, HasSubstr("<dhEmi>2026-03-10T14:03:09-03:00</dhEmi>"));
  EXPECT_THAT(ide, HasSubstr("<dhCont>2026-03-10T13:00:00-03:00</dhCont><xJust>"));
  EXPECT_THAT(ide, HasSubstr("<indPag>0</indPag>"));
}

// The offsets follow the writer's own setting when it has one, the process-wide one otherwise.
TEST(NFeWriterHead, OffsetsFollowTheWritersTimeZoneSetting) {
  nfetest::TimeZoneByState restore;
  // This changes process-wide state that other tests in the same process also read. An offset of
  // +01:00 matches neither the state rules nor the fixed setting, so a result can be traced to its
  // source.
  TimeZoneConfGlobal().setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  TimeZoneConfGlobal().setTimeZoneStr("+01:00");
  TTimeZoneConf manual;
  manual.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  manual.setTimeZoneStr("-05:00");
  const struct {
    const char* name;
    std::optional<TTimeZoneConf> setting;
    const char* offset;
  } cases[] = {
      {"process-wide", std::nullopt, "+01:00"},
      {"state rules", nfetest::fusoPorEstado(), "-03:00"},
      {"fixed", manual, "-05:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    nfe.procNFe.nProt = "135260000000001";
    nfe.procNFe.dhRecbto = momento(2026, 3, 10, 14, 5, 30);
    Escrita escrita(nfe);
    escrita.writer.Opcoes.TimeZone = c.setting;
    const std::string xml = escrita.gerar();
    // The clock time is 14:03:09 in the three cases. The setting changes just the offset that is
    // appended; the writer does not convert the time to another zone.
    EXPECT_THAT(xml, HasSubstr(std::string("<dhEmi>2026-03-10T14:03:09") + c.offset));
    EXPECT_THAT(xml, HasSubstr(std::string("<dhRecbto>2026-03-10T14:05:30") + c.offset));
  }
}

// In homologation the recipient's own name is replaced by the fixed notice. An NFC-e may have no
// identified buyer, and then the dest group is left out entirely.
TEST(NFeWriterHead, RecipientNameAndPresenceFollowEnvironmentAndModel) {
  const struct {
    const char* name;
    int modelo;
    TpcnTipoAmbiente ambiente;
    bool semDocumento;
    const char* expected;  // empty: no dest group
  } cases[] = {
      {"NF-e in production", 55, taProducao, false, "<xNome>CLIENTE DESTINATARIO S.A.</xNome>"},
      {"NF-e in homologation", 55, taHomologacao, false,
       "<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"},
      {"NFC-e without recipient", 65, taProducao, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    nfe.Ide.modelo = c.modelo;
    nfe.Ide.tpAmb = c.ambiente;
    if (c.semDocumento) nfe.Dest.CNPJCPF.clear();
    Escrita escrita(nfe);
    const std::string dest = elemento(escrita.gerar(), "dest");
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(dest, "");
    } else {
      EXPECT_THAT(dest, HasSubstr(c.expected));
    }
  }
}

// Model 55 writes the address group even when its street is empty: the missing fields become empty
// tags and raise alerts. With model 65 the same incomplete address is left out.
TEST(NFeWriterHead, RecipientAddressOfAnNFeIsAlwaysWritten) {
  TNFe nfe = nfetest::notaBase();
  nfe.Dest.EnderDest = {};
  nfe.Dest.EnderDest.cPais = 1058;
  nfe.Dest.EnderDest.UF = "RJ";
  nfe.Dest.EnderDest.cMun = 3304557;
  nfe.Dest.EnderDest.xMun = "RIO DE JANEIRO";
  Escrita escrita(nfe);
  EXPECT_THAT(escrita.gerar(), HasSubstr("<enderDest><xLgr/><nro/><xBairro/><cMun>3304557"));
  EXPECT_THAT(escrita.alertas(),
              testing::Contains("E06/xLgr(Logradouro) - Nenhum valor informado"));

  nfe.Ide.modelo = 65;
  escrita.gerar();
  EXPECT_THAT(escrita.writer.Gerador.ArquivoFormatoXML, Not(HasSubstr("<enderDest>")));
}

TEST(NFeWriterHead, RecipientRegistrationByLayout) {
  const struct {
    const char* name;
    double versao;
    TpcnindIEDest indicador;
    const char* ie;
    const char* expected;  // the text from the address's end to the e-mail
  } cases[] = {
      {"3.10 taxpayer", 3.10, inContribuinte, "12.345.678",
       "</enderDest><indIEDest>1</indIEDest><IE>12345678</IE><email>"},
      {"3.10 exempt", 3.10, inIsento, "", "</enderDest><indIEDest>2</indIEDest><email>"},
      {"3.00 empty", 3.00, inContribuinte, "", "</enderDest><email>"},
      {"2.00 empty", 2.00, inContribuinte, "", "</enderDest><IE/><email>"},
      {"2.00 ISENTO", 2.00, inIsento, "ISENTO", "</enderDest><IE>ISENTO</IE><email>"},
      {"4.00 lower-case isento", 4.00, inNaoContribuinte, "isento",
       "</enderDest><indIEDest>9</indIEDest><IE/><email>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    nfe.Dest.indIEDest = c.indicador;
    nfe.Dest.IE = c.ie;
    Escrita escrita(nfe);
    EXPECT_THAT(escrita.gerar(), HasSubstr(c.expected));
    // Below 3.10 the indicator has no tag, and the writer resets it in nfe itself. The "2.00
    // ISENTO" row shows this, going in as inIsento and coming back as inContribuinte. The 3.10
    // rows use the same literal, so they do not fall under the comparison.
    if (c.versao < 3.10) {
      EXPECT_EQ(nfe.Dest.indIEDest, inContribuinte);
    }
  }
}

TEST(NFeWriterHead, ForeignRecipient) {
  TNFe nfe = nfetest::notaBase();
  nfe.Dest.idEstrangeiro = "AB123456";
  Escrita escrita(nfe);
  std::string dest = elemento(escrita.gerar(), "dest");
  EXPECT_TRUE(dest.starts_with("<dest><idEstrangeiro>AB123456</idEstrangeiro><xNome>")) << dest;

  // The foreign id has to be cleared first, or it would still be the one written. With country
  // 1600 an empty idEstrangeiro then replaces the document, although the note still holds a CNPJ.
  nfe.Dest.idEstrangeiro.clear();
  nfe.Dest.EnderDest.cPais = 1600;
  dest = elemento(escrita.gerar(), "dest");
  EXPECT_TRUE(dest.starts_with("<dest><idEstrangeiro/><xNome>")) << dest;
  EXPECT_THAT(dest, HasSubstr("<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF>"));

  // A country code of 0 is written as abroad, the document stays.
  nfe.Dest.EnderDest.cPais = 0;
  dest = elemento(escrita.gerar(), "dest");
  EXPECT_TRUE(dest.starts_with("<dest><CNPJ>44778899000143</CNPJ>")) << dest;
  EXPECT_THAT(dest, HasSubstr("<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF>"));
}

// A purely numeric street number is trimmed and padded to three digits, so " 7 " gives 007, while
// 4567 is already longer and stays. One other character, as in 42A, turns the padding off.
TEST(NFeWriterHead, AddressNumbersAndDigitsOnlyFields) {
  const struct {
    const char* nro;
    const char* expected;
  } cases[] = {{"42", "042"}, {" 7 ", "007"}, {"4567", "4567"}, {"42A", "42A"}, {"S/N", "S/N"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nro);
    TNFe nfe = nfetest::notaBase();
    nfe.Emit.EnderEmit.nro = c.nro;
    Escrita escrita(nfe);
    EXPECT_THAT(elemento(escrita.gerar(), "enderEmit"),
                HasSubstr(std::string("<nro>") + c.expected + "</nro>"));
  }
  TNFe nfe = nfetest::notaBase();
  // ISENTO has no digits, so it must be let through as a word where other registrations are
  // reduced to their digits.
  nfe.Emit.IE = "ISENTO";
  nfe.Emit.EnderEmit.cPais = 0;  // the emitter is always in Brazil
  Escrita escrita(nfe);
  const std::string emit = elemento(escrita.gerar(), "emit");
  EXPECT_THAT(emit, HasSubstr("<fone>1133334444</fone></enderEmit><IE>ISENTO</IE>"));
  EXPECT_THAT(emit, HasSubstr("<UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais>"));
}

TEST(NFeWriterHead, ReferencedDocumentsShareOneGroupPerEntry) {
  TNFe nfe = nfetest::notaBase();
  TNFrefCollectionItem& ref = nfe.Ide.NFref.New();
  // The dots are removed before the key is checked and written: 11 groups of 4 digits make the 44
  // of an access key.
  ref.refNFe = "3526.0311.2223.3300.0181.5500.1000.0009.9911.2345.6783";
  ref.RefNF.cUF = 35;
  ref.RefNF.AAMM = "2602";
  ref.RefNF.CNPJ = "11222333000181";
  // The model is padded to two digits and appears as 01, whereas the series next to it stays a
  // plain 1.
  ref.RefNF.modelo = 1;
  ref.RefNF.serie = 1;
  ref.RefNF.nNF = 55;
  Escrita escrita(nfe);
  const std::string xml = escrita.gerar();
  EXPECT_THAT(xml, HasSubstr("<NFref><refNFe>35260311222333000181550010000009991123456783</refNFe>"
                             "<refNF><cUF>35</cUF><AAMM>2602</AAMM><CNPJ>11222333000181</CNPJ>"
                             "<mod>01</mod><serie>1</serie><nNF>55</nNF></refNF></NFref></ide>"));
  // front() is evaluated only when the check fails, which means the list has an entry, so it is
  // not called on an empty list.
  EXPECT_TRUE(escrita.alertas().empty()) << escrita.alertas().front();
}

TEST(NFeWriterHead, AlertsOfTheHeadGroups) {
  const struct {
    const char* name;
    // Lambdas without captures convert to plain function pointers, which keeps the table a simple
    // array. Each one spoils a valid base note in a single respect. For example, the referenced
    // key ends in 4 where its check digit is 3, and 3550309 is one off São Paulo's 3550308.
    void (*change)(TNFe&);
    const char* alert;
  } cases[] = {
      {"state code", [](TNFe& n) { n.Ide.cUF = 99; },
       "B02/cUF(Código do UF (Unidade da Federação)) - Conteúdo inválido"},
      {"municipality of the fact", [](TNFe& n) { n.Ide.cMunFG = 3550309; },
       "B12/cMunFG(Código do Município FG) - Conteúdo inválido"},
      {"referenced key",
       [](TNFe& n) { n.Ide.NFref.New().refNFe = "35260311222333000181550010000009991123456784"; },
       "B13/refNFe(Chave de acesso das NF-e referenciadas) - Conteúdo inválido"},
      {"referenced model",
       [](TNFe& n) {
         TRefNF& ref = n.Ide.NFref.New().RefNF;
         ref.cUF = 35;
         ref.AAMM = "2602";
         ref.CNPJ = "11222333000181";
         // Model 55 is valid for the note itself but not in refNF; an NF-e is referenced by its
         // key in refNFe.
         ref.modelo = 55;
         ref.nNF = 1;
       },
       "B18/mod(Modelo) - Modelo de documento inválido"},
      {"referenced period",
       [](TNFe& n) {
         TRefNF& ref = n.Ide.NFref.New().RefNF;
         ref.cUF = 35;
         // Month 13 makes the period invalid although it has the right length and holds digits
         // only.
         ref.AAMM = "2613";
         ref.CNPJ = "11222333000181";
         ref.modelo = 1;
         ref.nNF = 1;
       },
       "B16/AAMM(Ano e Mês) - Periodo inválido"},
      {"emitter municipality", [](TNFe& n) { n.Emit.EnderEmit.cMun = 1234567; },
       "C10/cMun(Código do Município) - Conteúdo inválido"},
      {"emitter state", [](TNFe& n) { n.Emit.EnderEmit.UF = "XX"; },
       "C12/UF(Sigla da UF) - Conteúdo inválido"},
      {"recipient country", [](TNFe& n) { n.Dest.EnderDest.cPais = 1059; },
       "E14/cPais(Código do País) - Conteúdo inválido"},
      {"eleven download parties",
       [](TNFe& n) {
         // Eleven entries are one more than the maximum of 10, so this is the smallest list that
         // raises the alert.
         for (int i = 0; i < 11; ++i)
           n.autXML.New().CNPJCPF = "11222333000181";
       },
       "G50/autXML() - Número de ocorrências maior que o máximo permitido - Máximo 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    c.change(nfe);
    Escrita escrita(nfe);
    escrita.gerar();
    // Contains accepts further alerts beside the expected one, but the expected line has to match
    // in full.
    EXPECT_THAT(escrita.alertas(), testing::Contains(std::string(c.alert)));
  }
}

// The number of digits picks the tag: 123.456.789-09 has 11 and becomes a CPF, while 14 digits
// become a CNPJ. Both places share the street number padding and the handling of registrations,
// with ISENTO kept and 12.345.678 reduced to digits.
TEST(NFeWriterHead, PickUpUsesTheEmitterCountryAndDeliveryItsOwnValues) {
  TNFe nfe = nfetest::notaBase();
  nfe.Retirada.CNPJCPF = "123.456.789-09";
  nfe.Retirada.xLgr = "RUA DA RETIRADA";
  nfe.Retirada.nro = "1";
  nfe.Retirada.xBairro = "CENTRO";
  nfe.Retirada.cMun = 3550308;
  nfe.Retirada.xMun = "SAO PAULO";
  nfe.Retirada.UF = "SP";
  nfe.Retirada.IE = "ISENTO";
  // Resetting the group first makes sure that the delivery values checked below come from these
  // assignments and not from the base note.
  nfe.Entrega = {};
  nfe.Entrega.CNPJCPF = "11222333000181";
  nfe.Entrega.xLgr = "RUA DA ENTREGA";
  nfe.Entrega.nro = "2";
  nfe.Entrega.xBairro = "CENTRO";
  nfe.Entrega.cMun = 3304557;
  nfe.Entrega.xMun = "RIO DE JANEIRO";
  nfe.Entrega.UF = "RJ";
  nfe.Entrega.IE = "12.345.678";
  Escrita escrita(nfe);
  const std::string xml = escrita.gerar();
  EXPECT_THAT(xml, HasSubstr("<retirada><CPF>12345678909</CPF><xLgr>RUA DA RETIRADA</xLgr>"
                             "<nro>001</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun>"
                             "<xMun>SAO PAULO</xMun><UF>SP</UF><IE>ISENTO</IE></retirada>"));
  EXPECT_THAT(xml, HasSubstr("<entrega><CNPJ>11222333000181</CNPJ><xLgr>RUA DA ENTREGA</xLgr>"
                             "<nro>002</nro><xBairro>CENTRO</xBairro><cMun>3304557</cMun>"
                             "<xMun>RIO DE JANEIRO</xMun><UF>RJ</UF><IE>12345678</IE></entrega>"));
}

}  // namespace
}  // namespace fiscal
