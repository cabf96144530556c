// The states' general internal rates kept current: the 2026 rates a new database holds, on each
// side of the day a rate changes; a state's general poverty fund; the rates loaded from
// [ALIQUOTAS_INTERNAS] and listed, by emissor-criabanco and the product screens alike. Amounts
// worked out by hand from the law in each case.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/aliquota_do_destino.h"
#include "app/routines/library.h"
#include "app/routines/tributos_aproximados.h"
#include "app/startup/dados_demonstracao.h"
#include "app/tests/dm_torvane_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using testing::HasSubstr;

QString s(const char* text) {
  return QString::fromUtf8(text);
}

// Company 1 in São Paulo (normal regime) sells product 200 (no IPI) to its default customer 10, a
// person without state registration: a final consumer who pays no ICMS. The product's rows for AL
// and RJ give the interstate rate only (7 % to the North-East, 12 % to the South-East, Resolução
// do Senado 22/1989), no internal rate of the destination and no fund; its SP row, São Paulo's
// 18 %.
class AliquotasInternasTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    exec("update empresa set crt = 3, uf = 'SP' where id = 1");
    exec(
        "update config set cliente_padrao = 10, vendedor_padrao = 2, classifica_padrao = 1, "
        "formapag_padrao = 3, tipodoc_padrao = 1 where id_empresa = 1");
    exec(
        "insert into classificacao (id, descricao, tipo, tipo_movimento, modelo, devolucao, "
        "apropriar_icms_ap, natop) values (1, 'VENDA NFE', 0, 1, '55', 'N', 'N', 'VENDA NF-E')");
    exec(
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, preco_compra, aliquota_pis, aliquota_cofins, aliquota_ipi, "
        "aliquota_icms, cst_pis, cst_cofins, cst_interno, csosn_interno, cfop_interno, estoque) "
        "values (200, 'CADEIRA', 'T', '94013000', 'S', 'N', 'N', 1, 0, 0, 0, 18, '07', '07', "
        "'000', '102', '5102', 50)");
    exec(
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
        "csosn, imposto_pfcp, pfcp_embutido) values (1, 200, 'AL', '000', '6108', 7, 0, '102', "
        "0, 'N')");
    exec(
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
        "csosn, imposto_pfcp, pfcp_embutido) values (2, 200, 'RJ', '000', '6108', 12, 0, '102', "
        "0, 'N')");
    exec(
        "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
        "csosn, imposto_pfcp, pfcp_embutido) values (3, 200, 'SP', '000', '5102', 18, 0, '102', "
        "0, 'N')");
    app::gNumPedSeq = s("S");
    app::gEstoqueNegativo = s("S");
    app::gPermitirValorNegativo = s("S");
    create();
    ASSERT_TRUE(dm_->Dados_Empresa(1));
  }

  app::Field& item(const char* name) { return dm_->CdsPedidoItens.fieldByName(s(name)); }

  // One item of product 200 worth `valor`, in a new order delivered to `uf` on `dia`.
  void vende(const char* uf, QDate dia, double valor) {
    clock_ = fiscal::FixedClock(
        *fiscal::DateTime::fromParts({dia.year(), static_cast<unsigned>(dia.month()),
                                      static_cast<unsigned>(dia.day()), 10, 0, 0, 0}));
    dm_->Dados_Pedido(0);
    dm_->CdsPedidos.append();
    dm_->CdsPedidos.fieldByName(s("ID_CLASSIFICACAO")).setAsInteger(1);
    dm_->CdsPedidos.fieldByName(s("UF_END_ENTREGA")).setAsString(s(uf));
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidos, dialogs_));
    dm_->Dados_PedidoItens(dm_->CdsPedidos.fieldByName(s("ID")).asInteger());
    dm_->CdsPedidoItens.append();
    item("IDPRODUTO").setAsInteger(200);
    item("QUANTIDADE").setAsFloat(1);
    item("VALOR").setAsFloat(valor);
    ASSERT_TRUE(app::GravaClientDataSet(dm_->CdsPedidoItens, dialogs_))
        << dialogs_.texts().back().toStdString();
  }
};

// A sale to a consumer of another state owes that state the difference between its internal rate
// and the interstate one (CF art. 155 §2 VII, EC 87/2015; Convênio ICMS 93/2015 cl. 2ª: the whole
// to the destination since 2019), plus the destination's poverty fund on the same base.
// - Alagoas: 19 % from 01/04/2023 (Lei AL 8.779/2022), 20,5 % from 01/04/2026 (Lei AL 9.776/2025):
//   1.000,00 x (20,5 % - 7 %) = 135,00 on 01/04/2026, x (19 % - 7 %) = 120,00 the day before; its
//   fund applies to listed goods only: none from the table.
// - Rio de Janeiro: 20 % (Lei RJ 10.253/2023) and the FECP of 2 % on operations in general
//   (Lei RJ 4.056/2002, Lei Complementar RJ 210/2023): 2.000,00 x (20 % - 12 %) = 160,00 and
//   2.000,00 x 2 % = 40,00; a row with a fund of its own (1 %) keeps it: 20,00.
TEST_F(AliquotasInternasTest, TheDestinationsShareAndFundFollowTheTableOnTheSalesDay) {
  const struct {
    const char* nome;
    const char* uf;
    QDate dia;
    double valor;
    double fundoDaLinha;
    double interna, partilha, fundo, valorFundo;
  } casos[] = {
      {"AL on the day of the new rate", "AL", QDate(2026, 4, 1), 1000, 0, 20.5, 135, 0, 0},
      {"AL the day before", "AL", QDate(2026, 3, 31), 1000, 0, 19, 120, 0, 0},
      {"RJ on a new database", "RJ", QDate(2026, 4, 1), 2000, 0, 20, 160, 2, 40},
      {"RJ with the row's own fund", "RJ", QDate(2026, 4, 1), 2000, 1, 20, 160, 1, 20},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec("update produto_aliquota set imposto_pfcp = ? where idproduto = 200", {c.fundoDaLinha});
    vende(c.uf, c.dia, c.valor);
    EXPECT_DOUBLE_EQ(item("ALIQ_INTERNO").asFloat(), c.interna);
    EXPECT_NEAR(item("VALOR_ICMS_DEST").asFloat(), c.partilha, 0.00005);
    EXPECT_NEAR(item("VALOR_ICMS_INTERNO").asFloat(), 0, 0.00005);
    EXPECT_DOUBLE_EQ(item("PERC_FCP").asFloat(), c.fundo);
    EXPECT_NEAR(item("VALOR_FCP").asFloat(), c.valorFundo, 0.00005);
  }
}

// The item line says when the destination's rate is the state's general one, so the operator sees
// where to give the product's own; not when the product's row or the shop's own row of the table
// gives it, nor in a sale inside the state.
TEST_F(AliquotasInternasTest, TheItemSaysWhenTheStatesGeneralRateStoodIn) {
  const struct {
    const char* nome;
    const char* uf;
    double internaDaLinha;      // the row's "Alíquota interna do destino"
    bool linhaDaLoja;           // the shop's own SP -> RJ row at 12 % of the table: 19 %
    const char* esperado;       // nullptr: nothing said
    QDate vigenciaDaLoja = {};  // the day the shop's own row starts; null: no day
  } casos[] = {
      {"the table's", "RJ", 0, false, "alíquota interna geral de RJ (tabela): 20,00 %"},
      {"the row's", "RJ", 22, false, nullptr},
      {"the shop's own row", "RJ", 0, true, nullptr},
      {"inside the state", "SP", 0, false, nullptr},
      // The rule took the general 20 % on 01/04/2026: the shop's own row starts only in 2030.
      {"the shop's own row not yet in effect", "RJ", 0, true,
       "alíquota interna geral de RJ (tabela): 20,00 %", QDate(2030, 1, 1)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec("update produto_aliquota set aliquota_st = ? where idproduto = 200", {c.internaDaLinha});
    exec("delete from prod_imp_difal where uf_origem = 'SP'");
    if (c.linhaDaLoja) {
      exec(
          "insert into prod_imp_difal (id, uf_origem, uf_destino, aliq_origem, aliq_destino, "
          "vigencia) values (gen_id(prod_imp_difal_id, 1), 'SP', 'RJ', 12, 19, ?)",
          {c.vigenciaDaLoja.isNull() ? QVariant(QMetaType(QMetaType::QDate))
                                     : QVariant(c.vigenciaDaLoja)});
    }
    vende(c.uf, QDate(2026, 4, 1), 100);
    const std::optional<QString> dito =
        app::aliquotaGeralDoItem(database(), item("ID").asInteger());
    if (c.esperado == nullptr) {
      EXPECT_EQ(dito, std::nullopt);
    } else {
      EXPECT_EQ(dito, s(c.esperado));
    }
  }
}

// The approximate taxes are stated on what the consumer pays for the item (Lei 12.741/2012 art. 1):
// its value after its shares of the order's discount and other charges. NCM 94013000 at 13,45 %
// federal and 18 % state: 31,45 % of an item of 100,00.
TEST_F(AliquotasInternasTest, TheApproximateTaxesFollowTheItemsSharesOfTheOrder) {
  exec(
      "update or insert into ncm (codigo, excecao, aliq_nacional, aliq_importacao, "
      "aliq_estadual, aliq_municipal) values ('94013000', 0, 13.45, 13.45, 18, 0) "
      "matching (codigo, excecao)");
  const struct {
    const char* nome;
    const char* rateioDesconto;  // the item's share of the order's discount (a decimal text)
    const char* rateioOutros;    // of its other charges
    double descontoTotal;        // of the point of sale's discount on the total
    double carga;                // by hand
  } casos[] = {
      {"no share", "", "", 0, 31.45},           // 100,00 x 31,45 %
      {"50,00 off", "50.0000", "", 0, 15.725},  // 50,00 x 31,45 %: 15,73 on the note
      {"50,00 off, 10,00 charged", "50.0000", "10.0000", 0, 18.87},  // 60,00 x 31,45 %
      {"50,00 off the total", "", "", 50, 15.725},
  };
  vende("SP", QDate(2026, 4, 1), 100);
  const int pedido = dm_->CdsPedidos.fieldByName(s("ID")).asInteger();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec(
        "update pedido_itens set rateio_desconto = ?, rateio_outros = ?, desconto_total = ? "
        "where idpedido = ?",
        {s(c.rateioDesconto), s(c.rateioOutros), c.descontoTotal, pedido});
    EXPECT_EQ(app::CargaTributariaPedido(database(), pedido).total,
              fiscal::Money::fromDouble(c.carga));
  }
}

using AliquotasInternasBanco = DatabaseTest;

// What a new database holds after the 2026 step: Alagoas' new rate beside its old one, Sergipe's
// 19 % from 01/04/2023 (Lei SE 9.176/2023), Rondônia still out (its law not confirmed), and
// Rio de Janeiro's general fund on its general rows only.
TEST_F(AliquotasInternasBanco, ANewDatabaseHoldsThe2026RatesAndRioDeJaneirosFund) {
  const struct {
    const char* uf;
    QDate dia;
    std::optional<double> aliquota;
    double fundo;
  } casos[] = {
      {"AL", QDate(2026, 3, 31), 19, 0},  {"AL", QDate(2026, 4, 1), 20.5, 0},
      {"SE", QDate(2023, 3, 31), {}, 0},  {"SE", QDate(2023, 4, 1), 19, 0},
      {"SE", QDate(2026, 12, 17), 19, 0}, {"RO", QDate(2026, 12, 17), {}, 0},
      {"RJ", QDate(2024, 3, 19), {}, 0},  {"RJ", QDate(2024, 3, 20), 20, 2},
      {"MG", QDate(2026, 12, 17), 18, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.dia.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(app::aliquotaInternaDoDestino(database(), s("SP"), s(c.uf), 7, c.dia), c.aliquota);
    EXPECT_EQ(app::fundoGeralDoDestino(database(), s(c.uf), c.dia), c.fundo);
  }
  const std::vector<app::AliquotaInternaDaTabela> tabela =
      app::tabelaDasAliquotasInternas(database());
  ASSERT_FALSE(tabela.empty());
  const auto al = std::find_if(tabela.begin(), tabela.end(), [](const auto& linha) {
    return linha.uf == QLatin1String("AL") && linha.vigencia == QDate(2026, 4, 1);
  });
  ASSERT_NE(al, tabela.end());
  EXPECT_EQ(al->aliquota, 20.5);
  EXPECT_THAT(al->fonte.toStdString(), HasSubstr("Lei 9.776/2025"));
}

// The demonstration's approximate tax rates are examples and say so; the IBPT's table loaded over
// them gives its own source.
TEST_F(AliquotasInternasBanco, TheDemonstrationsApproximateRatesSayTheyAreExamples) {
  app::InsereDadosDemonstracao(database());
  const auto fonte = [&] {
    return scalar(s("select fonte from ncm where codigo = '96081000' and excecao = 0"));
  };
  EXPECT_EQ(fonte(), s("exemplo da demonstração (não IBPT)"));
  app::IBPTaxItem caneta;
  caneta.NCM = s("96081000");
  caneta.NacionalFederal = caneta.ImportadosFederal = 15.1;
  caneta.Estadual = 18;
  EXPECT_EQ(app::GravaTabelaIBPT(database(), {caneta}), 1);
  EXPECT_EQ(fonte(), s("IBPT"));
}

// Section [ALIQUOTAS_INTERNAS]: every line checked before anything is written; a wrong line is
// refused naming it and its number.
TEST(AliquotasInternasLidas, AWrongLineIsRefusedNamingItsNumber) {
  const QDate hoje(2026, 12, 17);
  const struct {
    const char* linha;
    const char* motivo;
  } recusadas[] = {
      {"XX=18", "\"XX\" não é a sigla de um estado"},
      {"EX=18", "\"EX\" não é a sigla de um estado"},
      {"MG=18,123", "a alíquota \"18,123\" não é"},
      {"MG=1e-07", "a alíquota \"1e-07\" não é"},
      {"MG=0", "a alíquota \"0\" não é"},
      {"MG=100,01", "a alíquota \"100,01\" não é"},
      {"MG=-1", "a alíquota \"-1\" não é"},
      {"MG=", "a alíquota \"\" não é"},
      {"MG=18;31/02/2025", "o dia \"31/02/2025\" não é uma data"},
      {"MG=18;2025-01-01", "o dia \"2025-01-01\" não é uma data"},
      {"MG=18;01/01/2025;x", "depois da alíquota vem só o dia"},
      // A line is shown as written, whatever it holds.
      {"MG=%3", "a alíquota \"%3\" não é"},
      {"SE=20;01/01/2025", "SE já tem a alíquota da linha 3 para o dia 01/01/2025"},
  };
  for (const auto& r : recusadas) {
    SCOPED_TRACE(r.linha);
    const QString texto =
        s("[TRIBUTOS]\r\n[ALIQUOTAS_INTERNAS]\r\nSE=19;01/01/2025\r\n%1\r\n").arg(s(r.linha));
    try {
      app::leAliquotasInternas(texto, s("aliquotas.ini"), hoje);
      ADD_FAILURE() << "accepted";
    } catch (const app::EAliquotasInternas& erro) {
      EXPECT_THAT(erro.what(), HasSubstr(s("aliquotas.ini, seção [ALIQUOTAS_INTERNAS], linha "
                                           "\"%1\" (linha 4 do arquivo): %2")
                                             .arg(s(r.linha), s(r.motivo))
                                             .toStdString()));
    }
  }
  // A state may be given for several days; "," or "." as the decimal mark; an undated line
  // starts today; other sections and comments are not read.
  const std::vector<app::AliquotaInternaLida> lidas = app::leAliquotasInternas(
      s("[ALIQUOTAS_INTERNAS]\n; comentário\nal=19;01/04/2023\nAL=20.5;01/04/2026\n"
        "MG=18\n[OUTRA]\nXX=1\n"),
      s("aliquotas.ini"), hoje);
  ASSERT_EQ(lidas.size(), 3u);
  EXPECT_EQ(lidas[0].uf, s("AL"));
  EXPECT_EQ(lidas[1].aliquota, 20.5);
  EXPECT_EQ(lidas[1].vigencia, QDate(2026, 4, 1));
  EXPECT_EQ(lidas[2].vigencia, hoje);
  EXPECT_FALSE(lidas[2].datada);
  EXPECT_EQ(lidas[2].linha, 5);
}

// emissor-criabanco loads a file's rates into the folder's database and lists the table; a file
// with a wrong line loads nothing. A new rate of Rio de Janeiro carries its general fund on.
TEST_F(AliquotasInternasBanco, TheDatabaseToolLoadsAndListsTheRates) {
  testsupport::TempDir folder;
  testsupport::writeFile(folder / "config.ini",
                         "[DADOS]\nPATH=" + settings().path.toStdString() + "\n");
  const auto ferramenta = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = {EMISSOR_CREATE_DATABASE_TOOL, "--pasta",
                                          folder.path().string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runTool(arguments, testsupport::kToolTimeOutSeconds);
  };
  const auto linhas = [&] {
    return scalar(s("select count(*) from prod_imp_difal where uf_origem = '**'"));
  };
  const QString antes = linhas();
  testsupport::writeFile(folder / "errado.ini",
                         "[ALIQUOTAS_INTERNAS]\nRJ=21;01/01/2030\nMG=18,555;01/01/2030\n");
  const auto recusa = ferramenta({"--aliquotas-internas", (folder / "errado.ini").string()});
  EXPECT_EQ(recusa.exitCode, 1) << recusa.output << recusa.errors;
  EXPECT_THAT(recusa.output, HasSubstr("linha \"MG=18,555;01/01/2030\" (linha 3 do arquivo)"));
  EXPECT_THAT(recusa.output, HasSubstr("Nenhuma alíquota foi gravada."));
  EXPECT_EQ(linhas(), antes);

  testsupport::writeFile(folder / "certo.ini",
                         "[ALIQUOTAS_INTERNAS]\nRJ=21;01/01/2030\nMG=19;01/01/2030\n");
  const auto carga = ferramenta({"--aliquotas-internas", (folder / "certo.ini").string()});
  EXPECT_EQ(carga.exitCode, 0) << carga.output << carga.errors;
  EXPECT_THAT(carga.output, HasSubstr("aliquotas_gravadas=2\n"));
  EXPECT_EQ(app::aliquotaInternaDoDestino(database(), s("SP"), s("RJ"), 12, QDate(2030, 1, 1)), 21);
  EXPECT_EQ(app::fundoGeralDoDestino(database(), s("RJ"), QDate(2030, 1, 1)), 2);
  EXPECT_EQ(app::fundoGeralDoDestino(database(), s("MG"), QDate(2030, 1, 1)), 0);

  const auto lista = ferramenta({"--lista-aliquotas-internas"});
  EXPECT_EQ(lista.exitCode, 0) << lista.output << lista.errors;
  EXPECT_THAT(lista.output,
              HasSubstr("uf=AL aliquota=20,50 fundo=0,00 vigencia=01/04/2026 fonte=AL: Lei "
                        "9.776/2025"));
  EXPECT_THAT(lista.output,
              HasSubstr("uf=RJ aliquota=21,00 fundo=2,00 vigencia=01/01/2030 fonte=certo.ini, "
                        "importado em "));
}

}  // namespace
}  // namespace apptest
