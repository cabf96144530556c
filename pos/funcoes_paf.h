#pragma once
// The PAF-ECF object owned by the main data module: the settings of "ArqVerifica.ini" beside the
// executable (money decimals and display mask) and the point-of-sale values other modules read.

#include <QString>

#include <filesystem>
#include <memory>

namespace app {
class ClientDataSet;
}

namespace pos {

class TFuncoesPAF {
 public:
  // A new object with empty settings that reads its files from `executableDir`.
  static std::unique_ptr<TFuncoesPAF> CrieInstancia(std::filesystem::path executableDir);
  // Frees the object (the owner's destruction).
  static void DestruaInstancia(std::unique_ptr<TFuncoesPAF>& instancia);

  // Reads "ArqVerifica.ini": GERAL/DECIMAIS (default 2) gives gDecimais, gFormatoDec and, for
  // 2 to 5 decimals, gMascaraDec; any other count leaves the mask as it was. A missing file
  // reads as one without keys. Throws std::filesystem::filesystem_error when it cannot be read.
  void LeArquivoINI();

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
