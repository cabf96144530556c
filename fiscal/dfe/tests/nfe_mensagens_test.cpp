// The request writers and the answer readers of the NF-e services. The readers' fixtures are
// checked against the return schemas by xmllint in the same test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "fiscal/base/text/text_filters.h"
#include "fiscal/dfe/messages/nfe_pedidos.h"
#include "fiscal/dfe/messages/nfe_respostas.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the NF-e request writers and answer readers directly, without sending anything. Stored
// answers come through resposta, which checks them against their schema when xmllint is installed,
// and are then given to a reader by Leitor.Arquivo or LerXMLFromString. The tests look at typed
// fields, at pieces of XML kept unchanged, and at what stays in an object when reading fails.
// Requests are compared as exact text, so element order counts, and the voiding request is also
// read back into a second object.
constexpr const char* kNS = R"(xmlns="http://www.portalfiscal.inf.br/nfe")";

// The fixture's text, once xmllint has found it valid against `schema`.
std::string resposta(const std::string& nome, const std::string& schema) {
  const std::string arquivo = (testsupport::testDataDir() / "respostas" / nome).string();
  // Without xmllint the schema check is skipped, but the fixture is still read and the test goes
  // on.
  if (testsupport::haveProgram("xmllint")) {
    const auto resultado =
        testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                                 (testsupport::schemasDir() / schema).string(), arquivo});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  }
  return testsupport::readFile(arquivo);
}

// Every protNFe element of the text, as its bytes stand.
std::vector<std::string> protocolos(const std::string& texto) {
  // Cuts the elements out by plain text search, independent of the reader, to have something to
  // compare its output with. The 10 is the length of "</protNFe>". Every element must have its
  // closing tag, and the search goes on from de + 1 so that the same one is not found twice.
  std::vector<std::string> encontrados;
  for (std::size_t de = texto.find("<protNFe"); de != std::string::npos;
       de = texto.find("<protNFe", de + 1))
    encontrados.push_back(texto.substr(de, texto.find("</protNFe>", de) + 10 - de));
  return encontrados;
}

// Status 105 means the batch is still being processed and 104 that it is done. Only in the second
// case are the protocols taken from the answer.
TEST(RespostasNFe, BatchResultReadsProtocolsOnlyWhenProcessed) {
  const std::string emProcessamento =
      resposta("retConsReciNFe_105.xml", "retConsReciNFe_v4.00.xsd");
  TRetConsReciDFe lote105("NFe");
  lote105.Leitor.Arquivo = emProcessamento;
  ASSERT_TRUE(lote105.LerXML());
  EXPECT_EQ(lote105.cStat, 105);
  EXPECT_EQ(lote105.nRec, "351000000123456");
  EXPECT_EQ(lote105.ProtDFe.Count(), 0) << "protocols of a batch in processing are not read";

  const std::string processado = resposta("retConsReciNFe_104.xml", "retConsReciNFe_v4.00.xsd");
  TRetConsReciDFe lote("NFe");
  lote.Leitor.Arquivo = processado;
  ASSERT_TRUE(lote.LerXML());
  EXPECT_EQ(lote.cStat, 104);
  EXPECT_EQ(lote.cMsg, 200);
  // The characters "&" and "<" can only stand escaped in the file, so getting them here shows that
  // the reader decodes entities.
  EXPECT_EQ(lote.xMsg, "Mensagem & aviso <importante>");
  const std::vector<std::string> bytes = protocolos(processado);
  // Must stop the test on a wrong count, since the loop reads three items by position.
  ASSERT_EQ(lote.ProtDFe.Count(), 3);
  // One authorised note and two refused ones. The refused notes have a status of their own but no
  // protocol number, so an empty nProt is a normal value.
  const struct {
    const char* chave;
    int cStat;
    const char* nProt;
  } esperados[] = {
      {"35260311222333000181550010000010011123456780", 100, "135260000000001"},
      {"35260311222333000181550010000010021123456785", 204, ""},
      {"35260311222333000181550010000010031123456781", 539, ""},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TProtDFeCollectionItem& item = lote.ProtDFe.Items(i);
    EXPECT_EQ(item.chDFe, esperados[i].chave);
    EXPECT_EQ(item.cStat, esperados[i].cStat);
    EXPECT_EQ(item.nProt, esperados[i].nProt);
    EXPECT_EQ(item.tpAmb, taHomologacao);
    // The element must be kept as it came and not written anew from the fields, which could change
    // spacing or attribute order.
    EXPECT_EQ(item.XMLprotDFe, bytes[static_cast<std::size_t>(i)]) << "byte for byte";
  }
  EXPECT_EQ(lote.ProtDFe.Items(0).Id, "ID135260000000001");
  EXPECT_EQ(lote.ProtDFe.Items(0).digVal, "8nQWk5rpPHY6mdVTwTeXzr6ijUE=");
}

// With status 217 the note is unknown, so both the protocol and the old cancellation answer stay
// empty, yet the events in the same answer must still be read.
TEST(RespostasNFe, QueryReadsEventsButNoProtocolForAnUnknownKey) {
  const std::string texto = resposta("retConsSitNFe_217_eventos.xml", "retConsSitNFe_v4.00.xsd");
  TRetConsSitNFe consulta;
  consulta.Leitor.Arquivo = texto;
  ASSERT_TRUE(consulta.LerXml());
  EXPECT_EQ(consulta.cStat, 217);
  EXPECT_EQ(consulta.chNfe, "35260311222333000181550010000010011123456780");
  EXPECT_EQ(consulta.XMLprotNFe, "");
  EXPECT_EQ(consulta.protNFe.nProt, "");
  EXPECT_EQ(consulta.retCancNFe.cStat, 0);
  ASSERT_EQ(consulta.procEventoNFe.Count(), 2);
  const TRetEventoNFe& cancelamento = consulta.procEventoNFe.Items(1).RetEventoNFe;
  // 14 is the length of "<procEventoNFe": the event keeps its complete outer element, not just the
  // inner answer.
  EXPECT_EQ(cancelamento.XML.substr(0, 14), "<procEventoNFe");
  ASSERT_EQ(cancelamento.retEvento.Count(), 1);
  EXPECT_EQ(cancelamento.retEvento.Items(0).tpEvento, teCancelamento);
  EXPECT_EQ(cancelamento.retEvento.Items(0).nProt, "135260000000011");

  // A second reading replaces the events.
  ASSERT_TRUE(consulta.LerXml());
  // Adding to the list without clearing it would give four events here.
  EXPECT_EQ(consulta.procEventoNFe.Count(), 2);
}

// The stored document holds both the request and its answer. TRetInutNFe and TinutNFe each read
// the same text, and the second also fills its own RetInutNFe with the answer.
TEST(RespostasNFe, AStoredProcessedVoidingGivesRequestAndAnswer) {
  const std::string texto = resposta("procInutNFe.xml", "procInutNFe_v4.00.xsd");
  TRetInutNFe retorno;
  retorno.Leitor.Arquivo = texto;
  ASSERT_TRUE(retorno.LerXml());
  // Composed of "ID", state 35, year 26, the CNPJ, model 55, series 001, and the first and last
  // numbers with nine digits each.
  EXPECT_EQ(retorno.Id, "ID35261122233300018155001000000010000000020");
  EXPECT_EQ(retorno.cStat, 102);
  EXPECT_EQ(retorno.nProt, "135260000000020");
  EXPECT_EQ(retorno.nNFFin, 20);
  EXPECT_EQ(retorno.xJust, "Numeracao pulada por falha do sistema & da rede");

  TinutNFe pedido;
  ASSERT_TRUE(pedido.LerXMLFromString(texto));
  EXPECT_EQ(pedido.ID(), "ID35261122233300018155001000000010000000020");
  EXPECT_EQ(pedido.Versao, "4.00");
  EXPECT_EQ(pedido.CNPJ, "11222333000181");
  EXPECT_EQ(pedido.ano, 26);
  EXPECT_EQ(pedido.xJust, "Numeracao pulada por falha do sistema & da rede");
  // The signature refers to the signed element by "#" followed by its Id, so it has to agree with
  // ID() above.
  EXPECT_EQ(pedido.signature.URI, "#ID35261122233300018155001000000010000000020");
  EXPECT_EQ(pedido.signature.SignatureValue, "QUJDRA==");
  EXPECT_EQ(pedido.RetInutNFe.nProt, "135260000000020");
  EXPECT_EQ(pedido.RetInutNFe.cStat, 102);
}

// Callers may pass the wrong kind of answer, or broken text. Neither may throw, and with a missing
// root no field may be touched.
TEST(RespostasNFe, ATextWithoutItsRootAnswersFalseAndChangesNothing) {
  const std::string texto = R"(<retEnvEvento xmlns="http://www.portalfiscal.inf.br/nfe" )"
                            R"(versao="1.00"><cStat>128</cStat></retEnvEvento>)";
  TRetConsStatServ status;
  status.Leitor.Arquivo = texto;
  EXPECT_FALSE(status.LerXml());
  TretEnvNFe envio;
  envio.Leitor.Arquivo = texto;
  EXPECT_FALSE(envio.LerXml());
  TRetConsSitNFe consulta;
  consulta.Leitor.Arquivo = "<retConsSitNFe><cStat>abc</cStat>";  // not even well formed
  EXPECT_FALSE(consulta.LerXml());
  // Still the initial value, although the text given does contain a cStat of 128.
  EXPECT_EQ(status.cStat, 0);
  EXPECT_EQ(envio.cStat, 0);
  EXPECT_EQ(consulta.cStat, 0);

  // A malformed number gives false, keeping what was read before it.
  TRetConsStatServ malformado;
  malformado.Leitor.Arquivo = R"(<retConsStatServ versao="4.00"><verAplic>X</verAplic>)"
                              R"(<cStat>10A</cStat></retConsStatServ>)";
  // Unlike the cases above, the root is right, so fields are filled one after another until "10A"
  // fails. A false result therefore does not promise an untouched object.
  EXPECT_FALSE(malformado.LerXml());
  EXPECT_EQ(malformado.verAplic, "X");
}

TEST(PedidosNFe, VoidingIdentifierAndAlerts) {
  // Gives a voiding without alerts; each case changes one field of it, so the alert can only come
  // from that change.
  const auto base = [](TinutNFe& inut) {
    inut.tpAmb = taHomologacao;
    inut.cUF = 35;
    inut.ano = 2020;
    inut.CNPJ = "11222333000181";
    inut.modelo = 55;
    inut.serie = 1;
    inut.nNFIni = 10;
    inut.nNFFin = 20;
    inut.xJust = "Numeracao pulada por falha";
    inut.Versao = "4.00";
  };
  // Reads as 35, 20, 11222333000181, 55, 001, 000000010 and 000000020 after the "ID": 43
  // characters in all.
  const std::string id = "ID35201122233300018155001000000010000000020";
  // The 11 digits of a CPF in place of 14 give an identifier of 40 characters, which raises the
  // alert on its length. A full year and a punctuated CNPJ are corrected by the writer and raise
  // none.
  const struct {
    const char* nome;
    std::function<void(TinutNFe&)> ajuste;
    std::string id;
    std::string alerta;  // empty: none
  } casos[] = {
      {"year given in full", {}, id, ""},
      {"year given in two digits", [](TinutNFe& i) { i.ano = 20; }, id, ""},
      {"punctuated CNPJ", [](TinutNFe& i) { i.CNPJ = "11.222.333/0001-81"; }, id, ""},
      {"a CPF instead of a CNPJ", [](TinutNFe& i) { i.CNPJ = "12345678909"; },
       "ID35201234567890955001000000010000000020", "ID de inutilização inválido"},
      {"final number below the first", [](TinutNFe& i) { i.nNFFin = 9; },
       "ID35201122233300018155001000000010000000009",
       "O numero final não pode ser menor que o inicial"},
      {"short justification", [](TinutNFe& i) { i.xJust = "Falha"; }, id, "ID:CP14/xJust"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TinutNFe inut;
    base(inut);
    // The first case has no adjustment, and calling an empty std::function would throw.
    if (c.ajuste) c.ajuste(inut);
    const bool semAlertas = inut.GerarXML();
    EXPECT_EQ(inut.ID(), c.id);
    EXPECT_EQ(inut.ano, 20) << "the year is written with two digits";
    // Holds for the cases with alerts too: the document is written with whatever identifier
    // resulted, and only the false result warns the caller.
    EXPECT_THAT(inut.Gerador.ArquivoFormatoXML, HasSubstr("<infInut Id=\"" + c.id + "\">"));
    EXPECT_THAT(inut.Gerador.ArquivoFormatoXML, HasSubstr("<ano>20</ano>"));
    if (c.alerta.empty()) {
      EXPECT_TRUE(semAlertas);
      EXPECT_EQ(c.id.size(), 43u);
    } else {
      EXPECT_FALSE(semAlertas);
      EXPECT_THAT(inut.Gerador.ListaDeAlertas, Contains(HasSubstr(c.alerta)));
    }
  }
}

TEST(PedidosNFe, VoidingRequestReadsBackWhatItWrote) {
  TinutNFe escrito;
  escrito.tpAmb = taHomologacao;
  escrito.cUF = 35;
  escrito.ano = 2026;
  escrito.CNPJ = "11222333000181";
  escrito.modelo = 55;
  escrito.serie = 3;
  escrito.nNFIni = 100;
  escrito.nNFFin = 150;
  escrito.xJust = "Numeros pulados pela troca do sistema";
  escrito.Versao = "4.00";
  ASSERT_TRUE(escrito.GerarXML());
  // The file name takes the digits of the identifier, so its "ID" prefix is dropped.
  EXPECT_EQ(escrito.ObterNomeArquivo(), KeepDigits(escrito.ID()) + "-ped-inu.xml");

  TinutNFe lido;
  EXPECT_TRUE(lido.LerXMLFromString(escrito.Gerador.ArquivoFormatoXML));
  EXPECT_EQ(lido.ID(), escrito.ID());
  EXPECT_EQ(lido.serie, 3);
  EXPECT_EQ(lido.nNFIni, 100);
  EXPECT_EQ(lido.nNFFin, 150);
  EXPECT_EQ(lido.xJust, escrito.xJust);
  // A request that has not been answered leaves the answer part at its initial values.
  EXPECT_EQ(lido.RetInutNFe.cStat, 0);
}

TEST(PedidosNFe, StatusQueryAndReceiptRequests) {
  // The last argument is true here, and the state code is written; the request built with false
  // below has no cUF element.
  TConsStatServ status("4.00", kNS, "", true);
  status.tpAmb = taHomologacao;
  status.cUF = 35;
  EXPECT_TRUE(status.GerarXML());
  EXPECT_EQ(status.Gerador.ArquivoFormatoXML,
            std::string("<consStatServ ") + kNS +
                R"( versao="4.00"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>)"
                "</consStatServ>");
  TConsStatServ semUF("4.00", kNS, "", false);
  // The result is not checked because only the missing element matters here.
  semUF.GerarXML();
  EXPECT_THAT(semUF.Gerador.ArquivoFormatoXML, Not(HasSubstr("<cUF>")));

  TConsSitNFe consulta;
  consulta.tpAmb = taProducao;
  // Given in groups of four digits, as it is often printed. The spaces must be gone from both the
  // message and the file name.
  consulta.chNFe = "3526 0311 2223 3300 0181 5500 1000 0010 0111 2345 6780";
  consulta.Versao = "4.00";
  EXPECT_TRUE(consulta.GerarXML());
  EXPECT_EQ(consulta.Gerador.ArquivoFormatoXML,
            std::string("<consSitNFe ") + kNS +
                R"( versao="4.00"><tpAmb>1</tpAmb><xServ>CONSULTAR</xServ>)"
                "<chNFe>35260311222333000181550010000010011123456780</chNFe></consSitNFe>");
  EXPECT_EQ(consulta.ObterNomeArquivo(),
            "35260311222333000181550010000010011123456780-ped-sit.xml");

  // The "NFe" passed here ends up in the name of the root element, consReciNFe.
  TConsReciDFe recibo("4.00", kNS, "NFe");
  recibo.tpAmb = taHomologacao;
  recibo.nRec = "351000000123456";
  EXPECT_TRUE(recibo.GerarXML());
  EXPECT_EQ(recibo.Gerador.ArquivoFormatoXML,
            std::string("<consReciNFe ") + kNS +
                R"( versao="4.00"><tpAmb>2</tpAmb><nRec>351000000123456</nRec></consReciNFe>)");
}

// All identifiers may be filled at once, but only one is written: first IE, then CNPJ, then CPF.
TEST(PedidosNFe, RegisterQueryWritesOneIdentifier) {
  const struct {
    const char *ie, *cnpj, *cpf, *identificador;
  } casos[] = {
      {"123456789012", "11222333000181", "12345678909", "<IE>123456789012</IE>"},
      {"", "11222333000181", "12345678909", "<CNPJ>11222333000181</CNPJ>"},
      {"", "", "12345678909", "<CPF>12345678909</CPF>"},
      {"", "", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.identificador);
    TConsCad cadastro;
    cadastro.UF = "SP";
    cadastro.IE = c.ie;
    cadastro.CNPJ = c.cnpj;
    cadastro.CPF = c.cpf;
    cadastro.Versao = "2.00";
    // The result is left aside because the last case has no identifier at all, and what counts is
    // the text written.
    cadastro.GerarXML();
    // Comparing the complete message would also show a second identifier, which a search for the
    // expected one would miss.
    EXPECT_EQ(cadastro.Gerador.ArquivoFormatoXML,
              std::string("<ConsCad ") + kNS +
                  R"( versao="2.00"><infCons><xServ>CONS-CAD</xServ>)"
                  "<UF>SP</UF>" +
                  c.identificador + "</infCons></ConsCad>");
  }
}

}  // namespace
}  // namespace fiscal
