// Events against the authority simulator: cancellations of authorised notes (each answer of the
// authority, the transport failing, the batch refused by its schema before sending), correction
// letters matched to their own registrations, the batch limit, and the routing of the national
// environment's and the contingency authority's events. Processed events are checked by xmllint
// and xmlsec1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/dfe/services/web_services.h"
#include "fiscal/dfe/tests/estrada.h"

namespace fiscal {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using testing::Fault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

// Names under which the simulator files the requests it receives. The prefix tells the authorities
// apart, so a routing test can check both where a batch arrived and where it did not.
constexpr const char* kEvento = "NFeRecepcaoEvento4";
constexpr const char* kEventoAN = "AN_NFeRecepcaoEvento4";
constexpr const char* kEventoSVCAN = "SVCAN_NFeRecepcaoEvento4";
// The "&" has to be escaped in the XML, which makes changes to the text after signing detectable.
constexpr const char* kJustificativa = "Venda cancelada & mercadoria devolvida";

class Eventos : public Estrada {
 protected:
  // The base goes first because it provides the simulator and the folder used here. The services
  // table is then written again with the sections of the national environment and of the
  // contingency authority added, so that all three destinations lead to the simulator.
  void SetUp() override {
    Estrada::SetUp();
    testsupport::writeFile(dir_ / "servicos.ini",
                           simulador_->servicesTable() +
                               simulador_->servicesTable("NFe_AN_H", "AN") +
                               simulador_->servicesTable("NFe_SVC-AN_H", "SVC-AN"));
    nfe_.Configuracoes().Arquivos().PathEvento = pasta("Eventos");
  }

  // A note the simulator authorised, loaded in the component.
  NotaFiscal& autorizada(int numero) {
    // These checks are EXPECT because GoogleTest's fatal assertions cannot be used in a function
    // that returns a value; a failed authorisation is reported, yet the test carries on.
    NotaFiscal& nota = novaNota(numero);
    EXPECT_TRUE(nfe_.Enviar(std::to_string(numero), false, true));
    EXPECT_TRUE(nota.Confirmada());
    return nota;
  }

  // The processed events written into the event folder.
  std::set<std::string> procEventos() const {
    // Returns bare file names from the folder and its subfolders. The existence test matters
    // because the directory iterator throws on a missing folder, and a test that expects no
    // processed event may well find none created.
    std::set<std::string> nomes;
    if (!fs::exists(pasta("Eventos"))) return nomes;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta("Eventos")))
      if (entrada.path().filename().string().ends_with("-procEventoNFe.xml"))
        nomes.insert(entrada.path().filename().string());
    return nomes;
  }

  // Dropping the letters "ID" from the identifier leaves type, key and sequence: "ID110111", the
  // key and "01" become "110111", the key and "01-procEventoNFe.xml".
  static std::string nomeDoProcEvento(const TInfEvento& evento) {
    return KeepDigits(evento.id) + "-procEventoNFe.xml";
  }

  // Adds to the list of correction letters, which is separate from EventoNFe(); the results are
  // read from EventoNFe() after EnviarCartaCorrecao. The type is not set here, as sending gives
  // the events teCCe. Letters pile up over several calls.
  TInfEvento& cartaCorrecao(const std::string& chave, int sequencia) {
    TInfEvento& carta = nfe_.CartaCorrecao().CCe.Evento.New().InfEvento;
    carta.chNFe = chave;
    // The issuer's CNPJ is digits 7 to 20 of the key, after two for the state and four for year
    // and month: "35200111222333000181..." gives "11222333000181".
    carta.CNPJ = chave.substr(6, 14);
    carta.dhEvento = nfe_.Relogio().now();
    carta.nSeqEvento = sequencia;
    carta.detEvento.xCorrecao = "Correcao numero " + std::to_string(sequencia) + " do endereco";
    return carta;
  }
};

TEST_F(Eventos, ACancellationRegisteredByTheAuthorityIsKeptAsAVerifiableProcessedEvent) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  const std::string chave = autorizada(1001).NumID();

  // The second argument is the batch number: it shows up as idLote in the request and as the
  // prefix of the two files checked at the end.
  EXPECT_TRUE(nfe_.Cancelamento(kJustificativa, 7));

  const auto enviados = simulador_->exchanges(kEvento);
  ASSERT_THAT(enviados, SizeIs(1));
  const std::string pedido = pasta("pedido.xml");
  testsupport::writeFile(pedido, enviados[0].message);
  // The helper returns the error text, so an empty string means that the signature was verified.
  EXPECT_EQ(xmlsec1(pedido, "infEvento"), "");
  EXPECT_THAT(enviados[0].message, HasSubstr("<idLote>7</idLote>"));

  const TInfEventoCollectionItem& item = nfe_.EventoNFe().Evento.Items(0);
  EXPECT_EQ(item.RetInfEvento.cStat, 135);
  EXPECT_EQ(item.RetInfEvento.nProt, simulador_->events().back().nProt);
  // Two protocols are involved: the event carries the one that authorised the note, while the
  // registration above has its own number.
  EXPECT_EQ(item.InfEvento.detEvento.nProt, simulador_->authorization(chave)->nProt);
  const std::string arquivo = item.RetInfEvento.NomeArquivo;
  EXPECT_EQ(fs::path(arquivo).filename().string(), nomeDoProcEvento(item.InfEvento));
  EXPECT_EQ(fs::path(arquivo).filename().string(), "110111" + chave + "01-procEventoNFe.xml");
  ASSERT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(xmllint(arquivo, "procEventoNFe_v1.00.xsd"), "");
  EXPECT_EQ(xmlsec1(arquivo, "infEvento"), "");
  // The saved file must be the XML declaration followed by the exact text held in memory;
  // reformatting it on saving could break the signature.
  EXPECT_EQ(testsupport::readFile(arquivo),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + item.RetInfEvento.XML);
  EXPECT_THAT(item.RetInfEvento.XML,
              HasSubstr("<xJust>Venda cancelada &amp; mercadoria devolvida</xJust>"))
      << "the processed event keeps the bytes as signed";
  // The request and the answer of the batch are kept beside it.
  EXPECT_TRUE(fs::exists(pasta("Eventos") + "/7-ped-eve.xml"));
  EXPECT_TRUE(fs::exists(pasta("Eventos") + "/7-eve.xml"));

  EXPECT_TRUE(nfe_.Consultar(chave));
  // 101 is the authority's status for a cancelled note, so the event took effect on the note
  // itself.
  EXPECT_EQ(nfe_.WebServices().Consulta().cStat, 101);
}

TEST_F(Eventos, ACancellationSucceedsOnlyWhenTheAuthorityRegistersIt) {
  // Two outcomes are kept apart: registrada says whether Cancelamento returns true, procEvento
  // whether a processed event is saved. With 136 they differ: the event is saved, yet the
  // cancellation throws because the authority did not link it to the note.
  const struct {
    int cStat;
    bool registrada;
    bool procEvento;
  } casos[] = {
      {573, false, false}, {580, false, false}, {501, false, false},
      {136, false, true},  {155, true, true},
  };
  // The same note serves all rows. The accepted answer, 155, comes last, and the query after the
  // loop expects the note to be cancelled by then.
  NotaFiscal& nota = autorizada(1001);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cStat);
    // Removes the files of the previous row, so that the count below belongs to this answer alone.
    fs::remove_all(pasta("Eventos"));
    simulador_->answerEvents({c.cStat});
    if (c.registrada) {
      EXPECT_TRUE(nfe_.Cancelamento(kJustificativa));
    } else {
      EXPECT_THAT(
          [&] { nfe_.Cancelamento(kJustificativa); },
          ThrowsMessage<EFiscalDFeException>(testing::AuthoritySimulator::catalogueText(c.cStat)));
    }
    // The registration can still be read after the exception, which lets a caller find the status
    // behind the message.
    const TRetInfEvento& registro = nfe_.EventoNFe().Evento.Items(0).RetInfEvento;
    EXPECT_EQ(registro.cStat, c.cStat);
    EXPECT_EQ(procEventos().size(), c.procEvento ? 1u : 0u);
    EXPECT_EQ(registro.XML.empty(), !c.procEvento);
  }
  nfe_.Consultar(nota.NumID());
  EXPECT_EQ(nfe_.WebServices().Consulta().cStat, 101);
}

TEST_F(Eventos, ACancellationThatFailsOnTheWayKeepsTheFailuresMessage) {
  autorizada(1001);
  // The two failures come from different layers: here HTTP itself fails, while further down the
  // service answers with status 656 and its own text, which must reach the caller unchanged.
  simulador_->fail(kEvento, Fault::http(503));
  EXPECT_THAT([&] { nfe_.Cancelamento(kJustificativa); },
              ThrowsMessage<EFiscalDFeException>(HasSubstr("Erro HTTP: 503")));

  simulador_->fail(kEvento, Fault::status(656));
  EXPECT_THAT([&] { nfe_.Cancelamento(kJustificativa); },
              ThrowsMessage<EFiscalDFeException>("Rejeição: Consumo Indevido"));
  EXPECT_THAT(procEventos(), IsEmpty());
}

TEST_F(Eventos, AProcessedBatchWithoutTheEventsOwnRegistrationIsNoSuccess) {
  autorizada(1001);
  // The answer injected below agrees with the request in batch number, event type and sequence,
  // and reports 135. The key is the one thing that differs, so a match made without it would
  // wrongly count as success.
  const std::string outraChave = "35200111222333000181550010000000011000000010";
  simulador_->fail(
      kEvento,
      Fault::malformed(
          R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
          R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body><nfeResultMsg )"
          R"(xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4"><retEnvEvento )"
          R"(xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00"><idLote>1</idLote>)"
          "<tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>128</cStat>"
          "<xMotivo>Lote de Evento Processado</xMotivo><retEvento versao=\"1.00\"><infEvento "
          "Id=\"ID135000000000099\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
          "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
          outraChave +
          "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2026-03-10T"
          "10:00:00-03:00</dhRegEvento><nProt>135000000000099</nProt></infEvento></retEvento>"
          "</retEnvEvento></nfeResultMsg></soap:Body></soap:Envelope>"));

  EXPECT_THAT([&] { nfe_.Cancelamento(kJustificativa, 1); },
              ThrowsMessage<EFiscalDFeException>(HasSubstr("Nenhum registro da autoridade")));
  // The batch status shows that the answer was read; the event's 0 below shows that the foreign
  // registration was not copied into it.
  EXPECT_EQ(nfe_.WebServices().EnvEvento().cStat, 128);
  EXPECT_EQ(nfe_.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 0);
  EXPECT_THAT(procEventos(), IsEmpty());
}

TEST_F(Eventos, TheAuthorityRefusesAnEventWhoseSignatureDoesNotHold) {
  autorizada(1001);
  ASSERT_TRUE(nfe_.Cancelamento(kJustificativa, 1));
  std::string lote = simulador_->exchanges(kEvento).at(0).message;
  // The replacement has the same ten letters in capitals, so the XML stays well formed and valid
  // in length while the signed digest no longer fits.
  lote.replace(lote.find("mercadoria"), 10, "MERCADORIA");
  // Goes through the generic sending service because the usual cancellation would build and sign a
  // new batch, and the altered text would not reach the authority.
  TNFeEnvioWebService& envio = nfe_.WebServices().EnvioWebService();
  envio.XMLEnvio = lote;
  envio.URLEnvio = simulador_->url(kEvento);
  envio.SoapActionEnvio =
      "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento";
  // Executar is true because the exchange itself worked; the refusal, 297, is found in the
  // returned text.
  ASSERT_TRUE(envio.Executar());
  EXPECT_THAT(envio.RetWS, HasSubstr("<cStat>297</cStat>"));
}

TEST_F(Eventos, AnEventBatchThatFailsItsSchemaIsNotSent) {
  autorizada(1001);
  EXPECT_THAT(
      [&] { nfe_.Cancelamento("Quatorze chars"); },
      ThrowsMessage<EFiscalDFeException>(
          AllOf(HasSubstr("Falha na validação dos dados do Envio de Evento"), HasSubstr("xJust"))));
  EXPECT_THAT(simulador_->exchanges(kEvento), IsEmpty());
}

TEST_F(Eventos, TwoCorrectionLettersOfOneNoteEachTakeTheirOwnRegistration) {
  if (!testsupport::requireProgram("xmllint")) return;
  const std::string chave = autorizada(1001).NumID();
  cartaCorrecao(chave, 1);
  cartaCorrecao(chave, 2);

  EXPECT_TRUE(nfe_.EnviarCartaCorrecao(3));

  const std::string pedido = simulador_->exchanges(kEvento).at(0).message;
  // Counts occurrences in the request, moving on one character after each hit. Two signatures
  // within one envelope show that both letters were signed in a single batch.
  const auto contar = [&](const std::string& texto) {
    std::size_t n = 0;
    for (auto at = pedido.find(texto); at != std::string::npos; at = pedido.find(texto, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(contar("</Signature>"), 2u);
  EXPECT_EQ(contar("<idLote>"), 1u);
  EXPECT_EQ(contar("</envEvento>"), 1u);

  const TInfEventoCollection& eventos = nfe_.EventoNFe().Evento;
  ASSERT_EQ(eventos.Count(), 2);
  const auto registrados = simulador_->events();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TInfEventoCollectionItem& item = eventos.Items(i);
    EXPECT_EQ(item.InfEvento.tpEvento, teCCe);
    EXPECT_EQ(item.RetInfEvento.cStat, 135);
    // The simulator's list is read from its end: with two registrations the indexes are 0 and 1,
    // and earlier entries would not disturb the match.
    EXPECT_EQ(item.RetInfEvento.nProt,
              registrados.at(registrados.size() - 2 + static_cast<std::size_t>(i)).nProt);
    EXPECT_THAT(item.RetInfEvento.XML,
                HasSubstr("<nSeqEvento>" + std::to_string(i + 1) + "</nSeqEvento>"));
    EXPECT_EQ(xmllint(item.RetInfEvento.NomeArquivo, "procEventoNFe_v1.00.xsd"), "");
  }
  EXPECT_NE(eventos.Items(0).RetInfEvento.nProt, eventos.Items(1).RetInfEvento.nProt);
  EXPECT_EQ(procEventos(), (std::set<std::string>{"110110" + chave + "01-procEventoNFe.xml",
                                                  "110110" + chave + "02-procEventoNFe.xml"}));
}

TEST_F(Eventos, TwentyEventsGoInOneBatchAndTwentyOneAreRefused) {
  const std::string chave = autorizada(1001).NumID();
  for (int sequencia = 1; sequencia <= 20; ++sequencia)
    cartaCorrecao(chave, sequencia);
  EXPECT_TRUE(nfe_.EnviarCartaCorrecao(1));
  ASSERT_THAT(simulador_->exchanges(kEvento), SizeIs(1));
  EXPECT_EQ(procEventos().size(), 20u);

  // The 20 letters already sent are still in the list, so one more makes 21. The limit is checked
  // before sending, which is why the number of exchanges stays at 1.
  cartaCorrecao(chave, 21);
  EXPECT_THAT([&] { nfe_.EnviarCartaCorrecao(2); },
              ThrowsMessage<EFiscalDFeException>(
                  "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade "
                  "atual: 21"));
  EXPECT_THAT(simulador_->exchanges(kEvento), SizeIs(1));

  // Empties the event list itself, as EnviarEvento works on that list and not on the correction
  // letters.
  nfe_.EventoNFe().Evento.Clear();
  EXPECT_THAT([&] { nfe_.EnviarEvento(3); },
              ThrowsMessage<EFiscalDFeException>("ERRO: Nenhum Evento adicionado ao Lote"));
}

TEST_F(Eventos, EachEventOfABatchIsJudgedByItsOwnRegistration) {
  const std::string chave = autorizada(1001).NumID();
  cartaCorrecao(chave, 1);
  cartaCorrecao(chave, 3);  // skips sequence 2: refused

  // One refused event makes the whole call throw with that event's text, but the letter that was
  // registered keeps its status and its saved file.
  EXPECT_THAT([&] { nfe_.EnviarCartaCorrecao(1); },
              ThrowsMessage<EFiscalDFeException>(testing::AuthoritySimulator::catalogueText(594)));
  const TInfEventoCollection& eventos = nfe_.EventoNFe().Evento;
  EXPECT_EQ(eventos.Items(0).RetInfEvento.cStat, 135);
  EXPECT_EQ(eventos.Items(1).RetInfEvento.cStat, 594);
  EXPECT_EQ(procEventos(), std::set<std::string>{"110110" + chave + "01-procEventoNFe.xml"});
}

TEST_F(Eventos, ARecipientsManifestationGoesToTheNationalEnvironment) {
  const std::string chave = autorizada(1001).NumID();
  // With no notes loaded, the event is sent as it stands. The key was copied beforehand because
  // the note is gone after this.
  nfe_.NotasFiscais().Clear();
  TInfEvento& evento = nfe_.EventoNFe().Evento.New().InfEvento;
  evento.chNFe = chave;
  evento.CNPJ = "11222333000181";
  // Authority 91 is what directs the batch to the national environment; otherwise it would follow
  // the state in the key.
  evento.setCOrgao(91);
  evento.dhEvento = nfe_.Relogio().now();
  evento.tpEvento = teManifDestCiencia;

  EXPECT_TRUE(nfe_.EnviarEvento(4));
  EXPECT_THAT(simulador_->exchanges(kEventoAN), SizeIs(1));
  EXPECT_THAT(simulador_->exchanges(kEvento), IsEmpty());
  EXPECT_EQ(nfe_.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 135);

  // A key the national environment does not hold is registered without being linked (136).
  evento.chNFe = "35200111222333000181550010000000011000000010";
  // Zero leaves the numbering to the sending step. The same entry is reused, so its earlier
  // sequence has to be reset.
  evento.nSeqEvento = 0;
  // EnviarEvento accepts 136 as success, unlike Cancelamento, which throws for the same status.
  EXPECT_TRUE(nfe_.EnviarEvento(5));
  EXPECT_EQ(nfe_.EventoNFe().Evento.Items(0).RetInfEvento.cStat, 136);
}

TEST_F(Eventos, UnderTheContingencyAuthorityACancellationGoesToItsSection) {
  autorizada(1001);
  // Changed after the note was authorised, so the setting affects the cancellation and not the
  // authorisation.
  nfe_.Configuracoes().Geral().FormaEmissao = teSVCAN;
  EXPECT_TRUE(nfe_.Cancelamento(kJustificativa));
  EXPECT_THAT(simulador_->exchanges(kEventoSVCAN), SizeIs(1));
  EXPECT_THAT(simulador_->exchanges(kEvento), IsEmpty());
}

TEST_F(Eventos, AnEventTakesWhatItLacksFromItsNote) {
  // The note loaded from its signed file carries no protocol: the cancellation asks for it.
  const std::string assinada = notaAssinada(1001);
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  ASSERT_TRUE(nfe_.Enviar("1", false, true));
  const std::string chave = nfe_.NotasFiscais().Items(0).NumID();
  // The first copy was needed to get the note authorised. Loading the same signed text again gives
  // a note the authority knows but whose protocol is not in memory.
  nfe_.NotasFiscais().Clear();
  ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(assinada));
  // Counted beforehand because earlier steps may have queried too; the check below then isolates
  // the one query made for the missing protocol.
  const std::size_t consultas = simulador_->exchanges("NFeConsultaProtocolo4").size();

  // Key, CNPJ, sequence and protocol are left unset on purpose. The first two come from the loaded
  // note, the sequence becomes 1 and the protocol is asked of the authority.
  TInfEvento& evento = nfe_.EventoNFe().Evento.New().InfEvento;
  evento.dhEvento = nfe_.Relogio().now();
  evento.tpEvento = teCancelamento;
  evento.detEvento.xJust = kJustificativa;
  EXPECT_TRUE(nfe_.EnviarEvento(1));

  EXPECT_EQ(evento.chNFe, chave);
  EXPECT_EQ(evento.CNPJ, nfe_.NotasFiscais().Items(0).NFe().Emit.CNPJCPF);
  EXPECT_EQ(evento.nSeqEvento, 1);
  EXPECT_EQ(evento.detEvento.nProt, simulador_->authorization(chave)->nProt);
  EXPECT_THAT(simulador_->exchanges("NFeConsultaProtocolo4"), SizeIs(consultas + 1));

  // While notes are loaded, an event has to refer to one of them; a key outside the list is
  // refused with the key in the message.
  evento.chNFe = "35200111222333000181550010000000011000000010";
  EXPECT_THAT([&] { nfe_.EnviarEvento(2); },
              ThrowsMessage<EFiscalDFeException>(
                  "Não existe NFe com a chave [35200111222333000181550010000000011000000010] "
                  "carregada"));
}

}  // namespace
}  // namespace fiscal
