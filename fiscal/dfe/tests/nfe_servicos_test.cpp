// The road to authorisation, each test against its own authority simulator: the service status,
// batches (one note synchronous whatever was asked, two notes polled through a recorded sleeper,
// zipped, too large), the send journal after a lost answer, 204 and 539, the query of a key and
// voiding. Processed files are checked by xmllint and xmlsec1; nobody sleeps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/time/sleeper.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"
#include "fiscal/dfe/services/envios_pendentes.h"
#include "fiscal/dfe/services/web_services.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/estrada.h"
#include "fiscal/dfe/tests/fake_transport.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::AllOf;
using testing::AuthoritySimulator;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::Fault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

// These service names serve twice in the tests: to script the next failure of one service, and to
// read back the messages it took. Keeping posting, receipt polling and key query apart lets a test
// prove that a note was queried and not posted again.
constexpr const char* kAutorizacao = "NFeAutorizacao4";
constexpr const char* kRetorno = "NFeRetAutorizacao4";
constexpr const char* kConsulta = "NFeConsultaProtocolo4";
constexpr const char* kInutilizacao = "NFeInutilizacao4";

// Records what it was asked to print.
class DanfeDeTeste : public TFiscalNFeDANFEClass {
 public:
  std::string ClassName() const override { return "DanfeDeTeste"; }
  void ImprimirDANFE(const TNFe* nfe) override { impressas.push_back(nfe); }
  // Holds addresses, not copies, so a test can check that the very note it added was printed. The
  // pointers belong to the component's notes: the list must be emptied or left unread once those
  // notes are cleared.
  std::vector<const TNFe*> impressas;
};

// The full sentence expected for a note whose send had no usable answer. Tests match it as the
// tail or a part of the message, since the cause of the failure comes before it.
std::string desconhecida(const std::string& chave) {
  return "Situação do envio desconhecida. A NF-e " + chave +
         " será consultada antes de um novo envio.";
}

// The same status object is asked twice, first with a normal answer and then with a scripted 108.
// The second call must overwrite the 107 left by the first, and a stopped service is reported by a
// false return, not by an exception.
TEST_F(Estrada, StatusIsShownAndAStoppedServiceAnswersFalse) {
  std::vector<std::string> exibidos;
  nfe_.OnVisualizar = [&](const std::string& texto) { exibidos.push_back(texto); };
  nfe_.Configuracoes().WebServices().Visualizar = true;
  TNFeStatusServico& status = nfe_.WebServices().StatusServico();

  EXPECT_TRUE(status.Executar());
  EXPECT_EQ(status.cStat, 107);
  EXPECT_EQ(status.xMotivo, "Serviço em Operação");
  EXPECT_EQ(nfe_.Status(), stIdle);
  // One call shows its text exactly once. The assertion is fatal because the next line indexes the
  // first element.
  ASSERT_EQ(exibidos.size(), 1u);
  // The prefix ends at the reception label, so the time that follows it is left out of the
  // comparison.
  EXPECT_THAT(exibidos[0], StartsWith("Versão Layout: 4.00 \r\nAmbiente: 2\r\n"
                                      "Versão Aplicativo: SIMULADOR_NFE_4.00 \r\n"
                                      "Status Código: 107\r\nStatus Descrição: Serviço em "
                                      "Operação\r\nUF: SP\r\nRecebimento: "));
  EXPECT_THAT(simulador_->exchanges("NFeStatusServico4").at(0).message,
              HasSubstr("<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>"));

  simulador_->fail("NFeStatusServico4", Fault::status(108));
  EXPECT_FALSE(status.Executar());
  EXPECT_EQ(status.cStat, 108);
  EXPECT_THAT(status.Msg, StartsWith("Serviço Paralisado Momentaneamente (curto prazo)"));
}

// An empty request list at the end is the real point: the validity date is checked before the
// transport is used, so the failure cannot leave anything behind at the authority.
TEST_F(Estrada, AnExpiredCertificateStopsBeforeAnyByteIsSent) {
  nfe_.Configuracoes().Certificados().SetArquivoPFX(dfetest::certificates().expiredPfx.string());
  EXPECT_THAT([&] { nfe_.WebServices().StatusServico().Executar(); },
              ThrowsMessage<EFiscalDFeException>(
                  HasSubstr("Data de Validade do Certificado já expirou: 01/01/2021")));
  EXPECT_THAT(simulador_->server().requests(), IsEmpty());
}

// Asks for an asynchronous send of a single note and expects a synchronous one, with no receipt to
// poll. It then follows the protocol into the note's fields, the text in memory and the file on
// disk, which must all agree.
TEST_F(Estrada, AOneNoteBatchIsSynchronousAndItsNoteBecomesTheNfeProc) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  NotaFiscal& nota = novaNota(1001);

  EXPECT_TRUE(nfe_.Enviar("1", false, /*sincrono=*/false));

  const auto lote = simulador_->exchanges(kAutorizacao);
  ASSERT_EQ(lote.size(), 1u);
  EXPECT_THAT(lote[0].message, HasSubstr("<idLote>1</idLote><indSinc>1</indSinc><NFe"));
  EXPECT_THAT(simulador_->exchanges(kRetorno), IsEmpty());
  EXPECT_TRUE(nota.Confirmada());
  const auto autorizacao = simulador_->authorization(nota.NumID());
  ASSERT_TRUE(autorizacao);
  EXPECT_EQ(nota.NFe().procNFe.nProt, autorizacao->nProt);

  const std::string arquivo = arquivoDaNota(nota.NumID());
  const std::string gravado = testsupport::readFile(arquivo);
  // The saved file and the text in memory must be the same bytes, so a later load of the file
  // gives back exactly what the component holds.
  EXPECT_EQ(gravado, nota.XMLOriginal());
  EXPECT_THAT(gravado, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc "));
  // The protocol is compared as text, tags included, with the one the authority issued. Rebuilding
  // it from parsed fields could give an equivalent element that is no longer the same bytes.
  EXPECT_EQ(TextBetween(gravado, "<protNFe", "</protNFe>", true), autorizacao->protocol);
  EXPECT_EQ(xmllint(arquivo, "procNFe_v4.00.xsd"), "");
  // Checked on the assembled file and not on the note alone: wrapping the note in nfeProc must not
  // disturb the signed bytes.
  EXPECT_EQ(xmlsec1(arquivo, "infNFe"), "");
  EXPECT_THAT(pendentes(), IsEmpty());
}

// Checks the exact list of waits instead of real time. The first wait is AguardarConsultaRet and
// the later ones are the interval, which is raised to 1000 when set lower: 0 and 500 give 0, 1000,
// 1000, while 3000 and 2500 give 3000, 2500, 2500.
TEST_F(Estrada, ATwoNoteBatchIsPolledThroughTheSleeper) {
  const struct {
    unsigned aguardar, intervalo;
    std::vector<long> esperas;
  } casos[] = {
      {0, 500, {0, 1000, 1000}},
      {3000, 2500, {3000, 2500, 2500}},
  };
  int numero = 1000;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.intervalo);
    nfe_.NotasFiscais().Clear();
    espera_.esperas.clear();
    TWebServicesConf& ws = nfe_.Configuracoes().WebServices();
    ws.AguardarConsultaRet = c.aguardar;
    ws.SetIntervaloTentativas(c.intervalo);
    // Two answers of "in processing" and then the result make three queries, hence three waits in
    // each row of the table.
    simulador_->keepProcessing(2);
    // The numbers run on from one case to the next (1001 and 1002, then 1003 and 1004) because the
    // same authority serves both cases and would refuse a number it has already authorised.
    NotaFiscal& primeira = novaNota(++numero);
    NotaFiscal& segunda = novaNota(++numero);

    EXPECT_TRUE(nfe_.Enviar(numero, false, false));

    EXPECT_THAT(simulador_->exchanges(kAutorizacao).back().message,
                HasSubstr("<indSinc>0</indSinc>"));
    EXPECT_EQ(espera_.esperas, c.esperas);
    EXPECT_TRUE(primeira.Confirmada());
    EXPECT_TRUE(segunda.Confirmada());
    EXPECT_EQ(nfe_.WebServices().Retorno().cStat, 100);
  }
  // The exchanges add up over both cases: three queries in each, six in all.
  EXPECT_EQ(simulador_->exchanges(kRetorno).size(), 6u);  // 105, 105, 104 each time
  EXPECT_THAT(pendentes(), IsEmpty());
}

// With two notes the synchronous request is passed on as asked, but the answer may still be a
// receipt. The send must then go on to poll, here once, and apply both protocols as in an
// asynchronous batch.
TEST_F(Estrada, ASynchronousBatchAnsweredWithAReceiptIsPolled) {
  NotaFiscal& primeira = novaNota(1001);
  NotaFiscal& segunda = novaNota(1002);
  EXPECT_TRUE(nfe_.Enviar("9", false, /*sincrono=*/true));
  EXPECT_THAT(simulador_->exchanges(kAutorizacao).at(0).message, HasSubstr("<indSinc>1</indSinc>"));
  EXPECT_EQ(simulador_->exchanges(kRetorno).size(), 1u);
  EXPECT_TRUE(primeira.Confirmada());
  EXPECT_TRUE(segunda.Confirmada());
}

TEST_F(Estrada, OnlyTheAuthorisedNotesOfABatchArePrinted) {
  // Authorises number 1001 first, so that the second component's note with the same number is
  // refused inside an otherwise good batch.
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(notaAssinada(1001)));
  ASSERT_TRUE(nfe_.Enviar("1", false, false));

  // Declared before the component that keeps its address, so it is destroyed after that component.
  DanfeDeTeste danfe;
  TFiscalNFe outro;
  configurar(outro);
  outro.SetDANFE(&danfe);
  NotaFiscal& nova = novaNota(outro, 1002);
  // Changing cNF changes the access key while the number stays 1001. That leads to 539, a number
  // used under another key, and not to a plain repetition of the same note.
  NotaFiscal& repetida = novaNota(outro, 1001, [](TNFe& nfe) { nfe.Ide.cNF = 87654321; });
  // The batch returns true although one of its two notes was refused. A caller has to look at each
  // note's cStat, or at Msg, to learn which ones failed.
  EXPECT_TRUE(outro.Enviar("2", /*imprimir=*/true, false));
  EXPECT_EQ(nova.cStat(), 100);
  EXPECT_EQ(repetida.cStat(), 539);
  // Compares addresses: only the note with status 100 reached the printer, and it did so as the
  // object held by the collection.
  EXPECT_THAT(danfe.impressas, ElementsAre(&nova.NFe()));
  EXPECT_THAT(outro.WebServices().Retorno().Msg,
              StartsWith("Nota(s) não confirmadas:\r\n1001->539-Rejeição: Duplicidade de NF-e"));

  // Emptied before the notes are cleared, since the recorded pointers refer to those notes.
  danfe.impressas.clear();
  outro.NotasFiscais().Clear();
  novaNota(outro, 1003);
  EXPECT_TRUE(outro.Enviar("3", /*imprimir=*/false, false));
  EXPECT_THAT(danfe.impressas, IsEmpty());
}

// Three sends over one batch: the first posts it and gives up waiting, the second only asks for
// the receipt, and the third asks again and gets the result. The count of posts stays at one
// throughout, which is what keeps the notes from being sent twice.
TEST_F(Estrada, ABatchStillInProcessingKeepsItsReceiptAndIsAskedForBeforeAnotherSend) {
  nfe_.Configuracoes().WebServices().SetTentativas(3);
  // A count of -1 keeps the batch in processing through all the queries that follow, until the
  // count is set again further down.
  simulador_->keepProcessing(-1);
  NotaFiscal& primeira = novaNota(1001);
  NotaFiscal& segunda = novaNota(1002);
  // The expected message below reads both keys before the send runs, so the notes are signed
  // beforehand.
  nfe_.NotasFiscais().Assinar();

  EXPECT_THAT([&] { nfe_.Enviar("5", false, false); },
              ThrowsMessage<EFiscalDFeException>(AllOf(StartsWith("Lote em processamento\r\n"),
                                                       HasSubstr(desconhecida(primeira.NumID())),
                                                       HasSubstr(desconhecida(segunda.NumID())))));
  // Three attempts mean three repeats after the first query, so four queries in all. The recorded
  // waits match: 0 before the first and 1000 before each of the other three.
  EXPECT_EQ(simulador_->exchanges(kRetorno).size(), 4u);
  EXPECT_EQ(espera_.esperas, (std::vector<long>{0, 1000, 1000, 1000}));
  const std::string recibo = nfe_.WebServices().Enviar().Recibo;
  ASSERT_EQ(pendentes().size(), 2u);
  // The journal keeps the receipt as well as the key. That is what lets a later send ask for the
  // batch instead of posting the notes again.
  EXPECT_EQ(pendentes()[0].Recibo, recibo);
  EXPECT_EQ(pendentes()[1].Lote, "5");

  // Still in processing: the receipt is asked, nothing is posted.
  EXPECT_THAT([&] { nfe_.Enviar("6", false, false); },
              ThrowsMessage<EFiscalDFeException>("Lote em processamento"));
  EXPECT_EQ(simulador_->exchanges(kAutorizacao).size(), 1u);
  // A send that only resumes a receipt asks once, taking the count from four to five, and does not
  // go through the attempts again.
  EXPECT_EQ(simulador_->exchanges(kRetorno).size(), 5u);

  // Processed: both protocols are applied from the receipt.
  simulador_->keepProcessing(0);
  // The batch number "7" is never posted: the notes are settled from the receipt of batch "5", and
  // the call still returns true.
  EXPECT_TRUE(nfe_.Enviar("7", false, false));
  EXPECT_EQ(simulador_->exchanges(kAutorizacao).size(), 1u);
  EXPECT_TRUE(primeira.Confirmada());
  EXPECT_TRUE(segunda.Confirmada());
  EXPECT_TRUE(fs::exists(arquivoDaNota(segunda.NumID())));
  EXPECT_THAT(pendentes(), IsEmpty());
}

// The authority authorises the note but the answer never arrives. A second component, set up over
// the same folders, finds the journal entry, queries the key and applies the protocol found there,
// so there is one post, one query and one authorisation.
TEST_F(Estrada, ALostAnswerIsQueriedByKeyAndNeverSentTwice) {
  // The signed text is kept so that both runs load the same bytes. A note signed anew might not
  // match the digest the authority holds.
  const std::string assinada = notaAssinada(1001);
  simulador_->fail(kAutorizacao, Fault::lostAnswer());
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  const std::string chave = nfe_.NotasFiscais().Items(0).NumID();

  EXPECT_THAT([&] { nfe_.Enviar("1", false, false); },
              ThrowsMessage<EFiscalDFeException>(HasSubstr("\r\n" + desconhecida(chave))));
  EXPECT_FALSE(nfe_.NotasFiscais().Items(0).Confirmada());
  // The assertion is fatal because the lines below index the entry.
  ASSERT_EQ(pendentes().size(), 1u);
  EXPECT_EQ(pendentes()[0].Chave, chave);
  EXPECT_EQ(pendentes()[0].Numero, 1001);

  // Another run of the program with the same signed note.
  TFiscalNFe depois;
  configurar(depois);
  ASSERT_TRUE(depois.NotasFiscais().LoadFromString(assinada));
  EXPECT_TRUE(depois.Enviar("2", false, false));

  const NotaFiscal& nota = depois.NotasFiscais().Items(0);
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_EQ(simulador_->exchanges(kAutorizacao).size(), 1u);
  EXPECT_EQ(simulador_->exchanges(kConsulta).size(), 1u);
  ASSERT_EQ(simulador_->authorizations().size(), 1u);
  EXPECT_EQ(TextBetween(nota.XMLOriginal(), "<protNFe", "</protNFe>", true),
            simulador_->authorizations()[0].protocol);
  // The recovered note must end like one authorised at the first try: the file written after the
  // query equals the text in memory.
  EXPECT_EQ(testsupport::readFile(arquivoDaNota(chave)), nota.XMLOriginal());
  EXPECT_THAT(pendentes(), IsEmpty());
}

// A caller that records each send itself turns the journal off: a lost answer leaves no entry,
// and the note is still said to be of unknown situation.
TEST_F(Estrada, WithTheJournalOffALostAnswerLeavesNoEntry) {
  nfe_.Configuracoes().Arquivos().DiarioDeEnvios = false;
  simulador_->fail(kAutorizacao, Fault::lostAnswer());
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(notaAssinada(1001)));
  const std::string chave = nfe_.NotasFiscais().Items(0).NumID();
  EXPECT_THAT([&] { nfe_.Enviar("1", false, false); },
              ThrowsMessage<EFiscalDFeException>(HasSubstr("\r\n" + desconhecida(chave))));
  EXPECT_THAT(pendentes(), IsEmpty());
  // Not even an empty journal file may be left in the save folder, a stronger check than finding
  // no entries.
  EXPECT_FALSE(std::filesystem::exists(
      TEnviosPendentes(nfe_.Configuracoes().Arquivos().PathSalvar()).Arquivo()));
  // The authority did authorise the note. With the journal off, the exception is the caller's only
  // sign that the note has to be queried.
  EXPECT_EQ(simulador_->authorizations().size(), 1u);
}

// The opposite of the lost answer: the connection closes before the authority takes anything. The
// journal entry still forces a query first, and only when the key is not found is the note posted,
// with its signature unchanged.
TEST_F(Estrada, AKeyNotInTheAuthoritysBaseIsSentAgainWithTheSameBytes) {
  const std::string assinada = notaAssinada(1001);
  simulador_->fail(kAutorizacao, Fault::closed());
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  EXPECT_THROW(nfe_.Enviar("1", false, false), EFiscalDFeException);
  EXPECT_THAT(simulador_->authorizations(), IsEmpty());

  EXPECT_TRUE(nfe_.Enviar("2", false, false));
  EXPECT_EQ(simulador_->exchanges(kConsulta).size(), 1u);
  const auto lotes = simulador_->exchanges(kAutorizacao);
  ASSERT_EQ(lotes.size(), 1u);  // the closed connection took nothing
  // The XML declaration is stripped because the note now sits inside the batch element, where a
  // declaration is not allowed. The rest must appear byte for byte.
  EXPECT_THAT(lotes[0].message, HasSubstr(StripXmlDeclaration(assinada)));
  EXPECT_TRUE(nfe_.NotasFiscais().Items(0).Confirmada());
}

// Without a journal entry the note is posted again and refused as a duplicate of its own key. One
// query then brings the protocol, so the caller sees status 100. The counts show the path: two
// posts, one query, one authorisation.
TEST_F(Estrada, ADuplicateKeyIsSettledByQueryingIt) {
  const std::string assinada = notaAssinada(1001);
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  ASSERT_TRUE(nfe_.Enviar("1", false, false));

  // The same signed note from another run that never saw the answer nor kept a journal.
  TFiscalNFe outro;
  configurar(outro);
  // The journal lies under this folder, so another folder means the second run knows nothing of
  // the first send.
  outro.Configuracoes().Arquivos().SetPathSalvar(pasta("OutroDocs"));
  ASSERT_TRUE(outro.NotasFiscais().LoadFromString(assinada));
  EXPECT_TRUE(outro.Enviar("2", false, false));

  EXPECT_EQ(outro.NotasFiscais().Items(0).cStat(), 100);
  EXPECT_EQ(simulador_->exchanges(kAutorizacao).size(), 2u);
  EXPECT_EQ(simulador_->exchanges(kConsulta).size(), 1u);
  EXPECT_EQ(simulador_->authorizations().size(), 1u);
}

// A duplicate under a different key must not be settled by a query, because the authorised
// document is another note. For a batch of one note the refusal is thrown, while in a batch of two
// it is only listed in Msg.
TEST_F(Estrada, ANumberAlreadyUsedByAnotherKeyIsNotAuthorisedTwice) {
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(notaAssinada(1001)));
  ASSERT_TRUE(nfe_.Enviar("1", false, false));
  const std::string primeira = nfe_.NotasFiscais().Items(0).NumID();

  // The authority refuses the number under another key (539).
  TFiscalNFe outro;
  configurar(outro);
  ASSERT_TRUE(outro.NotasFiscais().LoadFromString(
      notaAssinada(1001, [](TNFe& nfe) { nfe.Ide.cNF = 87654321; })));
  EXPECT_THAT([&] { outro.Enviar("2", false, false); },
              ThrowsMessage<EFiscalDFeException>(
                  StartsWith("Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso "
                             "[chNFe: " +
                             primeira + "]")));
  EXPECT_EQ(simulador_->authorizations().size(), 1u);
  // A refusal is a definite answer, so the entry made for the send is removed. Only an unknown
  // outcome stays in the journal.
  EXPECT_THAT(pendentes(), IsEmpty());
}

// The journal is searched by series and number as well as by key. Number 1001 may already be
// authorised under the lost key, so a second key for it is stopped locally, with neither a post
// nor a query.
TEST_F(Estrada, ANumberJournaledUnderAnotherKeyIsNotPosted) {
  simulador_->fail(kAutorizacao, Fault::lostAnswer());
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(notaAssinada(1001)));
  EXPECT_THROW(nfe_.Enviar("1", false, false), EFiscalDFeException);
  const std::string perdida = nfe_.NotasFiscais().Items(0).NumID();

  TFiscalNFe outro;
  configurar(outro);
  ASSERT_TRUE(outro.NotasFiscais().LoadFromString(
      notaAssinada(1001, [](TNFe& nfe) { nfe.Ide.cNF = 87654321; })));
  EXPECT_THAT([&] { outro.Enviar("2", false, false); },
              ThrowsMessage<EFiscalDFeException>(
                  "A NF-e número 1001 série 1 já foi enviada com a chave " + perdida +
                  ". Consulte essa chave antes de um novo envio."));
  // The single post counted here is the first one, whose answer was lost.
  EXPECT_EQ(simulador_->exchanges(kAutorizacao).size(), 1u);
  EXPECT_THAT(simulador_->exchanges(kConsulta), IsEmpty());
}

TEST_F(Estrada, ABatchOverTheLimitInBytesIsRefusedBeforeSending) {
  // Accents must stay: "ã" is one character but two bytes in UTF-8, and the test depends on that
  // difference.
  nfe_.Configuracoes().Geral().RetirarAcentos = false;
  NotaFiscal& nota = novaNota(1001, [](TNFe& nfe) {
    // The 399 items added here carry 300 "ã" each, so they alone make the text 119,700 bytes
    // longer than its count of characters. That gap puts the note on both sides of the limit at
    // once.
    for (int item = 2; item <= 400; ++item)
      nfetest::adicionarItem(nfe, item);
    for (int i = 0; i < nfe.Det.Count(); ++i) {
      std::string texto;
      for (int j = 0; j < 300; ++j)
        texto += "ã";
      nfe.Det.Items(i).infAdProd = texto;
    }
  });
  nota.Assinar();
  const std::string& assinada = nota.XMLAssinado();
  // These two conditions guard the test itself. The 200 leaves room for the batch wrapper, so a
  // limit counted in characters would let this batch pass and the refusal below can only come from
  // counting bytes.
  ASSERT_LT(utf8::length(assinada) + 200, 512000u) << "characters stay below the limit";
  ASSERT_GT(assinada.size(), 512000u) << "bytes pass it";

  // Rebuilds the batch exactly as it would be sent, because the size in the message is that of the
  // whole batch and not of the note. The division drops the remainder: 600,000 bytes would read as
  // 585 Kbytes. The limit of 512,000 bytes is 500 times 1024.
  const std::string lote = R"(<enviNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)"
                           "<idLote>1</idLote><indSinc>1</indSinc>" +
                           StripXmlDeclaration(assinada) + "</enviNFe>";
  EXPECT_THAT([&] { nfe_.Enviar("1", false, false); },
              ThrowsMessage<EFiscalDFeException>(
                  "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                  std::to_string(lote.size() / 1024) + " Kbytes"));
  EXPECT_THAT(simulador_->server().requests(), IsEmpty());
  // The refusal comes before the note is journaled. An entry left here would make the next send
  // query a note that never went out.
  EXPECT_THAT(pendentes(), IsEmpty());
}

// The payload is unpacked with the base64 and gzip programs instead of the component's own code,
// so an error made alike in packing and unpacking could not hide.
TEST_F(Estrada, AZippedBatchUnzipsToTheSignedBytes) {
  if (!testsupport::requireProgram("gzip")) return;
  NotaFiscal& nota = novaNota(1001);
  nota.Assinar();
  const std::string assinada = nota.XMLAssinado();
  EXPECT_TRUE(nfe_.Enviar("1", false, false, /*zipado=*/true));
  EXPECT_TRUE(nota.Confirmada());

  const auto requisicoes = simulador_->server().requests();
  ASSERT_EQ(requisicoes.size(), 1u);
  // The zipped form has its own operation name and its own data element; both must change together
  // with the content.
  EXPECT_THAT(requisicoes[0].head, HasSubstr("/nfeAutorizacaoLoteZIP\"\r\n"));
  EXPECT_THAT(requisicoes[0].body, HasSubstr("<nfeDadosMsgZip xmlns="));
  const std::string payload = simulador_->exchanges(kAutorizacao).at(0).payload;
  const auto base64 = testsupport::runCommand({"base64", "-d"}, payload);
  ASSERT_EQ(base64.exitCode, 0) << base64.errors;
  const auto gzip = testsupport::runCommand({"gzip", "-d", "-c"}, base64.output);
  ASSERT_EQ(gzip.exitCode, 0) << gzip.errors;
  // The match runs from indSinc to the closing tag of the batch, so nothing may stand between the
  // wrapper and the signed note on either side.
  EXPECT_THAT(gzip.output,
              HasSubstr("<indSinc>1</indSinc>" + StripXmlDeclaration(assinada) + "</enviNFe>"));
}

// Both limits are checked before any note is looked at: the 51 notes are blank and unsigned, yet
// the message is about their count. The empty request list shows that neither call reached the
// authority.
TEST_F(Estrada, ABatchOfNoNoteOrOfMoreThanFiftyIsRefused) {
  EXPECT_THAT([&] { nfe_.Enviar("1"); },
              ThrowsMessage<EFiscalDFeException>("ERRO: Nenhuma NF-e adicionada ao Lote"));
  for (int i = 0; i < 51; ++i)
    nfe_.NotasFiscais().Add();
  EXPECT_THAT([&] { nfe_.Enviar("1"); },
              ThrowsMessage<EFiscalDFeException>("ERRO: Conjunto de NF-e transmitidas (máximo de "
                                                 "50 NF-e) excedido. Quantidade atual: 51"));
  EXPECT_THAT(simulador_->server().requests(), IsEmpty());
}

TEST_F(Estrada, TheAuthorityRefusesWhatItCannotTake) {
  // A note altered after signing is signed again before it goes (its old signature would be
  // refused with 297): the authority takes the note as it now reads.
  std::string alterada = notaAssinada(1001);
  // The 17 is the length of the text being replaced: 5 for the opening tag, 6 for the value and 6
  // for the closing tag. If the fixture's total changes, find returns npos and replace throws.
  alterada.replace(alterada.find("<vNF>125.00</vNF>"), 17, "<vNF>925.00</vNF>");
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(alterada));
  EXPECT_TRUE(nfe_.Enviar("1", false, false));
  EXPECT_EQ(nfe_.NotasFiscais().Items(0).cStat(), 100);
  EXPECT_THAT(simulador_->exchanges(kAutorizacao).back().message, HasSubstr("<vNF>925.00</vNF>"));
  EXPECT_THAT(pendentes(), IsEmpty());

  // A batch refused as a whole (656): nothing was authorised, nothing stays journaled.
  nfe_.NotasFiscais().Clear();
  novaNota(1002);
  novaNota(1003);
  // The fault serves one exchange only, so the next send of the same two notes succeeds without
  // removing it.
  simulador_->fail(kAutorizacao, Fault::status(656));
  EXPECT_THAT([&] { nfe_.Enviar("2", false, false); },
              ThrowsMessage<EFiscalDFeException>("Rejeição: Consumo Indevido"));
  EXPECT_THAT(pendentes(), IsEmpty());
  EXPECT_TRUE(nfe_.Enviar("3", false, false));
  // No query was made, which shows that the refused batch left no trace in the journal: the third
  // send posted at once.
  EXPECT_THAT(simulador_->exchanges(kConsulta), IsEmpty());

  // A request that fails its schema (a series of four digits).
  EXPECT_THAT(
      [&] { nfe_.Inutilizar("11222333000181", "Numeração pulada por falha", 2026, 1000, 1, 2); },
      ThrowsMessage<EFiscalDFeException>("Rejeição: Falha no schema XML"));
}

// Covers two answers that both say the note is authorised. With another digest, nothing is applied
// and the situation stays unknown. With the right digest but a prefix declared outside the
// protocol, the protocol's fields are applied while the document stays the signed note.
TEST_F(Estrada, AProtocolThatCannotBeUsedLeavesTheSignedNote) {
  const std::string assinada = notaAssinada(1001);
  const std::string chave = TextBetween(assinada, "Id=\"NFe", "\"");
  const std::string digest = TextBetween(assinada, "<DigestValue>", "</DigestValue>");
  // A protocol with a namespace prefix declared outside it, or with another note's digest.
  const auto resposta = [&](const std::string& digVal) {
    // The prefix p is declared on retEnviNFe, so a protNFe cut out of this answer has no
    // declaration for its own prefix. It can be read in place but cannot be joined as text to the
    // note.
    return R"(<soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body>)"
           R"(<nfeResultMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4">)"
           R"(<p:retEnviNFe xmlns:p="http://www.portalfiscal.inf.br/nfe" versao="4.00">)"
           R"(<p:tpAmb>2</p:tpAmb><p:verAplic>SP</p:verAplic><p:cStat>104</p:cStat>)"
           R"(<p:xMotivo>Lote processado</p:xMotivo><p:cUF>35</p:cUF>)"
           R"(<p:dhRecbto>2026-03-10T14:05:30-03:00</p:dhRecbto><p:protNFe versao="4.00">)"
           R"(<p:infProt><p:tpAmb>2</p:tpAmb><p:verAplic>SP</p:verAplic><p:chNFe>)" +
           chave +
           R"(</p:chNFe><p:dhRecbto>2026-03-10T14:05:30-03:00</p:dhRecbto>)"
           R"(<p:nProt>135260000000001</p:nProt><p:digVal>)" +
           digVal +
           R"(</p:digVal><p:cStat>100</p:cStat><p:xMotivo>Autorizado o uso da NF-e</p:xMotivo>)"
           R"(</p:infProt></p:protNFe></p:retEnviNFe></nfeResultMsg></soap:Body></soap:Envelope>)";
  };

  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  NotaFiscal& nota = nfe_.NotasFiscais().Items(0);
  simulador_->fail(kAutorizacao, Fault::malformed(resposta("AAAAAAAAAAAAAAAAAAAAAAAAAAA=")));
  EXPECT_THAT([&] { nfe_.Enviar("1", false, false); },
              ThrowsMessage<EFiscalDFeException>(
                  AllOf(StartsWith("DigestValue do documento " + chave + " não confere."),
                        EndsWith(desconhecida(chave)))));
  // The error must leave the note as it was: no status and the same text, so it can still be
  // queried later.
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_EQ(nota.XMLOriginal(), assinada);

  TFiscalNFe outro;
  configurar(outro);
  // The first send left the note in the journal of the default folder. Under that folder this
  // component would query the key instead of posting.
  outro.Configuracoes().Arquivos().SetPathSalvar(pasta("OutroDocs"));
  ASSERT_TRUE(outro.NotasFiscais().LoadFromString(assinada));
  simulador_->fail(kAutorizacao, Fault::malformed(resposta(digest)));
  EXPECT_TRUE(outro.Enviar("2", false, false));
  const NotaFiscal& aplicada = outro.NotasFiscais().Items(0);
  EXPECT_TRUE(aplicada.Confirmada());
  // The protocol number comes from the parsed answer, so the note counts as confirmed even though
  // no nfeProc could be assembled. Msg tells the caller why the document lacks the protocol.
  EXPECT_EQ(aplicada.NFe().procNFe.nProt, "135260000000001");
  EXPECT_EQ(aplicada.XMLOriginal(), assinada) << "no nfeProc was assembled";
  EXPECT_THAT(outro.WebServices().Enviar().Msg,
              HasSubstr("NF-e " + chave + ": nfeProc inválido: NFe e protNFe devem estar"));
}

// Whatever way the exchange fails, the outcome is treated alike, because the client cannot tell
// whether the authority processed the note. Each message starts from its own cause and ends with
// the same warning, and the note stays in the journal.
TEST_F(Estrada, EveryFailedExchangeKeepsTheNoteJournaledAndSaysSo) {
  const struct {
    const char* nome;
    Fault falha;
    const char* causa;
    // Only the late answer needs a short limit, so that the client gives up after a second; the
    // other cases end by themselves.
    int timeOut;
  } casos[] = {
      {"HTTP 503", Fault::http(503), "Erro HTTP: 503", testing::kClientTimeOutMs},
      {"SOAP fault", Fault::soap(), "Erro HTTP: 500", testing::kClientTimeOutMs},
      {"malformed body", Fault::malformed("<html>Manutenção"),
       "Erro ao obter resposta do webservice.\r\n<html>Manutenção", testing::kClientTimeOutMs},
      {"connection closed", Fault::closed(), "Erro Interno: 52", testing::kClientTimeOutMs},
      {"processed, answer lost", Fault::lostAnswer(), "Erro Interno: 52",
       testing::kClientTimeOutMs},
      {"answer after the time-out", Fault::late(testing::kReplyNeverAwaited), "Erro Interno: 28",
       1000},
  };
  int numero = 2000;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    nfe_.Configuracoes().WebServices().SetTimeOut(c.timeOut);
    nfe_.NotasFiscais().Clear();
    // Each case takes a new number, from 2001 to 2006, because the entries of earlier cases stay
    // in the journal. Reusing a number would lead to a query or a local refusal instead of the
    // failure under test.
    NotaFiscal& nota = novaNota(++numero);
    nota.Assinar();
    simulador_->fail(kAutorizacao, c.falha);
    EXPECT_THAT([&] { nfe_.Enviar(numero, false, false); },
                ThrowsMessage<EFiscalDFeException>(
                    AllOf(HasSubstr(c.causa), EndsWith("\r\n" + desconhecida(nota.NumID())))));
    // Entries pile up over the cases, so the newest one is checked. The fatal check for emptiness
    // comes first because back() on an empty list is undefined.
    ASSERT_FALSE(pendentes().empty());
    EXPECT_EQ(pendentes().back().Chave, nota.NumID());
  }
}

// A component holding only the signed note must reach, by a query, the same bytes as the one that
// sent it. The second part queries a bare key, which replaces the loaded notes.
TEST_F(Estrada, AQueryBringsALoadedNoteUpToDate) {
  if (!testsupport::requireProgram("xmllint")) return;
  const std::string assinada = notaAssinada(1001);
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  ASSERT_TRUE(nfe_.Enviar("1", false, false));
  const std::string chave = nfe_.NotasFiscais().Items(0).NumID();
  const std::string autorizada = nfe_.NotasFiscais().Items(0).XMLOriginal();

  TFiscalNFe outro;
  configurar(outro);
  // A folder of its own, so the file checked below can only have been written by the query and not
  // by the earlier send.
  outro.Configuracoes().Arquivos().PathNFe = pasta("Consultadas");
  ASSERT_TRUE(outro.NotasFiscais().LoadFromString(assinada));
  EXPECT_TRUE(outro.Consultar());
  const NotaFiscal& nota = outro.NotasFiscais().Items(0);
  const TNFeConsulta& consulta = outro.WebServices().Consulta();
  EXPECT_EQ(consulta.cStat, 100);
  EXPECT_EQ(consulta.Protocolo, simulador_->authorization(chave)->nProt);
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_EQ(nota.XMLOriginal(), autorizada);
  const std::string arquivo = pasta("Consultadas") + "/" + chave + "-nfe.xml";
  EXPECT_EQ(testsupport::readFile(arquivo), autorizada);
  EXPECT_EQ(xmllint(arquivo, "procNFe_v4.00.xsd"), "");
  EXPECT_FALSE(fs::exists(pasta("Consultadas") + "/" + chave + "-NFeDFe.xml")) << "no events";

  // A key the authority does not know: nothing found, no note left.
  const std::string outraChave = TextBetween(notaAssinada(1002), "Id=\"NFe", "\"");
  // An unknown key is an answer and not a failure: the call returns true with 217, so a caller
  // must read cStat. The collection is emptied, and the reference to the loaded note taken above
  // must not be used from here on.
  EXPECT_TRUE(outro.Consultar(outraChave));
  EXPECT_EQ(consulta.cStat, 217);
  EXPECT_EQ(consulta.Msg, "Rejeição: NF-e não consta na base de dados da SEFAZ");
  EXPECT_EQ(outro.NotasFiscais().Count(), 0);
}

// Two cancellations are registered for one note and the later one must win. The loop shows what
// AtualizarXMLCancelado changes: only the protocol number held in the note's fields, not its
// cancelled state or its document.
TEST_F(Estrada, AQueryOfACancelledNoteTakesTheLastCancellationAndWritesTheEvents) {
  if (!testsupport::requireProgram("xmllint")) return;
  const std::string assinada = notaAssinada(1001);
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  ASSERT_TRUE(nfe_.Enviar("1", false, false));
  const std::string chave = nfe_.NotasFiscais().Items(0).NumID();
  const std::string autorizada = nfe_.NotasFiscais().Items(0).XMLOriginal();
  const std::string autorizacao = simulador_->authorization(chave)->nProt;
  simulador_->registerEvent(chave, "110111", "Cancelamento");
  const std::string ultima =
      simulador_->registerEvent(chave, "110112", "Cancelamento por substituicao");

  for (const bool atualizarCancelado : {false, true}) {
    SCOPED_TRACE(atualizarCancelado);
    TFiscalNFe outro;
    configurar(outro);
    outro.Configuracoes().Geral().AtualizarXMLCancelado = atualizarCancelado;
    ASSERT_TRUE(outro.NotasFiscais().LoadFromString(assinada));
    EXPECT_TRUE(outro.Consultar());

    const TNFeConsulta& consulta = outro.WebServices().Consulta();
    EXPECT_EQ(consulta.cStat, 101);
    // The query reports the protocol of the last cancellation whatever the setting, while the
    // note's own field below follows it.
    EXPECT_EQ(consulta.Protocolo, ultima);
    EXPECT_EQ(consulta.procEventoNFe.Count(), 2);
    const NotaFiscal& nota = outro.NotasFiscais().Items(0);
    EXPECT_TRUE(nota.Cancelada());
    EXPECT_EQ(nota.NFe().procNFe.nProt, atualizarCancelado ? ultima : autorizacao);
    EXPECT_EQ(nota.XMLOriginal(), autorizada) << "the document stays the authorised nfeProc";

    const std::string eventos = pasta("NFe") + "/" + chave + "-NFeDFe.xml";
    ASSERT_TRUE(fs::exists(eventos));
    const std::string texto = testsupport::readFile(eventos);
    EXPECT_EQ(texto, consulta.RetNFeDFe);
    EXPECT_THAT(texto, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe "
                                  "versao=\"4.00\"><NFe xmlns="));
    EXPECT_THAT(texto, HasSubstr("<nProt>" + ultima + "</nProt>"));
    EXPECT_THAT(texto, EndsWith("</procEventoNFe></procEventoNFe></NFeDFe>"));
    // Both passes write to the same path. Without this removal the second pass would find the
    // first one's file, and its existence check would prove nothing.
    fs::remove(eventos);
  }
}

// The digest is changed in the loaded fields and not in the XML, so the final comparison with the
// signed text shows that the failed query wrote nothing over it.
TEST_F(Estrada, ADigestThatDiffersLeavesTheQueriedNoteUntouched) {
  const std::string assinada = notaAssinada(1001);
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  ASSERT_TRUE(nfe_.Enviar("1", false, false));

  TFiscalNFe outro;
  configurar(outro);
  ASSERT_TRUE(outro.NotasFiscais().LoadFromString(assinada));
  NotaFiscal& nota = outro.NotasFiscais().Items(0);
  // The same digest in other letter case is another digest.
  std::string digest = nota.NFe().signature.DigestValue;
  // Swaps the case of each letter and leaves digits and signs alone, so "aB3=" becomes "Ab3=".
  // Base64 gives upper and lower case different values, so a comparison that ignored case would
  // accept a wrong digest.
  for (char& c : digest)
    c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c)
                                                                      : std::tolower(c));
  nota.NFe().signature.DigestValue = digest;
  EXPECT_THAT([&] { outro.Consultar(); },
              ThrowsMessage<EFiscalDFeException>("DigestValue do documento " + nota.NumID() +
                                                 " não confere."));
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_EQ(nota.XMLOriginal(), assinada);
}

// A voiding accepted and then one refused, on the same service object. The second must clear the
// processed XML of the first, or a caller could take the old document for the new range.
TEST_F(Estrada, VoidingARangeSignsTheRequestAndKeepsTheProcessedVoiding) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  const std::string justificativa = "Numeração pulada por falha do sistema";
  EXPECT_TRUE(nfe_.Inutilizar("11.222.333/0001-81", justificativa, 2026, 1, 10, 20));

  const TNFeInutilizacao& inutilizacao = nfe_.WebServices().Inutilizacao();
  EXPECT_EQ(inutilizacao.cStat, 102);
  // Built from fixed widths: 35 for the state, 26 for the year, the 14 digits of the CNPJ, 55 for
  // the model, 001 for the series, then 000000010 and 000000020 for the range. The CNPJ was given
  // with punctuation, which must be gone here.
  EXPECT_EQ(inutilizacao.ID, "ID35261122233300018155001000000010000000020");
  EXPECT_FALSE(inutilizacao.Protocolo.empty());
  // The file names use the digits of the ID without its two letters. The signed request and the
  // processed voiding are separate files, told apart by their suffix.
  const std::string pedido =
      pasta("Inu") + "/35261122233300018155001000000010000000020-ped-inu.xml";
  ASSERT_TRUE(fs::exists(pedido));
  EXPECT_EQ(xmlsec1(pedido, "infInut"), "");
  EXPECT_EQ(inutilizacao.NomeArquivo,
            pasta("Inu") + "/35261122233300018155001000000010000000020-procInutNFe.xml");
  ASSERT_TRUE(fs::exists(inutilizacao.NomeArquivo));
  EXPECT_EQ(testsupport::readFile(inutilizacao.NomeArquivo), inutilizacao.XML_ProcInutNFe);
  EXPECT_EQ(xmllint(inutilizacao.NomeArquivo, "procInutNFe_v4.00.xsd"), "");

  // Refused (563): false, and no processed voiding.
  simulador_->fail(kInutilizacao, Fault::status(563));
  EXPECT_THAT([&] { nfe_.Inutilizar("11222333000181", justificativa, 2026, 1, 30, 31); },
              ThrowsMessage<EFiscalDFeException>(
                  "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"));
  EXPECT_EQ(inutilizacao.cStat, 563);
  EXPECT_EQ(inutilizacao.XML_ProcInutNFe, "");
  // KeepDigits drops the "ID" prefix and so gives the name the file would have had.
  EXPECT_FALSE(fs::exists(pasta("Inu") + "/" + KeepDigits(inutilizacao.ID) + "-procInutNFe.xml"));
  // The refused range did reach the service: two exchanges, one for each call.
  EXPECT_EQ(simulador_->exchanges(kInutilizacao).size(), 2u);
}

// A range asked again finds the processed voiding saved when it was homologated: in this month's
// folder, or, the folders being separated by month, in that of the month it was saved in; never
// the voiding of another range, nor a file of that name deeper down.
TEST_F(Estrada, ARangeAskedAgainFindsItsProcessedVoidingInTheFolderOfAnyMonth) {
  TArquivosConfNFe& arquivos = nfe_.Configuracoes().Arquivos();
  arquivos.SetSepararPorMes(true);
  // With no further ordering the file lies directly in its month's folder, so two steps up from
  // the file is the folder that holds the months.
  arquivos.OrdenacaoPath.clear();
  const std::string justificativa = "Numeração pulada por falha do sistema";
  EXPECT_TRUE(nfe_.Inutilizar("11222333000181", justificativa, 2026, 1, 10, 20));
  TNFeInutilizacao& inutilizacao = nfe_.WebServices().Inutilizacao();
  // A copy of the path, since the next voiding overwrites NomeArquivo on the same object.
  const fs::path salvo = inutilizacao.NomeArquivo;
  EXPECT_THAT(inutilizacao.ProcessadosGuardados(), ElementsAre(salvo.string()));
  EXPECT_TRUE(nfe_.Inutilizar("11222333000181", justificativa, 2026, 1, 30, 31));
  const fs::path outraFaixa = inutilizacao.NomeArquivo;

  const fs::path meses = salvo.parent_path().parent_path();
  const fs::path anterior = meses / "199901" / salvo.filename();
  fs::create_directories(anterior.parent_path());
  // Moved, not copied: the current month no longer holds the file, so only a search through the
  // other months can find it.
  fs::rename(salvo, anterior);
  fs::create_directories(meses / "199902" / "copia");
  // Two files that must not be found: one with the right name a level too deep, and, next, one at
  // the right depth but for another range.
  fs::copy_file(anterior, meses / "199902" / "copia" / salvo.filename());
  fs::copy_file(outraFaixa, meses / "199902" / outraFaixa.filename());
  // The range was already voided, so the authority answers 563. The call also sets the object back
  // to the range 10 to 20, which the search below depends on.
  EXPECT_THROW(nfe_.Inutilizar("11222333000181", justificativa, 2026, 1, 10, 20),
               EFiscalDFeException);
  EXPECT_EQ(inutilizacao.cStat, 563);
  EXPECT_THAT(inutilizacao.ProcessadosGuardados(), ElementsAre(anterior.string()));
}

// The authority refuses, as the real one does, a range out of order (224), one holding a number it
// authorised, cancelled or not (241), and one that overlaps a range voided before (256).
TEST_F(Estrada, TheAuthorityRefusesARangeThatCannotBeVoided) {
  NotaFiscal& nota = novaNota(5);
  ASSERT_TRUE(nfe_.Enviar("1", false, false));
  const std::string cnpj = nota.NFe().Emit.CNPJCPF;
  const int serie = nota.NFe().Ide.serie;
  const std::string justificativa = "Numeração pulada por falha do sistema";
  ASSERT_TRUE(nfe_.Inutilizar(cnpj, justificativa, 2026, serie, 10, 20));
  const TNFeInutilizacao& inutilizacao = nfe_.WebServices().Inutilizacao();

  // A refusal throws and an acceptance does not, so the exception is swallowed and the verdict is
  // read from the service object, which holds the status in both cases. This lets one table cover
  // both outcomes.
  const auto inutiliza = [&](int serieDaFaixa, int inicio, int fim) {
    try {
      nfe_.Inutilizar(cnpj, justificativa, 2026, serieDaFaixa, inicio, fim);
    } catch (const EFiscalDFeException&) {
    }
    return std::pair{inutilizacao.cStat, inutilizacao.xMotivo};
  };
  const struct {
    const char* nome;
    int serie;
    int inicio;
    int fim;
    int cStat;
  } casos[] = {
      {"start above the end", serie, 30, 25, 224},
      {"the authorised number alone", serie, 5, 5, 241},
      {"a range around the authorised number", serie, 1, 9, 241},
      {"overlapping the voided range", serie, 20, 22, 256},
      {"inside the voided range", serie, 12, 13, 256},
      {"the authorised number in another series", serie + 1, 5, 5, 102},
      {"the range after the voided one", serie, 21, 22, 102},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto [cStat, xMotivo] = inutiliza(c.serie, c.inicio, c.fim);
    EXPECT_EQ(cStat, c.cStat);
    EXPECT_EQ(xMotivo, AuthoritySimulator::catalogueText(c.cStat));
  }
  // Cancelled, the note keeps its number.
  simulador_->registerEvent(nota.NumID(), "110111", "Cancelamento");
  // The range 4 to 6 holds number 5, whose note is now cancelled; the answer is still 241.
  EXPECT_EQ(inutiliza(serie, 4, 6).first, 241);
  EXPECT_EQ(AuthoritySimulator::catalogueText(241),
            "Rejeição: Um número da faixa já foi utilizado");
}

// Each row fails on one thing only, and the check happens before anything is signed or sent. The
// first CNPJ has a wrong last check digit, 82 where 81 is valid, and the message shows it without
// punctuation.
TEST_F(Estrada, AVoidingWithAnInvalidCnpjOrJustificationSendsNothing) {
  const struct {
    const char* cnpj;
    const char* justificativa;
    std::string mensagem;
  } casos[] = {
      {"11.222.333/0001-82", "Numeração pulada por falha", "CNPJ: 11222333000182, inválido."},
      {"11222333000181", "  ",
       "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica"},
      {"11222333000181", "Numeração pula ",  // 14 characters once trimmed
       "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
       "minimo 15 caracteres"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    EXPECT_THAT([&] { nfe_.Inutilizar(c.cnpj, c.justificativa, 2026, 1, 10, 20); },
                ThrowsMessage<EFiscalDFeException>(c.mensagem));
  }
  EXPECT_THAT(simulador_->server().requests(), IsEmpty());
}

// The clock stands at 14:00. From the svrs address 15:01, 61 minutes ahead, is taken back to
// 14:01, while 14:50 is left alone. The São Paulo address with the same 15:01 is not corrected, so
// both the address and the distance from the clock decide.
TEST(StatusServico, TheVirtualRsReceptionTimeIsCorrectedByAnHourOutsideDaylightTime) {
  const struct {
    const char* endereco;
    const char* recebimento;
    const char* esperado;
  } casos[] = {
      {"https://nfe-homologacao.svrs.rs.gov.br/ws/NfeStatusServico4.asmx", "15:01:00",
       "10/03/2026 14:01:00"},
      {"https://nfe-homologacao.svrs.rs.gov.br/ws/NfeStatusServico4.asmx", "14:50:00",
       "10/03/2026 14:50:00"},
      {"https://homologacao.nfe.fazenda.sp.gov.br/ws/nfestatusservico4.asmx", "15:01:00",
       "10/03/2026 15:01:00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.endereco) + " " + c.recebimento);
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "servicos.ini",
                           std::string("[NFe_SP_H]\nNfeStatusServico_4.00=") + c.endereco + "\n");
    TFiscalNFe nfe;
    FixedClock relogio(nfetest::momento(2026, 3, 10, 14, 0, 0));
    nfe.SetRelogio(&relogio);
    nfe.Configuracoes().Arquivos().SetIniServicos((dir / "servicos.ini").string());
    nfe.Configuracoes().Arquivos().SetPathSchemas(testsupport::schemasDir().string());
    nfe.Configuracoes().Arquivos().SetPathSalvar((dir / "Docs").string());
    auto transporte = std::make_unique<testing::FakeTransport>();
    // The answer is queued before the transport is handed over, because the move below leaves this
    // pointer null.
    transporte->outcomes.push_back(
        {R"(<soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body>)"
         R"(<nfeResultMsg><retConsStatServ xmlns="http://www.portalfiscal.inf.br/nfe" )"
         R"(versao="4.00"><tpAmb>2</tpAmb><verAplic>SVRS</verAplic><cStat>107</cStat>)"
         R"(<xMotivo>Serviço em Operação</xMotivo><cUF>35</cUF><dhRecbto>2026-03-10T)" +
         std::string(c.recebimento) +
         R"(-03:00</dhRecbto><tMed>1</tMed></retConsStatServ></nfeResultMsg></soap:Body>)"
         R"(</soap:Envelope>)"});
    nfe.SetTransporte(std::move(transporte));
    TNFeStatusServico& status = nfe.WebServices().StatusServico();
    EXPECT_TRUE(status.Executar());
    // The corrected time is read from the parsed field, so the correction must reach dhRecbto
    // itself and not just a displayed text.
    EXPECT_EQ(FormatDateTimePtBr(status.dhRecbto), c.esperado);
  }
}

}  // namespace
}  // namespace fiscal
