#pragma once
// The SPED module on the test's own database, with the rows of a fixture script of
// tests/data/sped, the two writers and the work datasets of the EFD feeder, and emissor-sped run
// on that database.

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscal/sped/efd_icms_ipi.h"
#include "fiscalfiles/dm_sped.h"
#include "testsupport/test_paths.h"

namespace spedtest {

inline fiscal::DateTime dia(int ano, unsigned mes, unsigned d) {
  return *fiscal::DateTime::fromDate(ano, mes, d);
}

// The ST revenue codes (E250) of the states the test months sell to under ST, as a [SPED]
// section holds them: the company's own São Paulo and Rio de Janeiro and Minas Gerais.
inline constexpr const char* kCodigosDaSt[][2] = {
    {"CODREC_ST_SP", "063-2"}, {"CODREC_ST_RJ", "100099"}, {"CODREC_ST_MG", "100099"}};

class SpedBancoTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    apptest::DatabaseTest::SetUp();
    dmSped_ =
        std::make_unique<fiscalfiles::TDmSPED>(database(), pasta_.path(), sped_, spedPC_, dialogs_);
    for (const auto& [chave, codigo] : kCodigosDaSt)
      dmSped_->oSpedEFD->sCodRecUF[QString::fromLatin1(chave)] = QString::fromLatin1(codigo);
    fiscalfiles::TSPED_EFD::CriaCdsInventario(inventario_);
    fiscalfiles::TSPED_EFD::CriaCdsUFST(ufst_);
  }
  void TearDown() override {
    dmSped_.reset();
    apptest::DatabaseTest::TearDown();
  }

  void exec(const char* sql, const std::vector<QVariant>& parametros = {}) {
    database().execute(QString::fromUtf8(sql), parametros);
  }

  // The statements of a script of tests/data/sped, in one transaction.
  void carrega(const std::string& script) {
    runScript(testsupport::testDataDir() / "sped" / script);
  }

  // Company 1's March 2026, its accountant 7, with the data of the script `script`: the period of
  // both files.
  void abreMarco(const std::string& script) {
    carrega(script);
    ASSERT_TRUE(dmSped_->Dados_Empresa(1));
    ASSERT_TRUE(dmSped_->Dados_Contador(7));
    sped_.DT_INI = spedPC_.DT_INI = dia(2026, 3, 1);
    sped_.DT_FIN = spedPC_.DT_FIN = dia(2026, 3, 31);
  }

  // emissor-sped `comando` on the test database for `de` to `ate`, with `configuracao` (the SPED
  // sections of its configuration file) and `opcoes`, writing `saida`; at most `segundos`.
  testsupport::CommandResult emissorSped(const std::string& comando,
                                         const std::string& configuracao,
                                         const std::vector<std::string>& opcoes,
                                         const std::filesystem::path& saida,
                                         const std::string& de = "01/03/2026",
                                         const std::string& ate = "31/03/2026", int segundos = 60) {
    // A [SPED] section without ST revenue codes gets the test months' (kCodigosDaSt).
    std::string secoes = configuracao;
    const std::size_t sped = secoes.find("[SPED]\r\n");
    if (sped != std::string::npos && secoes.find("CODREC_ST_") == std::string::npos) {
      std::string codigos;
      for (const auto& [chave, codigo] : kCodigosDaSt)
        codigos += std::string(chave) + "=" + codigo + "\r\n";
      secoes.insert(sped + 8, codigos);
    }
    testsupport::writeFile(pasta_ / "sped.ini", "[DADOS]\r\nPATH=" + settings().path.toStdString() +
                                                    "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n" +
                                                    secoes);
    std::vector<std::string> argumentos = {
        EMISSOR_SPED_TOOL, comando, "--config", (pasta_ / "sped.ini").string(),
        "--empresa",       "1",     "--de",     de,
        "--ate",           ate,     "--saida",  saida.string()};
    argumentos.insert(argumentos.end(), opcoes.begin(), opcoes.end());
    return runTool(argumentos, segundos);
  }

  testsupport::TempDir pasta_;
  fiscal::sped::TFiscalSPEDFiscal sped_;
  fiscal::sped::TFiscalSPEDPisCofins spedPC_;
  std::unique_ptr<fiscalfiles::TDmSPED> dmSped_;
  app::ClientDataSet inventario_;
  app::ClientDataSet ufst_;
};

}  // namespace spedtest
