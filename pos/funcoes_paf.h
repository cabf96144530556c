#pragma once
// The PAF-ECF object: the settings of "ArqVerifica.ini" beside the executable (money decimals
// and display mask) and the point-of-sale values other modules read. The main data module sees
// it through app::PafSettings.

#include <QString>

#include <filesystem>
#include <memory>

#include "app/data/client_dataset.h"
#include "app/modules/paf_settings.h"

namespace pos {

class TFuncoesPAF final : public app::PafSettings {
 public:
  // A new object with empty settings that reads its files from `executableDir`.
  static std::unique_ptr<TFuncoesPAF> CrieInstancia(std::filesystem::path executableDir);
  // Frees the object (the owner's destruction).
  static void DestruaInstancia(std::unique_ptr<TFuncoesPAF>& instancia);

  // Reads "ArqVerifica.ini": GERAL/DECIMAIS (default 2) gives gDecimais, gFormatoDec and, for
  // 2 to 5 decimals, gMascaraDec; any other count leaves the mask as it was. A missing file
  // reads as one without keys. Throws std::filesystem::filesystem_error when it cannot be read.
  void LeArquivoINI();

  // app::PafSettings
  void reread() override { LeArquivoINI(); }
  int decimals() const override { return gDecimais; }
  QString moneyMask() const override { return gMascaraDec; }
  QString cashRegister() const override { return gCaixa; }
  int tefKind() const override { return sTipoTef; }
  QString operatorName() const override { return gNomeOperador; }
  void setOperatorName(const QString& name) override { gNomeOperador = name; }
  QString fileListDigest() const override { return gMD5; }
  void setFileListDigest(const QString& digest) override { gMD5 = digest; }
  void setPrinterName(const QString& name) override { gImpressora = name; }
  void setDocumentDataSets(app::ClientDataSet* controleDoc,
                           app::ClientDataSet* dadosTecnicos) override {
    sCdsControleDoc = controleDoc;
    sCdsDadosTecnico = dadosTecnicos;
  }

  app::ClientDataSet* sCdsControleDoc = nullptr;
  app::ClientDataSet* sCdsDadosTecnico = nullptr;
  QString gMascaraDec;  // the money display mask
  QString gFormatoDec;  // "0." and one "0" per decimal
  int gDecimais = 2;
  QString gImpressora;
  int sTipoTef = 0;
  QString gCaixa;  // this point of sale's cash-register code
  QString gMD5;    // digest of the signed list of program files
  QString gNomeOperador;

 private:
  explicit TFuncoesPAF(std::filesystem::path executableDir);

  std::filesystem::path executableDir_;
};

}  // namespace pos
