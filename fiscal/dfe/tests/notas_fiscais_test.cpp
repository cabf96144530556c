// The notes of the NF-e component: signing with the test certificate (checked by xmllint and
// xmlsec1), sealed notes that keep their bytes, schema validation messages, loading texts of
// several documents, file names, printing and e-mail through fakes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/dfe/component/documentos_xml.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "fiscal/nfe/proc_nfe.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;
using nfetest::valor;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

// The component as the program sets it up for a signed note: OpenSSL and libxml2, the test
// company's certificate, the published schemas, notes saved below a temporary folder, the time
// zone of the note's state and a fixed day.
class Notas : public testing::Test {
 protected:
  // The fatal assertion comes first because the PFX path is useless if the test certificates could
  // not be made; googletest then skips the test body. The clock is passed by address, so the
  // component goes on reading relogio_ and not a copy.
  void SetUp() override {
    const auto& c = dfetest::certificates();
    ASSERT_EQ(c.error, "");
    nfe_.SetRelogio(&relogio_);
    TConfiguracoesNFe& config = nfe_.Configuracoes();
    config.Geral().SetSSLLib(libOpenSSL);
    config.Certificados().SetArquivoPFX(c.validPfx.string());
    config.Certificados().SetSenha(dfetest::kPassword);
    config.Arquivos().SetPathSchemas(testsupport::schemasDir().string());
    config.Arquivos().SetPathSalvar(pasta("Docs"));
    config.Arquivos().PathNFe = pasta("NFe");
    config.WebServices().TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  }

  // Only builds the path and creates nothing, so a test can take a missing folder as proof that
  // nothing was written there.
  std::string pasta(const std::string& nome) const { return (dir_ / nome).string(); }

  // The adjustment runs after Assign, which would otherwise overwrite it with the base note. The
  // reference points into the collection of nfe_, and tests go on using it after adding more
  // notes, so adding must not move the notes already there. Clear() ends its life.
  NotaFiscal& novaNota(const std::function<void(TNFe&)>& ajuste = {}) {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    nota.NFe().Assign(nfetest::notaBase());
    if (ajuste) ajuste(nota.NFe());
    return nota;
  }

  // xmllint against the schema and xmlsec1 trusting the test authority; empty when both agree.
  static std::string oraculos(const std::string& arquivo, const std::string& schema) {
    // --nonet keeps xmllint off the network, so the schema and what it includes must come from the
    // local schema folder.
    const auto esquema =
        testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                                 (testsupport::schemasDir() / schema).string(), arquivo});
    if (esquema.exitCode != 0) return "xmllint: " + esquema.errors;
    // No DTD tells xmlsec1 which attribute is an identifier, so --id-attr names the Id of infNFe
    // in the NF-e namespace. Without it the "#..." reference of the signature could not be
    // resolved and a good signature would fail.
    const auto assinatura = testsupport::runCommand(
        {"xmlsec1", "--verify", "--trusted-pem", dfetest::certificates().caPem.string(),
         "--id-attr:Id", std::string(kNFeNameSpaceURI) + ":infNFe", arquivo});
    if (assinatura.exitCode != 0) return "xmlsec1: " + assinatura.errors;
    return {};
  }

  // cmp exits with 0 only for identical files. A difference gives 1 and a file it cannot open
  // gives 2, so a missing file counts as different here.
  static bool iguais(const std::string& a, const std::string& b) {
    return testsupport::runCommand({"cmp", a, b}).exitCode == 0;
  }

  // The iterator throws on a folder that does not exist, hence the check before it: a folder never
  // created gives an empty list. The order of the names is unspecified, so tests compare only the
  // count or emptiness.
  std::vector<std::string> arquivosEm(const std::string& nome) const {
    std::vector<std::string> nomes;
    if (!fs::exists(pasta(nome))) return nomes;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta(nome)))
      if (entrada.is_regular_file()) nomes.push_back(entrada.path().string());
    return nomes;
  }

  // Members are destroyed in reverse order, so nfe_ goes first, while the clock it points to and
  // the temporary folder still exist. Keep nfe_ last.
  testsupport::TempDir dir_;
  // This date decides the month folder 202603 that FullFileNames expects when the folder follows
  // the current day.
  FixedClock relogio_{momento(2026, 3, 12, 9, 0, 0)};
  nfetest::TimeZoneByState fuso_;
  TFiscalNFe nfe_;
};

TEST_F(Notas, SigningWritesTheSignedFileThatTheOraclesAccept) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  NotaFiscal& nota = novaNota();
  // Assinar alone takes a note with no XML yet through generating, signing and saving. The key
  // does not exist before it, so the file name below is built from NumID() only afterwards.
  nota.Assinar();

  const std::string arquivo = pasta("NFe") + "/" + nota.NumID() + "-nfe.xml";
  ASSERT_TRUE(fs::exists(arquivo)) << arquivo;
  // File and memory must agree byte for byte, because the signature is checked on the file by the
  // oracles and on the string by the component.
  EXPECT_EQ(testsupport::readFile(arquivo), nota.XMLAssinado());
  EXPECT_EQ(nota.XMLOriginal(), nota.XMLAssinado());
  EXPECT_THAT(nota.XMLAssinado(), StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe"));
  EXPECT_EQ(oraculos(arquivo, "nfe_v4.00.xsd"), "");
  EXPECT_EQ(nota.NomeArq(), "") << "the default name is not kept";
  // The reference must name the Id of the element that was signed, here infNFe; the signature read
  // back into the model has to show the same link.
  EXPECT_EQ(nota.NFe().signature.URI, "#" + nota.NFe().infNFe.ID);
  EXPECT_FALSE(nota.NFe().signature.DigestValue.empty());
  EXPECT_THAT(nota.XMLAssinado(),
              HasSubstr("<X509Certificate>" + nota.NFe().signature.X509Certificate));

  // Validar reports a failure by throwing, so the bare call is itself a check: an invalid note
  // would end the test here.
  nota.Validar();
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  std::string erros;
  EXPECT_TRUE(nfe_.NotasFiscais().VerificarAssinatura(erros)) << erros;

  // Asking an unsigned note for its signed XML signs it.
  NotaFiscal& outra = novaNota([](TNFe& n) { n.Ide.nNF = 1002; });
  EXPECT_THAT(outra.XMLAssinado(), HasSubstr("<SignatureValue>"));
  EXPECT_TRUE(fs::exists(pasta("NFe") + "/" + outra.NumID() + "-nfe.xml"));
}

// A note's file is written durably once per content: saving the bytes it wrote last to the same
// file again writes nothing, unless the file went away; new bytes are written.
TEST_F(Notas, TheSameBytesAreWrittenToTheNotesFileOnce) {
  NotaFiscal& nota = novaNota();
  // The counter may already include writes from before, so the test compares differences: 1 after
  // signing and saving again, 2 after the file is removed, 3 after the content changes.
  const unsigned long antes = durableWriteCount();
  nota.Assinar();
  const std::string arquivo = nota.CalcularNomeArquivoCompleto();
  // Nothing is written by this call, yet it succeeds and records the file name in the note, which
  // Assinar alone leaves empty.
  ASSERT_TRUE(nota.GravarXML());
  EXPECT_EQ(nota.NomeArq(), arquivo);
  EXPECT_EQ(durableWriteCount() - antes, 1u);

  // Remembering the last bytes is not enough: the file's existence has to be looked at too, or the
  // note would be reported as saved with no file on disk.
  fs::remove(arquivo);
  ASSERT_TRUE(nota.GravarXML());
  EXPECT_EQ(testsupport::readFile(arquivo), nota.XMLOriginal());
  EXPECT_EQ(durableWriteCount() - antes, 2u);

  // Wrapping the same NFe in nfeProc changes the content while the key, and so the file name,
  // stays the same. The save must therefore replace the file and not skip it.
  const std::string processada = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc>" +
                                 ElementoNFe(nota.XMLOriginal()).value_or("") + "</nfeProc>";
  nota.SetXMLOriginal(processada);
  ASSERT_TRUE(nota.GravarXML());
  EXPECT_EQ(testsupport::readFile(arquivo), processada);
  EXPECT_EQ(durableWriteCount() - antes, 3u);
}

TEST_F(Notas, HookSetOnTheComponentRunsBeforeEachSignature) {
  std::vector<std::string> vistos;
  // The hook receives the XML by reference but leaves it unchanged, so the component still has to
  // sign. It records one entry per call, which lets the test count the calls as well as see the
  // element names.
  nfe_.SetOnAntesDeAssinar([&](std::string& xml, std::string_view docElement,
                               std::string_view infElement, std::string_view, std::string_view,
                               std::string_view) {
    vistos.push_back(std::string(docElement) + "/" + std::string(infElement) + " " +
                     (xml.find("<infNFe") != std::string::npos ? "nota" : "?"));
  });
  ASSERT_TRUE(static_cast<bool>(nfe_.SSL().AntesDeAssinar)) << "kept in the security facade";
  NotaFiscal& nota = novaNota();
  nota.Assinar();
  EXPECT_EQ(vistos, std::vector<std::string>{"NFe/infNFe nota"});
  EXPECT_THAT(nota.XMLAssinado(), HasSubstr("<SignatureValue>")) << "left to the strategy";

  // Clearing the hook on the facade clears it for the component too, since both read one stored
  // hook. A second copy in the component would still be set here.
  nfe_.SSL().AntesDeAssinar = nullptr;
  EXPECT_FALSE(static_cast<bool>(nfe_.OnAntesDeAssinar())) << "read from the facade";
}

TEST_F(Notas, AlteredSignedNoteFailsTheSignatureCheck) {
  NotaFiscal& nota = novaNota();
  nota.Assinar();
  std::string alterada = nota.XMLAssinado();
  // Old and new text are both 17 characters long, so only the digit of the total changes and the
  // XML stays well formed. The failure can then come only from the digest.
  alterada.replace(alterada.find("<vNF>125.00</vNF>"), 17, "<vNF>925.00</vNF>");
  TFiscalNFe outro;
  outro.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  ASSERT_TRUE(outro.NotasFiscais().LoadFromString(alterada, false));
  std::string erros;
  EXPECT_FALSE(outro.NotasFiscais().VerificarAssinatura(erros));
  const NotaFiscal& lida = outro.NotasFiscais().Items(0);
  // 1001 is the number of the base note. The text after the line break names DigestValue, so the
  // content was found altered, not merely the signature value wrong.
  EXPECT_THAT(lida.ErroValidacao(),
              StartsWith("Falha na validação da assinatura da nota: 1001\r\nDigestValue"));
  // The collection joins the message of each failing note followed by a line break; with one note
  // that is its message plus "\r\n".
  EXPECT_EQ(erros, lida.ErroValidacao() + "\r\n");
}

TEST_F(Notas, ConsumerNoteCarriesItsQRCodeOutsideTheSignedPart) {
  if (!testsupport::requireProgram("xmllint") || !testsupport::requireProgram("xmlsec1")) return;
  TGeralConfNFe& geral = nfe_.Configuracoes().Geral();
  geral.SetCSC("A1B2C3D4E5F6");
  geral.SetIdCSC("1");
  geral.VersaoQRCode = veqr200;
  // Turns the base NF-e into a consumer note: model 65, an internal sale to a final consumer, the
  // NFC-e print layout, and neither exit date nor recipient.
  NotaFiscal& nota = novaNota([](TNFe& n) {
    n.Ide.modelo = 65;
    n.Ide.idDest = doInterna;
    n.Ide.indFinal = cfConsumidorFinal;
    n.Ide.tpImp = tiNFCe;
    n.Ide.dSaiEnt = {};
    n.Dest = {};
  });
  nota.Assinar();

  // After the key, "|2|1|1|" holds QR code version 2, environment 1 for production and the CSC
  // identifier "1" set above. The address is that of São Paulo, the state of the note.
  const std::string& xml = nota.XMLAssinado();
  EXPECT_THAT(xml, HasSubstr("</infNFe><infNFeSupl><qrCode><![CDATA[https://www.nfce.fazenda.sp."
                             "gov.br/qrcode?p=" +
                             nota.NumID() + "|2|1|1|"));
  // The schema wants infNFeSupl between infNFe and Signature. The signature refers to infNFe only,
  // so the supplement is not covered by the digest.
  EXPECT_THAT(xml, HasSubstr("<urlChave>https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"
                             "</urlChave></infNFeSupl><Signature"));
  // The address up to "?p=" has 44 characters, so 47 takes in the first three digits of the key.
  // The model holds the plain value, without the CDATA wrapper seen in the XML.
  EXPECT_EQ(nota.NFe().infNFeSupl.qrCode.substr(0, 47),
            "https://www.nfce.fazenda.sp.gov.br/qrcode?p=" + nota.NumID().substr(0, 3));
  const std::string arquivo = pasta("NFe") + "/" + nota.NumID() + "-nfe.xml";
  EXPECT_EQ(oraculos(arquivo, "nfe_v4.00.xsd"), "");
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
}

TEST_F(Notas, CertificateOfAnotherCompanyStopsSigningBeforeAnythingIsWritten) {
  // Only the issuer changes, so the comparison with the certificate's CNPJ is what stops the
  // signing. It has to run before generation: the checks below find no XML, no ID and no file.
  NotaFiscal& nota = novaNota([](TNFe& n) { n.Emit.CNPJCPF = "44.778.899/0001-43"; });
  EXPECT_THAT([&] { nota.Assinar(); },
              ThrowsMessage<EFiscalDFeException>(
                  "O CNPJ do Documento é diferente do CNPJ do Certificado Digital"));
  EXPECT_EQ(nota.XMLOriginal(), "");
  EXPECT_EQ(nota.NFe().infNFe.ID, "") << "nothing generated";
  EXPECT_EQ(arquivosEm("NFe"), std::vector<std::string>{});
}

// The component that signed a note takes those bytes back as signed without computing their
// digest again; the same note with a byte changed after the signature is not taken so.
TEST_F(Notas, ASealedNoteIsTakenAsSignedOnlyWithTheBytesThatWereSigned) {
  NotaFiscal& nota = novaNota();
  nota.Assinar();
  // A copy is needed, not a reference, because Clear() in the loop destroys the note it comes
  // from. The variable nota must not be used after that either.
  const std::string assinada = nota.XMLAssinado();
  std::string alterada = assinada;
  alterada.replace(alterada.find("<vNF>125.00</vNF>"), 17, "<vNF>925.00</vNF>");
  const struct {
    const char* nome;
    const std::string& texto;
    bool mantida;
  } casos[] = {{"as signed", assinada, true}, {"changed after the signature", alterada, false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    nfe_.NotasFiscais().Clear();
    ASSERT_TRUE(nfe_.NotasFiscais().LoadFromString(caso.texto, false));
    NotaFiscal& lida = nfe_.NotasFiscais().Items(0);
    lida.Assinar();
    // The unchanged text comes back identical. The altered one is signed anew over its changed
    // total, so its XML differs from what was loaded, and for that reason the signature check
    // passes in both cases.
    EXPECT_EQ(lida.XMLAssinado() == caso.texto, caso.mantida);
    EXPECT_TRUE(lida.VerificarAssinatura()) << lida.ErroValidacao();
  }
}

TEST_F(Notas, SignedAndProcessedNotesKeepTheirBytes) {
  if (!testsupport::requireProgram("cmp")) return;
  NotaFiscal& nota = novaNota();
  nota.Assinar();
  const std::string assinada = nota.XMLAssinado();
  const std::string arquivo = pasta("NFe") + "/" + nota.NumID() + "-nfe.xml";
  testsupport::writeFile(pasta("copia.xml"), assinada);

  // The model is changed on purpose after signing. A signed note must ignore it: writing the new
  // natOp into the XML would break the signature.
  nota.NFe().Ide.natOp = "OUTRA COISA";
  nota.Assinar();
  EXPECT_EQ(nota.GerarXML(), assinada) << "signing or generating again changes nothing";
  EXPECT_TRUE(iguais(arquivo, pasta("copia.xml")));

  // A signed file loaded and generated again is written back byte for byte.
  TFiscalNFe outro;
  // A folder of its own keeps the reloaded note from being written over the source file, which
  // would make the comparison compare a file with itself.
  outro.Configuracoes().Arquivos().PathNFe = pasta("Relida");
  outro.Configuracoes().WebServices().TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  ASSERT_TRUE(outro.NotasFiscais().LoadFromFile(arquivo, true));
  NotaFiscal& relida = outro.NotasFiscais().Items(0);
  // The value comes from the signed file, not from the "OUTRA COISA" put into the first
  // component's model.
  EXPECT_EQ(relida.NFe().Ide.natOp, "VENDA DE MERCADORIA");
  ASSERT_TRUE(relida.GravarXML());
  EXPECT_TRUE(iguais(relida.NomeArq(), arquivo)) << relida.NomeArq();

  // The processed note (nfeProc) of that file.
  TProcNFe protocolo;
  protocolo.Versao = "4.00";
  // The protocol is joined to the signed note read from this path, so the file written by Assinar
  // must still be there. The key and digest below come from the same note, so that the protocol
  // belongs to it.
  protocolo.PathNFe = arquivo;
  protocolo.tpAmb = taProducao;
  protocolo.verAplic = "SP_NFE_PL009_V4";
  protocolo.chNFe = nota.NumID();
  protocolo.dhRecbto = momento(2026, 3, 12, 9, 5, 0);
  protocolo.nProt = "135260000000001";
  protocolo.digVal = nota.NFe().signature.DigestValue;
  protocolo.cStat = 100;
  protocolo.xMotivo = "Autorizado o uso da NF-e";
  ASSERT_TRUE(protocolo.GerarXML());
  const std::string processada = pasta("proc.xml");
  testsupport::writeFile(processada, protocolo.Gerador.ArquivoFormatoXML);

  // This component has no certificate configured. Validating needs the schemas, and checking the
  // signature needs the crypto library and the certificate carried in the note.
  TFiscalNFe terceiro;
  terceiro.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  terceiro.Configuracoes().Arquivos().SetPathSchemas(testsupport::schemasDir().string());
  terceiro.Configuracoes().Arquivos().PathNFe = pasta("Proc");
  ASSERT_TRUE(terceiro.NotasFiscais().LoadFromFile(processada, false));
  NotaFiscal& proc = terceiro.NotasFiscais().Items(0);
  EXPECT_TRUE(proc.Selada());
  EXPECT_TRUE(proc.Confirmada());
  EXPECT_EQ(proc.cStat(), 100);
  // Generating a processed note returns the text it was loaded with, so the signature and the
  // protocol keep their exact bytes.
  EXPECT_EQ(proc.GerarXML(), proc.XMLOriginal());
  ASSERT_TRUE(proc.GravarXML());
  EXPECT_TRUE(iguais(proc.NomeArq(), processada));
  proc.Validar();  // its NFe against the note's schema
  EXPECT_TRUE(proc.VerificarAssinatura()) << proc.ErroValidacao();
}

TEST_F(Notas, ValidationMessagesShortOrComplete) {
  // The setting changes only which text the exception carries. The short and the complete message
  // are stored in the note in both rounds. Each round adds a new note, so nothing is left over
  // from the one before.
  for (const bool completo : {false, true}) {
    SCOPED_TRACE(completo);
    nfe_.Configuracoes().Geral().ExibirErroSchema = completo;
    // An empty natOp does not stop generation; it leaves an alert. The schema then rejects the
    // same field in Validar, which lets the test find natOp in both kinds of message.
    NotaFiscal& nota = novaNota([](TNFe& n) { n.Ide.natOp = ""; });
    nota.GerarXML();
    ASSERT_THAT(nota.Alertas(), HasSubstr("natOp"));
    EXPECT_THAT(nota.Alertas(), EndsWith("\r\n"));
    // The alerts already end in a line break, so the extra "\r\n" expected below leaves an empty
    // line before the schema messages of the complete text.
    const std::string curta = "Falha na validação dos dados da nota: 1001\r\n" + nota.Alertas();
    try {
      nota.Validar();
      ADD_FAILURE() << "validated";
    } catch (const EFiscalNFeException& erro) {
      EXPECT_EQ(nota.ErroValidacao(), curta);
      EXPECT_THAT(nota.ErroValidacaoCompleto(), StartsWith(curta + "\r\n"));
      EXPECT_THAT(nota.ErroValidacaoCompleto(), HasSubstr("natOp"));
      EXPECT_EQ(erro.what(), completo ? nota.ErroValidacaoCompleto() : curta);
    }
    EXPECT_FALSE(nota.XMLOriginal().empty()) << "the note keeps its XML";
  }
}

// Notes written by the NF-e writer for the loading cases.
std::string textoDaNota(int numero, const std::function<void(TNFe&)>& ajuste = {}) {
  nfetest::TimeZoneByState fuso;
  TNFe nfe = nfetest::notaBase();
  nfe.Ide.nNF = numero;
  if (ajuste) ajuste(nfe);
  TNFeW escritor(nfe);
  escritor.GerarXml();
  return escritor.Gerador.ArquivoFormatoXML;
}

// Filling in the protocol fields makes the writer wrap the note in nfeProc, which loading
// recognises and reads back into procNFe.
std::string textoProcessado(int numero) {
  return textoDaNota(numero, [](TNFe& n) {
    n.procNFe.nProt = "135260000000001";
    n.procNFe.cStat = 100;
    n.procNFe.xMotivo = "Autorizado o uso da NF-e";
    n.procNFe.dhRecbto = momento(2026, 3, 10, 14, 5, 30);
  });
}

TEST_F(Notas, LoadingTextsOfSeveralDocuments) {
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // The two lists run in parallel: entry i of each describes the i-th note the text should add.
  const struct {
    const char* name;
    std::string texto;
    std::vector<int> numeros;  // nNF of the notes added, in order
    std::vector<bool> processadas;
  } cases[] = {
      {"two NFe", declaracao + textoDaNota(1) + "\r\n" + textoDaNota(2), {1, 2}, {false, false}},
      {"nfeProc then NFe", textoProcessado(3) + " " + textoDaNota(4), {3, 4}, {true, false}},
      {"NFe then nfeProc", textoDaNota(5) + declaracao + textoProcessado(6), {5, 6}, {false, true}},
      {"no NFe", declaracao + "<consStatServ versao=\"4.00\"/>", {}, {}},
      {"closing tag as text in infCpl",
       textoDaNota(7, [](TNFe& n) { n.InfAdic.infCpl = "VEJA </NFe> E <nfeProc>"; }),
       {7},
       {false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFiscalNFe nfe;
    // The empty note put in first shifts the loaded ones to index 1 and up. It also makes the "no
    // NFe" case return true, since the result tells whether the collection holds notes, not
    // whether this text added one.
    nfe.NotasFiscais().Add();
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromString(c.texto, false)) << "a note was there before";
    ASSERT_EQ(nfe.NotasFiscais().Count(), static_cast<int>(c.numeros.size()) + 1);
    for (std::size_t i = 0; i < c.numeros.size(); ++i) {
      const NotaFiscal& nota = nfe.NotasFiscais().Items(static_cast<int>(i) + 1);
      EXPECT_EQ(nota.NFe().Ide.nNF, c.numeros[i]);
      EXPECT_EQ(!nota.NFe().procNFe.nProt.empty(), c.processadas[i]);
      // Each note is cut out with exactly one declaration of its own, even where the text had none
      // or had one between two documents. Searching from position 1 skips the one at the start.
      EXPECT_THAT(nota.XMLOriginal(), StartsWith(declaracao));
      EXPECT_EQ(nota.XMLOriginal().find(declaracao, 1), std::string::npos);
    }
  }
  // The same kind of text without a note, now on an empty collection, gives false.
  TFiscalNFe vazio;
  EXPECT_FALSE(vazio.NotasFiscais().LoadFromString("<consStatServ/>", true));

  TFiscalNFe comTexto;
  // The writer escapes these characters, so the value looks like tags only once decoded. Decoding
  // the text before parsing or splitting it would end the note at the false "</NFe>".
  comTexto.NotasFiscais().LoadFromString(
      textoDaNota(7, [](TNFe& n) { n.InfAdic.infCpl = "VEJA </NFe> & <nfeProc>"; }));
  EXPECT_EQ(comTexto.NotasFiscais().Items(0).NFe().InfAdic.infCpl, "VEJA </NFe> & <nfeProc>")
      << "entities decoded once, in the value";
}

TEST_F(Notas, LoadingRefusesTextThatIsNotXml) {
  // The DTD case is well-formed XML and is still refused, so entities declared in a text are not
  // expanded. The two cases with something after the note show that only white space, a
  // declaration or another document may follow.
  const struct {
    const char* name;
    std::string texto;
  } cases[] = {
      {"unclosed note", "<NFe><infNFe>"},
      {"content after the note", textoDaNota(1) + "lixo"},
      {"a comment after the note", textoDaNota(1) + "<!-- fim -->"},
      {"a DTD", "<!DOCTYPE NFe [<!ENTITY x \"y\">]><NFe>&x;</NFe>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFiscalNFe nfe;
    EXPECT_THAT([&] { nfe.NotasFiscais().LoadFromString(c.texto); },
                ThrowsMessage<EFiscalNFeException>(StartsWith("XML inválido: ")));
    // Loading is all or nothing: in the cases that begin with a complete note, that note is not
    // kept either.
    EXPECT_EQ(nfe.NotasFiscais().Count(), 0);
  }
}

TEST_F(Notas, LoadingConvertsADeclaredEncodingOnce) {
  // The ASCII mark XYZW is replaced by four Latin-1 bytes, because the writer's own output would
  // carry the accents as UTF-8. In the literal the letter O is not a hexadecimal digit, so the
  // escape \xC3 ends before it.
  const std::string utf8 = textoDaNota(9, [](TNFe& n) { n.InfAdic.infCpl = "XYZW"; });
  std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + utf8;
  latin1.replace(latin1.find("XYZW"), 4, "A\xC7\xC3O");
  TFiscalNFe nfe;
  ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(latin1, false));
  const NotaFiscal& nota = nfe.NotasFiscais().Items(0);
  // The bytes C7 and C3 must become C3 87 and C3 83. A second conversion would treat those four as
  // Latin-1 letters and garble the word.
  EXPECT_EQ(nota.NFe().InfAdic.infCpl, "AÇÃO");
  // The declaration is rewritten along with the text; keeping ISO-8859-1 over UTF-8 bytes would
  // make the next reader convert them again.
  EXPECT_THAT(nota.XMLOriginal(), StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_THAT(nota.XMLOriginal(), HasSubstr("AÇÃO"));
}

TEST_F(Notas, LoadFromFileNamesOnlyTheNotesItAdds) {
  testsupport::writeFile(pasta("duas.xml"), textoDaNota(1) + textoDaNota(2));
  TNotasFiscais& notas = nfe_.NotasFiscais();
  // This earlier note has a name of its own, which shows that the file name goes only to the notes
  // from the old count onwards, here index 1 and 2.
  notas.Add().SetNomeArq("anterior.xml");
  ASSERT_TRUE(notas.LoadFromFile(pasta("duas.xml")));
  ASSERT_EQ(notas.Count(), 3);
  EXPECT_EQ(notas.Items(0).NomeArq(), "anterior.xml");
  EXPECT_EQ(notas.Items(1).NomeArq(), pasta("duas.xml"));
  EXPECT_EQ(notas.Items(2).NomeArq(), pasta("duas.xml"));

  std::istringstream fluxo(textoDaNota(3));
  // Moving the position into the text makes the load fail unless it goes back to the start of the
  // stream first.
  fluxo.seekg(10);
  ASSERT_TRUE(notas.LoadFromStream(fluxo));
  EXPECT_EQ(notas.Items(3).NFe().Ide.nNF, 3) << "read from the start";
}

TEST_F(Notas, FullFileNames) {
  NotaFiscal& nota = novaNota();
  // The default name is the key plus a suffix, so without a generated key there is no name to
  // give.
  EXPECT_THAT([&] { nota.CalcularNomeArquivoCompleto(); },
              ThrowsMessage<EFiscalNFeException>("ID Inválido. Impossível Salvar XML"));
  nota.GerarXML();
  const std::string chave = nota.NumID();
  nfe_.Configuracoes().Arquivos().SetSepararPorMes(true);
  const struct {
    const char* name;
    bool porEmissao;
    std::string nome;
    std::string pastaDada;
    std::string esperado;
  } cases[] = {
      {"name with a folder", false, "/outra/x.xml", "/ignorada", "/outra/x.xml"},
      {"bare name in a folder", false, "x.xml", " /dada ", "/dada/x.xml"},
      {"both empty: the NF-e folder of today", false, "", "",
       pasta("NFe") + "/202603/" + chave + "-nfe.xml"},
      {"both empty: the NF-e folder of the emission", true, "", "",
       pasta("NFe") + "/202603/" + chave + "-nfe.xml"},
  };
  // A folder inside the name wins over the folder argument, and blanks around that argument are
  // trimmed. With both empty, the configured NF-e folder and a month subfolder are used.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nfe_.Configuracoes().Arquivos().EmissaoPathNFe = c.porEmissao;
    EXPECT_EQ(nota.CalcularNomeArquivoCompleto(c.nome, c.pastaDada), c.esperado);
  }
  // In March the current day and the emission give the same folder, so the cases above cannot tell
  // the two settings apart. With the clock in April, today leads to 202604 and the emission still
  // to 202603.
  const FixedClock abril(momento(2026, 4, 1));
  nfe_.SetRelogio(&abril);
  nfe_.Configuracoes().Arquivos().EmissaoPathNFe = false;
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto(), pasta("NFe") + "/202604/" + chave + "-nfe.xml");
  nfe_.Configuracoes().Arquivos().EmissaoPathNFe = true;
  EXPECT_EQ(nota.CalcularNomeArquivoCompleto(), pasta("NFe") + "/202603/" + chave + "-nfe.xml");
}

TEST_F(Notas, FileNameFollowsANewKey) {
  NotaFiscal& nota = novaNota();
  nota.GerarXML();
  nota.SetNomeArq(pasta("Guardadas") + "/velha-nfe.xml");
  // The number is part of the key, padded to nine digits as 000001002. The new key replaces the
  // old file name, while the folder chosen by the caller stays.
  nota.NFe().Ide.nNF = 1002;
  nota.GerarXML();
  EXPECT_EQ(nota.NomeArq(), pasta("Guardadas") + "/" + nota.NumID() + "-nfe.xml");
  EXPECT_THAT(nota.NumID(), HasSubstr("000001002"));

  // A note that never had a name is not given one by generation; only an existing name follows the
  // key.
  NotaFiscal& semNome = novaNota();
  semNome.GerarXML();
  EXPECT_EQ(semNome.NomeArq(), "");
}

TEST_F(Notas, CollectionOperationsOnAnEmptyCollection) {
  TNotasFiscais& notas = nfe_.NotasFiscais();
  std::string erros;
  EXPECT_FALSE(notas.VerificarAssinatura(erros));
  EXPECT_EQ(erros, "Nenhuma NFe carregada");
  // The empty collection passes the rules, and the text left by the signature check is cleared, so
  // callers can reuse one string.
  EXPECT_TRUE(notas.ValidarRegrasdeNegocios(erros));
  EXPECT_EQ(erros, "");
  // With no notes the TXT save reports false and creates no file, whereas saving XML reports true
  // because no note failed.
  EXPECT_FALSE(notas.GravarTXT());
  EXPECT_FALSE(fs::exists(pasta("Docs") + "/NFe.TXT"));
  EXPECT_TRUE(notas.GravarXML());
  EXPECT_THROW(notas.Items(0), EListError);
}

TEST_F(Notas, CollectionWritesEveryNote) {
  novaNota();
  novaNota([](TNFe& n) { n.Ide.nNF = 1002; });
  TNotasFiscais& notas = nfe_.NotasFiscais();
  // The trailing slash marks the argument as a folder, so each note is saved under its own key and
  // the two do not overwrite each other.
  ASSERT_TRUE(notas.GravarXML(pasta("Saida") + "/"));
  EXPECT_EQ(arquivosEm("Saida").size(), 2u);
  EXPECT_TRUE(fs::exists(pasta("Saida") + "/" + notas.Items(1).NumID() + "-nfe.xml"));

  ASSERT_TRUE(notas.GravarTXT());
  const std::string txt = testsupport::readFile(pasta("Docs") + "/NFe.TXT");
  // The first line carries the number of notes, here 2, and the text of each note follows
  // directly, without blank lines or XML.
  EXPECT_THAT(txt, StartsWith("NOTA FISCAL|2\r\nA|4.00|NFe"));
  EXPECT_THAT(txt, Not(HasSubstr("\r\n\r\n")));
  EXPECT_THAT(txt, Not(HasSubstr("<?xml")));

  // A single note is written without that counting line, under its key in the NF-e folder and not
  // in Docs.
  ASSERT_TRUE(notas.Items(0).GravarTXT());
  const std::string unica = pasta("NFe") + "/" + notas.Items(0).NumID() + "-nfe.txt";
  EXPECT_THAT(testsupport::readFile(unica), StartsWith("A|4.00|NFe"));
}

TEST_F(Notas, AFailedTxtWriteIsReported) {
  novaNota();
  // A plain file stands where the path needs a folder, so the write fails whatever rights the user
  // running the test has.
  testsupport::writeFile(pasta("arquivo"), "x");
  const std::string impossivel = pasta("arquivo") + "/NFe.TXT";
  EXPECT_THAT([&] { nfe_.NotasFiscais().GravarTXT(impossivel); },
              ThrowsMessage<EFiscalDFeException>(StartsWith("Erro ao salvar.\r\n")));
  std::vector<std::string> registro;
  // With a log handler that marks the error as handled, the same failure no longer throws: it is
  // logged once with the prefix "ERRO: " and the call returns false.
  nfe_.OnGerarLog = [&](const std::string& linha, bool& tratado) {
    registro.push_back(linha);
    tratado = true;
  };
  EXPECT_FALSE(nfe_.NotasFiscais().GravarTXT(impossivel));
  ASSERT_EQ(registro.size(), 1u);
  EXPECT_THAT(registro[0], StartsWith("ERRO: Erro ao salvar."));
}

// A DANFE layout that writes a stand-in PDF and records what it was asked to print.
class DanfeDeTeste : public TFiscalNFeDANFEClass {
 public:
  // The base class puts this name in its message for print kinds that a layout does not implement,
  // such as the summary in the printing test.
  std::string ClassName() const override { return "DanfeDeTeste"; }
  void ImprimirDANFE(const TNFe* nfe) override { impressas.push_back(nfe); }
  // The folder and the name are joined without a separator, so PathPDF() has to end in one. The
  // digits of the ID form the key, and the resulting name must be the one the component attaches
  // to the e-mail.
  void ImprimirDANFEPDF(const TNFe* nfe) override {
    fs::create_directories(PathPDF());
    testsupport::writeFile(PathPDF() + KeepDigits(nfe->infNFe.ID) + "-nfe.pdf", "%PDF-1.4");
    impressas.push_back(nfe);
  }
  // Holds addresses inside the notes, not copies, so that a test can check which note was printed;
  // a null entry stands for printing the whole collection.
  std::vector<const TNFe*> impressas;
};

// A mail sender that keeps the messages.
class CorreioDeTeste : public TDFeMail {
 public:
  void Enviar(const TDFeMensagemEmail& mensagem) override { enviadas.push_back(mensagem); }
  std::vector<TDFeMensagemEmail> enviadas;
};

TEST_F(Notas, PrintingGoesToTheLinkedDanfe) {
  NotaFiscal& nota = novaNota();
  EXPECT_THAT([&] { nota.Imprimir(); },
              ThrowsMessage<EFiscalNFeException>("Componente DANFE não associado."));
  EXPECT_THAT([&] { nfe_.NotasFiscais().ImprimirResumidoPDF(); },
              ThrowsMessage<EFiscalNFeException>("Componente DANFE não associado."));

  DanfeDeTeste danfe;
  // Set before adding the next note, because a new note takes its tpImp from the linked DANFE when
  // it is added.
  danfe.SetTipoDANFE(tiPaisagem);
  nfe_.SetDANFE(&danfe);
  EXPECT_EQ(nfe_.NotasFiscais().Add().NFe().Ide.tpImp, tiPaisagem) << "a new note's DANFE kind";
  nota.Imprimir();
  nfe_.NotasFiscais().Imprimir();
  nfe_.NotasFiscais().ImprimirCancelado();
  // Printing one note passes its own NFe, while the collection passes null and leaves the layout
  // to go through the notes. Comparing addresses shows that the note itself was passed, not a
  // copy.
  EXPECT_EQ(danfe.impressas, (std::vector<const TNFe*>{&nota.NFe(), nullptr, nullptr}));
  EXPECT_TRUE(danfe.Cancelada);
  EXPECT_THAT([&] { nfe_.NotasFiscais().ImprimirResumido(); },
              ThrowsMessage<EFiscalNFeException>(
                  "ImprimirDANFEResumido não implementado em: DanfeDeTeste"));
}

TEST_F(Notas, EmailCarriesTheXmlAndTheDanfePdf) {
  NotaFiscal& nota = novaNota();
  nota.GerarXML();
  EXPECT_THAT([&] { nota.EnviarEmail("cliente@example.com", "NF-e", "<b>Segue</b> a nota"); },
              ThrowsMessage<EFiscalNFeException>("Componente de e-mail não associado"));

  CorreioDeTeste correio;
  DanfeDeTeste danfe;
  danfe.SetPathPDF(pasta("pdf"));
  nfe_.SetMAIL(&correio);
  nfe_.SetDANFE(&danfe);
  std::vector<TStatusFiscalNFe> estados;
  // Records each status in turn, so the test sees the sending status as well as the return to
  // idle, which alone would be visible afterwards.
  nfe_.OnStatusChange = [&](TFiscalNFe& c) { estados.push_back(c.Status()); };
  // The note is passed with the PDF switched on, then copies, extra attachments and reply
  // addresses. boleto.pdf is never created, which is enough here because the fake sender keeps the
  // path without opening it.
  nota.EnviarEmail("cliente@example.com", "NF-e", "<b>Segue</b> a nota", true,
                   {"copia@example.com"}, {pasta("boleto.pdf")}, {"vendas@example.com"});

  ASSERT_EQ(correio.enviadas.size(), 1u);
  const TDFeMensagemEmail& mensagem = correio.enviadas[0];
  EXPECT_EQ(mensagem.Para, std::vector<std::string>{"cliente@example.com"});
  EXPECT_EQ(mensagem.Assunto, "NF-e");
  EXPECT_EQ(mensagem.Corpo, "<b>Segue</b> a nota");
  // The plain text alternative is the HTML body with its tags removed.
  EXPECT_EQ(mensagem.CorpoAlternativo, "Segue a nota");
  EXPECT_EQ(mensagem.CC, std::vector<std::string>{"copia@example.com"});
  EXPECT_EQ(mensagem.ResponderPara, std::vector<std::string>{"vendas@example.com"});
  ASSERT_EQ(mensagem.AnexosEmMemoria.size(), 1u);
  EXPECT_EQ(mensagem.AnexosEmMemoria[0].NomeArquivo, nota.NumID() + "-nfe.xml");
  // The XML is attached from memory with the note's exact text, so the note need not have been
  // saved to a file.
  EXPECT_EQ(mensagem.AnexosEmMemoria[0].Conteudo, nota.XMLOriginal());
  const std::string pdf = pasta("pdf") + "/" + nota.NumID() + "-nfe.pdf";
  // The caller's attachments come first and the generated PDF is added after them.
  EXPECT_EQ(mensagem.Anexos, (std::vector<std::string>{pasta("boleto.pdf"), pdf}));
  EXPECT_TRUE(fs::exists(pdf));
  EXPECT_EQ(estados, (std::vector<TStatusFiscalNFe>{stNFeEmail, stIdle}));
  EXPECT_EQ(nfe_.Status(), stIdle);
}

TEST_F(Notas, BusinessRulesOfEachNote) {
  // Production notes under a configuration of the homologation environment.
  novaNota();
  novaNota([](TNFe& n) { n.Ide.nNF = 1002; });
  std::string erros;
  EXPECT_FALSE(nfe_.NotasFiscais().ValidarRegrasdeNegocios(erros));
  // Each note keeps its own message, and the joint text has to contain both, so the check must not
  // stop at the first note that fails.
  for (int i = 0; i < 2; ++i) {
    const std::string& daNota = nfe_.NotasFiscais().Items(i).ErroRegrasdeNegocios();
    EXPECT_FALSE(daNota.empty());
    EXPECT_THAT(erros, HasSubstr(daNota + "\r\n"));
  }
}

}  // namespace
}  // namespace fiscal
