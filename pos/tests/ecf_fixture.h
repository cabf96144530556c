#pragma once
// The PAF-ECF object over the component module's stand-in printer, with the main data module, on
// the test's database and a program folder whose "ArqVerifica.ini" names a till "007" with a
// model-2 printer on COM1, the stand-in's serial number and grand total 0, and payment names. The
// clock is the test's, for the object, the modules and the printer.

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/fiscal_ecf.h"
#include "app/modules/abastecimento_cupom.h"
#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/time/date_time.h"
#include "pos/funcoes_paf.h"
#include "testsupport/test_paths.h"

namespace postest {

// A clock the test moves.
class RelogioDeTeste final : public fiscal::Clock {
 public:
  explicit RelogioDeTeste(fiscal::DateTime inicio) : agora(inicio) {}
  fiscal::DateTime now() const override { return agora; }
  fiscal::DateTime agora;
};

inline fiscal::DateTime instante(int ano, unsigned mes, unsigned dia, unsigned hora,
                                 unsigned minuto, unsigned segundo) {
  return *fiscal::DateTime::fromParts({ano, mes, dia, hora, minuto, segundo, 0});
}

// The [PAFECF] lines of the till: model, serial number and grand total as given (scrambled).
inline std::string secaoPAFECF(int modelo, const std::string& serial, const std::string& gt) {
  return "[PAFECF]\r\nSerial=" + app::EmbaralhaTexto(serial) +
         "\r\nGTECF=" + app::EmbaralhaTexto(gt) + "\r\nModelo=" + std::to_string(modelo) +
         "\r\nPorta=COM1\r\nCAIXA=007\r\n";
}

inline const char* const kOutrasSecoes =
    "[FORMAPAGTO]\r\nDINHEIRO=Dinheiro\r\nCARTAO=Cartao\r\nCHEQUE=Cheque\r\nNP=Nota\r\n"
    "CARNE=Carne\r\nBOLETO=Boleto\r\nOUTROS=Outros\r\n"
    "[GERAL]\r\nDECIMAIS=2\r\nINDICE_GERENCIAL=4\r\n";

class EcfTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    app::gClienteCupom = app::TClienteCupom();
    app::gAbastecimento = app::TAbastecimento();
    app::gDadosECF = app::TDadosECF();
    app::gDataUltimoDocECF = {};
    app::gHoraUltimoDocECF = {};
    configura(2, "EMISSOR0000000000001", "0,00");
    paf_ = pos::TFuncoesPAF::CrieInstancia(pasta_.path());
    paf_->ConectarRelogio(relogio_);
    fiscal_ = std::make_unique<app::TDmFiscal>(pasta_.path(), dialogs_, relogio_);
    fiscal_->FiscalECF1.DecimaisPreco = 2;
    dm_ = std::make_unique<app::TDmTorvane>(database(), dialogs_, pasta_ / "emissor-nfe", *paf_,
                                            relogio_);
    dm_->setFiscal(*fiscal_);
    dm_->setCupomFiscal(*paf_);
    dm_->setEspera(semEspera_);
    paf_->Conectar(fiscal_->FiscalECF1, dialogs_);
  }
  void TearDown() override {
    dm_.reset();
    fiscal_.reset();
    paf_.reset();
    DatabaseTest::TearDown();
  }

  void exec(const char* sql) { database().execute(QString::fromUtf8(sql)); }
  // Writes "ArqVerifica.ini" with the till's printer and the other sections (the object reads
  // it again when asked).
  void configura(int modelo, const std::string& serial, const std::string& gt,
                 const std::string& extra = {}) {
    testsupport::writeFile(pasta_ / "ArqVerifica.ini",
                           secaoPAFECF(modelo, serial, gt) + kOutrasSecoes + extra);
  }
  // Reads the settings and opens the printer, its log emptied.
  void abreImpressora() {
    paf_->LeArquivoINI();
    ASSERT_TRUE(paf_->AbrePortaSerial());
    ecf().LimpaComandos();
  }
  app::TFiscalECF& ecf() { return fiscal_->FiscalECF1; }
  const std::vector<std::string>& registro() { return ecf().Registro(); }

  class SemEspera final : public fiscal::Sleeper {
   public:
    void sleep(std::chrono::milliseconds /*tempo*/) const override {}
  };

  testsupport::TempDir pasta_;
  RelogioDeTeste relogio_{instante(2024, 3, 15, 10, 32, 5)};
  SemEspera semEspera_;
  std::unique_ptr<pos::TFuncoesPAF> paf_;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<app::TDmTorvane> dm_;
};

}  // namespace postest
