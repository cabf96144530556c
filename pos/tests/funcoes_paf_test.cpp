#include "pos/funcoes_paf.h"

#include <gtest/gtest.h>

#include "testsupport/test_paths.h"

namespace {

TEST(TFuncoesPAF, LeArquivoINIGivesTheMoneyMaskOfTheDecimals) {
  const struct {
    const char* name;
    const char* ini;  // nullptr: no file
    int decimais;
    const char* formato;
    const char* mascara;
  } cases[] = {
      {"no file", nullptr, 2, "0.00", "###,###,###,##0.00"},
      {"no key", "[GERAL]\r\nOUTRA=1\r\n", 2, "0.00", "###,###,###,##0.00"},
      {"two", "[GERAL]\r\nDECIMAIS=2\r\n", 2, "0.00", "###,###,###,##0.00"},
      {"three", "[geral]\r\ndecimais=3\r\n", 3, "0.000", "###,###,###,###0.000"},
      {"four", "[GERAL]\r\nDECIMAIS=4\r\n", 4, "0.0000", "###,###,###,####0.0000"},
      {"five", "[GERAL]\r\nDECIMAIS=5\r\n", 5, "0.00000", "###,###,###,#####0.00000"},
      {"seven leaves the mask empty", "[GERAL]\r\nDECIMAIS=7\r\n", 7, "0.0000000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    if (c.ini != nullptr) testsupport::writeFile(folder / "ArqVerifica.ini", c.ini);
    auto paf = pos::TFuncoesPAF::CrieInstancia(folder.path());
    EXPECT_EQ(paf->gMascaraDec, QString());
    paf->LeArquivoINI();
    EXPECT_EQ(paf->gDecimais, c.decimais);
    EXPECT_EQ(paf->gFormatoDec.toStdString(), c.formato);
    EXPECT_EQ(paf->gMascaraDec.toStdString(), c.mascara);
    pos::TFuncoesPAF::DestruaInstancia(paf);
    EXPECT_EQ(paf, nullptr);
  }
}

TEST(TFuncoesPAF, AnUnlistedCountKeepsTheMaskOfTheLastReading) {
  testsupport::TempDir folder;
  testsupport::writeFile(folder / "ArqVerifica.ini", "[GERAL]\r\nDECIMAIS=3\r\n");
  auto paf = pos::TFuncoesPAF::CrieInstancia(folder.path());
  paf->LeArquivoINI();
  testsupport::writeFile(folder / "ArqVerifica.ini", "[GERAL]\r\nDECIMAIS=6\r\n");
  paf->LeArquivoINI();
  EXPECT_EQ(paf->gDecimais, 6);
  EXPECT_EQ(paf->gMascaraDec.toStdString(), "###,###,###,###0.000");
}

TEST(TFuncoesPAF, ServesTheMainDataModuleThroughItsSettingsInterface) {
  testsupport::TempDir folder;
  testsupport::writeFile(folder / "ArqVerifica.ini", "[GERAL]\r\nDECIMAIS=4\r\n");
  auto paf = pos::TFuncoesPAF::CrieInstancia(folder.path());
  app::PafSettings& settings = *paf;
  settings.reread();
  EXPECT_EQ(settings.decimals(), 4);
  EXPECT_EQ(settings.moneyMask(), QStringLiteral("###,###,###,####0.0000"));
  settings.setOperatorName(QStringLiteral("MARIA"));
  settings.setFileListDigest(QStringLiteral("ABC"));
  settings.setPrinterName(QStringLiteral("LASER"));
  paf->gCaixa = QStringLiteral("001");
  paf->sTipoTef = 2;
  EXPECT_EQ(paf->gNomeOperador, QStringLiteral("MARIA"));
  EXPECT_EQ(paf->gMD5, QStringLiteral("ABC"));
  EXPECT_EQ(paf->gImpressora, QStringLiteral("LASER"));
  EXPECT_EQ(settings.cashRegister(), QStringLiteral("001"));
  EXPECT_EQ(settings.tefKind(), 2);
}

}  // namespace
