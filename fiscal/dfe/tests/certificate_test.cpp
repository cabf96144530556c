/*
 * Drives the TDFeSSL facade with generated test certificates: loading from a PKCS#12 file, from
 * bytes or from a store folder, then certificate data, digests, signatures and the CNPJ check. A
 * test picks the crypto library, sets the source and password, and then loads explicitly or
 * through the first getter that needs the certificate; a later change of those settings unloads
 * it. Several expected values come from the openssl command-line tool, which must be on the path.
 * The certificate files are shared between the tests, and the signature test also writes its work
 * files into their directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/dfe/dfe_openssl.h"
#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/openssl_handles.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "testsupport/process.h"

namespace {

using fiscal::EFiscalDFeException;
using testing::HasSubstr;
using testing::ThrowsMessage;

// A failure to make the certificates is reported in each test that asks for them. ADD_FAILURE
// doesn't stop the test, so the failures that follow from it appear after the real cause.
const dfetest::TestCertificates& certs() {
  const auto& c = dfetest::certificates();
  if (!c.error.empty()) ADD_FAILURE() << "test certificates: " << c.error;
  return c;
}

// A facade on the OpenSSL strategy with the PKCS#12 file and password of the configuration.
void configurePfx(fiscal::TDFeSSL& ssl, const std::string& path, const std::string& password) {
  ssl.SetSSLCryptLib(fiscal::cryOpenSSL);
  ssl.SetArquivoPFX(path);
  ssl.SetSenha(password);
}

// A facade on the store: serial number and password, the store folder of the test set.
void configureStore(fiscal::TDFeSSL& ssl, const std::string& serial, const std::string& password) {
  ssl.SetSSLCryptLib(fiscal::cryWinCrypt);
  ssl.PastaCertificados = certs().store.string();
  // Setting a serial number empties PKCS#12 data set before it, so a test that wants both must set
  // the bytes afterwards.
  ssl.SetNumeroSerie(serial);
  ssl.SetSenha(password);
}

// Gives the tool's standard output. A non-zero exit code is recorded with the tool's error text,
// but the output is still returned and the caller carries on with it.
std::string opensslOutput(const std::vector<std::string>& arguments) {
  const auto result = testsupport::runCommand(arguments);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  return result.output;
}

TEST(CertificateLoading, ReadsTheDataOfAnA1FromItsPkcs12File) {
  const auto& c = certs();
  fiscal::TDFeSSL ssl;
  configurePfx(ssl, c.validPfx.string(), dfetest::kPassword);
  ssl.CarregarCertificado();

  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.CertNumeroSerie(), dfetest::kValidSerial);
  EXPECT_EQ(ssl.CertCNPJ(), dfetest::kCnpj);
  // The common name is "EMPRESA EMITENTE LTDA:11222333000181": the part before the colon is the
  // company name, and the CNPJ getter gives the digits after it.
  EXPECT_EQ(ssl.CertRazaoSocial(), "EMPRESA EMITENTE LTDA");
  // Shorter than the issuer's common name, "AC TESTE RFB v5", which the issuer name below still
  // has in full.
  EXPECT_EQ(ssl.CertCertificadora(), "AC TESTE");
  EXPECT_EQ(ssl.CertSubjectName(),
            "C=BR, O=ICP-Brasil, OU=Certificado PJ A1, CN=EMPRESA EMITENTE LTDA:11222333000181");
  EXPECT_EQ(ssl.CertIssuerName(), "C=BR, O=ICP-Brasil, CN=AC TESTE RFB v5");
  // Loading through this strategy leaves the type unknown, even though the subject says A1; the
  // store strategies report tpcA1 for a loaded certificate.
  EXPECT_EQ(ssl.CertTipo(), fiscal::tpcDesconhecido);
  // The file's bytes become the configuration's PKCS#12 data.
  EXPECT_EQ(ssl.DadosPFX(), testsupport::readFile(c.validPfx));

  // Thumbprint, end of validity and DER agree with the openssl tool.
  std::string fingerprint = opensslOutput(
      {"openssl", "x509", "-in", c.validPem.string(), "-noout", "-fingerprint", "-sha1"});
  // The tool prints a label, "=", pairs of hex digits parted by colons, and a newline. Cutting
  // after "=" and dropping colons and newline turns "=AB:CD\n" into "ABCD", the form ThumbPrint
  // has.
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  fingerprint.erase(std::remove_if(fingerprint.begin(), fingerprint.end(),
                                   [](char ch) { return ch == ':' || ch == '\n'; }),
                    fingerprint.end());
  EXPECT_EQ(ssl.DadosCertificado().ThumbPrint, fingerprint);
  const std::string der =
      opensslOutput({"openssl", "x509", "-in", c.validPem.string(), "-outform", "DER"});
  // Decoded first, so that raw bytes are compared and the layout of the base64 text doesn't
  // matter.
  EXPECT_EQ(fiscal::ossl::base64Decode(ssl.DadosCertificado().DERBase64), der);
  const std::string endDate =
      opensslOutput({"openssl", "x509", "-in", c.validPem.string(), "-noout", "-enddate"});
  const auto end = ssl.CertDataVenc().parts();
  // Only the year is compared. The blank before it and " GMT" after it tie the match to the year's
  // place at the end of the tool's date.
  EXPECT_THAT(endDate, HasSubstr(" " + std::to_string(end.year) + " GMT"));
}

// There is no explicit load here: the serial number getter has to find the entry in the folder,
// open it with the password and load it. That is why CertificadoLido is checked after the getter
// and not before.
TEST(CertificateLoading, SelectsFromTheStoreFolderBySerialNumber) {
  const auto& c = certs();
  const struct {
    const char* name;
    const char* serial;
    const char* cnpj;
    const char* razaoSocial;
  } cases[] = {
      {"CNPJ in the common name", dfetest::kValidSerial, dfetest::kCnpj, "EMPRESA EMITENTE LTDA"},
      // Legacy PKCS#12 encryption; the CNPJ only in the ICP-Brasil otherName.
      {"CNPJ in the alternative name", dfetest::kExpiredSerial, "44778899000143",
       "EMPRESA ANTIGA LTDA"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    fiscal::TDFeSSL ssl;
    configureStore(ssl, row.serial, dfetest::kPassword);
    EXPECT_EQ(ssl.CertNumeroSerie(), row.serial);  // loads on demand
    EXPECT_TRUE(ssl.CertificadoLido());
    EXPECT_EQ(ssl.CertCNPJ(), row.cnpj);
    EXPECT_EQ(ssl.CertRazaoSocial(), row.razaoSocial);
    // The store entry's PKCS#12 bytes have to be available from the crypto class once the
    // certificate is loaded.
    EXPECT_FALSE(ssl.SSLCryptClass().CertPFXData().empty());
  }
  (void)c;
}

TEST(CertificateLoading, RefusalsCarryTheirMessages) {
  const auto& c = certs();
  // A path in the test directory at which no file is expected, to reach the branches for a missing
  // file.
  const std::string missing = (c.dir / "nenhum.pfx").string();
  const struct {
    const char* name;
    std::function<void(fiscal::TDFeSSL&)> configure;
    const char* message;
  } cases[] = {
      {"wrong password", [&](auto& s) { configurePfx(s, c.validPfx.string(), "errada"); },
       "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"},
      {"damaged file",
       [&](auto& s) {
         // The path leads nowhere, so the loader falls back to the bytes, and these can't be
         // parsed. The same path without bytes gives the "não encontrado" message of the next row.
         configurePfx(s, missing, dfetest::kPassword);
         s.SetDadosPFX("not a pkcs#12 file");
       },
       "Provavelmente a senha está errada\r\nd2i_PKCS12_bio: "},
      {"missing file, no data", [&](auto& s) { configurePfx(s, missing, dfetest::kPassword); },
       "não encontrado, e DadosPFX não informado"},
      {"nothing configured", [](auto& s) { s.SetSSLCryptLib(fiscal::cryOpenSSL); },
       "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\""},
      {"serial number on the OpenSSL strategy",
       [](auto& s) {
         // This strategy takes the certificate from a file or from bytes only; a serial number by
         // itself is refused with a message that names the library.
         s.SetSSLCryptLib(fiscal::cryOpenSSL);
         s.SetNumeroSerie(dfetest::kValidSerial);
       },
       "A biblioteca de criptografia OpenSSL (CRYPTLIB 1) não carrega o certificado pelo "
       "número de série."},
      {"serial number not in the store",
       [](auto& s) { configureStore(s, "FFEE", dfetest::kPassword); },
       "Certificado \"FFEE\" não encontrado!"},
      // Every file of the store opens only with its own password.
      {"store with a wrong password",
       [](auto& s) { configureStore(s, dfetest::kValidSerial, "errada"); },
       "Certificado \"1A2B3C4D5E6F\" não encontrado!"},
      {"no crypto strategy", [](auto&) {},
       "Nenhuma biblioteca de segurança configurada (SSLLIB). Verifique a configuração da "
       "empresa."},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    fiscal::TDFeSSL ssl;
    row.configure(ssl);
    // Without a strategy the row is tested through a signing call, the last argument of CalcHash
    // being true. The other rows are tested through the load itself.
    if (ssl.SSLCryptLib() == fiscal::cryNone) {
      EXPECT_THAT([&] { ssl.CalcHash("abc", fiscal::dgstSHA1, fiscal::outHexa, true); },
                  ThrowsMessage<EFiscalDFeException>(HasSubstr(row.message)));
    } else {
      EXPECT_THAT([&] { ssl.CarregarCertificado(); },
                  ThrowsMessage<EFiscalDFeException>(HasSubstr(row.message)));
      // A refused load must not leave a half-read certificate marked as loaded.
      EXPECT_FALSE(ssl.CertificadoLido());
    }
  }
}

TEST(CertificateLoading, Pkcs12DataIsUsedWhenTheFileIsMissingAndTheFileWinsOverData) {
  const auto& c = certs();
  fiscal::TDFeSSL ssl;
  configurePfx(ssl, (c.dir / "nenhum.pfx").string(), dfetest::kPassword);
  // The configured file doesn't exist, so the certificate can only have come from these bytes.
  ssl.SetDadosPFX(testsupport::readFile(c.validPfx));
  EXPECT_EQ(ssl.CertNumeroSerie(), dfetest::kValidSerial);

  fiscal::TDFeSSL other;
  configurePfx(other, c.validPfx.string(), dfetest::kPassword);
  // File and bytes hold different certificates, so the serial number read next tells which source
  // was used: the valid one is in the file, the expired one in the bytes.
  other.SetDadosPFX(testsupport::readFile(c.expiredPfx));
  EXPECT_EQ(other.CertNumeroSerie(), dfetest::kValidSerial);
}

TEST(CertificateLoading, ExpiredCertificateIsRefusedForSending) {
  const auto& c = certs();
  fiscal::TDFeSSL ssl;
  configurePfx(ssl, c.expiredPfx.string(), dfetest::kPassword);
  // Reading the data of an expired certificate works; the refusal comes only from the separate
  // validity check, which compares the end date with the moment passed in.
  const auto end = ssl.CertDataVenc().parts();
  EXPECT_EQ(end, (fiscal::DateTimeParts{2021, 1, 1, 12, 0, 0, 0}));
  EXPECT_THAT(
      [&] { fiscal::VerificarValidadeCertificado(ssl, fiscal::SystemClock().now()); },
      ThrowsMessage<EFiscalDFeException>("Data de Validade do Certificado já expirou: 01/01/2021"));
  // 23:00 on 31/12/2020 is 13 hours before the end at 12:00 on 01/01/2021, so the same certificate
  // is accepted.
  EXPECT_NO_THROW(fiscal::VerificarValidadeCertificado(
      ssl, *fiscal::DateTime::fromParts({2020, 12, 31, 23, 0, 0, 0})));
}

TEST(CertificateLoading, ChangingTheCertificateSettingsUnloadsIt) {
  const auto& c = certs();
  // Each row changes one setting of a loaded facade, so a setter that forgets to unload fails
  // under its own name.
  const struct {
    const char* name;
    std::function<void(fiscal::TDFeSSL&)> change;
  } cases[] = {
      {"password", [](auto& s) { s.SetSenha("outra"); }},
      {"file", [](auto& s) { s.SetArquivoPFX("outro.pfx"); }},
      {"data", [](auto& s) { s.SetDadosPFX("outros bytes"); }},
      {"serial number", [](auto& s) { s.SetNumeroSerie("01"); }},
      {"crypto library", [](auto& s) { s.SetSSLCryptLib(fiscal::cryWinCrypt); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    fiscal::TDFeSSL ssl;
    configurePfx(ssl, c.validPfx.string(), dfetest::kPassword);
    ssl.CarregarCertificado();
    row.change(ssl);
    // Checked directly after the change. A certificate getter in between could load again on
    // demand and hide the result.
    EXPECT_FALSE(ssl.CertificadoLido());
  }
}

// The certificate store of the Windows choices: PKCS#12 bytes first, else (without a file) the
// serial number in the store folder, else the PKCS#12 file.
TEST(CertificateStore, LoadsInItsOrderAndNamesWhatIsMissing) {
  const auto& c = certs();
  const std::string missing = (c.dir / "nenhum.pfx").string();
  const struct {
    const char* name;
    fiscal::TSSLCryptLib library;
    std::function<void(fiscal::TDFeSSL&)> configure;
    std::string loaded;  // serial number loaded; empty when refused
    // Compared as a whole, unlike the partial matches in RefusalsCarryTheirMessages, so a change
    // of wording or punctuation fails here.
    std::string message;
  } cases[] = {
      {"bytes and serial: the bytes win", fiscal::cryWinCrypt,
       [&](auto& s) {
         // The serial number comes first because setting it would empty the bytes. Both sources
         // are then present, and loading the expired certificate proves that the bytes were used.
         s.SetNumeroSerie(dfetest::kValidSerial);
         s.SetDadosPFX(testsupport::readFile(c.expiredPfx));
       },
       dfetest::kExpiredSerial, ""},
      {"bytes alone under CAPICOM", fiscal::cryCapicom,
       [&](auto& s) { s.SetDadosPFX(testsupport::readFile(c.validPfx)); }, dfetest::kValidSerial,
       ""},
      {"serial in lower case with blanks", fiscal::cryWinCrypt,
       [](auto& s) { s.SetNumeroSerie(" 1a2b 3c4d 5e6f "); }, dfetest::kValidSerial, ""},
      {"file and serial: the file", fiscal::cryWinCrypt,
       [&](auto& s) {
         // The serial number names the valid entry of the store and the file holds the expired
         // certificate, so the loaded serial shows that the file was preferred.
         s.SetNumeroSerie(dfetest::kValidSerial);
         s.SetArquivoPFX(c.expiredPfx.string());
       },
       dfetest::kExpiredSerial, ""},
      {"unknown serial", fiscal::cryWinCrypt, [](auto& s) { s.SetNumeroSerie("FFEE"); }, "",
       "Certificado \"FFEE\" não encontrado!"},
      {"nothing configured", fiscal::cryWinCrypt, [](auto&) {}, "",
       "DadosPFX, ArquivoPFX ou NumeroSerie não especificados !"},
      {"missing file", fiscal::cryCapicom, [&](auto& s) { s.SetArquivoPFX(missing); }, "",
       "Arquivo: " + missing + " não encontrado"},
      {"bytes that are no PKCS#12", fiscal::cryWinCrypt,
       [](auto& s) { s.SetDadosPFX("not a pkcs#12 file"); }, "",
       "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
      {"wrong password", fiscal::cryWinCrypt,
       [&](auto& s) {
         s.SetDadosPFX(testsupport::readFile(c.validPfx));
         // Replaces the good password that the loop sets before it runs the row.
         s.SetSenha("errada");
       },
       "", "PFXDataToCertContextWinApi: Senha informada está errada"},
      {"PKCS#12 without the private key", fiscal::cryWinCrypt,
       [&](auto& s) { s.SetArquivoPFX(c.certOnlyPfx.string()); }, "",
       "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada."},
      {"PKCS#12 without a certificate", fiscal::cryWinCrypt,
       [&](auto& s) { s.SetArquivoPFX(c.keyOnlyPfx.string()); }, "",
       "Certificado Digital não encontrado!"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    fiscal::TDFeSSL ssl;
    ssl.SetSSLCryptLib(row.library);
    ssl.PastaCertificados = c.store.string();
    ssl.SetSenha(dfetest::kPassword);
    // Runs last, so that a row can override the password and add its sources to an otherwise
    // finished facade.
    row.configure(ssl);
    if (row.loaded.empty()) {
      EXPECT_THAT([&] { ssl.CarregarCertificado(); },
                  ThrowsMessage<EFiscalDFeException>(row.message));
      EXPECT_FALSE(ssl.CertificadoLido());
    } else {
      ssl.CarregarCertificado();
      EXPECT_TRUE(ssl.CertificadoLido());
      EXPECT_EQ(ssl.CertNumeroSerie(), row.loaded);
      // A certificate loaded through the store strategies is reported as A1, whether it came from
      // bytes, a file or the folder.
      EXPECT_EQ(ssl.CertTipo(), fiscal::tpcA1);
    }
  }
}

TEST(CertificateStore, GivesTheDataOfTheStoreEntry) {
  const auto& c = certs();
  fiscal::TDFeSSL ssl;
  configureStore(ssl, dfetest::kValidSerial, dfetest::kPassword);
  ssl.CarregarCertificado();
  // The entry's own bytes go to the HTTP client; the configuration's PKCS#12 data stay empty.
  EXPECT_EQ(ssl.SSLCryptClass().CertPFXData(), testsupport::readFile(c.store / "empresa.pfx"));
  EXPECT_EQ(ssl.DadosPFX(), "");

  const std::string tool = opensslOutput({"openssl", "x509", "-in", c.validPem.string(), "-noout",
                                          "-serial", "-fingerprint", "-sha1"});
  // Skips the 12 characters of "Fingerprint=". One run of the tool prints both the serial line and
  // the fingerprint line, so the search has to find the right label first.
  std::string thumbprint = tool.substr(tool.find("Fingerprint=") + 12);
  std::erase_if(thumbprint, [](char ch) { return ch == ':' || ch == '\n'; });
  // The label in front and the newline behind make this a match of the whole serial number, not of
  // a part of it.
  EXPECT_THAT(tool, HasSubstr("serial=" + ssl.DadosCertificado().NumeroSerie + "\n"));
  EXPECT_EQ(ssl.DadosCertificado().ThumbPrint, thumbprint);

  // The list holds every entry that opens with the password, type unknown.
  ssl.LerCertificadosStore();
  std::vector<std::string> listed;
  for (int i = 0; i < ssl.ListaCertificados().Count(); ++i) {
    EXPECT_EQ(ssl.ListaCertificados().GetObject(i).Tipo, fiscal::tpcDesconhecido);
    listed.push_back(ssl.ListaCertificados().GetObject(i).NumeroSerie);
  }
  // The order counts, as the selection callback answers with an index into this list: 0 is the
  // expired certificate and 1 the valid one.
  EXPECT_EQ(listed, (std::vector<std::string>{dfetest::kExpiredSerial, dfetest::kValidSerial}));
}

TEST(CertificateStore, SelectionGoesThroughTheCallbackOfTheUserInterface) {
  const auto& c = certs();
  const struct {
    const char* name;
    fiscal::TSSLCryptLib library;
    // The index the user picks; nullopt stands for closing the dialog without a choice.
    std::optional<int> choice;
    const char* title;
    const char* text;
    std::string answer;
  } cases[] = {
      {"Windows store, second entry", fiscal::cryWinCrypt, 1, "Selecione um Certificado",
       "Selecione o Certificado que deseja utilizar:", dfetest::kValidSerial},
      {"CAPICOM, first entry", fiscal::cryCapicom, 0, "Certificado(s) Digital(is) disponível(is)",
       "Selecione o Certificado Digital para uso no aplicativo", dfetest::kExpiredSerial},
      {"cancelled", fiscal::cryWinCrypt, std::nullopt, "Selecione um Certificado",
       "Selecione o Certificado que deseja utilizar:", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    fiscal::TDFeSSL ssl;
    ssl.SetSSLCryptLib(row.library);
    ssl.PastaCertificados = c.store.string();
    ssl.SetSenha(dfetest::kPassword);
    std::string title, text;
    int offered = 0;
    // Stands in for the dialog: it records what it was shown and answers with the row's choice. It
    // captures locals by reference, which works because it is called while SelecionarCertificado
    // runs.
    ssl.OnSelecionarCertificado = [&](const std::string& t, const std::string& x,
                                      const fiscal::TListaCertificados& list) {
      title = t;
      text = x;
      offered = list.Count();
      return row.choice;
    };
    EXPECT_EQ(ssl.SelecionarCertificado(), row.answer);
    EXPECT_EQ(title, row.title);
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(offered, 2);
    // A choice also becomes the configured serial number and loads the certificate. After a cancel
    // the serial number is still empty and nothing is loaded.
    EXPECT_EQ(ssl.NumeroSerie(), row.answer);
    EXPECT_EQ(ssl.CertificadoLido(), !row.answer.empty());
  }

  // With no callback set there is nobody to ask, so the call throws instead of returning an empty
  // serial number as a cancel does.
  fiscal::TDFeSSL headless;
  headless.SetSSLCryptLib(fiscal::cryWinCrypt);
  EXPECT_THAT([&] { headless.SelecionarCertificado(); },
              ThrowsMessage<EFiscalDFeException>(
                  "\"SelecionarCertificado\" não suportado em: TDFeOpenSSLStore"));
}

TEST(SecurityFacade, KeepsSettingsAsConfigured) {
  fiscal::TDFeSSL ssl;
  ssl.SetDadosPFX("bytes");
  // The blanks are removed and the letters made upper case, so " 1a 2b3c " is kept as "1A2B3C".
  // The bytes set just before are dropped, as the next lines check.
  ssl.SetNumeroSerie(" 1a 2b3c ");
  EXPECT_EQ(ssl.NumeroSerie(), "1A2B3C");
  EXPECT_EQ(ssl.DadosPFX(), "");

  ssl.SetSenha("minha senha");
  EXPECT_EQ(ssl.Senha(), "minha senha");

  EXPECT_THAT(
      [&] { ssl.SetSSLXmlSignLib(fiscal::xsXmlSec); },
      ThrowsMessage<EFiscalDFeException>(HasSubstr("Suporte a \"xsXmlSec\" foi desativado")));
  // The refused choice must leave the setting as it was.
  EXPECT_EQ(ssl.SSLXmlSignLib(), fiscal::xsNone);
  std::string message;
  // Without a signature library the check throws; it doesn't return false, which a caller could
  // take for a bad signature.
  EXPECT_THROW(ssl.VerificarAssinatura("<a/>", message), EFiscalDFeException);
}

// Checks the mapping both ways: a preset gives its crypto, HTTP and signing choices, and those
// three lead back to the same preset. This needs the triples to differ from one another.
TEST(SecurityFacade, LibraryPresetsAndTheirTriples) {
  const struct {
    fiscal::TSSLLib preset;
    fiscal::TSSLLibTriple triple;
  } cases[] = {
      {fiscal::libNone, {fiscal::cryNone, fiscal::httpNone, fiscal::xsNone}},
      {fiscal::libOpenSSL, {fiscal::cryOpenSSL, fiscal::httpOpenSSL, fiscal::xsLibXml2}},
      {fiscal::libCapicom, {fiscal::cryCapicom, fiscal::httpWinINet, fiscal::xsMsXmlCapicom}},
      {fiscal::libCapicomDelphiSoap,
       {fiscal::cryCapicom, fiscal::httpIndy, fiscal::xsMsXmlCapicom}},
      {fiscal::libWinCrypt, {fiscal::cryWinCrypt, fiscal::httpWinHttp, fiscal::xsLibXml2}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.preset);
    const auto triple = fiscal::SSLLibPreset(row.preset);
    EXPECT_EQ(triple.crypt, row.triple.crypt);
    EXPECT_EQ(triple.http, row.triple.http);
    EXPECT_EQ(triple.xmlSign, row.triple.xmlSign);
    EXPECT_EQ(fiscal::SSLLibOfTriple(row.triple), row.preset);
  }
  // Each part is valid by itself, but libWinCrypt goes with httpWinHttp, so this mix fits no
  // preset and is reported as custom.
  EXPECT_EQ(fiscal::SSLLibOfTriple({fiscal::cryWinCrypt, fiscal::httpOpenSSL, fiscal::xsLibXml2}),
            fiscal::libCustom);
}

TEST(SecurityFacade, DigestsAndSignatures) {
  const auto& c = certs();
  fiscal::TDFeSSL ssl;
  configurePfx(ssl, c.validPfx.string(), dfetest::kPassword);
  // The digests of "abc" are well-known test vectors, so the expected values don't depend on the
  // code under test. The rows also cover upper-case hex and base64 output.
  const struct {
    fiscal::TSSLDgst digest;
    fiscal::TSSLHashOutput output;
    const char* expected;
  } cases[] = {
      {fiscal::dgstSHA1, fiscal::outHexa, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {fiscal::dgstSHA256, fiscal::outBase64, "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {fiscal::dgstMD5, fiscal::outHexa, "900150983CD24FB0D6963F7D28E17F72"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(ssl.CalcHash("abc", row.digest, row.output), row.expected);
  }
  const std::string digest = ssl.CalcHash("abc", fiscal::dgstSHA1, fiscal::outBinary);
  EXPECT_TRUE(ssl.ValidarHash("abc", fiscal::dgstSHA1, digest));
  // The digest must be the whole text compared, not a part of it.
  EXPECT_FALSE(ssl.ValidarHash("abc", fiscal::dgstSHA1, "x" + digest));
  EXPECT_FALSE(ssl.ValidarHash("abc", fiscal::dgstSHA1, digest + digest));
  EXPECT_FALSE(ssl.ValidarHash("abc", fiscal::dgstSHA1, digest.substr(1)));
  // Empty input is an error, although a digest of zero bytes exists. An empty expected digest is
  // refused in the same way, not treated as a mismatch.
  EXPECT_THAT([&] { ssl.CalcHash("", fiscal::dgstSHA1); },
              ThrowsMessage<EFiscalDFeException>("Stream vazio"));
  EXPECT_THAT([&] { ssl.ValidarHash("abc", fiscal::dgstSHA1, ""); },
              ThrowsMessage<EFiscalDFeException>("Hash vazio"));

  // The signature verifies with the openssl tool and with the certificate's public key.
  const std::string signature =
      ssl.CalcHash("conteudo", fiscal::dgstSHA256, fiscal::outBinary, true);
  EXPECT_TRUE(ssl.ValidarHash("conteudo", fiscal::dgstSHA256, signature, true));
  // The same signature over other content must fail, which shows that the content takes part in
  // the check.
  EXPECT_FALSE(ssl.ValidarHash("alterado", fiscal::dgstSHA256, signature, true));
  testsupport::writeFile(c.dir / "sig.bin", signature);
  // Has to hold exactly the bytes that were signed; even an added newline would make the tool
  // reject the signature.
  testsupport::writeFile(c.dir / "data.txt", "conteudo");
  // The public key is taken from the PEM certificate by the tool, so the check doesn't use the
  // facade's own view of the key.
  const auto pubkey =
      testsupport::runCommand({"openssl", "x509", "-in", c.validPem.string(), "-noout", "-pubkey"});
  testsupport::writeFile(c.dir / "pub.pem", pubkey.output);
  const auto verify = testsupport::runCommand(
      {"openssl", "dgst", "-sha256", "-verify", (c.dir / "pub.pem").string(), "-signature",
       (c.dir / "sig.bin").string(), (c.dir / "data.txt").string()});
  // The tool exits with 0 only when the signature verifies.
  EXPECT_EQ(verify.exitCode, 0) << verify.output << verify.errors;
}

// A document passes when its CNPJ has the same first eight digits as the certificate's.
// 11222333/0002-62 shares 11222333 with 11222333/0001-81 and is accepted, punctuation and all;
// 44778899000143 is well formed but belongs to another company. 11222333000182 has the right first
// digits and is still refused, because its check digits are wrong.
TEST(SecurityFacade, DocumentCnpjMustBelongToTheCertificateCompany) {
  const auto& c = certs();
  fiscal::TDFeSSL ssl;
  configurePfx(ssl, c.validPfx.string(), dfetest::kPassword);
  const struct {
    const char* document;
    const char* error;  // empty: accepted
  } cases[] = {
      {"11222333000181", ""},
      {"11.222.333/0002-62", ""},  // another establishment of the same company
      {"123.456.789-09", ""},      // a CPF is not checked
      {"44778899000143", "O CNPJ do Documento é diferente do CNPJ do Certificado Digital"},
      {"11222333000182", "Erro CNPJ Documento: "},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.document);
    // The empty text picks the branch in which the call must not throw. The other rows match part
    // of the message, since "Erro CNPJ Documento: " is followed by further detail.
    if (std::string(row.error).empty()) {
      EXPECT_NO_THROW(ssl.ValidarCNPJCertificado(row.document));
    } else {
      EXPECT_THAT([&] { ssl.ValidarCNPJCertificado(row.document); },
                  ThrowsMessage<EFiscalDFeException>(HasSubstr(row.error)));
    }
  }
}

}  // namespace
