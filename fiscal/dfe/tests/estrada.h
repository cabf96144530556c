#pragma once
// The test fixture of the road to the authority: a component set up as the program sets it,
// talking to an authority simulator of its own, with a recorded sleeper and a temporary folder.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/base/time/sleeper.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/services/envios_pendentes.h"
#include "fiscal/dfe/tests/authority_simulator.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {

// Records the waits instead of sleeping.
class EsperaGravada final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) const override {
    esperas.push_back(duration.count());
  }
  mutable std::vector<long> esperas;
};

// A component set up as the program sets it for the road: OpenSSL and libxml2, the test
// company's certificate, the published schemas, files below a temporary folder, the services
// table of this test's simulator (trusted through the test CA), São Paulo homologation.
class Estrada : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dfetest::certificates().error, "");
    simulador_ =
        std::make_unique<testing::AuthoritySimulator>(dfetest::certificates().caPem.string());
    testsupport::writeFile(dir_ / "servicos.ini", simulador_->servicesTable());
    configurar(nfe_);
  }
  void TearDown() override { EXPECT_THAT(simulador_->answerSchemaErrors(), ::testing::IsEmpty()); }

  void configurar(TFiscalNFe& nfe) {
    TConfiguracoesNFe& config = nfe.Configuracoes();
    config.Geral().SetSSLLib(libOpenSSL);
    config.Certificados().SetArquivoPFX(dfetest::certificates().validPfx.string());
    config.Certificados().SetSenha(dfetest::kPassword);
    config.Arquivos().SetPathSchemas(testsupport::schemasDir().string());
    config.Arquivos().SetPathSalvar(pasta("Docs"));
    config.Arquivos().PathNFe = pasta("NFe");
    config.Arquivos().PathInu = pasta("Inu");
    config.Arquivos().SetIniServicos((dir_ / "servicos.ini").string());
    config.WebServices().SetCABundle(testing::testPki().caFile);
    config.WebServices().SetTimeOut(testing::kClientTimeOutMs);
    config.WebServices().Ambiente = taHomologacao;
    config.WebServices().SetUF("SP");
    config.WebServices().TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
    nfe.SetEspera(&espera_);
  }

  std::string pasta(const std::string& nome) const { return (dir_ / nome).string(); }

  static NotaFiscal& novaNota(TFiscalNFe& nfe, int numero,
                              const std::function<void(TNFe&)>& ajuste = {}) {
    NotaFiscal& nota = nfe.NotasFiscais().Add();
    nota.NFe().Assign(nfetest::notaBase());
    nota.NFe().Ide.nNF = numero;
    nota.NFe().Ide.tpAmb = taHomologacao;
    if (ajuste) ajuste(nota.NFe());
    return nota;
  }
  NotaFiscal& novaNota(int numero, const std::function<void(TNFe&)>& ajuste = {}) {
    return novaNota(nfe_, numero, ajuste);
  }

  // The signed bytes of a note signed by a component of its own, as a file of another run would
  // hold them.
  std::string notaAssinada(int numero, const std::function<void(TNFe&)>& ajuste = {}) {
    TFiscalNFe outro;
    configurar(outro);
    outro.Configuracoes().Arquivos().Salvar = false;
    NotaFiscal& nota = novaNota(outro, numero, ajuste);
    nota.Assinar();
    return nota.XMLAssinado();
  }

  std::vector<TEnvioPendente> pendentes() const { return TEnviosPendentes(pasta("Docs")).Todos(); }

  std::string arquivoDaNota(const std::string& chave) const {
    return pasta("NFe") + "/" + chave + "-nfe.xml";
  }

  static std::string xmllint(const std::string& arquivo, const std::string& schema) {
    const auto resultado =
        testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                                 (testsupport::schemasDir() / schema).string(), arquivo});
    return resultado.exitCode == 0 ? std::string() : resultado.errors;
  }
  static std::string xmlsec1(const std::string& arquivo, const std::string& elemento) {
    const auto resultado = testsupport::runCommand(
        {"xmlsec1", "--verify", "--trusted-pem", dfetest::certificates().caPem.string(),
         "--id-attr:Id", std::string(kNFeNameSpaceURI) + ":" + elemento, arquivo});
    return resultado.exitCode == 0 ? std::string() : resultado.errors;
  }

  testsupport::TempDir dir_;
  nfetest::TimeZoneByState fuso_;
  std::unique_ptr<testing::AuthoritySimulator> simulador_;
  EsperaGravada espera_;
  TFiscalNFe nfe_;
};

}  // namespace fiscal
