// The processed note (nfeProc): assembled from a signed note and its protocol, checked against
// the published procNFe schema and the golden file under tests/data/events; the protocol built
// from the fields, from a situation answer and from a batch-result answer.
// EMISSOR_UPDATE_GOLDEN=1 rewrites the golden file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/proc_nfe.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;
using testing::HasSubstr;

// The first two digits are the state's code: 35 is São Paulo, while the key starting with 12
// further down is Acre's.
const char* const kChave = "35260311222333000181550010000009991123456783";

std::string notaAssinada() {
  return testsupport::readFile(testsupport::testDataDir() / "nfe_writer" / "normal_regime_400.xml");
}

// Fills the protocol's fields but leaves out the note, which each test supplies through PathNFe.
// cMsg and xMsg also keep their defaults, and dhRecbto carries no offset: that is added when the
// XML is generated.
TProcNFe protocoloPorCampos(const std::string& versao) {
  TProcNFe proc;
  proc.Versao = versao;
  proc.tpAmb = taProducao;
  proc.verAplic = "SP_NFE_PL009_V4";
  proc.chNFe = kChave;
  proc.dhRecbto = momento(2026, 3, 10, 14, 5, 30);
  proc.nProt = "135260000000001";
  proc.digVal = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  proc.cStat = 100;
  proc.xMotivo = "Autorizado o uso da NF-e";
  return proc;
}

// Builds the same document by two ways, from fields plus a note file and from two ready texts, and
// requires identical results before checking one of them against the schema and the golden file.
TEST(ProcNFe, AssemblesValidNfeProcFromNoteAndProtocol) {
  if (!testsupport::requireProgram("xmllint")) return;
  // Kept alive for the whole test: TimeZone is not set on the object, so the offset written in
  // dhRecbto depends on the process-wide setting.
  nfetest::TimeZoneByState timeZone;
  TProcNFe campos = protocoloPorCampos("4.00");
  // Written even when empty, these two would fail the schema's minimum length.
  campos.cMsg = 1;
  campos.xMsg = "Mensagem da SEFAZ";
  testsupport::TempDir dir;
  campos.PathNFe = (dir / "nota.xml").string();
  testsupport::writeFile(campos.PathNFe, notaAssinada());
  // Must run before the second object is filled, since it also leaves the generated protocol in
  // XML_prot, which is reused below.
  ASSERT_TRUE(campos.GerarXML());  // the protocol from the fields, the note from its file

  TProcNFe proc;
  proc.Versao = "4.00";
  proc.XML_NFe = notaAssinada();
  proc.XML_prot = campos.XML_prot;
  EXPECT_TRUE(proc.GerarXML());
  const std::string& xml = proc.Gerador.ArquivoFormatoXML;
  EXPECT_EQ(xml, campos.Gerador.ArquivoFormatoXML);
  EXPECT_THAT(xml, testing::StartsWith(std::string(kUtf8Declaration) +
                                       "<nfeProc versao=\"4.00\" "
                                       "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns"));
  // Nothing may stand between the note and the protocol, and the protocol must appear exactly as
  // it was given.
  EXPECT_THAT(xml, testing::EndsWith("</NFe>" + campos.XML_prot + "</nfeProc>"));

  const auto file = dir / "proc.xml";
  testsupport::writeFile(file, xml);
  // --nonet keeps xmllint from fetching anything over the network, so the schema and whatever it
  // includes must be found locally.
  const auto validation = testsupport::runCommand(
      {"xmllint", "--noout", "--nonet", "--schema",
       (testsupport::schemasDir() / "procNFe_v4.00.xsd").string(), file.string()});
  EXPECT_EQ(validation.exitCode, 0) << validation.errors;

  // Compared as canonical XML, where attribute order does not count; the exact text at both ends
  // was already checked above.
  testsupport::expectGolden(testsupport::testDataDir() / "events" / "procNFe_400.xml", xml,
                            testsupport::GoldenMode::CanonicalXml);
}

// A note without a protocol is not an error: the call returns true, but no document is assembled.
TEST(ProcNFe, OnlyOnePartGivenWritesNothing) {
  TProcNFe proc;
  proc.Versao = "4.00";
  // A leftover value makes it visible that the output is neither replaced nor cleared.
  proc.Gerador.ArquivoFormatoXML = "anterior";
  proc.XML_NFe = notaAssinada();
  EXPECT_TRUE(proc.GerarXML());
  EXPECT_EQ(proc.Gerador.ArquivoFormatoXML, "anterior");
}

// Each row changes what decides the identifier or the offset. Layout 2.00 writes the time without
// offset. Later layouts take the state from the start of verAplic, so AC_NFE gives -05:00;
// SVRS2026 names no state, so the key's leading 12 gives the same. An nProt that already starts
// with ID is not prefixed again.
TEST(ProcNFe, ProtocolFromFields) {
  const struct {
    const char* name;
    const char* versao;
    const char* verAplic;
    const char* chave;
    const char* nProt;
    std::string expected;  // a part of infProt
  } cases[] = {
      {"layout 2.00 without offset", "2.00", "SP_NFE", kChave, "135260000000001",
       "<infProt Id=\"ID135260000000001\"><tpAmb>1</tpAmb><verAplic>SP_NFE</verAplic><chNFe>" +
           std::string(kChave) + "</chNFe><dhRecbto>2026-03-10T14:05:30</dhRecbto>"},
      {"state from verAplic", "4.00", "AC_NFE", kChave, "135260000000001",
       "<dhRecbto>2026-03-10T14:05:30-05:00</dhRecbto>"},
      {"virtual authoriser: state from the key", "3.10", "SVRS2026",
       "12260311222333000181550010000009991123456783", "135260000000001",
       "<dhRecbto>2026-03-10T14:05:30-05:00</dhRecbto>"},
      {"nProt already an identifier", "4.00", "SP_NFE", kChave, "ID135260000000001",
       "<infProt Id=\"ID135260000000001\">"},
  };
  nfetest::TimeZoneByState timeZone;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProcNFe proc = protocoloPorCampos(c.versao);
    proc.verAplic = c.verAplic;
    proc.nProt = c.nProt;
    // The ampersand checks that the text is escaped on its way into the XML.
    proc.xMotivo = "Autorizado & registrado";
    testsupport::TempDir dir;
    proc.PathNFe = (dir / "nota.xml").string();
    // Only the Id matters here, so a bare element stands for the note; its text goes into the
    // result without being validated.
    testsupport::writeFile(
        proc.PathNFe, "<NFe xmlns=\"x\"><infNFe Id=\"NFe" + std::string(c.chave) + "\"/></NFe>");
    EXPECT_TRUE(proc.GerarXML());
    // The key comes from the note's file and replaces the one set in the fields, as the row with
    // the key starting with 12 shows.
    EXPECT_EQ(proc.chNFe, c.chave);
    EXPECT_THAT(proc.XML_prot, HasSubstr(c.expected));
    // With the defaults untouched, both message elements are still written: cMsg as 0 and xMsg
    // empty.
    EXPECT_THAT(proc.XML_prot,
                HasSubstr("<cStat>100</cStat><xMotivo>Autorizado &amp; registrado</xMotivo>"
                          "<cMsg>0</cMsg><xMsg></xMsg></infProt></protNFe>"));
  }
}

// The protocol's offset follows the time-zone option as the writer's does; without one, the
// process-wide setting (here a fixed -04:00; the state rules put SP at -03:00).
TEST(ProcNFe, ProtocolOffsetFollowsItsTimeZoneOption) {
  const auto manual = [](const char* offset) {
    TTimeZoneConf conf;
    conf.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    conf.setTimeZoneStr(offset);
    return conf;
  };
  const struct {
    const char* name;
    std::optional<TTimeZoneConf> option;
    // The clock time is 14:05:30 in every row: the zone only chooses the offset written after it
    // and does not convert the time.
    const char* dhRecbto;
  } cases[] = {
      {"no option", std::nullopt, "2026-03-10T14:05:30-04:00"},
      {"another zone", manual("-05:00"), "2026-03-10T14:05:30-05:00"},
      {"east of Greenwich", manual("+01:00"), "2026-03-10T14:05:30+01:00"},
      {"state rules", nfetest::fusoPorEstado(), "2026-03-10T14:05:30-03:00"},
  };
  // Created before the assignment below, so that what it restores is the setting from before this
  // test and not the -04:00.
  nfetest::TimeZoneByState timeZone;  // restores the process-wide setting afterwards
  TimeZoneConfGlobal().Assign(manual("-04:00"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProcNFe proc = protocoloPorCampos("4.00");
    proc.TimeZone = c.option;
    testsupport::TempDir dir;
    proc.PathNFe = (dir / "nota.xml").string();
    testsupport::writeFile(
        proc.PathNFe, "<NFe xmlns=\"x\"><infNFe Id=\"NFe" + std::string(kChave) + "\"/></NFe>");
    EXPECT_TRUE(proc.GerarXML());
    EXPECT_THAT(proc.XML_prot, HasSubstr("<dhRecbto>" + std::string(c.dhRecbto) + "</dhRecbto>"));
  }
}

// Takes the protocol from answer files instead of fields. A batch answer's protocol is copied as
// it stands, while a situation answer's is rebuilt from its values.
TEST(ProcNFe, ProtocolFromAnswerFiles) {
  const std::string chave = kChave;
  const std::string protocolo = "<protNFe versao=\"4.00\"><infProt><chNFe>" + chave +
                                "</chNFe><nProt>135260000000009</nProt></infProt></protNFe>";
  // A protocol for another key. It comes before the right one in the first row, so taking the
  // first protocol found would fail.
  const std::string outra =
      "<protNFe versao=\"4.00\"><infProt><chNFe>35260311222333000181550010000001001123456789"
      "</chNFe><nProt>135260000000002</nProt></infProt></protNFe>";
  // Holds two protocol numbers, the authorisation's ending in 01 and the cancellation's ending in
  // 77. With cStat 101 the expected protocol takes the number and time of the cancellation.
  const std::string situacaoCancelada =
      "<retConsSitNFe versao=\"4.00\"><tpAmb>1</tpAmb><verAplic>SP_NFE</verAplic><cStat>101"
      "</cStat><xMotivo>Cancelamento homologado</xMotivo><chNFe>" +
      chave +
      "</chNFe>"
      "<protNFe><infProt><dhRecbto>2026-03-10T14:05:30-03:00</dhRecbto><nProt>135260000000001"
      "</nProt></infProt></protNFe><retCancNFe><infCanc><dhRecbto>2026-03-11T08:00:00-03:00"
      "</dhRecbto><nProt>135260000000077</nProt></infCanc></retCancNFe></retConsSitNFe>";
  const struct {
    const char* name;
    std::string recibo;    // empty: no batch-result file given; "-": given but missing
    std::string situacao;  // likewise
    bool resultado;
    // Number of alerts expected: two for a batch answer with two protocols of other notes, one for
    // a file that cannot be found.
    std::size_t alertas;
    // The whole of XML_prot, compared exactly. Empty means no protocol, as when both answers are
    // given: that row returns true, raises no alert and writes nothing.
    std::string protocolo;
  } cases[] = {
      {"batch answer with the note's protocol", outra + protocolo, "", true, 0, protocolo},
      {"batch answer of other notes", outra + outra, "", false, 2, ""},
      {"batch answer file missing", "-", "", false, 1, ""},
      {"cancelled situation", "", situacaoCancelada, true, 0,
       "<protNFe versao=\"4.00\"><infProt Id=\"ID135260000000077\"><tpAmb>1</tpAmb>"
       "<verAplic>SP_NFE</verAplic><chNFe>" +
           chave +
           "</chNFe><dhRecbto>2026-03-11T08:00:00"
           "-03:00</dhRecbto><nProt>135260000000077</nProt><digVal></digVal><cStat>101</cStat>"
           "<xMotivo>Cancelamento homologado</xMotivo><cMsg></cMsg><xMsg></xMsg></infProt>"
           "</protNFe>"},
      {"both answers given", protocolo, situacaoCancelada, true, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    TProcNFe proc;
    proc.Versao = "4.00";
    proc.PathNFe = (dir / "nota.xml").string();
    testsupport::writeFile(proc.PathNFe, notaAssinada());
    // Turns a row's text into a path: empty gives an empty path, "-" gives the path of a file that
    // is never created, and anything else is written to the file first.
    const auto arquivo = [&](const std::string& conteudo, const char* nome) {
      if (conteudo.empty()) return std::string();
      std::string path = (dir / nome).string();
      if (conteudo != "-") testsupport::writeFile(path, conteudo);
      return path;
    };
    proc.PathRetConsReciNFe = arquivo(c.recibo, "recibo.xml");
    proc.PathRetConsSitNFe = arquivo(c.situacao, "situacao.xml");
    // The note's key is read from its file, the golden of another key's protocol.
    const std::string nota = notaAssinada();
    // Seven is the length of the searched text, Id="NFe, so the position is that of the key's
    // first digit.
    const std::size_t at = nota.find("Id=\"NFe") + 7;
    // The new key has the same length as the one it replaces, so the rest of the note stays as it
    // was.
    testsupport::writeFile(proc.PathNFe,
                           nota.substr(0, at) + chave + nota.substr(at + chave.size()));
    EXPECT_EQ(proc.GerarXML(), c.resultado);
    EXPECT_EQ(proc.Gerador.ListaDeAlertas.size(), c.alertas);
    EXPECT_EQ(proc.XML_prot, c.protocolo);
    // A document is written exactly when a protocol was obtained.
    EXPECT_EQ(proc.Gerador.ArquivoFormatoXML.empty(), c.protocolo.empty());
  }
}

// The three problems are reported together and in this order, rather than stopping at the first:
// the note's file, its key, and the answer that should give the protocol.
TEST(ProcNFe, MissingNoteFileAndKeyGiveAlerts) {
  TProcNFe proc;
  proc.Versao = "4.00";
  proc.PathNFe = "/nonexistent/nota.xml";
  EXPECT_FALSE(proc.GerarXML());
  const auto& alertas = proc.Gerador.ListaDeAlertas;
  // Must hold before the entries are indexed, so a shorter list ends the test here instead of
  // being read past its end.
  ASSERT_EQ(alertas.size(), 3u);
  EXPECT_THAT(alertas[0], HasSubstr("XR04"));
  EXPECT_THAT(alertas[1], HasSubstr("Numero da chave da NFe"));
  EXPECT_THAT(alertas[2], HasSubstr("RECIBO/SITUAÇÃO"));
  EXPECT_TRUE(proc.Gerador.ArquivoFormatoXML.empty());
}

}  // namespace
}  // namespace fiscal
