/*
 * Builds a small certificate authority and the certificates derived from it by running the openssl
 * command step by step in a temporary folder. Later steps read files that earlier ones wrote, so
 * their order matters: authority first, then key and request, signed certificate and PKCS#12 file.
 * The first failing command leaves its text in the error field, which turns the remaining commands
 * into no-ops.
 */
#include "fiscal/dfe/tests/test_certificates.h"

#include <vector>

#include "testsupport/process.h"

namespace dfetest {
namespace {

// Does nothing once an error is recorded, so make can list its commands without testing each
// result and the first cause is kept. The error starts with the second argument, the openssl
// subcommand, as in "x509: ...", so at least two arguments are needed.
bool run(TestCertificates& c, const std::vector<std::string>& arguments) {
  if (!c.error.empty()) return false;
  const auto result = testsupport::runCommand(arguments);
  if (result.exitCode != 0) c.error = arguments[1] + ": " + result.errors;
  return result.exitCode == 0;
}

void make(TestCertificates& c) {
  const auto d = [&c](const char* name) { return (c.dir / name).string(); };
  c.caPem = d("ca.pem");
  c.validPem = d("a1.pem");
  c.validPfx = d("a1.pfx");
  c.expiredPfx = d("antigo.pfx");
  c.certOnlyPfx = d("sem-chave.pfx");
  c.keyOnlyPfx = d("sem-certificado.pfx");
  c.store = c.dir / "store";
  std::filesystem::create_directories(c.store);

  testsupport::writeFile(d("ext.cnf"),
                         "[valido]\n"
                         "basicConstraints=CA:FALSE\n"
                         "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment\n"
                         "extendedKeyUsage=clientAuth,emailProtection\n"
                         "subjectAltName=otherName:2.16.76.1.3.4;OCTETSTRING:"
                         "010119801234567890900000000000000000000000000SSPSP,"
                         "otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181\n"
                         "[antigo]\n"
                         "basicConstraints=CA:FALSE\n"
                         "subjectAltName=otherName:2.16.76.1.3.3;OCTETSTRING:44778899000143\n");
  // Configuration for the "openssl ca" call below, which keeps its records in files: the database
  // must exist, even if empty, and the serial file supplies the number of the next certificate,
  // here kExpiredSerial.
  testsupport::writeFile(d("ca.cnf"),
                         "[ca]\ndefault_ca=padrao\n"
                         "[padrao]\ndatabase=" +
                             d("index.txt") + "\nnew_certs_dir=" + c.dir.path().string() +
                             "\nserial=" + d("serial") +
                             "\ndefault_md=sha256\npolicy=qualquer\nunique_subject=no\n"
                             "[qualquer]\ncommonName=supplied\n");
  testsupport::writeFile(d("index.txt"), "");
  testsupport::writeFile(d("serial"), std::string(kExpiredSerial) + "\n");

  run(c,
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d("ca.key"), "-out",
       d("ca.pem"), "-days", "3650", "-subj", "/C=BR/O=ICP-Brasil/CN=AC TESTE RFB v5", "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  run(c, {"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", d("a1.key"), "-out",
          d("a1.csr"), "-subj",
          "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA EMITENTE LTDA:11222333000181"});
  run(c, {"openssl", "x509", "-req", "-in", d("a1.csr"), "-CA", d("ca.pem"), "-CAkey", d("ca.key"),
          "-set_serial", std::string("0x") + kValidSerial, "-days", "365", "-extfile", d("ext.cnf"),
          "-extensions", "valido", "-out", d("a1.pem")});
  run(c, {"openssl", "pkcs12", "-export", "-inkey", d("a1.key"), "-in", d("a1.pem"), "-certfile",
          d("ca.pem"), "-passout", std::string("pass:") + kPassword, "-out", d("a1.pfx")});
  run(c, {"openssl", "pkcs12", "-export", "-nokeys", "-in", d("a1.pem"), "-passout",
          std::string("pass:") + kPassword, "-out", d("sem-chave.pfx")});
  run(c, {"openssl", "pkcs12", "-export", "-nocerts", "-inkey", d("a1.key"), "-passout",
          std::string("pass:") + kPassword, "-out", d("sem-certificado.pfx")});
  run(c, {"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", d("antigo.key"),
          "-out", d("antigo.csr"), "-subj", "/C=BR/O=ICP-Brasil/CN=EMPRESA ANTIGA LTDA"});
  // Signed with "ca" and not with "x509 -req" as above, because this certificate needs a start and
  // an end that are both in the past, while -days counts from now.
  run(c, {"openssl",     "ca",
          "-batch",      "-notext",
          "-config",     d("ca.cnf"),
          "-cert",       d("ca.pem"),
          "-keyfile",    d("ca.key"),
          "-in",         d("antigo.csr"),
          "-out",        d("antigo.pem"),
          "-startdate",  "20200101000000Z",
          "-enddate",    "20210101120000Z",
          "-extfile",    d("ext.cnf"),
          "-extensions", "antigo"});
  run(c, {"openssl", "pkcs12", "-export", "-legacy", "-inkey", d("antigo.key"), "-in",
          d("antigo.pem"), "-passout", std::string("pass:") + kPassword, "-out", d("antigo.pfx")});
  // Goes straight into the store under a different password, so a search there meets a file that
  // kPassword can't open.
  run(c, {"openssl", "pkcs12", "-export", "-inkey", d("a1.key"), "-in", d("a1.pem"), "-passout",
          "pass:outra", "-out", (c.store / "0-outra-senha.pfx").string()});
  // copy_file would throw on a file that a failed command didn't create; returning keeps the
  // recorded error as the result.
  if (!c.error.empty()) return;
  std::filesystem::copy_file(c.validPfx, c.store / "empresa.pfx");
  // The upper-case name and the other extension check that a search of the folder isn't tied to
  // ".pfx" in small letters.
  std::filesystem::copy_file(c.expiredPfx, c.store / "ANTIGO.P12");
  testsupport::writeFile(c.store / "leia-me.txt", "not a certificate");
}

}  // namespace

const TestCertificates& certificates() {
  static TestCertificates made;
  // The initialiser of a local static runs once, even with several threads calling, so the files
  // are made a single time. It fills the object above, which must therefore be declared first.
  static const bool once = (make(made), true);
  (void)once;
  return made;
}

}  // namespace dfetest
