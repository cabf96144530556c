// The event batch written, checked against the published event schemas with xmllint, compared
// with the golden files under tests/data/events and read back; the authority's answers read;
// the INI form and the names of saved batches. EMISSOR_UPDATE_GOLDEN=1 rewrites the goldens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "fiscal/base/validation/access_key.h"
#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/nfe_event_answer.h"
#include "fiscal/dfe/nfe_event_batch.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;
using nfetest::valor;
using testing::HasSubstr;

// The arguments become a 44-digit key: state 35, year and month 2603, the 14-digit CNPJ, model 55,
// series 001, number 000001234, emission form 1, code 12345678 and a check digit. The result is
// 35260311222333000181550010000012341123456785, which later tests also spell out literally, so
// changing an argument here means changing those literals too.
const std::string kChave =
    GerarChaveAcesso(35, momento(2026, 3, 10), "11222333000181", 1, 1234, 1, 12345678, 55);

// Placeholder Base64 values: the schemas require a Signature, its content is not checked here.
void assinar(TInfEventoCollectionItem& item) {
  item.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  item.signature.SignatureValue = "QUJDRA==";
  item.signature.X509Certificate = "TUlJQg==";
}

// Appends an entry with the fields the cases share and returns a reference to the entry inside the
// batch, so a caller completes detEvento in place. The filler signature is already set. A test
// that changes the key or the sequence afterwards has to deal with signature.URI as well, since it
// was composed from the values passed here.
TInfEventoCollectionItem& novoEvento(TEventoNFe& lote, TpcnTpEvento tipo, int sequencia = 1) {
  TInfEventoCollectionItem& item = lote.Evento.New();
  TInfEvento& evento = item.InfEvento;
  evento.tpAmb = taHomologacao;
  // Punctuated on purpose: the XML and the read-back are expected to hold the 14 digits alone, so
  // this field cannot be compared directly with what is read.
  evento.CNPJ = "11.222.333/0001-81";
  evento.chNFe = kChave;
  evento.dhEvento = momento(2026, 3, 11, 9, 30, 0);
  evento.tpEvento = tipo;
  evento.nSeqEvento = sequencia;
  // Mirrors the identifier GerarXML gives the event: "ID", the six-digit type, the key and a
  // two-digit sequence. For a cancellation with sequence 1 that is "#ID110111", the 44 digits and
  // "01". The literal "0" keeps the width right for sequences 1 to 9.
  item.signature.URI = "#ID" + TpEventoToStr(tipo) + kChave + "0" + std::to_string(sequencia);
  assinar(item);
  return item;
}

TEventoNFe loteBase() {
  TEventoNFe lote;
  // The number 42 reappears as the prefix of the expected file names, such as 42-cce.xml.
  lote.idLote = 42;
  lote.Versao = "1.00";
  return lote;
}

TEventoNFe cancelamento() {
  TEventoNFe lote = loteBase();
  TDetEvento& det = novoEvento(lote, teCancelamento).InfEvento.detEvento;
  det.nProt = "135260000012345";
  det.xJust = "Pedido cancelado pelo cliente antes da entrega";
  return lote;
}

// Holds two letters for the same key, told apart by their sequence, so the tests built on it also
// cover the order of events within a batch. The "&" in the first text makes the writer escape it
// and the reader restore it.
TEventoNFe cartaDeCorrecao() {
  TEventoNFe lote = loteBase();
  TDetEvento& primeira = novoEvento(lote, teCCe, 1).InfEvento.detEvento;
  primeira.xCorrecao = "Endereco de entrega: Rua das Flores, 100 & fundos";
  primeira.setXCondUso("");
  TDetEvento& segunda = novoEvento(lote, teCCe, 2).InfEvento.detEvento;
  segunda.xCorrecao = "Peso bruto dos volumes: 12,500 kg";
  segunda.setXCondUso("");
  return lote;
}

// The event's own key stays kChave; the note that replaces it is named in chNFeRef by a second key
// that differs in model (65), number (77) and code. Mixing up the two fields would therefore show
// in the read-back comparison.
TEventoNFe cancelamentoPorSubstituicao() {
  TEventoNFe lote = loteBase();
  TDetEvento& det = novoEvento(lote, teCancSubst).InfEvento.detEvento;
  det.cOrgaoAutor = 35;
  det.tpAutor = taFisco;  // written as "1" whatever it holds
  det.verAplic = "Emissor 1.0";
  det.nProt = "135260000012345";
  det.xJust = "Substituida pela NFC-e de mesmo valor";
  det.chNFeRef =
      GerarChaveAcesso(35, momento(2026, 3, 10), "11222333000181", 1, 77, 1, 87654321, 65);
  return lote;
}

// The i-th (from 0) evento element of a batch.
std::string eventoNumero(const std::string& xml, int i) {
  // The blank after the name requires an opening tag with attributes, so longer element names that
  // begin with "evento" are not matched. If i is not below the number of events, the position ends
  // as npos and substr throws std::out_of_range.
  std::size_t at = xml.find("<evento ");
  for (int k = 0; k < i && at != std::string::npos; ++k)
    at = xml.find("<evento ", at + 1);
  // The 9 added below is the length of "</evento>", so the slice includes the closing tag and can
  // be parsed on its own.
  const std::size_t end = xml.find("</evento>", at);
  return xml.substr(at, end + 9 - at);
}

// One row of the golden test. The name serves both as the golden file's base name and as the
// GoogleTest parameter name, so it may hold only letters, digits and underscores. The builder is
// stored as a function so that the batch is made inside the test, not while the suite is being
// registered.
struct GoldenCase {
  const char* name;
  std::function<TEventoNFe()> build;
  const char* schema;
};

class NFeEventGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(NFeEventGolden, WritesValidBatchThatReadsBack) {
  if (!testsupport::requireProgram("xmllint")) return;
  const GoldenCase& c = GetParam();
  // Must stay in scope while the batch is written and read back, since dhEvento carries a UTC
  // offset that depends on the state.
  nfetest::TimeZoneByState timeZone;
  TEventoNFe lote = c.build();
  // Besides writing the XML, this call fills each event's id, which the builders leave unset; the
  // comparisons with original.id below rely on it having run.
  EXPECT_TRUE(lote.GerarXML());
  EXPECT_EQ(lote.Gerador.ListaDeAlertas, std::vector<std::string>{});
  // A reference into lote's generator, not a copy: another GerarXML on the same batch would change
  // the text being checked.
  const std::string& xml = lote.Gerador.ArquivoFormatoXML;

  testsupport::TempDir dir;
  const auto file = dir / "lote.xml";
  testsupport::writeFile(file, xml);
  // With --nonet xmllint may not fetch anything, so whatever the schema includes has to be found
  // locally. Exit code 0 means the document is valid, and the error text is shown only on failure.
  const auto validation =
      testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                               (testsupport::schemasDir() / c.schema).string(), file.string()});
  EXPECT_EQ(validation.exitCode, 0) << validation.errors;

  // Each event read on its own gives back what was written.
  for (int i = 0; i < lote.Evento.Count(); ++i) {
    SCOPED_TRACE(i);
    // The slice has no envEvento around it, so this also checks that the reader accepts a bare
    // evento as the root element.
    const std::string eventoXml = eventoNumero(xml, i);
    TEventoNFe lido;
    EXPECT_TRUE(lido.LerXMLFromString(eventoXml));
    // Fatal, unlike the checks around it, because Items(0) is read next.
    ASSERT_EQ(lido.Evento.Count(), 1);
    const TInfEvento& original = lote.Evento.Items(i).InfEvento;
    const TInfEvento& evento = lido.Evento.Items(0).InfEvento;
    EXPECT_EQ(evento.id, original.id);
    // No builder sets the authority: 35 comes from the first two digits of the key.
    EXPECT_EQ(evento.cOrgao(), 35);
    EXPECT_EQ(evento.tpAmb, original.tpAmb);
    EXPECT_EQ(evento.CNPJ, "11222333000181");
    EXPECT_EQ(evento.chNFe, original.chNFe);
    EXPECT_EQ(evento.dhEvento, original.dhEvento);
    EXPECT_EQ(evento.tpEvento, original.tpEvento);
    EXPECT_EQ(evento.nSeqEvento, original.nSeqEvento);
    EXPECT_EQ(evento.detEvento.xCorrecao, original.detEvento.xCorrecao);
    EXPECT_EQ(evento.detEvento.xCondUso(), kCondicoesDeUsoCCe);  // read empty, stored as the rule
    EXPECT_EQ(evento.detEvento.nProt, original.detEvento.nProt);
    EXPECT_EQ(evento.detEvento.xJust, original.detEvento.xJust);
    EXPECT_EQ(evento.detEvento.chNFeRef, original.detEvento.chNFeRef);
    EXPECT_EQ(evento.detEvento.verAplic, original.detEvento.verAplic);
    // The id was made by GerarXML and the URI by novoEvento, so this line also ties the two
    // constructions together.
    EXPECT_EQ(lido.Evento.Items(0).signature.URI, "#" + original.id);
    EXPECT_EQ(lido.Evento.Items(0).signature.SignatureValue, "QUJDRA==");
  }

  // A schema failure above is an EXPECT and does not stop the test, so this comparison, or the
  // rewriting of the golden, still takes place. The row named cancelamento uses
  // events/cancelamento.xml. The comparison is made on canonical XML, so the layout of the tags
  // does not decide it.
  testsupport::expectGolden(testsupport::testDataDir() / "events" / (std::string(c.name) + ".xml"),
                            xml, testsupport::GoldenMode::CanonicalXml);
}

// The last argument names the tests after the rows, giving for example
// Batches/NFeEventGolden.WritesValidBatchThatReadsBack/cancelamento, which can be used in a test
// filter.
INSTANTIATE_TEST_SUITE_P(
    Batches, NFeEventGolden,
    testing::Values(GoldenCase{"cancelamento", cancelamento, "envEventoCancNFe_v1.00.xsd"},
                    GoldenCase{"carta_correcao", cartaDeCorrecao, "envCCe_v1.00.xsd"},
                    GoldenCase{"cancelamento_substituicao", cancelamentoPorSubstituicao,
                               "envEventoCancSubst_v1.00.xsd"}),
    [](const testing::TestParamInfo<GoldenCase>& row) { return std::string(row.param.name); });

// The batch is signed as the event service signs it, one event after another in place: each
// evento holds its own Signature after its infEvento, as the schemas place it.
TEST(NFeEventSigning, BatchSignedEventByEventValidatesAndEachEventVerifies) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  const auto& certificates = dfetest::certificates();
  // Stops here if the test certificates could not be produced; the signing steps below would
  // otherwise fail with less telling messages.
  ASSERT_EQ(certificates.error, "");
  nfetest::TimeZoneByState timeZone;
  TEventoNFe lote = cartaDeCorrecao();
  // Removes the filler signatures set by novoEvento. Left in place, they would make the events
  // look signed already, and Assinar would not go through them one by one.
  for (int i = 0; i < lote.Evento.Count(); ++i)
    lote.Evento.Items(i).signature.Clear();
  // Has to run again after the signatures are cleared, since the signing works on the generated
  // text. It also sets the ids that the Reference checks below use.
  lote.GerarXML();
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLXmlSignLib(xsLibXml2);
  ssl.SetArquivoPFX(certificates.validPfx.string());
  ssl.SetSenha(dfetest::kPassword);

  std::string xml = lote.Gerador.ArquivoFormatoXML;
  // One call signs one event: the first call takes letter 1 and the second, finding that one
  // signed, takes letter 2. A batch of n events therefore needs n calls, each fed with the result
  // of the one before.
  xml = ssl.Assinar(xml, "evento", "infEvento");
  xml = ssl.Assinar(xml, "evento", "infEvento");
  // A third signing finds every event signed and signs the first one again.
  const std::string signedAgain = ssl.Assinar(xml, "evento", "infEvento");

  testsupport::TempDir dir;
  for (const auto& [name, text] : {std::pair{"twice", xml}, std::pair{"again", signedAgain}}) {
    SCOPED_TRACE(name);
    const auto file = dir / (std::string(name) + ".xml");
    testsupport::writeFile(file, text);
    // The signed batch has to satisfy both the generic event envelope and the stricter schema for
    // correction letters.
    for (const char* schema : {"envEvento_v1.00.xsd", "envCCe_v1.00.xsd"}) {
      SCOPED_TRACE(schema);
      const auto validation =
          testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                                   (testsupport::schemasDir() / schema).string(), file.string()});
      EXPECT_EQ(validation.exitCode, 0) << validation.errors;
    }
    for (int i = 0; i < lote.Evento.Count(); ++i) {
      SCOPED_TRACE(i);
      const std::string evento = eventoNumero(text, i);
      const std::string id = lote.Evento.Items(i).InfEvento.id;
      // The two tags must touch: the Signature is a sibling directly after infEvento, inside the
      // same evento.
      EXPECT_THAT(evento, HasSubstr("</infEvento><Signature "));
      EXPECT_THAT(evento, HasSubstr("<Reference URI=\"#" + id + "\">"));
      EXPECT_TRUE(evento.ends_with("</Signature></evento>"));
      std::string message;
      // Verifies the event cut out of its batch, so the signature has to hold without the
      // envEvento element around it.
      EXPECT_TRUE(ssl.VerificarAssinatura(evento, message, "infEvento")) << message;
      // A second opinion from a separate program, this time on the whole file. Without --id-attr
      // xmlsec1 would not know that Id is an identifier and could not resolve the "#ID..."
      // reference. XPath positions start at 1, hence i + 1: event 0 is checked through the first
      // Signature in the document.
      const auto oracle = testsupport::runCommand(
          {"xmlsec1", "--verify", "--trusted-pem", certificates.caPem.string(), "--id-attr:Id",
           "http://www.portalfiscal.inf.br/nfe:infEvento", "--node-xpath",
           "(//*[local-name()='Signature'])[" + std::to_string(i + 1) + "]", file.string()});
      EXPECT_EQ(oracle.exitCode, 0) << oracle.errors;
    }
  }
}

// Returns the content of the first element with exactly this tag and no attributes. For
// "<tpAmb>2</tpAmb>" the opening tag is 7 characters long, the closing tag is found at 8, and the
// result is the one character "2". "(absent)" keeps a missing element apart from one written with
// empty content.
std::string campo(const std::string& xml, const std::string& tag) {
  const std::string open = "<" + tag + ">";
  const std::size_t at = xml.find(open);
  if (at == std::string::npos) return "(absent)";
  const std::size_t from = at + open.size();
  return xml.substr(from, xml.find("</" + tag + ">", from) - from);
}

// Looks for a fragment within the alerts, so a test does not depend on the field names or other
// text around it.
bool temAlerta(const TEventoNFe& lote, const std::string& texto) {
  for (const auto& alerta : lote.Gerador.ListaDeAlertas)
    if (alerta.find(texto) != std::string::npos) return true;
  return false;
}

TEST(NFeEventWriter, IdentifierAuthorityAndAuthorDocument) {
  // A cOrgao of 0 leaves the authority to be taken from the key, and a null id skips that check.
  // The rows show that the length of the author's document picks its tag: 14 digits give CNPJ, 11
  // give CPF, and the 13-digit value is expected under neither. The UTC offset follows the
  // authority, with -05:00 for state 12 and -03:00 for 35 and 91.
  const struct {
    const char* name;
    std::string chave;
    int cOrgao;
    int nSeq;
    const char* cnpj;
    const char* id;
    const char* orgao;
    const char* offset;
    const char* cnpjTag;
    const char* cpfTag;
    bool alertaId;
  } cases[] = {
      {"state from the key", kChave, 0, 1, "11222333000181",
       "ID110111"
       "35260311222333000181550010000012341123456785"
       "01",
       "35", "-03:00", "11222333000181", "(absent)", false},
      {"national environment as DF", kChave, 91, 10, "11144477735",
       "ID110111"
       "35260311222333000181550010000012341123456785"
       "10",
       "91", "-03:00", "(absent)", "11144477735", false},
      {"Acre offset", GerarChaveAcesso(12, momento(2026, 3, 10), "11222333000181", 1, 1, 1, 1, 55),
       12, 1, "1122233300018", nullptr, "12", "-05:00", "(absent)", "(absent)", false},
      {"short key", kChave.substr(0, 40), 0, 1, "11222333000181",
       "ID110111"
       "3526031122233300018155001000001234112345"
       "01",
       "35", "-03:00", "11222333000181", "(absent)", true},
  };
  nfetest::TimeZoneByState timeZone;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEventoNFe lote = loteBase();
    TInfEventoCollectionItem& item = novoEvento(lote, teCancelamento, c.nSeq);
    // The URI built by novoEvento would no longer match once the key or sequence changes. Clearing
    // it is also enough to keep the Signature element out of the output, as the last check of the
    // loop confirms, although the other filler values remain.
    item.signature.URI.clear();
    item.InfEvento.chNFe = c.chave;
    item.InfEvento.setCOrgao(c.cOrgao);
    item.InfEvento.CNPJ = c.cnpj;
    item.InfEvento.detEvento.nProt = "135260000012345";
    item.InfEvento.detEvento.xJust = "Justificativa de teste longa";
    // The result is ignored because the short-key row is meant to raise alerts; the checks below
    // look at each alert separately.
    lote.GerarXML();
    const std::string& xml = lote.Gerador.ArquivoFormatoXML;
    if (c.id != nullptr) {
      // The item refers to the entry inside the batch, so it sees the id GerarXML has just stored.
      // A key cut to 40 digits still yields an id, 50 characters long instead of 54, together with
      // both alerts.
      EXPECT_EQ(item.InfEvento.id, c.id);
    }
    EXPECT_EQ(campo(xml, "cOrgao"), c.orgao);
    EXPECT_THAT(campo(xml, "dhEvento"), testing::EndsWith(c.offset));
    EXPECT_EQ(campo(xml, "CNPJ"), c.cnpjTag);
    EXPECT_EQ(campo(xml, "CPF"), c.cpfTag);
    EXPECT_EQ(temAlerta(lote, "ID de Evento inválido"), c.alertaId);
    EXPECT_EQ(temAlerta(lote, "Chave de NFe inválida"), c.alertaId);
    EXPECT_EQ(temAlerta(lote, "Conteúdo inválido"), false);
    EXPECT_EQ(xml.find("<Signature"), std::string::npos);
  }
}

TEST(NFeEventWriter, InvalidAuthorDocumentRaisesAlert) {
  TEventoNFe lote = loteBase();
  TInfEventoCollectionItem& item = novoEvento(lote, teCCe);
  // The right length but a wrong last check digit (82 instead of 81), so it is the validation of
  // the digits that raises the alert and turns the result of GerarXML to false.
  item.InfEvento.CNPJ = "11222333000182";
  item.InfEvento.detEvento.xCorrecao = "Correcao de teste valida";
  item.InfEvento.detEvento.setXCondUso("");
  EXPECT_FALSE(lote.GerarXML());
  EXPECT_TRUE(temAlerta(lote, "Conteúdo inválido"));
}

TEST(NFeEventWriter, EpecRecipientByModel) {
  nfetest::TimeZoneByState timeZone;
  // Model 65 in place of 55 is what moves the writer to the other detEvento layout; nothing else
  // in the event tells it the model.
  const std::string chaveNFCe =
      GerarChaveAcesso(35, momento(2026, 3, 10), "11222333000181", 1, 77, 1, 87654321, 65);
  // For model 55 the totals, vST included, are written inside dest. For model 65 they stand
  // directly under detEvento without vST, and dest appears only when there is a document. A
  // foreign NF-e recipient without a document gets an empty idEstrangeiro and an alert that names
  // it.
  const struct {
    const char* name;
    std::string chave;
    const char* uf;
    const char* documento;
    const char* expected;  // the detEvento tail from dest on
    bool alertaObrigatorio;
  } cases[] = {
      {"NF-e foreign recipient", kChave, "EX", "",
       "<dest><UF>EX</UF><idEstrangeiro/><vNF>150.00</vNF><vICMS>18.00</vICMS>"
       "<vST>0.00</vST></dest></detEvento>",
       true},
      {"NF-e recipient by CPF", kChave, "RJ", "111.444.777-35",
       "<dest><UF>RJ</UF><CPF>11144477735</CPF><vNF>150.00</vNF><vICMS>18.00</vICMS>"
       "<vST>0.00</vST></dest></detEvento>",
       false},
      {"NFC-e without document", chaveNFCe, "SP", "",
       "<vNF>150.00</vNF><vICMS>18.00</vICMS></detEvento>", false},
      {"NFC-e with CNPJ", chaveNFCe, "SP", "11222333000181",
       "<dest><UF>SP</UF><CNPJ>11222333000181</CNPJ></dest><vNF>150.00</vNF>"
       "<vICMS>18.00</vICMS></detEvento>",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEventoNFe lote = loteBase();
    TInfEventoCollectionItem& item = novoEvento(lote, teEPECNFe);
    item.signature.URI.clear();
    item.InfEvento.chNFe = c.chave;
    TDetEvento& det = item.InfEvento.detEvento;
    det.cOrgaoAutor = 35;
    det.verAplic = "Emissor 1.0";
    det.dhEmi = momento(2026, 3, 10, 8, 0, 0);
    det.IE = "110042490114";
    det.dest.UF = c.uf;
    det.dest.CNPJCPF = c.documento;
    det.vNF = valor("150");
    det.vICMS = valor("18");
    lote.GerarXML();
    const std::string& xml = lote.Gerador.ArquivoFormatoXML;
    // The expected text runs without a break from the end of IE to the end of detEvento, so an
    // extra, missing or reordered element anywhere in that stretch fails the check.
    EXPECT_THAT(xml, HasSubstr("<IE>110042490114</IE>" + std::string(c.expected)));
    EXPECT_EQ(temAlerta(lote, "idEstrangeiro"), c.alertaObrigatorio);
    EXPECT_EQ(campo(xml, "dhEmi"), "2026-03-10T08:00:00-03:00");

    TEventoNFe lido;
    // Reads the complete batch with its envelope, where the golden test reads one evento at a
    // time.
    lido.LerXMLFromString(xml);
    const TDetEvento& back = lido.Evento.Items(0).InfEvento.detEvento;
    // The totals must come back in the same fields whether they were written inside dest or beside
    // it.
    EXPECT_EQ(back.vNF, valor("150"));
    EXPECT_EQ(back.vICMS, valor("18"));
    EXPECT_EQ(back.IE, "110042490114");
    // The NFC-e without a document has no dest element, so its UF is not in the XML and comes back
    // empty. The foreign recipient also lacks a document, but its UF "EX" was written and is kept.
    EXPECT_EQ(back.dest.UF, std::string(c.uf) == "SP" && std::string(c.documento).empty()
                                ? std::string()
                                : std::string(c.uf));
  }
}

TEST(NFeEventBatch, FileNameOfSavedBatch) {
  // The name depends on the type passed to ObterNomeArquivo, not on the type of the event in the
  // batch, so one batch with a single correction letter serves all rows. Some types are named
  // after the batch number, others after the key of the batch's event, which is why an event is
  // needed at all.
  TEventoNFe lote = loteBase();
  novoEvento(lote, teCCe);
  const struct {
    TpcnTpEvento tipo;
    std::string nome;
  } cases[] = {
      {teCCe, "42-cce.xml"},
      {teCancelamento, "42-can-eve.xml"},
      {teCancSubst, "42-can-eve.xml"},
      {teManifDestCiencia, "42-man-des.xml"},
      {teManifDestOperNaoRealizada, "42-man-des.xml"},
      {teEPECNFe, kChave + "-ped-epec.xml"},
      {tePedProrrog2, kChave + "-ped-prorr.xml"},
      {teCanPedProrrog1, kChave + "-can-prorr.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(lote.ObterNomeArquivo(c.tipo), c.nome);
  }
  // A type without a naming rule is refused by an exception instead of receiving a generic name.
  EXPECT_THAT([&] { lote.ObterNomeArquivo(teEncerramento); },
              testing::ThrowsMessage<EventoException>(
                  testing::StrEq("Obter nome do arquivo de Evento não Implementado!")));
}

TEST(NFeEventModel, DescriptionsAndConditionsOfUse) {
  // The fixed length catches an accidental edit of the legal text that adds or drops characters.
  EXPECT_EQ(kCondicoesDeUsoCCe.size(), 525u);
  TInfEvento evento;
  evento.tpEvento = teManifDestCiencia;
  EXPECT_EQ(evento.DescEvento(), "Ciencia da Operacao");
  EXPECT_EQ(evento.TipoEvento(), "210210");
  // Two separate sources of text: DescEvento gives the unaccented form above, while
  // DescricaoTipoEvento may hold accents and answers "Não Definido" for a type it does not list.
  EXPECT_EQ(TInfEvento::DescricaoTipoEvento(teCCe), "CARTA DE CORREÇÃO ELETRÔNICA");
  EXPECT_EQ(TInfEvento::DescricaoTipoEvento(tePedProrrog1), "Pedido de Prorrogacao");
  EXPECT_EQ(TInfEvento::DescricaoTipoEvento(teGTV), "Não Definido");
  // An unmapped type gives empty strings from both methods, without the "Não Definido" of the
  // static one.
  evento.tpEvento = teNaoMapeado;
  EXPECT_EQ(evento.TipoEvento(), "");
  EXPECT_EQ(evento.DescEvento(), "");
  // A key that does not start with digits gives authority 0 and no exception.
  evento.chNFe = "XX123";
  EXPECT_EQ(evento.cOrgao(), 0);
}

// The two registrations differ deliberately: the first has an Id, a CPF for the recipient and two
// pending keys, the second little more than a status. Values carried over from the first to the
// second would thus be noticed.
const char* const kRespostaLote =
    R"(<retEnvEvento xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00">)"
    "<idLote>42</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic>"
    "<cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>"
    R"(<retEvento versao="1.00"><infEvento Id="ID135260000099999">)"
    "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao>"
    "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>"
    "<chNFe>35260311222333000181550010000012341123456785</chNFe><tpEvento>110112</tpEvento>"
    "<xEvento>Cancelamento por substituicao</xEvento><nSeqEvento>1</nSeqEvento>"
    "<CPFDest>11144477735</CPFDest><emailDest>a@b.com</emailDest>"
    "<dhRegEvento>2026-03-11T09:31:02-03:00</dhRegEvento><nProt>135260000099999</nProt>"
    "<chNFePend>35260311222333000181550010000012351123456781</chNFePend>"
    "<chNFePend>35260311222333000181550010000012361123456788</chNFePend>"
    "</infEvento></retEvento>"
    R"(<retEvento versao="1.00"><infEvento><tpAmb>2</tpAmb><cStat>573</cStat>)"
    "<xMotivo>Duplicidade de Evento</xMotivo></infEvento></retEvento></retEnvEvento>";

TEST(NFeEventAnswer, ReadsBatchAnswerWithEveryRegistration) {
  TRetEventoNFe resposta;
  resposta.Leitor.Arquivo = kRespostaLote;
  EXPECT_TRUE(resposta.LerXml());
  EXPECT_EQ(resposta.versao, "1.00");
  EXPECT_EQ(resposta.idLote, 42);
  EXPECT_EQ(resposta.tpAmb, taHomologacao);
  // The envelope and its registrations use the same tag names. The batch status must stay 128 and
  // not be replaced by the 135 or 573 found deeper in the text.
  EXPECT_EQ(resposta.cStat, 128);
  EXPECT_EQ(resposta.xMotivo, "Lote de Evento Processado");
  ASSERT_EQ(resposta.retEvento.Count(), 2);
  const TRetInfEvento& primeiro = resposta.retEvento.Items(0);
  EXPECT_EQ(primeiro.Id, "ID135260000099999");
  EXPECT_EQ(primeiro.cStat, 135);
  EXPECT_EQ(primeiro.tpEvento, teCancSubst);
  // The recipient came as CPFDest; both kinds of document share the field CNPJDest.
  EXPECT_EQ(primeiro.CNPJDest, "11144477735");
  EXPECT_EQ(primeiro.dhRegEvento, momento(2026, 3, 11, 9, 31, 2));
  EXPECT_EQ(primeiro.nProt, "135260000099999");
  ASSERT_EQ(primeiro.chNFePend.Count(), 2);
  EXPECT_EQ(primeiro.chNFePend.Items(1).ChavePend, "35260311222333000181550010000012361123456788");
  // Each registration keeps its own piece of the XML, starting at infEvento and not at retEvento.
  EXPECT_THAT(primeiro.XML, testing::StartsWith("<infEvento Id="));
  EXPECT_EQ(resposta.retEvento.Items(1).cStat, 573);
  EXPECT_EQ(resposta.retEvento.Items(1).chNFePend.Count(), 0);
}

TEST(NFeEventAnswer, TextWithoutEventOrAnswerIsFalse) {
  TRetEventoNFe resposta;
  resposta.Leitor.Arquivo = "<nfeProc><NFe/></nfeProc>";
  EXPECT_FALSE(resposta.LerXml());
  TRetEventoNFe malformada;
  // The root is recognised here, but "um" is not a number. The failed conversion has to come back
  // as false, not as an exception reaching the caller.
  malformada.Leitor.Arquivo =
      "<evento><infEvento Id=\"x\"><nSeqEvento>um</nSeqEvento></infEvento></evento>";
  EXPECT_FALSE(malformada.LerXml());
}

TEST(NFeEventAnswer, ProcessedEventFillsEntryAndRegistration) {
  nfetest::TimeZoneByState timeZone;
  TEventoNFe lote = cancelamento();
  lote.GerarXML();
  const std::string evento = eventoNumero(lote.Gerador.ArquivoFormatoXML, 0);
  // The event and its registration both contain infEvento, tpEvento, chNFe and nProt. Different
  // protocol numbers, ending in 12345 and 77777, show whether the reader keeps the two halves
  // apart.
  const std::string processado =
      R"(<procEventoNFe versao="1.00" xmlns="http://www.portalfiscal.inf.br/nfe">)" + evento +
      R"(<retEvento versao="1.00"><infEvento><tpAmb>2</tpAmb><cStat>135</cStat>)"
      "<chNFe>" +
      kChave +
      "</chNFe><tpEvento>110111</tpEvento><nProt>135260000077777</nProt>"
      "</infEvento></retEvento></procEventoNFe>";
  TEventoNFe lido;
  EXPECT_TRUE(lido.LerXMLFromString(processado));
  ASSERT_EQ(lido.Evento.Count(), 1);
  const TInfEventoCollectionItem& item = lido.Evento.Items(0);
  EXPECT_EQ(item.InfEvento.tpEvento, teCancelamento);
  EXPECT_EQ(item.InfEvento.detEvento.nProt, "135260000012345");
  EXPECT_EQ(item.InfEvento.versaoEvento, "1");
  EXPECT_EQ(item.RetInfEvento.cStat, 135);
  EXPECT_EQ(item.RetInfEvento.nProt, "135260000077777");
  EXPECT_EQ(item.RetInfEvento.chNFe, kChave);
}

TEST(NFeEventIni, LoadsNumberedSectionsUntilTheFirstGap) {
  // Sections are read from EVENTO001 upwards and stop at the first one without chNFe or with
  // chNFe=FIM: in the second row EVENTO002 is missing, so EVENTO003 is not loaded. The batch
  // number is accepted from either [EVENTO] or [CCE] and is 0 when neither gives it. With cce set,
  // each entry becomes a correction letter even where tpEvento says 110111.
  const struct {
    const char* name;
    const char* ini;
    bool cce;
    int idLote;
    std::vector<TpcnTpEvento> tipos;
  } cases[] = {
      {"no key in the first section", "[EVENTO]\nidLote=7\n[EVENTO001]\ncOrgao=35\n", false, 7, {}},
      {"gap after the first",
       "[CCE]\nidLote=9\n[EVENTO001]\nchNFe=352603\ntpEvento=110111\n"
       "[EVENTO003]\nchNFe=352604\ntpEvento=110111\n",
       false,
       9,
       {teCancelamento}},
      {"correction letters whatever the code",
       "[EVENTO001]\nchNFe=352603\ntpEvento=110111\n[EVENTO002]\nchNFe=352604\n",
       true,
       0,
       {teCCe, teCCe}},
      {"FIM ends the list", "[EVENTO001]\nchNFe=FIM\n", false, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEventoNFe lote;
    novoEvento(lote, teCCe);  // replaced by the INI's entries
    // An INI without events still counts as read: the result is true and the earlier entry is
    // gone.
    EXPECT_TRUE(lote.LerFromIni(c.ini, c.cce));
    EXPECT_EQ(lote.idLote, c.idLote);
    ASSERT_EQ(lote.Evento.Count(), static_cast<int>(c.tipos.size()));
    for (int i = 0; i < lote.Evento.Count(); ++i)
      EXPECT_EQ(lote.Evento.Items(i).InfEvento.tpEvento, c.tipos[static_cast<std::size_t>(i)]);
  }
}

TEST(NFeEventIni, ReadsEventFieldsAndDefaults) {
  TEventoNFe lote;
  // The first event leaves out its sequence, version and conditions of use to show the defaults.
  // The second covers number parsing: a decimal comma in vNF (1234,56 becomes 1234.56) and "abc"
  // in vICMS, which gives zero and no error.
  lote.LerFromIni(
      "[EVENTO001]\nchNFe=" + kChave +
          "\ncOrgao=35\nCNPJ=11222333000181\ndhEvento=11/03/2026 09:30:00\ntpEvento=110110\n"
          "xCorrecao=Texto da correcao\n"
          "[EVENTO002]\nchNFe=" +
          kChave +
          "\ntpEvento=110140\nnSeqEvento=3\ncOrgaoAutor=35\nvNF=1234,56\nvICMS=abc\n"
          "[DEST]\nDestUF=RJ\nDestCNPJCPF=11144477735\n",
      false);
  ASSERT_EQ(lote.Evento.Count(), 2);
  const TInfEvento& cce = lote.Evento.Items(0).InfEvento;
  EXPECT_EQ(cce.cOrgao(), 35);
  EXPECT_EQ(cce.dhEvento, momento(2026, 3, 11, 9, 30, 0));
  EXPECT_EQ(cce.nSeqEvento, 1);
  EXPECT_EQ(cce.versaoEvento, "1.00");
  EXPECT_EQ(cce.detEvento.xCorrecao, "Texto da correcao");
  EXPECT_EQ(cce.detEvento.xCondUso(), kCondicoesDeUsoCCe);
  EXPECT_EQ(cce.detEvento.verAplic, "1.0");
  const TInfEvento& epec = lote.Evento.Items(1).InfEvento;
  EXPECT_EQ(epec.tpEvento, teEPECNFe);
  EXPECT_EQ(epec.nSeqEvento, 3);
  EXPECT_EQ(epec.detEvento.tpAutor, taEmpresaEmitente);
  EXPECT_EQ(epec.detEvento.tpNF, tnSaida);
  EXPECT_EQ(epec.detEvento.dest.UF, "RJ");
  EXPECT_EQ(epec.detEvento.dest.CNPJCPF, "11144477735");
  EXPECT_EQ(epec.detEvento.vNF, valor("1234.56"));
  EXPECT_EQ(epec.detEvento.vICMS, Money());
  // The standard conditions are filled in for the correction letter above, but not for this type
  // of event.
  EXPECT_EQ(epec.detEvento.xCondUso(), "");
}

}  // namespace
}  // namespace fiscal
