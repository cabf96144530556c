// The register-query answer, the CSC request and answer, and the distribution request and answer
// (with its packed documents).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fiscal/base/files/compression.h"
#include "fiscal/dfe/messages/nfe_cadastro_csc.h"
#include "fiscal/dfe/messages/nfe_distribuicao.h"
#include "fiscal/dfe/openssl_handles.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Checks message classes with no server involved. For an answer, the XML goes into Leitor.Arquivo,
// the reader is called, and the typed fields are compared. For a request, the fields are set,
// GerarXML is called, and the text is taken from Gerador.ArquivoFormatoXML. Texts that should be
// valid also pass through xmllint by way of errosDeSchema, so that a reader is not tested against
// an answer the schema would refuse. The distribution answer is built in layers: an XML summary is
// compressed, turned into Base64, put in a docZip element and set inside the answer.
constexpr const char* kNS = R"(xmlns="http://www.portalfiscal.inf.br/nfe")";
// 44 digits whose last one is a modulo 11 check digit. With weights 2 to 9 from the right, the
// first 43 digits sum to 520; 520 mod 11 is 3, and 11 - 3 gives the final 8. Changing a digit here
// makes the key invalid and breaks the tests that expect it to be accepted.
constexpr const char* kChave = "35200198765432000198550010000000771000000778";

// The messages of a schema of the package for `xml`; empty when it is valid.
std::string errosDeSchema(const std::string& xml, const std::string& schema) {
  // Declared first so that the folder is still there while xmllint reads the file in it.
  testsupport::TempDir pasta;
  const auto arquivo = pasta.path() / "mensagem.xml";
  testsupport::writeFile(arquivo, xml);
  // With --nonet xmllint may not fetch anything from the network, so imported schemas must be
  // found beside the one named here.
  const auto resultado =
      testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                               (testsupport::schemasDir() / schema).string(), arquivo.string()});
  // The exit code decides, not the error text: xmllint reports "validates" on its error stream
  // even for a valid file.
  return resultado.exitCode == 0 ? std::string() : resultado.errors;
}

// The query's own identifier and those of the registers use the same element names at different
// depths, and the two must not be mixed. Numbers that arrive without their leading zeros are
// filled up again: 14 digits for a CNPJ, 11 for a CPF.
TEST(RespostaCadastro, KeepsTheQueriedIdentifierAndPadsShortNumbers) {
  // The first register has a CNPJ of 13 digits and the second a CPF of 8, both lacking leading
  // zeros. The answer itself is identified by IE alone.
  const std::string comCadastros =
      std::string("<retConsCad ") + kNS +
      R"( versao="2.00"><infCons><verAplic>SP_1</verAplic><cStat>112</cStat>)"
      "<xMotivo>Consulta cadastro com mais de uma ocorrência</xMotivo><UF>SP</UF>"
      "<IE>110042490114</IE><dhCons>2024-05-10T10:20:30-03:00</dhCons><cUF>35</cUF>"
      "<infCad><IE>110042490114</IE><CNPJ>1234567000195</CNPJ><UF>SP</UF><cSit>1</cSit>"
      "<indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>LOJA &amp; CIA</xNome>"
      "<CNAE>4751201</CNAE><dIniAtiv>2010-03-01</dIniAtiv><ender><xLgr>RUA A</xLgr>"
      "<nro>10</nro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><CEP>1001000</CEP></ender>"
      "</infCad><infCad><IE>110042490115</IE><CPF>12345678</CPF><UF>SP</UF><cSit>0</cSit>"
      "<indCredNFe>0</indCredNFe><indCredCTe>0</indCredCTe><xNome>PRODUTOR</xNome></infCad>"
      "</infCons></retConsCad>";
  // Proves that the schema accepts the shortened numbers, so the reader has to cope with them.
  ASSERT_EQ(errosDeSchema(comCadastros, "retConsCad_v2.00.xsd"), "");
  TRetConsCad resposta;
  resposta.Leitor.Arquivo = comCadastros;
  ASSERT_TRUE(resposta.LerXML());
  EXPECT_EQ(resposta.versao, "2.00");
  EXPECT_EQ(resposta.cStat, 112);
  EXPECT_EQ(resposta.IE, "110042490114");
  EXPECT_EQ(resposta.CNPJ, "") << "the answer's own identifier, not the last register's";
  EXPECT_EQ(resposta.CPF, "");
  EXPECT_EQ(resposta.cUF, 35);
  // Stops the test here on a wrong count, since Items(0) and Items(1) are read below.
  ASSERT_EQ(resposta.InfCad.Count(), 2);
  const TInfCadCollectionItem& loja = resposta.InfCad.Items(0);
  EXPECT_EQ(loja.CNPJ, "01234567000195");
  EXPECT_EQ(loja.xNome, "LOJA & CIA");
  EXPECT_EQ(loja.CNAE, 4751201);
  EXPECT_EQ(loja.dIniAtiv, DateTime::fromDate(2010, 3, 1).value());
  EXPECT_EQ(loja.xLgr, "RUA A");
  EXPECT_EQ(loja.cMun, 3550308);
  // Held as a number, so the leading zero of a postal code such as 01001000 is not kept, unlike
  // that of a CNPJ or CPF.
  EXPECT_EQ(loja.CEP, 1001000);
  // "12345678" has 8 digits, so three zeros are put before it.
  EXPECT_EQ(resposta.InfCad.Items(1).CPF, "00012345678");

  // A refusal with no infCad element. This time the CNPJ stands in the answer itself, and is
  // padded there too.
  TRetConsCad semCadastro;
  semCadastro.Leitor.Arquivo =
      std::string("<retConsCad ") + kNS +
      R"( versao="2.00"><infCons><verAplic>SP_1</verAplic><cStat>259</cStat>)"
      "<xMotivo>Rejeição</xMotivo><UF>SP</UF><CNPJ>1234567000195</CNPJ>"
      "<dhCons>2024-05-10T10:20:30-03:00</dhCons><cUF>35</cUF></infCons></retConsCad>";
  ASSERT_TRUE(semCadastro.LerXML());
  EXPECT_EQ(semCadastro.CNPJ, "01234567000195");
  // A count of 1 therefore does not prove that a register was found; cStat has to be looked at
  // first.
  EXPECT_EQ(semCadastro.InfCad.Count(), 1) << "one empty register";
  EXPECT_EQ(semCadastro.InfCad.Items(0).xNome, "");

  TRetConsCad outro;
  // Another service's root element makes the reader return false.
  outro.Leitor.Arquivo = "<retConsStatServ/>";
  EXPECT_FALSE(outro.LerXML());
}

TEST(PedidoCSC, OnlyARevocationCarriesTheCodesData) {
  // Each operation has its own golden file, compared with the complete text written.
  const struct {
    const char* golden;
    TpcnIndOperacao operacao;
  } casos[] = {
      {"admCscNFCe_consulta.xml", ioConsultaCSC},
      {"admCscNFCe_novo.xml", ioNovoCSC},
      {"admCscNFCe_revogacao.xml", ioRevogaCSC},
  };
  // The identifier and code are filled in for all three operations, so where a golden file lacks
  // them it is indOP that left them out, not missing data.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.golden);
    TAdmCSCNFCe pedido;
    pedido.Versao = "1.00";
    pedido.tpAmb = taHomologacao;
    pedido.indOP = c.operacao;
    pedido.raizCNPJ = "11222333";
    pedido.idCsc = 2;
    pedido.codigoCsc = "ABCDEF0123456789";
    // Printing the alerts on failure shows which field the writer objected to.
    EXPECT_TRUE(pedido.GerarXML()) << ::testing::PrintToString(pedido.Gerador.ListaDeAlertas);
    testsupport::expectGolden(testsupport::testDataDir() / "pedidos" / c.golden,
                              pedido.Gerador.ArquivoFormatoXML);
  }
  TAdmCSCNFCe curto;
  curto.Versao = "1.00";
  // Four digits, where the accepted cases above give eight; the writer reports it through its
  // false result.
  curto.raizCNPJ = "1122";
  EXPECT_FALSE(curto.GerarXML());
}

// As with the register query, an answer that brings no codes still yields one entry with empty
// values, so the count alone cannot tell the two cases apart.
TEST(RespostaCSC, ReadsTheCodesOrOneEmptyEntry) {
  TRetAdmCSCNFCe resposta;
  resposta.Leitor.Arquivo = std::string("<retAdmCscNFCe ") + kNS +
                            R"( versao="1.00"><tpAmb>2</tpAmb><indOp>1</indOp><cStat>150</cStat>)"
                            "<xMotivo>Consulta</xMotivo><dadosCsc><idCsc>000001</idCsc>"
                            "<codigoCsc>AAAA</codigoCsc></dadosCsc><dadosCsc><idCsc>000002</idCsc>"
                            "<codigoCsc>BBBB</codigoCsc></dadosCsc></retAdmCscNFCe>";
  ASSERT_TRUE(resposta.LerXml());
  EXPECT_EQ(resposta.tpAmb, taHomologacao);
  EXPECT_EQ(resposta.indOP, ioConsultaCSC);
  EXPECT_EQ(resposta.cStat, 150);
  ASSERT_EQ(resposta.dadosCsc.Count(), 2);
  // "000002" is read as the number 2; the zeros are not kept.
  EXPECT_EQ(resposta.dadosCsc.Items(1).idCsc, 2);
  EXPECT_EQ(resposta.dadosCsc.Items(1).codigoCsc, "BBBB");

  // A revocation answer has no dadosCsc at all, which is the case that gives the single empty
  // entry.
  TRetAdmCSCNFCe revogado;
  revogado.Leitor.Arquivo = std::string("<retAdmCscNFCe ") + kNS +
                            R"( versao="1.00"><tpAmb>2</tpAmb><indOp>3</indOp><cStat>152</cStat>)"
                            "<xMotivo>Revogado</xMotivo></retAdmCscNFCe>";
  ASSERT_TRUE(revogado.LerXml());
  EXPECT_EQ(revogado.indOP, ioRevogaCSC);
  ASSERT_EQ(revogado.dadosCsc.Count(), 1);
  EXPECT_EQ(revogado.dadosCsc.Items(0).idCsc, 0);
}

TEST(PedidoDistribuicao, WritesOneQueryNsuFirstThenKeyThenLastNsu) {
  // The fields are filled together on purpose to show which one wins. NSU values are written with
  // 15 digits: "123" gets twelve zeros before it. The value of 13 digits is beyond the range of a
  // 32-bit integer, so it would come out wrong if converted through one.
  const struct {
    const char* nome;
    const char* ultNSU;
    const char* nsu;
    const char* chave;
    const char* consulta;
  } casos[] = {
      {"NSU over key", "5", "123", kChave, "<consNSU><NSU>000000000000123</NSU></consNSU>"},
      {"key over last NSU", "5", "", kChave,
       "<consChNFe><chNFe>35200198765432000198550010000000771000000778</chNFe></consChNFe>"},
      {"last NSU of 13 digits", "1234567890123", "", "",
       "<distNSU><ultNSU>001234567890123</ultNSU></distNSU>"},
      {"not a number counts as 0", "abc", "", "", "<distNSU><ultNSU>000000000000000</ultNSU>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The empty third argument leaves distDFeInt as the root, which the schema check below needs;
    // the case after the loop passes a wrapper name instead.
    TDistDFeInt pedido("1.01", kNS, "", "consChNFe", "chNFe", true);
    pedido.tpAmb = taHomologacao;
    pedido.cUFAutor = 35;
    pedido.CNPJCPF = "11222333000181";
    pedido.ultNSU = c.ultNSU;
    pedido.NSU = c.nsu;
    pedido.Chave = c.chave;
    EXPECT_TRUE(pedido.GerarXML());
    const std::string& xml = pedido.Gerador.ArquivoFormatoXML;
    // The query is matched together with the fields before it, so nothing may come between the
    // CNPJ and the chosen query.
    EXPECT_THAT(xml, HasSubstr(std::string("<tpAmb>2</tpAmb><cUFAutor>35</cUFAutor><CNPJ>"
                                           "11222333000181</CNPJ>") +
                               c.consulta));
    // The schema allows one query element only, so this would also catch a second one written
    // after the expected one.
    EXPECT_EQ(errosDeSchema(xml, "distDFeInt_v1.01.xsd"), "");
  }

  TDistDFeInt chaveErrada("1.01", kNS, "nfeDadosMsg", "consChNFe", "chNFe", true);
  chaveErrada.CNPJCPF = "11222333000181";
  // kChave with its last digit changed from 8 to 9, so that only the check digit is wrong.
  chaveErrada.Chave = "35200198765432000198550010000000771000000779";
  EXPECT_FALSE(chaveErrada.GerarXML());
  EXPECT_THAT(chaveErrada.Gerador.ListaDeAlertas, Contains(HasSubstr("Chave do DFe inválida")));
  // The text is still written after an alert, so callers must go by the result of GerarXML and not
  // by whether there is text. It also shows the wrapper element around the request.
  EXPECT_THAT(chaveErrada.Gerador.ArquivoFormatoXML,
              ::testing::StartsWith("<nfeDadosMsg><distDFeInt"));
}

std::string base64(const std::string& bytes) {
  return ossl::base64Encode(bytes);
}

// The status and NSU limits are fixed and do not follow the documents passed in; the reader is
// expected to return them as they stand.
std::string respostaComDocumentos(const std::string& documentos) {
  return std::string("<retDistDFeInt ") + kNS +
         R"( versao="1.01"><tpAmb>2</tpAmb><verAplic>AN_1</verAplic><cStat>138</cStat>)"
         "<xMotivo>Documento localizado</xMotivo><dhResp>2024-05-10T10:20:30-03:00</dhResp>"
         "<ultNSU>000000000000003</ultNSU><maxNSU>000000000000009</maxNSU><loteDistDFeInt>" +
         documentos + "</loteDistDFeInt></retDistDFeInt>";
}

// Nothing is escaped or checked here, so a test can put in a package that is not Base64.
std::string docZip(const std::string& nsu, const std::string& schema, const std::string& pacote) {
  return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + pacote + "</docZip>";
}

// One bad document must not cost the others. Each keeps its position in the list, and a refused
// one has its reason in Erro while LerXml still returns true.
TEST(RespostaDistribuicao, UnpacksEachDocumentAndRefusesWhatItCannotRead) {
  const std::string resumo = std::string("<resNFe ") + kNS + R"( versao="1.01"><chNFe>)" + kChave +
                             "</chNFe><CNPJ>98765432000198</CNPJ><xNome>FORNECEDOR &amp; "
                             "FILHOS</xNome><IE>110042490114</IE><dhEmi>2024-05-09T08:00:00-03:"
                             "00</dhEmi><tpNF>1</tpNF><vNF>150.25</vNF><digVal>"
                             "AAAAAAAAAAAAAAAAAAAAAAAAAAA=</digVal><dhRecbto>2024-05-09T08:01:00-"
                             "03:00</dhRecbto><nProt>135240000000001</nProt><cSitNFe>3</cSitNFe>"
                             "</resNFe>";
  const std::string evento =
      std::string("<resEvento ") + kNS + R"( versao="1.01"><cOrgao>35</cOrgao>)" +
      "<CNPJ>98765432000198</CNPJ><chNFe>" + kChave +
      "</chNFe><dhEvento>2024-05-09T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
      "<nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento><dhRecbto>2024-05-09T09:00:05-"
      "03:00</dhRecbto><nProt>135240000000002</nProt></resEvento>";
  // One byte above the limit once unpacked, yet small when compressed, so only a check made on the
  // unpacked size can refuse it.
  const std::string grande(kDecompressionLimit + 1, ' ');
  // The first three documents use gzip, zlib and ZIP in turn, all of which the reader must
  // recognise. The fourth has an unknown schema name and the fifth unpacks to too many bytes.
  const std::string documentos =
      docZip("000000000000001", "resNFe_v1.01.xsd", base64(GzipCompressText(resumo))) +
      docZip("000000000000002", "resEvento_v1.01.xsd",
             base64(GzipStreamCompress(evento, CompressionLevel::Default, ContainerKind::Zlib))) +
      docZip("000000000000003", "resNFe_v1.01.xsd", base64(ZipTextAsEntry(resumo, "a.xml"))) +
      docZip("000000000000004", "resXYZ_v1.00.xsd", base64(GzipCompressText(resumo))) +
      docZip("000000000000005", "resNFe_v1.01.xsd", base64(GzipCompressText(grande)));
  ASSERT_EQ(errosDeSchema(respostaComDocumentos(documentos), "retDistDFeInt_v1.01.xsd"), "");
  // Added only after the schema check, because text that is not Base64 would make the whole answer
  // invalid there.
  const std::string texto = respostaComDocumentos(
      documentos + docZip("000000000000006", "resNFe_v1.01.xsd", "não é base64"));

  TRetDistDFeInt resposta("NFe");
  resposta.Leitor.Arquivo = texto;
  ASSERT_TRUE(resposta.LerXml());
  EXPECT_EQ(resposta.XML, texto);
  EXPECT_EQ(resposta.cStat, 138);
  EXPECT_EQ(resposta.ultNSU, "000000000000003");
  EXPECT_EQ(resposta.maxNSU, "000000000000009");
  ASSERT_EQ(resposta.docZip.Count(), 6);

  const TdocZipCollectionItem& nota = resposta.docZip.Items(0);
  EXPECT_EQ(nota.schema, schresNFe);
  EXPECT_EQ(nota.Erro, "");
  // The packed summary has no XML declaration; the reader puts one before it.
  EXPECT_EQ(nota.XML, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + resumo);
  EXPECT_EQ(nota.resDFe.chDFe, kChave);
  EXPECT_EQ(nota.resDFe.xNome, "FORNECEDOR & FILHOS");
  EXPECT_EQ(nota.resDFe.vNF, Money::parse("150.25").value());
  EXPECT_EQ(nota.resDFe.cSitDFe, snCancelado);
  EXPECT_EQ(nota.resDFe.tpNF, tnSaida);

  const TdocZipCollectionItem& cancelamento = resposta.docZip.Items(1);
  EXPECT_EQ(cancelamento.schema, schresEvento);
  EXPECT_EQ(cancelamento.resEvento.tpEvento, teCancelamento);
  EXPECT_EQ(cancelamento.resEvento.nSeqEvento, 1);
  EXPECT_EQ(cancelamento.resEvento.chDFe, kChave);
  EXPECT_EQ(resposta.docZip.Items(2).resDFe.chDFe, kChave) << "a ZIP package";

  // The name is made from the schema attribute: "resXYZ_v1.00.xsd" is cut before "_v" and given
  // the prefix "sch".
  EXPECT_EQ(resposta.docZip.Items(3).Erro, "\"schresXYZ\" não é um valor TSchemaDFe válido.");
  EXPECT_THAT(resposta.docZip.Items(4).Erro, HasSubstr("excede o limite"));
  EXPECT_EQ(resposta.docZip.Items(5).Erro, "Documento não está em Base64");
  // Refused documents have no XML to use, but InfZip is still filled in.
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(resposta.docZip.Items(i).XML, "");
    EXPECT_THAT(resposta.docZip.Items(i).InfZip, Not(IsEmpty()));
  }
}

}  // namespace
}  // namespace fiscal
