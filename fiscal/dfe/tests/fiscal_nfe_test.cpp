// The NF-e component: its answer-code tests, layout and schema rules, services lookups, NFC-e QR
// codes checked against sha1sum, the contingency data key and its status.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;
using nfetest::valor;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Codes 110, 301, 302 and 303 count as confirmed just like 100 and 150, and CstatProcessado must
// agree with CstatConfirmada on every row. 135, 204 and 0 belong to neither group, so "not
// confirmed" must not be read as "cancelled".
TEST(FiscalNFe, StatusCodes) {
  const struct {
    int cStat;
    bool confirmada;
    bool cancelada;
  } cases[] = {
      {100, true, false}, {110, true, false},  {150, true, false},  {301, true, false},
      {302, true, false}, {303, true, false},  {101, false, true},  {151, false, true},
      {155, false, true}, {135, false, false}, {204, false, false}, {0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cStat);
    EXPECT_EQ(TFiscalNFe::CstatConfirmada(c.cStat), c.confirmada);
    EXPECT_EQ(TFiscalNFe::CstatProcessado(c.cStat), c.confirmada);
    EXPECT_EQ(TFiscalNFe::CstatCancelada(c.cStat), c.cancelada);
  }
}

// The exception for state 13 needs all three values together: layout 3.10, model NFC-e and state
// 13. Changing just the model to NF-e or just the layout to 4.00 turns the answer true again.
// Layouts 2.00 and 3.00 answer false.
TEST(FiscalNFe, EhAutorizacao) {
  const struct {
    TpcnVersaoDF versao;
    TpcnModeloDF modelo;
    int uf;
    bool autorizacao;
  } cases[] = {
      {ve310, moNFCe, 13, false}, {ve310, moNFe, 13, true},   {ve300, moNFe, 35, false},
      {ve400, moNFCe, 13, true},  {ve200, moNFCe, 35, false}, {ve310, moNFCe, 35, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.versao << " " << c.modelo << " " << c.uf);
    EXPECT_EQ(TFiscalNFe::EhAutorizacao(c.versao, c.modelo, c.uf), c.autorizacao);
  }
}

TEST(FiscalNFe, IdentificaSchema) {
  // The blanks around the type code are deliberate input: the code must be recognised even when
  // the element's text is padded.
  const auto evento = [](const std::string& tipo) {
    return "<envEvento><evento><infEvento><tpEvento> " + tipo + " </tpEvento></infEvento>" +
           "</evento></envEvento>";
  };
  // Two fallbacks are fixed here: a text with no known element yields schNfe, and an event of an
  // unlisted type yields schEnvCCe. When infNFe and infEvento both occur, the note wins.
  const struct {
    const char* name;
    std::string xml;
    TSchemaNFe schema;
  } cases[] = {
      {"note", "<NFe><infNFe Id=\"x\"/></NFe>", schNfe},
      {"cancellation", "<cancNFe><infCanc/></cancNFe>", schcancNFe},
      {"voiding", "<inutNFe><infInut/></inutNFe>", schInutNFe},
      {"anything else", "<consStatServ/>", schNfe},
      {"cancellation event", evento("110111"), schEnvEventoCancNFe},
      {"confirmation", evento("210200"), schEnvConfRecebto},
      {"awareness", evento("210210"), schEnvConfRecebto},
      {"unknown operation", evento("210220"), schEnvConfRecebto},
      {"operation not done", evento("210240"), schEnvConfRecebto},
      {"EPEC", evento("110140"), schEnvEPEC},
      {"correction letter", evento("110110"), schEnvCCe},
      {"any other event", evento("999999"), schEnvCCe},
      {"note inside a text that also names an event", "<infNFe/><infEvento/>", schNfe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TFiscalNFe::IdentificaSchema(c.xml), c.schema);
  }
}

TEST(FiscalNFe, SchemaFilesOfTheLayouts) {
  TFiscalNFe nfe;
  nfe.Configuracoes().Arquivos().SetPathSchemas(testsupport::schemasDir().string());
  // Read back from the configuration because the file names are appended to it directly, so it has
  // to end with a path separator.
  const std::string pasta = nfe.Configuracoes().Arquivos().PathSchemas();
  // A version without a file of its own falls back to an older one, never to a newer one: 3.50
  // gives the 3.10 file although 4.00 exists, and 3.00 gives an empty name. Sending a note and
  // receiving it share the nfe schema, while the authorization result has its own.
  const struct {
    TLayOut layout;
    double versao;
    const char* arquivo;  // "" when there is none
  } cases[] = {
      {LayNfeStatusServico, 4.00, "consStatServ_v4.00.xsd"},
      {LayNfeStatusServico, 3.50, "consStatServ_v3.10.xsd"},
      {LayNfeStatusServico, 3.00, ""},
      {LayNFeEvento, 1.00, "envEvento_v1.00.xsd"},
      {LayNfeInutilizacao, 4.00, "inutNFe_v4.00.xsd"},
      {LayNfeAutorizacao, 4.00, "nfe_v4.00.xsd"},
      {LayNfeRecepcao, 3.10, "nfe_v3.10.xsd"},
      {LayNfeRetAutorizacao, 4.00, "retEnviNFe_v4.00.xsd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arquivo);
    const std::string esperado = *c.arquivo == '\0' ? "" : pasta + c.arquivo;
    EXPECT_EQ(nfe.GerarNomeArqSchema(c.layout, c.versao), esperado);
  }
  EXPECT_EQ(nfe.NomeSchemaDoServico("NfeStatusServico"), "consStatServ");
  // The QR code address sits among the services but has no schema, so the name is empty.
  EXPECT_EQ(nfe.NomeSchemaDoServico("URL-QRCode"), "");
}

TEST(FiscalNFe, ServicesOfTheConfiguredStateOrContingencyAuthority) {
  TFiscalNFe nfe;
  TConfiguracoesNFe& config = nfe.Configuracoes();
  config.Arquivos().SetPathSchemas(testsupport::schemasDir().string());
  config.WebServices().SetUF("RS");
  // Starts at a value no layout has, so the check for 4.00 proves that the lookup wrote it. The
  // same output variables serve the later lookups, which must overwrite them.
  double versao = 0;
  std::string url, servico, acao;
  nfe.LerServicoDeParams(LayNfeStatusServico, versao, url, servico, acao);
  EXPECT_EQ(versao, 4.00);
  EXPECT_THAT(url, HasSubstr("nfe-homologacao.sefazrs.rs.gov.br"));

  // Only the emission form changes; the state stays RS, yet the address must move to the
  // contingency authority.
  config.Geral().FormaEmissao = teSVCAN;
  nfe.LerServicoDeParams(LayNfeStatusServico, versao, url, servico, acao);
  EXPECT_THAT(url, HasSubstr("hom.sefazvirtual.fazenda.gov.br"));
  config.Geral().FormaEmissao = teSVCRS;
  nfe.LerServicoDeParams(LayNfeStatusServico, versao, url, servico, acao);
  EXPECT_THAT(url, HasSubstr("nfe-homologacao.svrs.rs.gov.br"));
  EXPECT_EQ(nfe.LerVersaoDeParams(LayNfeStatusServico), "4.00") << "never the contingency place";

  config.Geral().SetModeloDF(moNFCe);
  EXPECT_EQ(nfe.GetNomeModeloDFe(), "NFCe");
  EXPECT_EQ(nfe.GetNameSpaceURI(), "http://www.portalfiscal.inf.br/nfe");
}

// Layout 3.10 forces veqr000 whatever was asked for. Layout 4.00 raises veqr000 to veqr100 and
// leaves the higher versions as they are.
TEST(FiscalNFe, QRCodeVersionFollowsTheLayout) {
  EXPECT_EQ(TFiscalNFe::AjustarVersaoQRCode(veqr200, ve310), veqr000);
  EXPECT_EQ(TFiscalNFe::AjustarVersaoQRCode(veqr000, ve400), veqr100);
  EXPECT_EQ(TFiscalNFe::AjustarVersaoQRCode(veqr100, ve400), veqr100);
  EXPECT_EQ(TFiscalNFe::AjustarVersaoQRCode(veqr200, ve400), veqr200);
}

// The SHA-1 of `texto` by the sha1sum tool, upper-cased.
std::string sha1sum(const std::string& texto) {
  const auto resultado = testsupport::runCommand({"sha1sum"}, texto);
  // A non-fatal check, since gtest's fatal assertions cannot be used in a function that returns a
  // value.
  EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
  // The tool prints the 40 hex digits followed by a file name column, which is cut off here.
  std::string hash = resultado.output.substr(0, 40);
  std::transform(hash.begin(), hash.end(), hash.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return hash;
}

std::string hex(const std::string& bytes, bool minusculas) {
  static constexpr char digitos[] = "0123456789ABCDEF";
  std::string texto;
  for (const char byte : bytes) {
    // Plain char may be signed; without this conversion a byte above 127 would give a negative
    // index into the digits. The high half comes first: 'l' is 0x6C and becomes "6C", or "6c" in
    // lower case.
    const auto c = static_cast<unsigned char>(byte);
    texto += digitos[c >> 4];
    texto += digitos[c & 15];
  }
  if (minusculas)
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return texto;
}

TEST(FiscalNFe, QRCodeHashesAgreeWithSha1sum) {
  if (!testsupport::requireProgram("sha1sum")) return;
  nfetest::TimeZoneByState fuso;
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "servicos.ini",
                         "[NFCe_SP_H]\n"
                         "URL-QRCode_1.00=https://sp.example/qr?versao=1\n"
                         "URL-QRCode_2.00=https://sp.example/qr\n"
                         "[NFCe_MG_H]\n"
                         "URL-QRCode_1.00=https://mg.example/qr\n"
                         "URL-QRCode_2.00=https://mg.example/qr?p=\n");
  const std::string chaveNormal = "35260311222333000181650010000010011123456780";
  // Differs from the normal key in the 35th digit, the emission type (9 for off-line instead of
  // 1), and in the check digit that follows from it. That digit makes version 2.00 add the day,
  // the total and the digest.
  const std::string chaveOffLine = "35260311222333000181650010000010019123456786";
  // The QR code carries the hex of these base64 characters themselves, not of the decoded bytes.
  const std::string digest = "Ylu+BUFkaQ2e3TYA9VjQN+F/6Nw=";
  const std::string data = "2026-03-10T14:03:09-03:00";
  const DateTime emissao = momento(2026, 3, 10, 14, 3, 9);

  const struct {
    const char* name;
    bool servicosDeTeste;
    TpcnTipoAmbiente ambiente;
    TpcnVersaoQrCode versao;
    // The state selects the section of the services table and also the case of the hex digits:
    // lower for 35, upper for 31.
    int uf;
    std::string chave;
    // Padded with blanks in one case, which must not reach the address; when empty, the cDest
    // parameter is left out altogether.
    std::string destinatario;
    // The joining text depends on what the table holds: "?p=" is added unless already there, and
    // version 1.00 continues with "&" after an existing query or with "?" otherwise.
    std::string url;         // the address before the parameters
    std::string parametros;  // the text hashed before token and CSC
    // Version 2.00 writes the identifier as configured, "7", while 1.00 pads it to six digits,
    // "000007".
    std::string token;
  } cases[] = {
      {"2.00 on-line", true, taHomologacao, veqr200, 35, chaveNormal, "",
       "https://sp.example/qr?p=", chaveNormal + "|2|2|", "7"},
      {"2.00 off-line, lower-case state", true, taHomologacao, veqr200, 35, chaveOffLine, "",
       "https://sp.example/qr?p=", chaveOffLine + "|2|2|10|125.00|" + hex(digest, true) + "|", "7"},
      {"2.00 off-line, upper-case state", true, taHomologacao, veqr200, 31, chaveOffLine, "",
       "https://mg.example/qr?p=", chaveOffLine + "|2|2|10|125.00|" + hex(digest, false) + "|",
       "7"},
      {"1.00 with recipient", true, taHomologacao, veqr100, 35, chaveNormal, " 12345678909 ",
       "https://sp.example/qr?versao=1&",
       "chNFe=" + chaveNormal + "&nVersao=100&tpAmb=2&cDest=12345678909&dhEmi=" + hex(data, true) +
           "&vNF=125.00&vICMS=22.50&digVal=" + hex(digest, true) + "&cIdToken=",
       "000007"},
      {"1.00 without recipient", true, taHomologacao, veqr000, 31, chaveNormal, "",
       "https://mg.example/qr?",
       "chNFe=" + chaveNormal + "&nVersao=100&tpAmb=2&dhEmi=" + hex(data, false) +
           "&vNF=125.00&vICMS=22.50&digVal=" + hex(digest, false) + "&cIdToken=",
       "000007"},
      {"2.00 of the built-in table", false, taProducao, veqr200, 35, chaveNormal, "",
       "https://www.nfce.fazenda.sp.gov.br/qrcode?p=", chaveNormal + "|2|1|", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFiscalNFe nfe;
    TConfiguracoesNFe& config = nfe.Configuracoes();
    if (c.servicosDeTeste) config.Arquivos().SetIniServicos((dir / "servicos.ini").string());
    config.Arquivos().SetPathSchemas(testsupport::schemasDir().string());
    config.Geral().SetCSC("A1B2C3D4E5F6");
    config.Geral().SetIdCSC("7");
    config.Geral().VersaoQRCode = c.versao;
    const std::string qrCode = nfe.GetURLQRCode(c.uf, c.ambiente, c.chave, c.destinatario, emissao,
                                                valor("125"), valor("22.5"), digest, 4.00);
    // The security code enters the hash but must not appear in the address, so it is missing from
    // the expected text below. The separator before the hash is not hashed either.
    const std::string hash = sha1sum(c.parametros + c.token + "A1B2C3D4E5F6");
    std::string esperado = c.url;
    esperado += c.parametros;
    esperado += c.token;
    esperado += c.versao == veqr200 ? "|" : "&cHashQRCode=";
    esperado += hash;
    EXPECT_EQ(qrCode, esperado);
  }
}

TEST(FiscalNFe, QRCodeNeedsTheSecurityCode) {
  TFiscalNFe nfe;
  TGeralConfNFe& geral = nfe.Configuracoes().Geral();
  // Captures by reference, so every check below runs the call again with the settings of that
  // moment.
  const auto qrCode = [&] {
    return nfe.GetURLQRCode(35, taProducao, "35260311222333000181650010000010011123456780", "",
                            momento(2026, 3, 10), valor("1"), valor("0"), "AA==", 4.00);
  };
  EXPECT_THAT(qrCode, ThrowsMessage<EFiscalNFeException>("CSC não configurado"));
  geral.SetCSC("A1B2");
  EXPECT_THAT(qrCode, ThrowsMessage<EFiscalNFeException>("CSC não configurado"))
      << "no token identifier";
  geral.SetIdCSC("1");
  // A code made of blanks counts as missing, even with the identifier now set.
  geral.SetCSC("   ");
  EXPECT_THAT(qrCode, ThrowsMessage<EFiscalNFeException>("CSC não configurado"));
}

// The modulo-11 check digit of the contingency key, computed here on its own.
char digitoContingencia(const std::string& chave35) {
  // Weights run from 2 to 9 and start over, counted from the right. For
  // 33044778899000143000000000125001210 the sum is 411, the remainder by 11 is 4, and the digit is
  // 11 - 4 = 7. Remainders 0 and 1 give 0, as 11 and 10 would not fit one digit.
  const std::string pesos = "43298765432987654329876543298765432";
  int soma = 0;
  for (std::size_t i = 0; i < 35; ++i)
    soma += (chave35[i] - '0') * (pesos[i] - '0');
  const int resto = soma % 11;
  return static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
}

TEST(FiscalNFe, ContingencyKey) {
  const struct {
    const char* name;
    std::function<void(TNFe&)> ajuste;
    // In order: state (2 digits), emission type (1), recipient's document (14), total in cents
    // (14), ICMS flag (1), ICMS-ST flag (1) and day of issue (2). A flag is 1 when the value is
    // present and 2 when not, so "1210" ends a key with ICMS, without ICMS-ST, on day 10.
    std::string chave35;
  } cases[] = {
      {"outgoing to Rio de Janeiro", {}, "33044778899000143000000000125001210"},
      {"foreign recipient",
       [](TNFe& n) {
         // A foreign recipient gives state 99 and a document of fourteen zeros; the foreign
         // identifier does not enter the key.
         n.Dest.EnderDest.UF = "EX";
         n.Dest.idEstrangeiro = "AB123";
       },
       "99000000000000000000000000125001210"},
      {"punctuated CNPJ, security paper",
       [](TNFe& n) {
         n.Dest.CNPJCPF = "44.778.899/0001-43";
         n.Ide.tpEmis = teFSDA;
       },
       "33544778899000143000000000125001210"},
      {"incoming note, CPF, ICMS-ST, no ICMS",
       [](TNFe& n) {
         n.Ide.tpNF = tnEntrada;
         // Punctuation is dropped and the eleven digits are padded on the left to 00012345678909.
         n.Dest.CNPJCPF = "123.456.789-09";
         n.Total.ICMSTot.vICMS = {};
         n.Total.ICMSTot.vST = valor("1");
         // The third decimal is rounded, not cut: 1234567.895 becomes 1234567.90 and enters as
         // 00000123456790.
         n.Total.ICMSTot.vNF = valor("1234567.895");
         n.Ide.dEmi = momento(2026, 3, 5);
         n.Ide.tpEmis = teSVCRS;
       },
       "35700012345678909000001234567902105"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    if (c.ajuste) c.ajuste(nfe);
    // The check digit helper reads exactly 35 characters, so a mistyped key must stop the test
    // before it gets there.
    ASSERT_EQ(c.chave35.size(), 35u);
    EXPECT_EQ(TFiscalNFe::GerarChaveContingencia(nfe), c.chave35 + digitoContingencia(c.chave35));
  }
}

TEST(FiscalNFe, StatusChangesAreAnnounced) {
  TFiscalNFe nfe;
  std::vector<TStatusFiscalNFe> vistos;
  // Reads the status from inside the callback, which requires the new value to be stored before
  // the announcement.
  nfe.OnStatusChange = [&](TFiscalNFe& c) { vistos.push_back(c.Status()); };
  // A new component is already idle, so this call must stay silent, as must the repeated one
  // below: four calls, two announcements.
  nfe.SetStatus(stIdle);
  nfe.SetStatus(stNFeStatusServico);
  nfe.SetStatus(stNFeStatusServico);
  nfe.SetStatus(stIdle);
  EXPECT_EQ(vistos, (std::vector<TStatusFiscalNFe>{stNFeStatusServico, stIdle}));
}

}  // namespace
}  // namespace fiscal
