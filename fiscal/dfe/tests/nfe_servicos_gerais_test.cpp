// The register query (São Paulo's plain message, Mato Grosso's wrapped one), the NFC-e security
// code, the national distribution (documents saved by kind, hostile answers kept inside their
// folders) and the generic send, each against the authority simulator; and printing and
// e-mailing events and voidings through a DANFE and a mail sender that record what they get.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/compression.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/openssl_handles.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"
#include "fiscal/dfe/services/web_services.h"
#include "fiscal/dfe/tests/estrada.h"

namespace fiscal {
namespace {

using ::testing::AllOf;
using testing::AuthoritySimulator;
using ::testing::ElementsAre;
using testing::Fault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

// Drives the NF-e component through its services as an application would, with an authority
// simulator answering over the network interface. A test first registers taxpayers, documents or
// faults in the simulator, then calls the component, and then compares three things: the fields
// filled in, the message the server received, and the files on disk. The servicos.ini of the test
// folder decides which simulator a service reaches. The last test needs no server: a DANFE class
// and a mail class that only record their calls stand in for printing and sending.
constexpr const char* kNS = R"(xmlns="http://www.portalfiscal.inf.br/nfe")";
// A note of another issuer (98765432000198) to the test company.
constexpr const char* kChaveRecebida = "35200198765432000198550010000000771000000778";

// The key is put in without escaping or checking, which lets a test hand in a path instead of a
// key.
std::string resumoDaNota(const std::string& chave) {
  return std::string("<resNFe ") + kNS + R"( versao="1.01"><chNFe>)" + chave +
         "</chNFe><CNPJ>98765432000198</CNPJ><xNome>FORNECEDOR LTDA</xNome><IE>110042490114</IE>"
         "<dhEmi>2024-05-09T08:00:00-03:00</dhEmi><tpNF>1</tpNF><vNF>150.25</vNF>"
         "<dhRecbto>2024-05-09T08:01:00-03:00</dhRecbto><nProt>135240000000001</nProt>"
         "<cSitNFe>1</cSitNFe></resNFe>";
}

// Event type 110111 with sequence number 1: together with the key, these make up the file name
// expected later, "110111", key, "01".
std::string resumoDoCancelamento(const std::string& chave) {
  return std::string("<resEvento ") + kNS + R"( versao="1.01"><cOrgao>35</cOrgao>)" +
         "<CNPJ>98765432000198</CNPJ><chNFe>" + chave +
         "</chNFe><dhEvento>2024-05-09T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
         "<nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento><dhRecbto>2024-05-09T09:00:05-"
         "03:00</dhRecbto><nProt>135240000000002</nProt></resEvento>";
}

// Adds to Estrada the extra service tables these tests need, and helpers to look at what was last
// sent and what was written to disk.
class Servicos : public Estrada {
 protected:
  // The base must run first, because dir_ and simulador_ are used right after it. The file is then
  // written anew with the standard table joined to those of NFe_AN_H and NFCe_SP_H, all three from
  // the same simulator.
  void SetUp() override {
    Estrada::SetUp();
    testsupport::writeFile(dir_ / "servicos.ini", simulador_->servicesTable() +
                                                      simulador_->servicesTable("NFe_AN_H", "AN") +
                                                      simulador_->servicesTable("NFCe_SP_H"));
  }

  // The body of the last request the server read.
  std::string ultimoCorpo(AuthoritySimulator& simulador) const {
    // Returns empty text if nothing was sent, so a test fails on a plain comparison instead of
    // reading the last element of an empty list.
    const auto pedidos = simulador.server().requests();
    return pedidos.empty() ? std::string() : pedidos.back().body;
  }

  // The last distribution request message.
  std::string mensagemDistribuicao() const {
    // Takes the message of this one service, whereas ultimoCorpo gives the complete body of
    // whichever request came last.
    const auto pedidos = simulador_->exchanges("NFeDistribuicaoDFe");
    return pedidos.empty() ? std::string() : pedidos.back().message;
  }

  // Every file below the test's folder, relative to it.
  std::set<std::string> arvore() const {
    // Directories are left out and paths are made relative, so two calls can be compared to find
    // the files written between them.
    std::set<std::string> arquivos;
    for (const auto& entrada : fs::recursive_directory_iterator(dir_.path()))
      if (entrada.is_regular_file())
        arquivos.insert(fs::relative(entrada.path(), dir_.path()).string());
    return arquivos;
  }
};

// Only one identifier may be in force for a query. Setting one that is not empty clears the other
// two, while setting an empty one clears nothing.
TEST(ConsultaCadastroCampos, AnIdentifierEmptiesTheOtherTwo) {
  TFiscalNFe nfe;
  TNFeConsultaCadastro& consulta = nfe.WebServices().ConsultaCadastro();
  consulta.SetIE("110042490114");
  consulta.SetCNPJ("");
  EXPECT_EQ(consulta.IE(), "110042490114") << "an empty value changes nothing else";
  consulta.SetCNPJ("11222333000181");
  EXPECT_EQ(consulta.IE(), "");
  consulta.SetCPF("01234567890");
  EXPECT_EQ(consulta.CNPJ(), "");
  consulta.SetIE("110042490114");
  EXPECT_EQ(consulta.CPF(), "");
  EXPECT_EQ(consulta.CNPJ(), "");
}

// The same query object is used three times, so each answer must completely replace the one
// before.
TEST_F(Servicos, ARegisterQueryOfSaoPauloSendsItsMessageAsItIs) {
  simulador_->addTaxpayer({"110042490114", "01234567000195", "", "LOJA DO CENTRO"});
  TNFeConsultaCadastro& consulta = nfe_.WebServices().ConsultaCadastro();
  consulta.UF = "SP";
  consulta.SetCNPJ("1234567000195");  // thirteen digits: written with fourteen

  EXPECT_TRUE(consulta.Executar());
  // 111 stands for a single register found; the Mato Grosso test gets 112 because it has two.
  EXPECT_EQ(consulta.cStat, 111);
  // ConsCad follows the service element directly, with no nfeDadosMsg between them.
  EXPECT_THAT(ultimoCorpo(*simulador_),
              HasSubstr("CadConsultaCadastro4\"><ConsCad " + std::string(kNS)));
  EXPECT_THAT(simulador_->exchanges("NfeConsultaCadastro4").back().message,
              HasSubstr("<UF>SP</UF><CNPJ>01234567000195</CNPJ>"));
  EXPECT_EQ(consulta.RetConsCad().CNPJ, "01234567000195") << "answered without its leading zero";
  ASSERT_EQ(consulta.RetConsCad().InfCad.Count(), 1);
  EXPECT_EQ(consulta.RetConsCad().InfCad.Items(0).xNome, "LOJA DO CENTRO");

  // Also clears the CNPJ set earlier, so this query goes out by IE alone.
  consulta.SetIE("110042490114");
  EXPECT_TRUE(consulta.Executar());
  EXPECT_EQ(consulta.RetConsCad().IE, "110042490114");
  EXPECT_EQ(consulta.RetConsCad().CNPJ, "") << "the answer keeps the identifier it was asked for";
  // The CNPJ is known from the register, although the answer's own CNPJ is empty.
  EXPECT_EQ(consulta.RetConsCad().InfCad.Items(0).CNPJ, "01234567000195");

  consulta.SetCPF("01234567890");
  // No taxpayer has this CPF. A refusal gives false, with the status and message filled in, and
  // does not throw.
  EXPECT_FALSE(consulta.Executar());
  EXPECT_EQ(consulta.cStat, 259);
  EXPECT_EQ(consulta.Msg, AuthoritySimulator::catalogueText(259));
}

TEST_F(Servicos, ARegisterQueryOfMatoGrossoWrapsItsMessage) {
  // A second server with state code 51, so it can be shown which state's address each query went
  // to.
  AuthoritySimulator matoGrosso(dfetest::certificates().caPem.string(), 51);
  // Two registers with the same CPF but different state registrations, which makes the answer a
  // 112 with two entries.
  matoGrosso.addTaxpayer({"131234560", "", "01234567890", "PRODUTOR RURAL"});
  matoGrosso.addTaxpayer({"131234579", "", "01234567890", "PRODUTOR RURAL"});
  // Replaces the file written by SetUp, so the standard table has to be included again for the São
  // Paulo query below.
  testsupport::writeFile(dir_ / "servicos.ini",
                         simulador_->servicesTable() + matoGrosso.servicesTable("NFe_MT_H"));
  TNFeConsultaCadastro& consulta = nfe_.WebServices().ConsultaCadastro();
  consulta.UF = "MT";
  consulta.SetCPF("01234567890");

  EXPECT_TRUE(consulta.Executar());
  EXPECT_EQ(consulta.cStat, 112);
  // This state wants a consultaCadastro element with nfeDadosMsg inside it, around the message
  // that São Paulo gets plain.
  EXPECT_THAT(ultimoCorpo(matoGrosso),
              HasSubstr("<consultaCadastro xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                        "CadConsultaCadastro4\"><nfeDadosMsg><ConsCad "));
  EXPECT_EQ(consulta.RetConsCad().CPF, "01234567890");
  EXPECT_EQ(consulta.RetConsCad().InfCad.Count(), 2);
  // Confirms that the simulator's own answers are valid, so the reader was tested on realistic
  // text.
  EXPECT_THAT(matoGrosso.answerSchemaErrors(), IsEmpty());

  // The wrapping must depend on the current UF for every call. If it stayed set from the first
  // query, São Paulo would receive the wrapped form.
  consulta.UF = "SP";
  simulador_->addTaxpayer({"110042490114", "11222333000181", "", "EMPRESA"});
  consulta.SetCNPJ("11222333000181");
  EXPECT_TRUE(consulta.Executar());
  EXPECT_THAT(ultimoCorpo(*simulador_), HasSubstr("CadConsultaCadastro4\"><ConsCad "))
      << "the body element is the plain one again";
}

TEST_F(Servicos, TheSecurityCodeIsQueriedCreatedAndRevoked) {
  nfe_.Configuracoes().Geral().SetModeloDF(moNFCe);
  // The reference is kept across the calls, and each one fills the same object again; the
  // identifier and code are therefore copied out before the next call.
  TAdministrarCSCNFCe& csc = nfe_.WebServices().AdministrarCSCNFCe();

  EXPECT_TRUE(nfe_.AdministrarCSC("11222333", ioNovoCSC, 0, ""));
  EXPECT_EQ(csc.retAdmCSCNFCe().cStat, 151);
  const int id = csc.retAdmCSCNFCe().dadosCsc.Items(0).idCsc;
  const std::string codigo = csc.retAdmCSCNFCe().dadosCsc.Items(0).codigoCsc;

  EXPECT_TRUE(nfe_.AdministrarCSC("11222333", ioConsultaCSC, 0, ""));
  EXPECT_EQ(csc.retAdmCSCNFCe().cStat, 150);
  EXPECT_EQ(csc.retAdmCSCNFCe().dadosCsc.Items(0).idCsc, id);
  // This is the golden file that the request test also matches with an identifier and code filled
  // in, so a query sends neither of them.
  EXPECT_EQ(
      simulador_->exchanges("CscNFCe").back().message,
      testsupport::readFile(testsupport::testDataDir() / "pedidos" / "admCscNFCe_consulta.xml"));

  EXPECT_TRUE(nfe_.AdministrarCSC("11222333", ioRevogaCSC, id, codigo));
  EXPECT_EQ(csc.retAdmCSCNFCe().cStat, 152);
  EXPECT_THAT(simulador_->exchanges("CscNFCe").back().message, HasSubstr("<dadosCsc><idCsc>"));

  // Makes the simulator answer 153, which must still count as success when a new code is asked
  // for.
  simulador_->fail("CscNFCe", Fault::status(153));
  EXPECT_TRUE(nfe_.AdministrarCSC("11222333", ioNovoCSC, 0, ""));

  // The code was already revoked above, so the simulator refuses it. Here the refusal is thrown as
  // an exception carrying the server's text, unlike the register query, which returns false.
  EXPECT_THAT([&] { nfe_.AdministrarCSC("11222333", ioRevogaCSC, id, codigo); },
              ThrowsMessage<EFiscalDFeException>(AuthoritySimulator::catalogueText(462)));
}

// Covers the file name of each kind of document, the folder it goes to, and which kinds are
// written at all.
TEST_F(Servicos, DistributedDocumentsAreSavedByKind) {
  NotaFiscal& nota = novaNota(1001);
  // A note is really sent first, so that the distributed procNFe is a complete processed document
  // and not a made-up one.
  ASSERT_TRUE(nfe_.Enviar("1", false, true));
  // The name and text are copied out now, because the list is cleared below and nota must not be
  // used after that.
  const std::string propria = nota.NumID();
  const std::string processada = StripXmlDeclaration(nota.XMLOriginal());
  simulador_->distribute("resNFe_v1.01.xsd", resumoDaNota(kChaveRecebida));
  simulador_->distribute("resEvento_v1.01.xsd", resumoDoCancelamento(kChaveRecebida));
  simulador_->distribute("procNFe_v4.00.xsd", processada);
  nfe_.NotasFiscais().Clear();
  nfe_.Configuracoes().Arquivos().DownloadNFe.PathDownload = pasta("Download");

  EXPECT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "0"));

  const TDistribuicaoDFe& distribuicao = nfe_.WebServices().DistribuicaoDFe();
  EXPECT_EQ(distribuicao.retDistDFeInt().cStat, 138);
  // The "0" passed in is written with 15 digits.
  EXPECT_THAT(mensagemDistribuicao(), HasSubstr("<distNSU><ultNSU>000000000000000</ultNSU>"));
  // Names follow the order of distribution. The event summary is listed even though it is not
  // saved, so being in ListaArqs does not prove that a file exists.
  EXPECT_THAT(distribuicao.ListaArqs,
              ElementsAre(std::string(kChaveRecebida) + "-resNFe.xml",
                          "110111" + std::string(kChaveRecebida) + "01-resEventoNFe.xml",
                          propria + "-nfe.xml"));
  std::set<std::string> baixados;
  for (const auto& entrada : fs::recursive_directory_iterator(pasta("Download")))
    baixados.insert(entrada.path().filename().string());
  EXPECT_EQ(baixados, (std::set<std::string>{std::string(kChaveRecebida) + "-resNFe.xml",
                                             propria + "-nfe.xml"}))
      << "an event summary is saved only with SalvarEvento";
  // The declaration taken off before distributing is put back, and the rest must be the same byte
  // for byte.
  EXPECT_EQ(testsupport::readFile(pasta("Download") + "/" + propria + "-nfe.xml"),
            std::string(kUtf8Declaration) + processada);
  EXPECT_EQ(distribuicao.Msg, AuthoritySimulator::catalogueText(138));

  // Three documents were distributed, so asking from number 3 finds nothing newer. Status 137
  // still gives true, and the list from the previous call has to be emptied.
  EXPECT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "3"));
  EXPECT_EQ(distribuicao.retDistDFeInt().cStat, 137);
  EXPECT_THAT(distribuicao.ListaArqs, IsEmpty());
}

TEST_F(Servicos, ADistributionQueryAsksByNsuThenKeyThenLastNsu) {
  simulador_->distribute("resNFe_v1.01.xsd", resumoDaNota(kChaveRecebida));
  simulador_->distribute("resEvento_v1.01.xsd", resumoDoCancelamento(kChaveRecebida));
  // With saving off, the names must still be listed.
  nfe_.Configuracoes().Arquivos().Salvar = false;

  // All three search values are given. The NSU wins, and document 2 is the event summary, as the
  // list of names confirms.
  EXPECT_TRUE(nfe_.DistribuicaoDFe(35, "11222333000181", "1", "2", kChaveRecebida));
  EXPECT_THAT(mensagemDistribuicao(), HasSubstr("<consNSU><NSU>000000000000002</NSU></consNSU>"));
  EXPECT_THAT(nfe_.WebServices().DistribuicaoDFe().ListaArqs,
              ElementsAre("110111" + std::string(kChaveRecebida) + "01-resEventoNFe.xml"));

  EXPECT_TRUE(nfe_.DistribuicaoDFePorChaveNFe(35, "11222333000181", kChaveRecebida));
  EXPECT_THAT(mensagemDistribuicao(),
              HasSubstr("<consChNFe><chNFe>" + std::string(kChaveRecebida) + "</chNFe>"));
  EXPECT_TRUE(nfe_.DistribuicaoDFePorNSU(35, "11222333000181", "1"));
  EXPECT_THAT(mensagemDistribuicao(), HasSubstr("<consNSU><NSU>000000000000001</NSU>"));
}

// Keys and identifiers from a distributed document become file names, so one holding path
// separators must be refused before any file is written. Each refusal is told in Msg, and the good
// document that comes last must still be saved.
TEST_F(Servicos, HostileDistributedDocumentsWriteNothingOutsideTheirFolders) {
  // Turned on so that an event would be written if it were accepted; otherwise its absence would
  // prove nothing.
  nfe_.Configuracoes().Arquivos().SalvarEvento = true;
  // Both the Id and the chNFe hold paths, so the document offers no usable name from either.
  const std::string procEvento =
      std::string("<procEventoNFe ") + kNS +
      R"( versao="1.00"><evento versao="1.00"><infEvento Id="ID../../../../evil">)"
      "<cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>98765432000198</CNPJ><chNFe>../x</chNFe>"
      "<dhEvento>2024-05-09T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
      "<nSeqEvento>1</nSeqEvento></infEvento></evento></procEventoNFe>";
  simulador_->distribute("resNFe_v1.01.xsd", resumoDaNota("../../../../../tmp/fora"));
  simulador_->distribute("resNFe_v1.01.xsd", resumoDaNota("pasta/nota"));
  simulador_->distribute("resEvento_v1.01.xsd", resumoDoCancelamento("/etc/evento"));
  simulador_->distribute("procEventoNFe_v1.00.xsd", procEvento);
  // Already packed by the test, one byte above the limit once unpacked.
  simulador_->distributePacked(
      "resNFe_v1.01.xsd",
      ossl::base64Encode(GzipCompressText(std::string(kDecompressionLimit + 1, '<'))));
  simulador_->distribute("resXYZ_v1.00.xsd", resumoDaNota(kChaveRecebida));
  // Number 7, the only one fit to be accepted, is placed last to show that six refusals do not
  // stop the loop.
  simulador_->distribute("resNFe_v1.01.xsd", resumoDaNota(kChaveRecebida));
  // Taken just before the call, so that files the fixture already made are not counted as new.
  const std::set<std::string> antes = arvore();

  // Refused documents do not turn the call into a failure; callers have to read Msg to learn of
  // them.
  EXPECT_TRUE(nfe_.DistribuicaoDFePorUltNSU(35, "11222333000181", "0"));

  const TDistribuicaoDFe& distribuicao = nfe_.WebServices().DistribuicaoDFe();
  for (const char* nsu : {"1", "2", "3", "4", "5", "6"}) {
    SCOPED_TRACE(nsu);
    EXPECT_THAT(distribuicao.Msg,
                HasSubstr("Documento NSU 00000000000000" + std::string(nsu) + " recusado: "));
  }
  EXPECT_THAT(distribuicao.Msg, Not(HasSubstr("NSU 000000000000007")));
  // 10485760 bytes is 10 times 1024 times 1024.
  EXPECT_THAT(distribuicao.Msg, AllOf(HasSubstr("\"schresXYZ\" não é um valor TSchemaDFe válido."),
                                      HasSubstr("excede o limite de 10485760 bytes")));
  EXPECT_THAT(distribuicao.ListaArqs, ElementsAre(std::string(kChaveRecebida) + "-resNFe.xml"));

  std::set<std::string> novos;
  for (const std::string& arquivo : arvore())
    if (!antes.contains(arquivo)) novos.insert(arquivo);
  std::set<std::string> esperados = {"Docs/" + std::string(kChaveRecebida) + "-resNFe.xml"};
  // The names of the saved request and answer are not known beforehand, so they are recognised by
  // their endings and added to the expected set.
  for (const std::string& arquivo : novos)
    if (arquivo.ends_with("-con-dist-dfe.xml") || arquivo.ends_with("-dist-dfe.xml"))
      esperados.insert(arquivo);  // the request and the answer of the call
  EXPECT_EQ(novos, esperados);
  // arvore sees only the test folder, so the place that the first key points to is looked at
  // separately.
  EXPECT_FALSE(fs::exists("/tmp/fora-resNFe.xml"));
}

TEST_F(Servicos, TheGenericSendAnswersTheBodyItGot) {
  TNFeEnvioWebService& envio = nfe_.WebServices().EnvioWebService();
  envio.XMLEnvio = std::string("<consStatServ ") + kNS +
                   R"( versao="4.00"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>)"
                   "</consStatServ>";
  envio.URLEnvio = simulador_->url("NFeStatusServico4");
  envio.SoapActionEnvio =
      "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";

  EXPECT_TRUE(envio.Executar());
  // Not set by the test: it is taken from the versao attribute of the message.
  EXPECT_EQ(envio.Versao, "4.00");
  // Starts with the content of the SOAP body; the envelope around it has been removed.
  EXPECT_THAT(envio.RetWS, AllOf(StartsWith("<nfeResultMsg"), HasSubstr("<cStat>107</cStat>")));
  EXPECT_EQ(envio.Msg, "");
  // The message must reach the server exactly as given, without being rebuilt.
  EXPECT_EQ(simulador_->exchanges("NFeStatusServico4").back().message, envio.XMLEnvio);

  envio.SoapActionEnvio.clear();
  // Counted before the call to show that a missing SOAP action is noticed before anything is sent.
  const std::size_t pedidos = simulador_->server().requests().size();
  EXPECT_THAT([&] { envio.Executar(); },
              ThrowsMessage<EFiscalDFeException>("Servico não definido para: TNFeEnvioWebService"));
  EXPECT_EQ(simulador_->server().requests().size(), pedidos);
}

// Records what it was asked to print; the event PDF is a file of its own.
class DanfeDeEventos : public TFiscalNFeDANFEClass {
 public:
  std::string ClassName() const override { return "DanfeDeEventos"; }
  void ImprimirEVENTO(const TNFe* /*nfe*/) override { chamadas.emplace_back("evento"); }
  // Writes a real file, because the e-mail test checks that the attachment exists. The name keeps
  // the digits of the event id, so "ID110111..." becomes "110111...". At least one event must be
  // in the list, as the first is read without a check.
  void ImprimirEVENTOPDF(const TNFe* /*nfe*/) override {
    fs::create_directories(PathPDF());
    const TInfEvento& evento = FiscalNFe()->EventoNFe().Evento.Items(0).InfEvento;
    testsupport::writeFile(PathPDF() + KeepDigits(evento.id) + "-procEventoNFe.pdf", "%PDF-1.4");
    chamadas.emplace_back("eventoPDF");
  }
  void ImprimirINUTILIZACAO(const TNFe* /*nfe*/) override { chamadas.emplace_back("inutilizacao"); }
  void ImprimirINUTILIZACAOPDF(const TNFe* /*nfe*/) override {
    chamadas.emplace_back("inutilizacaoPDF");
  }
  std::vector<std::string> chamadas;
};

class CorreioDeTeste : public TDFeMail {
 public:
  // Keeps a copy of each message instead of sending it, so the fields can be read after the call.
  void Enviar(const TDFeMensagemEmail& mensagem) override { enviadas.push_back(mensagem); }
  std::vector<TDFeMensagemEmail> enviadas;
};

TEST(ImpressaoDeEventos, EventsAndVoidingsArePrintedAndMailedThroughTheLinkedDanfe) {
  testsupport::TempDir pasta;
  TFiscalNFe nfe;
  TInfEvento& evento = nfe.EventoNFe().Evento.New().InfEvento;
  evento.id = "ID110111" + std::string(kChaveRecebida) + "01";
  // The same calls are run twice, first with no DANFE linked and then with one, so that the link
  // is the only difference.
  const struct {
    const char* nome;
    std::function<void()> operacao;
  } operacoes[] = {
      {"evento", [&] { nfe.ImprimirEvento(); }},
      {"eventoPDF", [&] { nfe.ImprimirEventoPDF(); }},
      {"inutilizacao", [&] { nfe.ImprimirInutilizacao(); }},
      {"inutilizacaoPDF", [&] { nfe.ImprimirInutilizacaoPDF(); }},
      {"e-mail",
       [&] { nfe.EnviarEmailEvento("cliente@exemplo.com.br", "Evento", "", {}, {}, {}); }},
  };
  // The e-mail fails with the same message even though no mail sender is set either, because it
  // has to print the event first.
  for (const auto& operacao : operacoes) {
    SCOPED_TRACE(operacao.nome);
    EXPECT_THAT(operacao.operacao,
                ThrowsMessage<EFiscalDFeException>("Componente DANFE não associado."));
  }

  DanfeDeEventos danfe;
  danfe.SetPathPDF((pasta.path() / "pdf").string());
  nfe.SetDANFE(&danfe);
  CorreioDeTeste correio;
  nfe.SetMAIL(&correio);
  // Leaves out the fifth operation, the e-mail, which would add a message and another PDF call to
  // the records checked below.
  for (int i = 0; i < 4; ++i)
    operacoes[i].operacao();
  EXPECT_THAT(danfe.chamadas,
              ElementsAre("evento", "eventoPDF", "inutilizacao", "inutilizacaoPDF"));

  nfe.EnviarEmailEvento("cliente@exemplo.com.br", "Cancelamento da NF-e", "<p>Segue o evento</p>",
                        {"contador@exemplo.com.br"}, {"/anexos/carta.txt"}, {});
  ASSERT_THAT(correio.enviadas, SizeIs(1));
  const TDFeMensagemEmail& mensagem = correio.enviadas[0];
  EXPECT_THAT(mensagem.Para, ElementsAre("cliente@exemplo.com.br"));
  EXPECT_THAT(mensagem.CC, ElementsAre("contador@exemplo.com.br"));
  // The caller's attachments come first and the event's PDF is added after them.
  EXPECT_THAT(mensagem.Anexos, ElementsAre("/anexos/carta.txt", danfe.PathPDF() + "110111" +
                                                                    std::string(kChaveRecebida) +
                                                                    "01-procEventoNFe.pdf"));
  EXPECT_TRUE(fs::exists(mensagem.Anexos[1]));
  // The PDF was produced by the e-mail call itself, not reused from the loop.
  EXPECT_EQ(danfe.chamadas.back(), "eventoPDF");
}

}  // namespace
}  // namespace fiscal
