/*
 * Sends SOAP envelopes through a TDFeSSL facade to a TLS server simulated on the local machine and
 * checks both ends: what the server recorded, and the answer, codes or exception the caller gets.
 * A test configures a facade through the fixture, queues the server's reply, calls Enviar and then
 * reads the result codes from that same facade. The reply has to be queued first, because Enviar
 * blocks until the exchange ends. The later tests turn to timing: two threads sharing one facade,
 * sends made in a thread with a deadline, and the abort of a TDFeSendThread built by hand.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/dfe/dfe_http.h"
#include "fiscal/dfe/dfe_send_thread.h"
#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "fiscal/dfe/tls_identity.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::HasSubstr;
using testing::kClientTimeOutMs;
using testing::kReplyNeverAwaited;
using testing::SefazSimulator;
using testing::SimulatedReply;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The tests compare this text byte for byte with the body the simulator read, so a strategy that
// re-encoded or trimmed the envelope would fail.
constexpr const char* kEnvelope =
    R"(<?xml version="1.0" encoding="UTF-8"?><soap12:Envelope )"
    R"(xmlns:soap12="http://www.w3.org/2003/05/soap-envelope"><soap12:Body>)"
    R"(<nfeDadosMsg>status</nfeDadosMsg></soap12:Body></soap12:Envelope>)";
constexpr const char* kAction =
    "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";
constexpr const char* kAnswer = "<retConsStatServ><cStat>107</cStat></retConsStatServ>";

// Labels the SCOPED_TRACE output, so a failure inside a loop tells which strategy was running. The
// switch has no default label, which lets a compiler that checks enum switches point out an
// enumerator added later; httpNone, like a value outside the enum, ends at the last return.
const char* nameOf(TSSLHttpLib http) {
  switch (http) {
    case httpOpenSSL:
      return "httpOpenSSL";
    case httpWinHttp:
      return "httpWinHttp";
    case httpWinINet:
      return "httpWinINet";
    case httpIndy:
      return "httpIndy";
    case httpNone:
      break;
  }
  return "httpNone";
}

// The strategies that can carry out an exchange. httpNone is left out because a send with it fails
// before reaching a server; ThreadedSendFailures covers that case.
constexpr TSSLHttpLib kChoices[] = {httpOpenSSL, httpWinHttp, httpWinINet, httpIndy};

// The facade as the company's configuration sets it up for sending, against the simulator of
// the tax authority.
class FacadeSending : public ::testing::Test {
 protected:
  // Gives the facade a working set-up, so a test changes just the setting it is about, after this
  // call. The time-out is in milliseconds, and its default suits sends that are expected to
  // succeed.
  void configure(TDFeSSL& ssl, TSSLHttpLib http, int timeOut = kClientTimeOutMs) const {
    ssl.SetSSLCryptLib(cryOpenSSL);
    ssl.SetSSLHttpLib(http);
    ssl.SetArquivoPFX(pki.clientPfxFile);
    ssl.SetSenha(pki.clientPfxPassword);
    // Makes the facade accept the simulator's certificate. With a bundle that lacks the server's
    // authority the send ends in code 60, as ConfiguredBundleAddsAnAuthorityToTheSystemStore
    // shows.
    ssl.CABundle = pki.caFile;
    ssl.TimeOut = timeOut;
  }

  // Has to stay above the simulator: members are initialised in the order of their declaration,
  // and the simulator's initialiser reads the file names from here.
  const testing::TestPki& pki = testing::testPki();
  // GoogleTest builds a new fixture for each test, so the list of recorded requests starts empty
  // in a test and grows only within it.
  SefazSimulator simulator{pki.serverCertFile, pki.serverKeyFile, pki.caFile};
};

TEST_F(FacadeSending, EveryHttpChoicePostsTheSameRequest) {
  for (const TSSLHttpLib http : kChoices) {
    SCOPED_TRACE(nameOf(http));
    TDFeSSL ssl;
    configure(ssl, http);
    // One simulator serves the whole loop and keeps the earlier requests, so the check is on
    // growth: in the third round this is 2 and the list must then hold 3.
    const auto before = simulator.requests().size();
    simulator.enqueue({200, kAnswer});

    EXPECT_EQ(ssl.Enviar(kEnvelope, simulator.url(), kAction), kAnswer);
    EXPECT_EQ(ssl.HTTPResultCode(), 200);
    EXPECT_EQ(ssl.InternalErrorCode(), 0);
    const auto requests = simulator.requests();
    // Fatal on purpose: with no new request, back() below would show the previous strategy's
    // request, or be called on an empty list.
    ASSERT_EQ(requests.size(), before + 1);
    const auto& request = requests.back();
    EXPECT_EQ(request.body, kEnvelope);
    // The subject comes from the certificate the client presented in the handshake, so this proves
    // that the strategy used the PFX file and its password.
    EXPECT_EQ(request.clientSubject, "CN=EMPRESA DE TESTE LTDA:11222333000181");
    EXPECT_THAT(request.head, StartsWith("POST /ws/NfeStatusServico4.asmx HTTP/1.1\r\n"));
    EXPECT_THAT(request.head, HasSubstr("\r\nSOAPAction: \"" + std::string(kAction) + "\"\r\n"));
    EXPECT_THAT(request.head,
                HasSubstr("\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"));
    // The first and the last occurrence are at the same place when the charset is given once. Two
    // missing ones would compare equal too, but the check above already asks for one.
    EXPECT_EQ(request.head.find("charset="), request.head.rfind("charset="));
    EXPECT_THAT(request.head, HasSubstr("\r\nUser-Agent: " + HttpUserAgent() + "\r\n"));
  }
  // The loop compares the header with HttpUserAgent() itself and would accept whatever text that
  // returns; this line pins how the text begins.
  EXPECT_THAT(HttpUserAgent(), StartsWith("EmissorNFe/"));
}

// Runs each failure scenario with each strategy, 20 cases in all, because the strategies differ in
// the error text and in which of the two codes carries the number.
TEST_F(FacadeSending, EveryHttpChoiceReportsAFailureItsOwnWay) {
  SefazSimulator otherAuthority(pki.otherCaServerCertFile, pki.otherCaServerKeyFile, pki.caFile);
  SefazSimulator otherHost(pki.wrongHostCertFile, pki.wrongHostKeyFile, pki.caFile);
  const std::string fault =
      R"(<soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope"><soap:Body>)"
      R"(<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code>)"
      R"(</soap:Fault></soap:Body></soap:Envelope>)";
  const std::string untrusted =
      "Erro: 12045 - Certificado raiz não é confiável pelo provedor de confiança";
  const std::string timeout = "Erro: 12002 - TimeOut de Requisição";
  // Holds the server by reference, so the simulators must outlive the table; the two extra ones
  // are declared above it for that reason.
  struct Scenario {
    const char* name;
    SefazSimulator& server;
    SimulatedReply reply;
    int timeOut;
  };
  const Scenario scenarios[] = {
      {"SOAP fault with 500", simulator, {500, fault}, kClientTimeOutMs},
      {"reply later than TimeOut", simulator, {200, kAnswer, kReplyNeverAwaited}, 500},
      {"200 without a body", simulator, {200, ""}, kClientTimeOutMs},
      {"server of another authority", otherAuthority, {200, kAnswer}, kClientTimeOutMs},
      {"server certificate for another host", otherHost, {200, kAnswer}, kClientTimeOutMs},
  };
  // What each choice makes of each scenario: an empty message is a success with an empty answer;
  // a message ending in "\r\n" is a prefix (curl's own text follows).
  const struct {
    const char* scenario;
    TSSLHttpLib http;
    // A '#' stands for the line with the address, which is known only at run time because the
    // simulator supplies its own URL.
    std::string message;
    // The same failure lands in different places: past the time-out, httpWinHttp gives HTTP code 0
    // and internal code 12002, while httpIndy gives HTTP code 12002 and internal code 0.
    int httpCode, internalCode;
  } cases[] = {
      {"SOAP fault with 500", httpOpenSSL, "Erro Interno: 0\r\nErro HTTP: 500\r\n#\r\nHTTP 500",
       500, 0},
      {"SOAP fault with 500", httpWinHttp, "Erro Interno: 0\r\nErro HTTP: 500\r\n#\r\n", 500, 0},
      {"SOAP fault with 500", httpWinINet, "Erro Interno: 0\r\nErro HTTP: 500\r\n#\r\n", 500, 0},
      {"SOAP fault with 500", httpIndy, "Erro Interno: 0\r\nErro HTTP: 500\r\n#\r\nHTTP 500", 500,
       0},
      {"reply later than TimeOut", httpOpenSSL, "Erro Interno: 28\r\nErro HTTP: 0\r\n#\r\n", 0, 28},
      {"reply later than TimeOut", httpWinHttp,
       "Erro Interno: 12002\r\nErro HTTP: 0\r\n#\r\n" + timeout, 0, 12002},
      {"reply later than TimeOut", httpWinINet,
       "Erro Interno: 12002\r\nErro HTTP: 0\r\n#\r\n" + timeout, 0, 12002},
      {"reply later than TimeOut", httpIndy,
       "Erro Interno: 0\r\nErro HTTP: 12002\r\n#\r\n" + timeout, 12002, 0},
      {"200 without a body", httpOpenSSL, "", 200, 0},
      {"200 without a body", httpWinHttp, "", 200, 0},
      {"200 without a body", httpWinINet,
       "Erro Interno: 0\r\nErro HTTP: 200\r\n#\r\nErro: Requisição não enviada.\r\nErro: 0", 200,
       0},
      {"200 without a body", httpIndy, "", 200, 0},
      {"server of another authority", httpOpenSSL, "Erro Interno: 60\r\nErro HTTP: 0\r\n#\r\n", 0,
       60},
      {"server of another authority", httpWinHttp,
       "Erro Interno: 12045\r\nErro HTTP: 0\r\n#\r\n" + untrusted, 0, 12045},
      {"server of another authority", httpWinINet,
       "Erro Interno: 12045\r\nErro HTTP: 0\r\n#\r\n" + untrusted, 0, 12045},
      {"server of another authority", httpIndy,
       "Erro Interno: 0\r\nErro HTTP: 12045\r\n#\r\n" + untrusted, 12045, 0},
      {"server certificate for another host", httpOpenSSL,
       "Erro Interno: 60\r\nErro HTTP: 0\r\n#\r\n", 0, 60},
      {"server certificate for another host", httpWinHttp,
       "Erro Interno: 12045\r\nErro HTTP: 0\r\n#\r\n" + untrusted, 0, 12045},
      {"server certificate for another host", httpWinINet,
       "Erro Interno: 12045\r\nErro HTTP: 0\r\n#\r\n" + untrusted, 0, 12045},
      {"server certificate for another host", httpIndy,
       "Erro Interno: 0\r\nErro HTTP: 12045\r\n#\r\n" + untrusted, 12045, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + ", " + nameOf(c.http));
    // The result is dereferenced without a test for the end, so a scenario name in the cases must
    // match one in the scenarios letter for letter.
    const Scenario& scenario =
        *std::find_if(std::begin(scenarios), std::end(scenarios),
                      [&](const Scenario& s) { return std::string(s.name) == c.scenario; });
    // A new facade per case, so the codes read below can't be left over from the send before.
    TDFeSSL ssl;
    configure(ssl, c.http, scenario.timeOut);
    const auto before = scenario.server.requests().size();
    scenario.server.enqueue(scenario.reply);
    const std::string url = scenario.server.url();

    std::string expected = c.message;
    // Replaces the single '#': "Erro HTTP: 500\r\n#\r\nHTTP 500" becomes "Erro HTTP: 500\r\nURL:
    // ", the address, then "\r\nHTTP 500". The empty message of a success has no '#' and stays
    // empty.
    if (const auto at = expected.find('#'); at != std::string::npos)
      expected.replace(at, 1, "URL: " + url);
    // This test must come before the one on the ending, and both after the replacement above,
    // since the form of the final text chooses the kind of check.
    if (expected.empty()) {
      EXPECT_EQ(ssl.Enviar(kEnvelope, url, kAction), "");
    } else if (expected.ends_with("\r\n")) {
      EXPECT_THAT([&] { ssl.Enviar(kEnvelope, url, kAction); },
                  ThrowsMessage<EFiscalDFeException>(StartsWith(expected)));
    } else {
      EXPECT_THAT([&] { ssl.Enviar(kEnvelope, url, kAction); },
                  ThrowsMessage<EFiscalDFeException>(expected));
    }
    // Read after the exception was caught: the codes stay on the facade when Enviar throws, and a
    // caller can still ask for them.
    EXPECT_EQ(ssl.HTTPResultCode(), c.httpCode);
    EXPECT_EQ(ssl.InternalErrorCode(), c.internalCode);
    // Compares addresses, as the scenarios refer to the server objects themselves. Anything but
    // the fixture's own simulator is a server whose certificate the client must reject.
    if (&scenario.server != &simulator) {
      // Refused during the handshake: nothing was sent.
      EXPECT_EQ(scenario.server.requests().size(), before);
    }
  }
}

// Shows that trust follows the configured bundle: one server, signed by the second authority, is
// accepted with that authority's file and refused with code 60 otherwise. A bundle path that
// doesn't exist gives the same 60 as an empty one, not an error of its own.
TEST_F(FacadeSending, ConfiguredBundleAddsAnAuthorityToTheSystemStore) {
  SefazSimulator otherAuthority(pki.otherCaServerCertFile, pki.otherCaServerKeyFile, pki.caFile);
  const struct {
    const char* name;
    std::string bundle;
    bool accepted;
  } cases[] = {
      {"bundle of the server's authority", pki.otherCaFile, true},
      {"bundle of another authority", pki.caFile, false},
      {"no bundle", "", false},
      {"bundle file missing", pki.otherCaFile + ".ausente", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDFeSSL ssl;
    configure(ssl, httpOpenSSL);
    // Overwrites the bundle that configure has just set, so it has to come after that call.
    ssl.CABundle = c.bundle;
    // Queued for the refused cases too. The replies are identical, so one that a refused case
    // leaves unused can't change a later result.
    otherAuthority.enqueue({200, kAnswer});
    if (c.accepted) {
      EXPECT_EQ(ssl.Enviar(kEnvelope, otherAuthority.url(), kAction), kAnswer);
    } else {
      EXPECT_THAT([&] { ssl.Enviar(kEnvelope, otherAuthority.url(), kAction); },
                  ThrowsMessage<EFiscalDFeException>(StartsWith("Erro Interno: 60\r\n")));
    }
  }
}

// Tries nine bad addresses or protocol versions with each of the four strategies, 36 sends, and
// expects the same refusal from all four without a connection being made.
TEST_F(FacadeSending, RefusesBeforeConnecting) {
  const std::string port = std::to_string(simulator.port());
  const struct {
    const char* name;
    std::string url;
    TSSLType type;
    std::string message;
  } cases[] = {
      {"plain HTTP", "http://127.0.0.1:" + port + "/ws", LT_all,
       "Endereço sem HTTPS recusado: http://127.0.0.1:" + port + "/ws"},
      {"no scheme", "127.0.0.1:" + port + "/ws", LT_all,
       "Endereço sem HTTPS recusado: 127.0.0.1:" + port + "/ws"},
      {"another scheme", "ftp://127.0.0.1/ws", LT_all,
       "Endereço sem HTTPS recusado: ftp://127.0.0.1/ws"},
      {"https inside the address", "http://proxy/?https://sefaz", LT_all,
       "Endereço sem HTTPS recusado: http://proxy/?https://sefaz"},
      {"SSL 2", simulator.url(), LT_SSLv2, ", não suporta LT_SSLv2"},
      {"SSL 3", simulator.url(), LT_SSLv3, ", não suporta LT_SSLv3"},
      {"TLS 1.0", simulator.url(), LT_TLSv1, ", não suporta LT_TLSv1"},
      {"TLS 1.1", simulator.url(), LT_TLSv1_1, ", não suporta LT_TLSv1_1"},
      {"SSH", simulator.url(), LT_SSHv2, ", não suporta LT_SSHv2"},
  };
  for (const TSSLHttpLib http : kChoices) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(nameOf(http)) + ", " + c.name);
      TDFeSSL ssl;
      configure(ssl, http);
      ssl.SSLType = c.type;
      // An address case keeps LT_all and lists its whole message. A protocol case lists only the
      // end, because the text starts with the version string of the OpenSSL library in use, which
      // must be asked for at run time: that string plus ", não suporta LT_SSLv3".
      const std::string expected =
          c.type == LT_all ? c.message : OpenSSL_version(OPENSSL_VERSION) + c.message;
      EXPECT_THAT([&] { ssl.Enviar(kEnvelope, c.url, kAction); },
                  ThrowsMessage<EFiscalDFeException>(expected));
      EXPECT_EQ(ssl.HTTPResultCode(), 0);
      EXPECT_EQ(ssl.InternalErrorCode(), 0);
    }
  }
  // Must stay ahead of the successful send below, which adds a request to this list.
  EXPECT_TRUE(simulator.requests().empty());

  // An address written in capitals is still HTTPS, and TLS 1.2 alone is offered.
  TDFeSSL ssl;
  configure(ssl, httpOpenSSL);
  ssl.SSLType = LT_TLSv1_2;
  simulator.enqueue({200, kAnswer});
  EXPECT_EQ(ssl.Enviar(kEnvelope, "HTTPS://127.0.0.1:" + port + "/ws", kAction), kAnswer);
}

// Each caller's answer or error message.
std::vector<std::string> sendFromTwoThreads(TDFeSSL& ssl, const std::string& url) {
  // Sized before the threads start, and each thread writes only the element of its own index, so
  // the vector needs no lock.
  std::vector<std::string> outcomes(2);
  const auto send = [&](std::size_t i) {
    // An exception that left a thread's function would end the process through std::terminate, so
    // the error text becomes the outcome instead.
    try {
      outcomes[i] = ssl.Enviar(kEnvelope, url, kAction);
    } catch (const std::exception& error) {
      outcomes[i] = error.what();
    }
  };
  std::thread first(send, 0);
  std::thread second(send, 1);
  // Both joins must come before the outcomes are read, and before the locals that the threads use
  // by reference go away.
  first.join();
  second.join();
  // Which thread gets in first is up to the scheduler; sorting gives the caller a fixed order to
  // compare with.
  std::sort(outcomes.begin(), outcomes.end());
  return outcomes;
}

// Runs the same race twice, first with the exchange on the callers' threads and then with a send
// thread per call, as both ways have to keep one facade's sends apart.
TEST_F(FacadeSending, SendsOfOneFacadeNeverOverlap) {
  for (const bool porThread : {false, true}) {
    SCOPED_TRACE(porThread ? "in send threads" : "on the callers' threads");
    TDFeSSL ssl;
    configure(ssl, httpOpenSSL);
    ssl.TimeOutPorThread = porThread;
    const auto before = simulator.requests().size();
    // The delay holds the first exchange open long enough for the other thread to reach the
    // facade. The two texts are already in alphabetical order, as the sorted outcomes are.
    simulator.enqueue({200, "<a>primeira</a>", milliseconds(300)});
    simulator.enqueue({200, "<a>segunda</a>", milliseconds(300)});

    EXPECT_EQ(sendFromTwoThreads(ssl, simulator.url()),
              (std::vector<std::string>{"<a>primeira</a>", "<a>segunda</a>"}));
    auto requests = simulator.requests();
    ASSERT_EQ(requests.size(), before + 2);
    // Skips the requests of the earlier round: in the second one, before is 2 and the pair is at
    // indexes 2 and 3.
    const auto& a = requests[before];
    const auto& b = requests[before + 1];
    // No overlap means that the later request arrived at the same moment as, or after, the earlier
    // one was answered.
    EXPECT_GE(b.arrivedAt, a.answeredAt)
        << "the second request reached the server "
        << std::chrono::duration_cast<milliseconds>(a.answeredAt - b.arrivedAt).count()
        << " ms before the first was answered";
  }
}

// The certificate is read once per load and presented to every connection from memory; an
// unload followed by another certificate (by another file, or the same file replaced) presents
// the new one, on a connection of its own.
TEST_F(FacadeSending, TheCertificateIsReadOncePerLoadAndAnotherOneReplacesIt) {
  const std::string own = "CN=EMPRESA DE TESTE LTDA:11222333000181";
  const std::string other = "CN=OUTRA EMPRESA LTDA:11444777000161";
  // A private folder, because one round overwrites the PFX file and the shared test files must
  // stay as they are.
  testsupport::TempDir folder;
  const std::string file = (folder / "empresa.pfx").string();
  const struct {
    const char* name;
    bool sameFileReplaced;
  } changes[] = {{"another file", false}, {"the same file replaced", true}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    // The second round finds the file left by the first; without overwrite_existing, copy_file
    // would throw there.
    std::filesystem::copy_file(pki.clientPfxFile, file,
                               std::filesystem::copy_options::overwrite_existing);
    TDFeSSL ssl;
    configure(ssl, httpOpenSSL);
    ssl.SetArquivoPFX(file);
    // One full send, giving the subject that the server saw. It is the last recorded request, so
    // no other send may run in between.
    const auto subjectOfASend = [&] {
      simulator.enqueue({200, kAnswer});
      EXPECT_EQ(ssl.Enviar(kEnvelope, simulator.url(), kAction), kAnswer);
      return simulator.requests().back().clientSubject;
    };
    EXPECT_EQ(subjectOfASend(), own);
    const auto identity = ssl.SSLCryptClass().IdentidadeTLS();
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(subjectOfASend(), own);
    EXPECT_EQ(ssl.SSLCryptClass().IdentidadeTLS(), identity);  // not read again

    ssl.DescarregarCertificado();
    // The unload leaves no identity behind; the next send has to load one again.
    EXPECT_EQ(ssl.SSLCryptClass().IdentidadeTLS(), nullptr);
    if (change.sameFileReplaced) {
      // The path stays the same here, so the unload alone has to make the facade read the file
      // again.
      std::filesystem::copy_file(pki.otherClientPfxFile, file,
                                 std::filesystem::copy_options::overwrite_existing);
    } else {
      ssl.SetArquivoPFX(pki.otherClientPfxFile);
    }
    // A connection kept from before the unload would still show the old subject, so this also
    // proves that a new one was opened.
    EXPECT_EQ(subjectOfASend(), other);
    // The certificate data follows the reload as well: this is the number after the colon in the
    // second subject.
    EXPECT_EQ(ssl.CertCNPJ(), "11444777000161");
  }
}

// The send thread waits its deadline and no longer, whatever the answer's delay (one never awaited
// here); the time a loaded machine adds is bounded only far below that delay.
TEST_F(FacadeSending, ThreadedSendWaitsTimeOutMilliseconds) {
  TDFeSSL ssl;
  configure(ssl, httpOpenSSL);
  ssl.TimeOutPorThread = true;
  // A deadline under one second is still a deadline, neither none nor at once.
  for (const int timeOut : {1500, 900}) {
    SCOPED_TRACE(timeOut);
    ssl.TimeOut = timeOut;
    simulator.enqueue({200, "<a>tardia</a>", kReplyNeverAwaited});
    // A steady clock, so that setting the system time during the wait can't bend the measurement.
    const auto start = Clock::now();
    EXPECT_THAT([&] { ssl.Enviar(kEnvelope, simulator.url(), kAction); },
                ThrowsMessage<EFiscalDFeException>(
                    "Timeout - Não foi possível obter a resposta do servidor"));
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, milliseconds(timeOut));
    EXPECT_LT(waited, kReplyNeverAwaited / 4);

    // The late answer is never taken: the next send gets its own.
    ssl.TimeOut = kClientTimeOutMs;
    simulator.enqueue({200, "<a>seguinte</a>"});
    EXPECT_EQ(ssl.Enviar(kEnvelope, simulator.url(), kAction), "<a>seguinte</a>");
  }
}

// An error raised while the thread works reaches the caller with "Erro na thread de envio: " in
// front. An empty address or envelope is refused with a text of its own and without that prefix.
TEST_F(FacadeSending, ThreadedSendFailures) {
  const struct {
    const char* name;
    TSSLHttpLib http;
    std::string envelope, url;
    std::string message;
  } cases[] = {
      {"failed exchange", httpOpenSSL, kEnvelope, simulator.url(),
       "Erro na thread de envio: Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + simulator.url()},
      {"no HTTP strategy", httpNone, kEnvelope, simulator.url(),
       "Erro na thread de envio: Nenhuma biblioteca de segurança configurada (SSLLIB). Verifique "
       "a configuração da empresa."},
      {"no address", httpOpenSSL, kEnvelope, "", "TDFeSendThread, parâmetros inválidos"},
      {"no envelope", httpOpenSSL, "", simulator.url(), "TDFeSendThread, parâmetros inválidos"},
  };
  simulator.enqueue({500, "<erro/>"});  // for the one case that reaches the server
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDFeSSL ssl;
    configure(ssl, c.http);
    ssl.TimeOutPorThread = true;
    // Only the start is compared, since the failed exchange adds further text after the address.
    EXPECT_THAT([&] { ssl.Enviar(c.envelope, c.url, kAction); },
                ThrowsMessage<EFiscalDFeException>(StartsWith(c.message)));
  }
}

// Waits (at most a minute) until the simulator has read `count` requests.
bool awaitRequests(SefazSimulator& simulator, std::size_t count) {
  // Polls every 10 ms and returns true at once if the count is already there. The count is looked
  // at before the limit, so a request that comes during the last sleep still counts. On false the
  // caller must stop, as its exchange never began.
  const auto limit = Clock::now() + std::chrono::minutes(1);
  while (simulator.requests().size() < count) {
    if (Clock::now() > limit) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

TEST_F(FacadeSending, AbortEndsTheSendThreadAtOnce) {
  TDFeSSL ssl;
  configure(ssl, httpOpenSSL);  // its time-out far beyond the wait below: only the abort ends it
  // The send threads below are built directly and not through Enviar, so the certificate is loaded
  // up front.
  ssl.CarregarCertificado();
  auto sendLock = std::make_shared<std::mutex>();

  // Waiting for the lock: aborted before it starts, it sends nothing.
  {
    // Held by the test itself, so the new thread can't begin its exchange. The abort must come
    // before the unlock, or the thread could take the lock and send.
    std::unique_lock held(*sendLock);
    TDFeSendThread waiting(&ssl, std::make_unique<TDFeHttpOpenSSL>(ssl), sendLock, kEnvelope,
                           simulator.url(), kAction, "application/soap+xml; charset=utf-8");
    waiting.Abort();
    held.unlock();
    EXPECT_TRUE(waiting.AguardarAte(Clock::now() + std::chrono::minutes(1)));
    EXPECT_EQ(waiting.Response(), "");
  }
  // Checked before the second part, whose request does reach the simulator.
  EXPECT_TRUE(simulator.requests().empty());

  // In the middle of the exchange: the socket is shut, the thread ends long before the answer.
  simulator.enqueue({200, kAnswer, kReplyNeverAwaited});
  TDFeSendThread running(&ssl, std::make_unique<TDFeHttpOpenSSL>(ssl), sendLock, kEnvelope,
                         simulator.url(), kAction, "application/soap+xml; charset=utf-8");
  // Waits until the server has read the request, so that the abort falls within the exchange; an
  // earlier one would repeat the first part.
  ASSERT_TRUE(awaitRequests(simulator, 1));
  const auto start = Clock::now();
  running.Abort();
  EXPECT_TRUE(running.AguardarAte(start + kReplyNeverAwaited / 4));
  EXPECT_EQ(running.Response(), "");
  // The interrupted exchange leaves an error text, whose code number isn't pinned here.
  EXPECT_THAT(running.ExceptMessage(), StartsWith("Erro Interno: "));
}

}  // namespace
}  // namespace fiscal
