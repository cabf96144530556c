#include <gtest/gtest.h>

#include "app/modules/dm_torvane.h"
#include "app/tests/dm_torvane_fixture.h"

namespace apptest {
namespace {

using app::TDmTorvane;

TEST_F(DmTorvaneTest, CreationReadsCupomIniAndNormalisesNegocia) {
  const struct {
    const char* name;
    const char* ini;  // nullptr: no file
    const char* nome;
    const char* negocia;
  } cases[] = {
      {"no file", nullptr, "", "0"},
      {"no key", "[IMPRESSORA]\r\nNOME=EPSON\r\n", "EPSON", "0"},
      {"empty", "[IMPRESSORA]\r\nNEGOCIA=\r\n", "", "0"},
      {"minus five", "[IMPRESSORA]\r\nNEGOCIA=-5\r\n", "", "0"},
      {"three", "[IMPRESSORA]\r\nNEGOCIA=3\r\n", "", "3"},
      {"not a number", "[IMPRESSORA]\r\nNEGOCIA=abc\r\n", "", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(appFolder_ / "cupom.ini");
    if (c.ini != nullptr) writeIni("cupom.ini", c.ini);
    TDmTorvane& dm = create();
    EXPECT_EQ(dm.nomecupom.toStdString(), c.nome);
    EXPECT_EQ(dm.negocia.toStdString(), c.negocia);
    EXPECT_EQ(dm.imprimec, QString());
    EXPECT_EQ(dm.duasvias, QString());
  }
}

TEST_F(DmTorvaneTest, CreationOpensThePafDatasetsAndNamesTheApplication) {
  app::gNomeAplicativo.clear();
  TDmTorvane& dm = create();
  EXPECT_EQ(app::gNomeAplicativo, QStringLiteral("EMISSOR8"));
  EXPECT_EQ(paf_.rereads, 1);
  EXPECT_TRUE(dm.CdsControleDoc.active());
  EXPECT_TRUE(dm.CdsDadosTecnicos.active());
  EXPECT_EQ(paf_.controleDoc, &dm.CdsControleDoc);
  EXPECT_EQ(paf_.dadosTecnicos, &dm.CdsDadosTecnicos);
  EXPECT_FALSE(dm.CdsPedidos.active());
  EXPECT_FALSE(dm.xAtMD5);
  EXPECT_FALSE(dm.xSolucaoPendentes);
}

TEST_F(DmTorvaneTest, MoneyFieldsShowTheMaskOfTheConfiguredDecimals) {
  exec("update config set margem_lucro = 1234.5, indice_tijolo = 1234.5 where id_empresa = 1");
  const struct {
    const char* name;
    const char* mascara;  // the PAF-ECF object's mask for three, two and seven decimals
    const char* margem;
  } cases[] = {
      {"three decimals", "###,###,###,###0.000", "1.234,500"},
      {"two decimals", "###,###,###,##0.00", "1.234,50"},
      {"seven: default format", "", "1234,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    paf_.mascara = QString::fromUtf8(c.mascara);
    TDmTorvane& dm = create();
    ASSERT_TRUE(dm.Dados_Config(1));
    EXPECT_EQ(dm.CdsConfig.fieldByName(QStringLiteral("MARGEM_LUCRO")).displayText().toStdString(),
              c.margem);
    // A fixed format does not follow the mask.
    EXPECT_EQ(dm.CdsConfig.fieldByName(QStringLiteral("INDICE_TIJOLO")).displayText(),
              QStringLiteral("1.234,50"));
  }
}

TEST_F(DmTorvaneTest, DisplayFormatsAndEditMasksOfTheListedColumns) {
  const QString mask = QStringLiteral("###,###,###,####0.0000");
  paf_.mascara = mask;
  TDmTorvane& dm = create();
  const struct {
    app::ClientDataSet& cds;
    const char* field;
    QString display;
    QString editMask;
  } cases[] = {
      {dm.CdsPedidos, "VALOR_TOTAL", mask, {}},
      {dm.CdsPedidos, "DATA_PEDIDO", QStringLiteral("dd/mm/yyyy"),
       QStringLiteral("!99/99/0000;1; ")},
      {dm.CdsPedidos, "HORA_PEDIDO", QStringLiteral("hh:mm"), {}},
      {dm.CdsPedidos, "HORA_ENTREGA", QStringLiteral("hh:mm"), {}},
      {dm.CdsCompras, "HORA_COMPRA", QStringLiteral("hh:mm"), QStringLiteral("!90:00;1;")},
      {dm.CdsPedidoItens, "DESCONTO", mask, {}},
      {dm.CdsPedidoFP, "TROCO", mask, {}},
      {dm.CdsPedidoCompItem, "TOTAL_M2", QStringLiteral("###,##0.00"), {}},
      {dm.CdsTabelaComissao, "COMISSAO", QStringLiteral("##,##0.00"), {}},
      {dm.CdsContasAux, "MULTA", mask, {}},
      {dm.CdsMesasItens, "QUANT", QStringLiteral("###,###,###0.000"), {}},
      {dm.CdsReg61, "ALIQ_ICMS", mask, {}},
      {dm.CdsOSHoras, "TEMPO_GASTO", QStringLiteral("hh:mm"), QStringLiteral("!90:00;1;")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    app::Field* field = c.cds.findField(QString::fromUtf8(c.field));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->displayFormat(), c.display);
    EXPECT_EQ(field->editMask(), c.editMask);
  }
}

TEST_F(DmTorvaneTest, DisplayFormatsAreSetOnceAtCreation) {
  paf_.mascara = QStringLiteral("###,###,###,###0.000");
  TDmTorvane& dm = create();
  paf_.mascara = QStringLiteral("###,###,###,##0.00");
  dm.PAFECF->reread();
  EXPECT_EQ(dm.CdsPedidos.findField(QStringLiteral("VALOR"))->displayFormat(),
            QStringLiteral("###,###,###,###0.000"));
}

TEST(DmTorvaneEstados, RetornaDescricaoGivesNameCodeAndStartDate) {
  const auto to = TDmTorvane::retorna_Descricao(QStringLiteral("TO"));
  ASSERT_TRUE(to.has_value());
  EXPECT_EQ(to->Descricao, QStringLiteral("TOCANTIS"));
  EXPECT_EQ(to->codigo, QStringLiteral("17"));
  EXPECT_EQ(to->Dt_Inicio, *fiscal::DateTime::fromDate(2008, 1, 1));
  const auto sp = TDmTorvane::retorna_Descricao(QStringLiteral("SP"));
  ASSERT_TRUE(sp.has_value());
  EXPECT_EQ(sp->Descricao, QStringLiteral("SAO PAULO"));
  EXPECT_EQ(sp->codigo, QStringLiteral("35"));
  EXPECT_FALSE(TDmTorvane::retorna_Descricao(QStringLiteral("XX")).has_value());
}

}  // namespace
}  // namespace apptest
