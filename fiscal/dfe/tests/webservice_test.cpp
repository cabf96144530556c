/*
 * Runs the web service template through a reduced status query, first with a fake transport that
 * records what it is given, then over TLS against the local simulator. The fixture writes a
 * services table that holds the address, the service's steps build the envelope from it, and
 * Executar sends that and lets TratarResposta read the answer. The tests then compare the
 * envelope, the saved files, the handlers' effects and the error texts. The address must be set
 * before Executar, and a fake transport, where used, before that too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/dfe_webservice.h"
#include "fiscal/dfe/tests/fake_transport.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using testing::FakeOutcome;
using testing::FakeTransport;
using ::testing::HasSubstr;
using testing::kClientTimeOutMs;
using testing::kReplyNeverAwaited;
using testing::SefazSimulator;
using testing::SimulatedReply;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

constexpr const char* kNameSpace = "http://www.portalfiscal.inf.br/nfe";

class NFeComponent : public TFiscalDFe {
 public:
  // Criar is called from here because a virtual call made while the base constructor runs would
  // not reach the CriarConfiguracoes override of this class.
  NFeComponent() : TFiscalDFe(false) { Criar(); }
  // The cast holds because CriarConfiguracoes below makes exactly this type.
  TConfiguracoesNFe& Config() { return static_cast<TConfiguracoesNFe&>(Configuracoes()); }
  std::string GetNameSpaceURI() const override { return kNameSpace; }

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override {
    return std::make_unique<TConfiguracoesNFe>(this);
  }
};

// A status query as the NF-e services make it, reduced to what the template needs.
class StatusService : public TDFeWebService {
 public:
  using TDFeWebService::TDFeWebService;
  std::string cStat;
  // The last part of the SOAP action. The value "*" asks for a call without an action, see
  // DefinirServicoEAction.
  std::string action = "nfeStatusServicoNF";

  // The base goes first, so nothing it resets can undo the values set here. The two names end up
  // in the saved files, as in "20240305143015-ped-sta.xml". The action isn't reset, so a test's
  // choice lasts.
  void Clear() override {
    TDFeWebService::Clear();
    ArqEnv = "ped-sta";
    ArqResp = "sta";
    cStat.clear();
  }

 protected:
  std::string ClassName() const override { return "TNFeStatusServico"; }
  void DefinirURL() override {
    auto& ws = FPConfiguracoes.WebServices();
    double versao = 4.00;
    // Looks the address up in the table written by pointStatusServiceAt: the section is NFe_SP_H
    // and the key NfeStatusServico_4.00, the service name joined to the version. The version text
    // is then taken from the same variable and appears as 4.00 in the envelope's header.
    FPDFeOwner.LerServicoDeParams("NFe", ws.UF(), ws.Ambiente, "NfeStatusServico", versao, URL);
    VersaoServico = TFiscalDFe::VersaoToTexto(versao);
  }
  void DefinirServicoEAction() override {
    // The service address doubles as the XML namespace of the header and body elements in
    // kExpectedEnvelope. The usual action is that address, a slash and the action's name; "*" is
    // passed on alone and reaches the transport as an empty action.
    Servico = GerarPrefixoServico() + "NFeStatusServico4";
    SoapAction = action == "*" ? action : Servico + "/" + action;
  }
  void DefinirDadosMsg() override {
    // Fixed content, repeated in kExpectedEnvelope; a change here needs the same change there.
    DadosMsg = std::string(R"(<consStatServ xmlns=")") + kNameSpace +
               R"(" versao="4.00"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>)"
               "</consStatServ>";
  }
  std::string GerarVersaoDadosSoap() override {
    return "<versaoDados>" + VersaoServico + "</versaoDados>";
  }
  bool TratarResposta() override {
    // Works on the content of the result element. VerificarRetornoVazio comes before the tags are
    // read, so an answer without that element ends in an error and not in an empty status. Status
    // 107 is the one that makes Executar return true.
    RetWS = FirstTagValue({"nfeResultMsg"}, RetornoWS);
    VerificarRetornoVazio();
    cStat = TagValue(RetWS, "cStat");
    Msg = TagValue(RetWS, "xMotivo");
    return cStat == "107";
  }
  // Goes in front of the error's own text, with a line break between the two, in the exceptions
  // these tests expect.
  std::string GerarMsgErro(const std::exception&) override { return "Falha no status"; }
};

const std::string kStatusAnswer =
    R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope )"
    R"(xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body>)"
    R"(<nfeResultMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4">)"
    R"(<retConsStatServ versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe"><tpAmb>2</tpAmb>)"
    R"(<verAplic>SP_NFE_PL009_V4</verAplic><cStat>107</cStat>)"
    R"(<xMotivo>Serviço em Operação</xMotivo><cUF>35</cUF></retConsStatServ>)"
    R"(</nfeResultMsg></soap:Body></soap:Envelope>)";

// Compared byte for byte with what is sent, so the order of attributes and elements counts. The
// header carries the state code and the version from GerarVersaoDadosSoap; the body carries
// DadosMsg unchanged.
const std::string kExpectedEnvelope =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<soap12:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
    R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:soap12="http://www.w3.org/2003/05/soap-envelope"><soap12:Header>)"
    R"(<nfeCabecMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4">)"
    R"(<cUF>35</cUF><versaoDados>4.00</versaoDados></nfeCabecMsg></soap12:Header>)"
    R"(<soap12:Body><nfeDadosMsg xmlns="http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4">)"
    R"(<consStatServ xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00"><tpAmb>2</tpAmb>)"
    R"(<cUF>35</cUF><xServ>STATUS</xServ></consStatServ></nfeDadosMsg></soap12:Body>)"
    R"(</soap12:Envelope>)";

// A component whose services table sends the SP homologation status query to `url`.
class WebServiceTest : public ::testing::Test {
 protected:
  // Can be called again within a test to move the service to another server, as
  // RefusesServersItCannotTrust does.
  void pointStatusServiceAt(const std::string& url) {
    testsupport::writeFile(folder / "FiscalNFeServicos.ini",
                           "[NFe_SP_H]\nNfeStatusServico_4.00=" + url + "\n");
    auto& config = component.Config();
    config.Arquivos().SetIniServicos((folder / "FiscalNFeServicos.ini").string());
    config.Arquivos().SetPathSalvar((folder / "Docs").string());
    // Drops what an earlier call loaded, so that the old address can't outlive the rewritten file.
    // The loading comes last because it needs the path set above.
    config.WebServices().Params.clear();
    component.CarregarParamsServicos(false);
  }
  FakeTransport& useFakeTransport() {
    auto transport = std::make_unique<FakeTransport>();
    // The reference is taken before the pointer is moved away. From then on the component owns the
    // transport, and the reference is good only while the component keeps it.
    FakeTransport& fake = *transport;
    component.SetTransporte(std::move(transport));
    return fake;
  }
  // With an error_code the iterator doesn't throw when the folder is missing but is at its end, so
  // the result is an empty list: what a run that saves nothing should give. The names are sorted
  // because a directory has no fixed order.
  std::vector<std::string> savedFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Docs", error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these four counts: the service is built from the component and the clock, so both
  // must be declared before it and are destroyed after it.
  testsupport::TempDir folder;
  NFeComponent component;
  // A clock that stands still, so the time stamp in the names of saved files can be written out in
  // the tests: 20240305143015.
  FixedClock clock{*DateTime::fromParts({2024, 3, 5, 14, 30, 15, 0})};
  StatusService service{component, clock};
};

TEST_F(WebServiceTest, SendsTheSoapEnvelopeAndReadsTheAnswer) {
  pointStatusServiceAt("https://sefaz.test/status");
  FakeTransport& fake = useFakeTransport();
  fake.outcomes.push_back({kStatusAnswer});

  EXPECT_TRUE(service.Executar());
  EXPECT_EQ(service.cStat, "107");
  EXPECT_EQ(service.Msg, "Serviço em Operação");
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].body, kExpectedEnvelope);
  EXPECT_EQ(fake.sent[0].url, "https://sefaz.test/status");
  EXPECT_EQ(fake.sent[0].soapAction,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
  EXPECT_EQ(fake.sent[0].mimeType, "application/soap+xml; charset=utf-8");
}

// Clearing the header's element name drops the whole SOAP header, not just its content, and the
// "*" action arrives as empty text.
TEST_F(WebServiceTest, EnvelopeWithoutHeaderAndCallWithoutAction) {
  pointStatusServiceAt("https://sefaz.test/status");
  FakeTransport& fake = useFakeTransport();
  fake.outcomes.push_back({kStatusAnswer});
  service.HeaderElement.clear();
  service.action = "*";

  EXPECT_TRUE(service.Executar());
  EXPECT_THAT(fake.sent.at(0).body, Not(HasSubstr("Header")));
  EXPECT_EQ(fake.sent.at(0).soapAction, "");
}

// The first flag saves the message and the answer by themselves; the second saves the complete
// SOAP envelopes, with "-soap" in the name.
TEST_F(WebServiceTest, SavesRequestAndAnswerAsConfigured) {
  const struct {
    bool geral, webServices;
    std::vector<std::string> files;
  } cases[] = {
      {false, false, {}},
      {true, false, {"20240305143015-ped-sta.xml", "20240305143015-sta.xml"}},
      {false, true, {"20240305143015-ped-sta-soap.xml", "20240305143015-sta-soap.xml"}},
  };
  pointStatusServiceAt("https://sefaz.test/status");
  FakeTransport& fake = useFakeTransport();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.geral) + std::to_string(c.webServices));
    // The clock stands still and names repeat, so files left by one case would show up in the
    // next.
    std::filesystem::remove_all(folder / "Docs");
    component.Config().Geral().Salvar = c.geral;
    component.Config().WebServices().Salvar = c.webServices;
    fake.outcomes.push_back({kStatusAnswer});
    EXPECT_TRUE(service.Executar());
    EXPECT_EQ(savedFiles(), c.files);
  }
  // Reads a file of the last case, so that case must remain one that saves the envelopes.
  EXPECT_THAT(testsupport::readFile(folder / "Docs" / "20240305143015-sta-soap.xml"),
              StartsWith(R"(<?xml version="1.0" encoding="utf-8"?><soap:Envelope)"));
}

TEST_F(WebServiceTest, TransmitErrorHandlerRetriesOrIgnores) {
  pointStatusServiceAt("https://sefaz.test/status");
  FakeTransport& fake = useFakeTransport();
  std::vector<int> seenCodes;
  int retries = 1;
  component.OnTransmitError = [&](int http, int internal, std::string_view, std::string_view,
                                  std::string_view, bool& retentar, bool& tratado) {
    seenCodes.push_back(http);
    seenCodes.push_back(internal);
    // One retry is allowed. The first failure finds 1, asks for a retry and leaves 0; the next
    // failure finds 0 and is marked as handled instead.
    retentar = retries-- > 0;
    tratado = !retentar;
  };

  // A failure, then a retry that succeeds, sending the same text again.
  fake.outcomes = {{"", 500}, {kStatusAnswer}};
  EXPECT_TRUE(service.Executar());
  ASSERT_EQ(fake.sent.size(), 2u);
  EXPECT_EQ(fake.sent[0].body, fake.sent[1].body);
  // One pair only: the handler isn't called for the retry that succeeded.
  EXPECT_EQ(seenCodes, (std::vector<int>{500, 0}));

  // A failure the handler takes leaves an empty answer.
  fake.outcomes = {{"", 0, 28}};
  EXPECT_THAT([&] { service.Executar(); },
              ThrowsMessage<EFiscalDFeException>(
                  "Falha no status\r\nErro ao obter resposta do webservice."));
}

// With this handler set the exchange is the handler's affair, and the fake transport records
// nothing. The codes it returns decide the outcome: 200 with 0 is a success, while 0 with internal
// code 7 raises an error.
TEST_F(WebServiceTest, OnTransmitReplacesTheTransport) {
  pointStatusServiceAt("https://sefaz.test/status");
  FakeTransport& fake = useFakeTransport();
  component.OnTransmit = [](std::string_view, std::string_view, std::string_view,
                            std::string_view) {
    return TransmitResult{kStatusAnswer, 200, 0};
  };
  EXPECT_TRUE(service.Executar());
  EXPECT_TRUE(fake.sent.empty());

  component.OnTransmit = [](std::string_view, std::string_view, std::string_view,
                            std::string_view) {
    return TransmitResult{"", 0, 7};
  };
  EXPECT_THAT([&] { service.Executar(); },
              ThrowsMessage<EFiscalDFeException>("Falha no status\r\nErro ao Transmitir"));
}

// Uses the base class itself, which has none of the steps. Without a log handler the first missing
// step ends the call with an exception. With a handler that marks each error as handled, the call
// runs to its end and returns false.
TEST_F(WebServiceTest, BaseStepsFailByNameUnlessTheLogTakesThem) {
  pointStatusServiceAt("https://sefaz.test/status");
  FakeTransport& fake = useFakeTransport();
  TDFeWebService base(component);
  EXPECT_THAT([&] { base.Executar(); }, ThrowsMessage<EFiscalDFeException>(
                                            "DefinirURL não implementado para: TDFeWebService"));

  std::vector<std::string> log;
  component.OnGerarLog = [&](const std::string& line, bool& tratado) {
    log.push_back(line);
    tratado = true;
  };
  EXPECT_FALSE(base.Executar());
  // One send over both calls: the first stopped before it had anything to send, the second went
  // past the failed steps and still called the transport.
  EXPECT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(log.at(0), "Inicio TDFeWebService");
  EXPECT_EQ(log.at(1), "ERRO: DefinirURL não implementado para: TDFeWebService");
  EXPECT_EQ(log.back(), "ERRO: TratarResposta não implementado para: TDFeWebService");
}

// End to end over TLS with the local simulator of the tax authority.
class SimulatorTest : public WebServiceTest {
 protected:
  // Sets no fake transport, so the component sends through its own TLS code with the client
  // certificate configured here. The simulator is made first because the services table needs its
  // address.
  void SetUp() override {
    const auto& pki = testing::testPki();
    simulator = std::make_unique<SefazSimulator>(pki.serverCertFile, pki.serverKeyFile, pki.caFile);
    pointStatusServiceAt(simulator->url());
    auto& config = component.Config();
    config.Certificados().SetArquivoPFX(pki.clientPfxFile);
    config.Certificados().SetSenha(pki.clientPfxPassword);
    config.WebServices().SetTimeOut(kClientTimeOutMs);
    config.WebServices().SetCABundle(pki.caFile);
    config.Geral().SetSSLLib(libOpenSSL);
  }
  std::unique_ptr<SefazSimulator> simulator;
  // Counts the retries that the transmit error handler may still ask for.
  int simulatorRetries = 1;
};

TEST_F(SimulatorTest, StatusExchangeSucceeds) {
  simulator->enqueue({200, kStatusAnswer});
  EXPECT_TRUE(service.Executar());
  EXPECT_EQ(service.cStat, "107");
  // RetornoWS keeps the complete answer as received, while RetWS holds only the part taken out of
  // it.
  EXPECT_EQ(service.RetornoWS, kStatusAnswer);

  const auto requests = simulator->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, kExpectedEnvelope);
  EXPECT_THAT(requests[0].head, StartsWith("POST /ws/NfeStatusServico4.asmx HTTP/1.1"));
  EXPECT_THAT(requests[0].head, HasSubstr("Content-Type: application/soap+xml; charset=utf-8\r\n"));
  EXPECT_THAT(requests[0].head, HasSubstr("SOAPAction: \"http://www.portalfiscal.inf.br/nfe/wsdl/"
                                          "NFeStatusServico4/nfeStatusServicoNF\"\r\n"));
}

TEST_F(SimulatorTest, FailedExchangesAreReportedWithCodesAndAddress) {
  const std::string fault =
      R"(<soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body>)"
      R"(<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>)"
      R"(</soap:Fault></soap:Body></soap:Envelope>)";
  const struct {
    const char* name;
    SimulatedReply reply;
    std::string message;
    // Applies to the cases that give no value of their own; only the time-out case does, with 500
    // ms.
    int timeOut = kClientTimeOutMs;
  } cases[] = {
      {"HTTP 500",
       {500, fault},
       "Falha no status\r\nErro Interno: 0\r\nErro HTTP: 500\r\nURL: " + simulator->url()},
      {"truncated body",
       {200, kStatusAnswer, {}, true},
       "Falha no status\r\nErro Interno: 18\r\nErro HTTP: 200\r\nURL: " + simulator->url()},
      {"malformed SOAP",
       {200, "<html><body>Manutenção"},
       "Falha no status\r\nErro ao obter resposta do webservice.\r\n<html><body>Manutenção"},
      // Last: the simulator stays busy with this request until it is stopped.
      {"time-out",
       {200, kStatusAnswer, kReplyNeverAwaited},
       "Falha no status\r\nErro Interno: 28\r\nErro HTTP: 0\r\nURL: " + simulator->url(),
       500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    component.Config().WebServices().SetTimeOut(c.timeOut);
    simulator->enqueue(c.reply);
    EXPECT_THAT([&] { service.Executar(); },
                ThrowsMessage<EFiscalDFeException>(StartsWith(c.message)));
    // A failed call must not leave a status behind that a caller could take for an answer.
    EXPECT_EQ(service.cStat, "");
  }
}

TEST_F(SimulatorTest, SendsAsTheConfigurationChose) {
  auto& config = component.Config();
  const struct {
    const char* name;
    // Run after the common settings are put back, so it needs to change only what its case is
    // about.
    std::function<void()> configure;
    std::optional<SimulatedReply> reply;  // none when nothing reaches the server
    std::string message;
  } cases[] = {
      {"no HTTP library", [&] { config.Geral().SetSSLLib(libNone); }, std::nullopt,
       "Falha no status\r\nNenhuma biblioteca de segurança configurada (SSLLIB). Verifique a "
       "configuração da empresa."},
      {"WinINet, answer without a body", [&] { config.Geral().SetSSLHttpLib(httpWinINet); },
       SimulatedReply{200, ""},
       "Falha no status\r\nErro Interno: 0\r\nErro HTTP: 200\r\nURL: " + simulator->url() +
           "\r\nErro: Requisição não enviada.\r\nErro: 0"},
      {"send thread past its deadline",
       [&] {
         config.WebServices().SetTimeOutPorThread(true);
         config.WebServices().SetTimeOut(500);
       },
       SimulatedReply{200, kStatusAnswer, kReplyNeverAwaited},
       "Falha no status\r\nTimeout - Não foi possível obter a resposta do servidor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The component is shared by the cases, so without this the first one's missing library would
    // make the later ones fail for the wrong reason.
    config.Geral().SetSSLLib(libOpenSSL);
    config.WebServices().SetTimeOutPorThread(false);
    config.WebServices().SetTimeOut(kClientTimeOutMs);
    c.configure();
    if (c.reply) simulator->enqueue(*c.reply);
    EXPECT_THAT([&] { service.Executar(); }, ThrowsMessage<EFiscalDFeException>(c.message));
  }
}

TEST_F(SimulatorTest, TransmitErrorHandlerSeesTheCodesOfTheFacade) {
  std::vector<int> seen;
  component.OnTransmitError = [&](int http, int internal, std::string_view, std::string_view,
                                  std::string_view, bool& retentar, bool&) {
    seen = {http, internal};
    // True for the first failure only, as the counter goes from 1 to 0; a second failure would not
    // be retried, so the test can't loop.
    retentar = simulatorRetries-- > 0;
  };
  simulator->enqueue({500, "<falha/>"});
  simulator->enqueue({200, kStatusAnswer});
  EXPECT_TRUE(service.Executar());
  EXPECT_EQ(seen, (std::vector<int>{500, 0}));
  EXPECT_EQ(simulator->requests().size(), 2u);
}

// The two cases fail for different reasons: in the first the server's authority isn't in the
// bundle, in the second it is but the certificate names another host. Both end in code 60.
TEST_F(SimulatorTest, RefusesServersItCannotTrust) {
  const auto& pki = testing::testPki();
  const struct {
    const char* name;
    std::string serverCert, serverKey, trustedCa;
  } cases[] = {
      {"certificate of an unknown authority", pki.serverCertFile, pki.serverKeyFile,
       pki.otherCaFile},
      {"certificate for another host", pki.wrongHostCertFile, pki.wrongHostKeyFile, pki.caFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SefazSimulator server(c.serverCert, c.serverKey, pki.caFile);
    server.enqueue({200, kStatusAnswer});
    pointStatusServiceAt(server.url());
    component.Config().WebServices().SetCABundle(c.trustedCa);
    EXPECT_THAT([&] { service.Executar(); },
                ThrowsMessage<EFiscalDFeException>(
                    StartsWith("Falha no status\r\nErro Interno: 60\r\nErro HTTP: 0\r\n")));
    // The refusal comes in the handshake, so the envelope never left the client.
    EXPECT_TRUE(server.requests().empty());
  }
}

TEST_F(SimulatorTest, ServerRefusesACallWithoutClientCertificate) {
  simulator->enqueue({200, kStatusAnswer});
  component.SSL().UseCertificateHTTP = false;
  // Matches no code number, only that the exchange failed below HTTP.
  EXPECT_THAT([&] { service.Executar(); },
              ThrowsMessage<EFiscalDFeException>(StartsWith("Falha no status\r\nErro Interno: ")));
  EXPECT_TRUE(simulator->requests().empty());
}

// The refused version doesn't spoil the component: after the change to TLS 1.2 the same service
// sends normally. The reply is queued just for that second call, as the first makes no exchange.
TEST_F(SimulatorTest, TlsVersionsBelowOnePointTwoAreNotOffered) {
  component.Config().WebServices().SetSSLType(LT_TLSv1);
  EXPECT_THAT([&] { service.Executar(); },
              ThrowsMessage<EFiscalDFeException>(HasSubstr(", não suporta LT_TLSv1")));
  component.Config().WebServices().SetSSLType(LT_TLSv1_2);
  simulator->enqueue({200, kStatusAnswer});
  EXPECT_TRUE(service.Executar());
}

}  // namespace
}  // namespace fiscal
