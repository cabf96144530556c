// The mail sender against the local SMTP sink: the TLS modes, the server's certificate, the
// message as it arrives, and what is refused before or by the server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/net/smtp_client.h"
#include "fiscal/dfe/tests/sefaz_simulator.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;
using testsupport::SmtpSink;
using testsupport::SmtpSinkOptions;
using testsupport::SmtpTls;

constexpr const char* kUser = "nfe@empresa.test";
constexpr const char* kPassword = "s3nh@-secreta";

class SmtpClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<SmtpSink> startSink(SmtpTls tls, const std::string& certFile = {},
                                      const std::string& keyFile = {}) {
    const auto& pki = fiscal::testing::testPki();
    SmtpSinkOptions options;
    options.tls = tls;
    options.certFile = certFile.empty() ? pki.serverCertFile : certFile;
    options.keyFile = keyFile.empty() ? pki.serverKeyFile : keyFile;
    options.user = kUser;
    options.password = kPassword;
    options.rejectedRecipients = {"recusado@cliente.test"};
    return std::make_unique<SmtpSink>(options);
  }

  // A sender for the sink's port, trusting the test authority.
  app::TDEDeDevi sender(const SmtpSink& sink, bool ssl, bool tls) {
    app::TDEDeDevi mail(clock_);
    mail.Host = "127.0.0.1";
    mail.Port = std::to_string(sink.port());
    mail.Username = kUser;
    mail.Password = kPassword;
    mail.From = kUser;
    mail.FromName = "EMPRESA DE DEMONSTRAÇÃO";
    mail.SetSSL = ssl;
    mail.SetTLS = tls;
    mail.CABundle = fiscal::testing::testPki().caFile;
    mail.TimeOut = 10000;
    return mail;
  }

  static fiscal::TDFeMensagemEmail simpleMessage() {
    fiscal::TDFeMensagemEmail message;
    message.Para = {"cliente@cliente.test"};
    message.Assunto = "NFe";
    message.Corpo = "NFe";
    message.CorpoAlternativo = "NFe";
    return message;
  }

  fiscal::FixedClock clock_{*fiscal::DateTime::fromParts({2024, 3, 5, 14, 30, 15, 0})};
};

TEST_F(SmtpClientTest, SendsInEachTlsModeAndNeverSpeaksTlsChoicesInClear) {
  const struct {
    const char* name;
    SmtpTls server;
    bool ssl;
    bool tls;
    bool sent;
    bool insideTls;
  } cases[] = {
      {"STARTTLS asked and offered", SmtpTls::starttls, false, true, true, true},
      {"implicit TLS", SmtpTls::implicit, true, false, true, true},
      {"STARTTLS asked, server without it", SmtpTls::none, false, true, false, false},
      {"implicit TLS against a plain server", SmtpTls::none, true, false, false, false},
      {"plain relay", SmtpTls::none, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sink = startSink(c.server);
    app::TDEDeDevi mail = sender(*sink, c.ssl, c.tls);
    if (c.sent) {
      EXPECT_NO_THROW(mail.Enviar(simpleMessage()));
    } else {
      EXPECT_THROW(mail.Enviar(simpleMessage()), app::ESmtpError);
    }
    const auto messages = sink->messages();
    ASSERT_EQ(messages.size(), c.sent ? 1u : 0u);
    if (!c.sent) {
      // Credentials and mail never go out over a connection that should have been protected.
      for (const auto& command : sink->commands()) {
        EXPECT_THAT(command, Not(HasSubstr("AUTH")));
        EXPECT_THAT(command, Not(HasSubstr("MAIL FROM")));
      }
      continue;
    }
    EXPECT_EQ(messages[0].tls, c.insideTls);
    EXPECT_EQ(messages[0].authUser, kUser);
    EXPECT_EQ(messages[0].authPassword, kPassword);
    EXPECT_EQ(messages[0].mailFrom, kUser);
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("cliente@cliente.test"));
  }
}

TEST_F(SmtpClientTest, RefusesServersItCannotTrust) {
  const auto& pki = fiscal::testing::testPki();
  const struct {
    const char* name;
    std::string cert;
    std::string key;
    std::string bundle;
  } cases[] = {
      {"certificate for another host", pki.wrongHostCertFile, pki.wrongHostKeyFile, pki.caFile},
      {"authority not trusted", pki.otherCaServerCertFile, pki.otherCaServerKeyFile, pki.caFile},
      {"bundle missing: system store only", pki.serverCertFile, pki.serverKeyFile,
       "/nao/existe/ICP-Brasil.pem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool ssl : {false, true}) {
      const auto sink = startSink(ssl ? SmtpTls::implicit : SmtpTls::starttls, c.cert, c.key);
      app::TDEDeDevi mail = sender(*sink, ssl, !ssl);
      mail.CABundle = c.bundle;
      EXPECT_THROW(mail.Enviar(simpleMessage()), app::ESmtpError);
      EXPECT_TRUE(sink->messages().empty());
    }
  }
}

TEST_F(SmtpClientTest, TheMessageArrivesWithItsFieldsBodiesAndAttachments) {
  const auto sink = startSink(SmtpTls::starttls);
  testsupport::TempDir folder;
  const std::string pdf =
      (folder / "35240311222333000181550010000000011000000011-nfe.pdf").string();
  static const char kPdf[] = "%PDF-1.4\n\x00\x01\xff binary\r\n.\r\n";
  const std::string pdfBytes(kPdf, sizeof kPdf - 1);  // with its NUL byte and a lone dot line
  testsupport::writeFile(pdf, pdfBytes);
  // A subject long enough for several encoded words, with accents at the word limits.
  const std::string subject =
      "Nota Fiscal Eletrônica nº 1 — emissão de março, situação autorizada, "
      "ação ção ção ção ção ção ção ção";

  fiscal::TDFeMensagemEmail message;
  message.Para = {"cliente@cliente.test", " "};
  message.CC = {"copia@empresa.test"};
  message.ResponderPara = {"vendas@empresa.test"};
  message.Assunto = subject;
  message.Corpo = "<p>Segue a NFe em anexo.</p>\r\n.<b>Atenciosamente</b>";
  message.CorpoAlternativo = "Segue a NFe em anexo.\r\n.Atenciosamente";
  message.Anexos = {pdf};
  message.AnexosEmMemoria = {{"35240311222333000181550010000000011000000011-nfe.xml",
                              "<?xml version=\"1.0\"?><nfeProc>ação</nfeProc>"}};
  app::TDEDeDevi mail = sender(*sink, false, true);
  mail.Enviar(message);

  const auto messages = sink->messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0].rcptTo, ElementsAre("cliente@cliente.test", "copia@empresa.test"));
  const auto headers = testsupport::mimeHeaders(messages[0].data);
  EXPECT_EQ(headers.at("to"), "cliente@cliente.test");
  EXPECT_EQ(headers.at("cc"), "copia@empresa.test");
  EXPECT_EQ(headers.at("reply-to"), "vendas@empresa.test");
  EXPECT_EQ(headers.at("date"), "Tue, 05 Mar 2024 14:30:15 -0300");
  EXPECT_EQ(testsupport::decodeHeaderWords(headers.at("subject")), subject);
  EXPECT_EQ(testsupport::decodeHeaderWords(headers.at("from")),
            "EMPRESA DE DEMONSTRAÇÃO <nfe@empresa.test>");
  EXPECT_EQ(headers.count("bcc"), 0u);

  const auto parts = testsupport::mimeParts(messages[0].data);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_THAT(parts[0].headers.at("content-type"), HasSubstr("text/plain; charset=UTF-8"));
  EXPECT_EQ(parts[0].body, message.CorpoAlternativo);
  EXPECT_THAT(parts[1].headers.at("content-type"), HasSubstr("text/html; charset=UTF-8"));
  EXPECT_EQ(parts[1].body, message.Corpo);
  EXPECT_THAT(parts[2].headers.at("content-disposition"),
              HasSubstr("35240311222333000181550010000000011000000011-nfe.pdf"));
  EXPECT_EQ(parts[2].body, pdfBytes);
  EXPECT_THAT(parts[3].headers.at("content-disposition"),
              HasSubstr("35240311222333000181550010000000011000000011-nfe.xml"));
  EXPECT_EQ(parts[3].body, message.AnexosEmMemoria[0].Conteudo);
}

// A customer's e-mail field may hold several addresses: each one a recipient of its own, all in
// the To field.
TEST_F(SmtpClientTest, AListOfAddressesGivesEachItsOwnRecipient) {
  const auto sink = startSink(SmtpTls::starttls);
  const struct {
    const char* para;
    std::vector<std::string> rcpt;
    const char* to;
  } cases[] = {
      {"a@x.com.br; b@y.com.br", {"a@x.com.br", "b@y.com.br"}, "a@x.com.br, b@y.com.br"},
      {"a@x.com.br,b@y.com.br;c@z.com.br",
       {"a@x.com.br", "b@y.com.br", "c@z.com.br"},
       "a@x.com.br, b@y.com.br, c@z.com.br"},
      {" a@x.com.br ;; ", {"a@x.com.br"}, "a@x.com.br"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.para);
    const std::size_t antes = sink->messages().size();
    app::TDEDeDevi mail = sender(*sink, false, true);
    fiscal::TDFeMensagemEmail message = simpleMessage();
    message.Para = {c.para};
    mail.Enviar(message);
    const auto messages = sink->messages();
    ASSERT_EQ(messages.size(), antes + 1);
    EXPECT_EQ(messages.back().rcptTo, c.rcpt);
    EXPECT_EQ(testsupport::mimeHeaders(messages.back().data).at("to"), c.to);
  }
  std::size_t rcpts = 0;
  for (const std::string& comando : sink->commands())
    if (comando.rfind("RCPT TO:", 0) == 0) {
      ++rcpts;
      EXPECT_EQ(comando.find_first_of(",;"), std::string::npos) << comando;
    }
  EXPECT_EQ(rcpts, 6u);

  // Every address of the list is checked.
  app::TDEDeDevi mail = sender(*sink, false, true);
  fiscal::TDFeMensagemEmail message = simpleMessage();
  message.Para = {"a@x.com.br; <b@y.com.br>"};
  EXPECT_THAT(
      [&] { mail.Enviar(message); },
      ThrowsMessage<app::ESmtpError>(HasSubstr("Endereço de e-mail inválido: \"<b@y.com.br>\"")));
}

TEST_F(SmtpClientTest, EncodedWordsStayShortAndWholeCharacters) {
  const std::string text = std::string(40, 'a') + "ção" + std::string(50, 'e') + "€";
  const std::string encoded = app::EncodeHeaderText(text);
  std::size_t start = 0;
  while (start < encoded.size()) {
    std::size_t end = encoded.find(' ', start);
    if (end == std::string::npos) end = encoded.size();
    EXPECT_LE(end - start, 75u);
    start = end + 1;
  }
  EXPECT_EQ(testsupport::decodeHeaderWords(encoded), text);
  EXPECT_EQ(app::EncodeHeaderText("NFe 123"), "NFe 123");
}

TEST_F(SmtpClientTest, RefusesBeforeConnecting) {
  const auto sink = startSink(SmtpTls::starttls);
  const struct {
    const char* name;
    void (*change)(app::TDEDeDevi&, fiscal::TDFeMensagemEmail&);
    const char* error;
  } cases[] = {
      {"no host", [](app::TDEDeDevi& m, fiscal::TDFeMensagemEmail&) { m.Host = " "; },
       "Servidor de e-mail não informado"},
      {"no sender", [](app::TDEDeDevi& m, fiscal::TDFeMensagemEmail&) { m.From.clear(); },
       "Remetente do e-mail não informado"},
      {"no recipient", [](app::TDEDeDevi&, fiscal::TDFeMensagemEmail& e) { e.Para = {""}; },
       "Nenhum destinatário informado"},
      {"missing attachment",
       [](app::TDEDeDevi&, fiscal::TDFeMensagemEmail& e) { e.Anexos = {"/nao/existe.pdf"}; },
       "Anexo não encontrado: /nao/existe.pdf"},
      {"header injection in an address",
       [](app::TDEDeDevi&, fiscal::TDFeMensagemEmail& e) {
         e.Para = {"a@b.test\r\nBcc: todos@b.test"};
       },
       "Endereço de e-mail inválido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::TDEDeDevi mail = sender(*sink, false, true);
    fiscal::TDFeMensagemEmail message = simpleMessage();
    c.change(mail, message);
    EXPECT_THAT([&] { mail.Enviar(message); }, ThrowsMessage<app::ESmtpError>(HasSubstr(c.error)));
  }
  EXPECT_TRUE(sink->commands().empty());
}

TEST_F(SmtpClientTest, ServerRefusalsAreReportedWithoutThePassword) {
  const auto sink = startSink(SmtpTls::starttls);
  const struct {
    const char* name;
    const char* password;
    const char* recipient;
  } cases[] = {
      {"wrong password", "senha-errada-123", "cliente@cliente.test"},
      {"recipient rejected", kPassword, "recusado@cliente.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::TDEDeDevi mail = sender(*sink, false, true);
    mail.Password = c.password;
    fiscal::TDFeMensagemEmail message = simpleMessage();
    message.Para = {c.recipient};
    try {
      mail.Enviar(message);
      ADD_FAILURE() << "sent";
    } catch (const app::ESmtpError& error) {
      EXPECT_THAT(error.what(), HasSubstr("Falha ao enviar e-mail por smtp://127.0.0.1:"));
      EXPECT_THAT(error.what(), Not(HasSubstr(c.password)));
      EXPECT_NE(error.curlCode(), 0);
    }
  }
  EXPECT_TRUE(sink->messages().empty());
}

}  // namespace
}  // namespace apptest
