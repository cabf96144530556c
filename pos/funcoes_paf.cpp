#include "pos/funcoes_paf.h"

#include "fiscal/base/files/ini_store.h"

namespace pos {

std::unique_ptr<TFuncoesPAF> TFuncoesPAF::CrieInstancia(std::filesystem::path executableDir) {
  return std::unique_ptr<TFuncoesPAF>(new TFuncoesPAF(std::move(executableDir)));
}

void TFuncoesPAF::DestruaInstancia(std::unique_ptr<TFuncoesPAF>& instancia) {
  instancia.reset();
}

TFuncoesPAF::TFuncoesPAF(std::filesystem::path executableDir)
    : executableDir_(std::move(executableDir)) {}

void TFuncoesPAF::LeArquivoINI() {
  const auto ini = fiscal::IniStore::fromFile(executableDir_ / "ArqVerifica.ini");
  gDecimais = ini.readInteger("GERAL", "DECIMAIS", 2);
  gFormatoDec = QStringLiteral("0.") + QString(qMax(gDecimais, 0), QLatin1Char('0'));
  switch (gDecimais) {
    case 2:
      gMascaraDec = QStringLiteral("###,###,###,##0.00");
      break;
    case 3:
      gMascaraDec = QStringLiteral("###,###,###,###0.000");
      break;
    case 4:
      gMascaraDec = QStringLiteral("###,###,###,####0.0000");
      break;
    case 5:
      gMascaraDec = QStringLiteral("###,###,###,#####0.00000");
      break;
    default:
      break;
  }
}

}  // namespace pos
