// The address services' SOAP clients against the local simulator, the reading of the street
// service's text and their configuration.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/net/servicos_cep.h"
#include "app/tests/cep_simulator.h"
#include "app/tests/database_fixture.h"
#include "app/tests/http_test_server.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using ::testing::HasSubstr;

// Each network test starts a simulator in the test process, points a client at the simulator's
// address through a `CurlHttpTransport`, and checks both ends: the decoded answer the client
// returns and the request the simulator recorded. The remaining tests need no server: they check
// an envelope as text, the splitting of street text into addresses, and the reading of an ini file
// in a temporary folder. Accented literals go through `s`, which decodes them as UTF-8, so
// expected texts compare as Unicode whatever encoding a service uses on the wire.
QString s(const char* text) {
  return QString::fromUtf8(text);
}

TEST(ServicosCEP, TheCepServiceIsCalledInItsNamespaceEncodingAndAction) {
  CepSimulator simulador;
  app::CurlHttpTransport transporte;
  app::CepWsdlClient cliente(transporte, simulador.urlCep());

  // The user and password are left empty, yet both must still be sent as typed, empty elements,
  // which the body check below relies on.
  const app::TConsultaCEP achado = cliente.ConsultarCEP({}, {}, s("01310-100"));
  EXPECT_EQ(achado.endereco, s("AVENIDA PAULISTA"));
  EXPECT_EQ(achado.bairro, s("BELA VISTA"));
  EXPECT_EQ(achado.cidade, s("SÃO PAULO"));
  EXPECT_EQ(achado.uf, s("SP"));

  const auto pedidos = simulador.requests();
  // An ASSERT rather than an EXPECT, because `pedidos[0]` below would read past the end if nothing
  // had arrived.
  ASSERT_EQ(pedidos.size(), 1U);
  EXPECT_EQ(pedidos[0].method, "POST");
  EXPECT_EQ(pedidos[0].target, "/wscep.php");
  // The quotation marks belong to the header's value, so they are escaped here and must match too.
  EXPECT_EQ(pedidos[0].header("SOAPAction"), "\"urn:cepwsdl#ConsultarCEP\"");
  EXPECT_EQ(pedidos[0].header("Content-Type"), "text/xml; charset=ISO-8859-1");
  EXPECT_THAT(pedidos[0].body, HasSubstr("encoding=\"ISO-8859-1\""));
  // One unbroken string fixes the order of the parameters, the type on each and the absence of
  // white space between them.
  EXPECT_THAT(pedidos[0].body, HasSubstr("<NS1:ConsultarCEP xmlns:NS1=\"urn:cepwsdl\">"
                                         "<user xsi:type=\"xsd:string\"></user>"
                                         "<pass xsi:type=\"xsd:string\"></pass>"
                                         "<cep xsi:type=\"xsd:string\">01310-100</cep>"));

  // An unknown postal code answers empty texts.
  const app::TConsultaCEP nada = cliente.ConsultarCEP({}, {}, s("99999-999"));
  EXPECT_TRUE(nada.endereco.isEmpty());
  EXPECT_TRUE(nada.uf.isEmpty());
}

TEST(ServicosCEP, RequestsOfTheCepServiceAreWrittenInLatin1) {
  app::CurlHttpTransport transporte;
  // The envelope is only built as text and never sent, so the address just fills the constructor's
  // argument.
  const app::Soap11Client soap(transporte, app::servicoCEP(), s("http://127.0.0.1:1/"));
  // The third value of a parameter is its XSD type: `startrecord` gives "int", while `cidade`
  // leaves it out and comes out as `xsd:string`.
  const std::string corpo = soap.envelope(s("ObterCEP"), {{s("cidade"), s("SÃO PAULO & <região>")},
                                                          {s("startrecord"), s("1"), s("int")}});
  // Ã must be the single byte C3 followed directly by the O; in UTF-8 a byte 83 would stand
  // between them. The markup characters of the value must come out as entities, or `<região>`
  // would be read as an element.
  EXPECT_THAT(corpo, HasSubstr("<cidade xsi:type=\"xsd:string\">S\xC3"
                               "O PAULO &amp; &lt;regi\xE3o&gt;</cidade>"));
  EXPECT_THAT(corpo, HasSubstr("<startrecord xsi:type=\"xsd:int\">1</startrecord>"));
}

TEST(ServicosCEP, TheStreetServiceAnswersItsTextInUtf8) {
  CepSimulator simulador;
  app::CurlHttpTransport transporte;
  app::ICEPClient cliente(transporte, simulador.urlLogradouro());
  // XML reads the service's line ends as "\n".
  EXPECT_EQ(cliente.LogradourosPorNome(s("paulista"), s("SP"), s("10")),
            s("01310-100 - AVENIDA PAULISTA - BELA VISTA - SÃO PAULO - SP\n"
              "01311-000 - AVENIDA PAULISTA (LADO ÍMPAR) - BELA VISTA - SÃO PAULO - SP"));
  const auto pedidos = simulador.requests();
  ASSERT_EQ(pedidos.size(), 1U);
  EXPECT_EQ(pedidos[0].target, "/wscep/wsCEP.exe/soap/ICEP");
  EXPECT_EQ(pedidos[0].header("SOAPAction"), "\"urn:CEPIntf-ICEP#LogradourosPorNome\"");
  EXPECT_EQ(pedidos[0].header("Content-Type"), "text/xml; charset=utf-8");
  // Here the count of 10 travels as `xsd:string`, because the method takes it as text.
  EXPECT_THAT(
      pedidos[0].body,
      HasSubstr("<NS1:LogradourosPorNome xmlns:NS1=\"urn:CEPIntf-ICEP\">"
                "<Descricao xsi:type=\"xsd:string\">paulista</Descricao>"
                "<UF xsi:type=\"xsd:string\">SP</UF>"
                "<TotalRegistrosRetorno xsi:type=\"xsd:string\">10</TotalRegistrosRetorno>"));
}

TEST(ServicosCEP, FailuresCarryTheirCauseAndAddress) {
  CepSimulator simulador;
  CepSimulator seguro(true);
  HttpTestServer pagina([](const HttpTestRequest&) {
    return HttpTestReply{404, "text/html", "<html>nada aqui</html>"};
  });
  // The two transports differ in the CA bundle: only the second is given the test certificate, so
  // the same HTTPS simulator is refused by one and accepted by the other.
  app::CurlHttpTransport semAutoridade;
  app::CurlHttpTransport comAutoridade({testTlsFiles().certificate, 15000});
  // Only the plain simulator is made to fail; `seguro` keeps answering normally for the last
  // check.
  simulador.setFalha(true);

  const auto consulta = [](app::HttpTransport& transporte, const QString& url) {
    app::CepWsdlClient(transporte, url).ConsultarCEP({}, {}, s("01310100"));
  };
  EXPECT_THAT([&] { consulta(semAutoridade, simulador.urlCep()); },
              ThrowsMessage<app::ESoapFault>(HasSubstr(CepSimulator::kFalha)));
  // The address is kept because the error message must repeat it, along with the HTTP status.
  const QString naoSoap = QString::fromStdString(pagina.url("/wscep.php"));
  EXPECT_THAT([&] { consulta(semAutoridade, naoSoap); },
              ThrowsMessage<app::EHttpError>(HasSubstr("Resposta inválida do serviço " +
                                                       naoSoap.toStdString() + " (HTTP 404)")));
  // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
  // fails before any HTTP answer.
  EXPECT_THAT([&] { consulta(semAutoridade, s("http://127.0.0.1:1/wscep.php")); },
              ThrowsMessage<app::EHttpError>(
                  HasSubstr("Falha na comunicação com http://127.0.0.1:1/wscep.php")));
  // An HTTPS peer is verified: a certificate nobody trusts is refused, one the CA bundle holds
  // is accepted.
  EXPECT_THAT([&] { consulta(semAutoridade, seguro.urlCep()); },
              ThrowsMessage<app::EHttpError>(HasSubstr("Certificado do servidor não confiável: " +
                                                       seguro.urlCep().toStdString())));
  // This must come before the accepted call below, which leaves a request in the same simulator.
  EXPECT_TRUE(seguro.requests().empty()) << "nothing was sent to the untrusted server";
  EXPECT_EQ(
      app::CepWsdlClient(comAutoridade, seguro.urlCep()).ConsultarCEP({}, {}, s("20040020")).cidade,
      s("RIO DE JANEIRO"));
}

TEST(ServicosCEP, StreetTextIsReadIntoAddresses) {
  using E = app::EnderecoLogradouro;
  const E paulista{s("01310-100"), s("AVENIDA PAULISTA"), s("BELA VISTA"), s("SÃO PAULO"), s("SP")};
  const E assembleia{s("20040-020"), s("RUA DA ASSEMBLEIA"), s("CENTRO"), s("RIO DE JANEIRO"),
                     s("RJ")};
  // Its street and city hold hyphens without spaces around them, whereas fields are parted by " -
  // ".
  const E marinha{s("06900-000"), s("AVENIDA ÁGUA-MARINHA"), s("JARDIM TRIÂNGULO"), s("EMBU-GUAÇU"),
                  s("SP")};
  // An address takes five fields, so the single line with ten yields two addresses, and a line
  // with only two yields none.
  const struct {
    const char* name;
    const char* texto;
    std::vector<E> enderecos;
  } cases[] = {
      {"two lines",
       "01310-100 - AVENIDA PAULISTA - BELA VISTA - SÃO PAULO - SP\r\n"
       "20040-020 - RUA DA ASSEMBLEIA - CENTRO - RIO DE JANEIRO - RJ\r\n",
       {paulista, assembleia}},
      {"one line with two addresses",
       "01310-100 - AVENIDA PAULISTA - BELA VISTA - SÃO PAULO - SP - "
       "20040-020 - RUA DA ASSEMBLEIA - CENTRO - RIO DE JANEIRO - RJ",
       {paulista, assembleia}},
      {"hyphens inside names stay whole",
       "06900-000 - AVENIDA ÁGUA-MARINHA - JARDIM TRIÂNGULO - EMBU-GUAÇU - SP",
       {marinha}},
      {"blank lines between addresses",
       "01310-100 - AVENIDA PAULISTA - BELA VISTA - SÃO PAULO - SP\n\n"
       "20040-020 - RUA DA ASSEMBLEIA - CENTRO - RIO DE JANEIRO - RJ",
       {paulista, assembleia}},
      {"an address cut short is left out",
       "01310-100 - AVENIDA PAULISTA - BELA VISTA - SÃO PAULO - SP\n20040-020 - RUA DA ASSEMBLEIA",
       {paulista}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lidos = app::LeLogradouros(app::LinhasResposta(s(c.texto)));
    // Equal sizes are required before the loop indexes both lists; a mismatch ends the whole test,
    // leaving later cases unrun.
    ASSERT_EQ(lidos.size(), c.enderecos.size());
    for (std::size_t i = 0; i < lidos.size(); ++i) {
      EXPECT_EQ(lidos[i].CEP, c.enderecos[i].CEP);
      EXPECT_EQ(lidos[i].ENDERECO, c.enderecos[i].ENDERECO);
      EXPECT_EQ(lidos[i].BAIRRO, c.enderecos[i].BAIRRO);
      EXPECT_EQ(lidos[i].CIDADE, c.enderecos[i].CIDADE);
      EXPECT_EQ(lidos[i].UF, c.enderecos[i].UF);
    }
  }
  // This passes a null QString, while the "empty text" case above passes one that is empty but not
  // null.
  EXPECT_TRUE(app::LinhasResposta(QString()).isEmpty()) << "an empty reply has no line";
}

TEST(ServicosCEP, AddressesComeFromConfigIniWhichIsNeverWritten) {
  const testsupport::TempDir pasta;
  // The value has spaces on both sides and CRLF line ends, so the read must trim it. The street
  // service's key is missing on purpose.
  const std::string texto =
      "[DADOS]\r\nPATH=Dados/DADOS.GDB\r\n[cep]\r\nurl_cep= http://cep.exemplo/wscep.php \r\n";
  testsupport::writeFile(pasta / "config.ini", texto);
  const app::ConfiguracaoCEP lida = app::LeConfiguracaoCEP(pasta / "config.ini");
  EXPECT_EQ(lida.urlCep, s("http://cep.exemplo/wscep.php"));
  EXPECT_TRUE(lida.urlLogradouro.isEmpty());
  // The bundle's path is derived from the ini file's folder, even though no such file exists
  // there.
  EXPECT_EQ(lida.caBundle, pasta / "ICP-Brasil.pem");
  // The bytes are compared whole, so even a rewrite that only tidied spaces or line ends would
  // fail.
  EXPECT_EQ(testsupport::readFile(pasta / "config.ini"), texto);
  // A missing file reads as an empty configuration instead of throwing, and reading must not
  // create it.
  EXPECT_TRUE(app::LeConfiguracaoCEP(pasta / "outro.ini").urlCep.isEmpty());
  EXPECT_FALSE(std::filesystem::exists(pasta / "outro.ini"));

  app::CurlHttpTransport transporte;
  const app::ServicosCEP servicos(lida, transporte);
  EXPECT_NE(servicos.GetcepwsdlPortType(), nullptr);
  // A missing address is reported when that client is asked for, not when `ServicosCEP` is built,
  // so the other service stays usable.
  EXPECT_THAT([&] { servicos.GetICEP(); }, ThrowsMessage<app::ECEPNaoConfigurado>(::testing::StrEq(
                                               "Serviço de consulta de CEP não configurado!")));
}

}  // namespace
}  // namespace apptest
