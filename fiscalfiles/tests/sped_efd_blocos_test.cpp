#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "fiscalfiles/totalizadores_ecf.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A number field of the file in units of its last decimal ("275,90" with 2 gives 27590).
long long unidades(const std::string& campo, int decimais) {
  const std::size_t virgula = campo.find(',');
  std::string inteiro = campo.substr(0, virgula);
  std::string fracao = virgula == std::string::npos ? std::string() : campo.substr(virgula + 1);
  fracao.resize(static_cast<std::size_t>(decimais), '0');
  const bool negativo = !inteiro.empty() && inteiro[0] == '-';
  if (negativo) inteiro.erase(0, 1);
  long long valor = std::stoll(inteiro.empty() ? "0" : inteiro);
  for (int i = 0; i < decimais; ++i)
    valor *= 10;
  valor += std::stoll(fracao.empty() ? "0" : fracao);
  return negativo ? -valor : valor;
}
long long centavos(const std::string& campo) {
  return unidades(campo, 2);
}
long long milesimos(const std::string& campo) {
  return unidades(campo, 3);
}

ArquivoLido le(const std::string& bytes) {
  ArquivoLido lido =
      spedtest::LeArquivoSped(bytes, spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(lido.problemas, IsEmpty());
  return lido;
}

std::vector<std::string> textos(const ArquivoLido& lido, const std::string& registro) {
  std::vector<std::string> linhas;
  for (const LinhaSped& linha : lido.doRegistro(registro))
    linhas.push_back(spedtest::TextoLinha(linha));
  return linhas;
}

// The ICMS of the analytic records as the file states them, in cents: output C190, C320, C390
// and C490 (debits) and input C190 (credits), CFOP 5929 and 6929 left out.
struct SomasAnaliticas {
  long long debitos = 0;
  long long creditos = 0;
};
SomasAnaliticas somasAnaliticas(const ArquivoLido& lido) {
  SomasAnaliticas somas;
  bool entrada = false;
  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro == "C100") entrada = linha.campos[0] == "0";
    const bool analitico = linha.registro == "C190" || linha.registro == "C320" ||
                           linha.registro == "C390" || linha.registro == "C490";
    if (!analitico || linha.campos[1] == "5929" || linha.campos[1] == "6929") continue;
    (linha.registro == "C190" && entrada ? somas.creditos : somas.debitos) +=
        centavos(linha.campos[5]);
  }
  return somas;
}

class BlocosTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    app::gIDEmpresa = 1;
    efd().sNotasEntrada = true;
    efd().sCodRecUF[QStringLiteral("CODAJ_CIAP_SP")] = QStringLiteral("SP020001");
    // The month's ST retained for Rio de Janeiro and Minas Gerais is paid under their codes.
    efd().sCodRecUF[QStringLiteral("CODREC_ST_RJ")] = QStringLiteral("100099");
    efd().sCodRecUF[QStringLiteral("CODREC_ST_MG")] = QStringLiteral("100099");
  }

  // A new file with its block 0, for the block under test.
  void novoArquivo() {
    sped_.LimpaRegistros();
    bloco0();
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }

  void bloco0() {
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil,
                       dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("1"), true, true, 19, 0, 0,
                       0, false, dia(2026, 3, 31), QStringLiteral("00"));
  }
  void blocoC(bool verificaSTIPI = false, bool indice = false, int perfil = 0) {
    efd().DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                       dia(2026, 3, 1), dia(2026, 3, 31), verificaSTIPI, indice, perfil);
  }

  ArquivoLido arquivo() { return le(sped_.Conteudo()); }

  // A state's ST of the month as block C sums it: retained on the sales, of the returns.
  void stDoEstado(const char* uf, double retencao, double devolucao) {
    ufst_.append();
    ufst_.fieldByName(QStringLiteral("UF")).setAsString(QString::fromLatin1(uf));
    ufst_.fieldByName(QStringLiteral("RETENCAO")).setAsFloat(retencao);
    ufst_.fieldByName(QStringLiteral("DEVOLUCAO")).setAsFloat(devolucao);
    ufst_.fieldByName(QStringLiteral("RESSARCIMENTO")).setAsFloat(0);
    ufst_.post();
  }

  // emissor-sped efd on the test's database with the [SPED] section given.
  testsupport::CommandResult emissorSped(const std::string& secaoSped,
                                         const std::filesystem::path& saida) {
    testsupport::writeFile(pasta_ / "sped.ini", "[DADOS]\r\nPATH=" + settings().path.toStdString() +
                                                    "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n" +
                                                    secaoSped);
    return runTool(
        {EMISSOR_SPED_TOOL, "efd", "--config", (pasta_ / "sped.ini").string(), "--empresa", "1",
         "--de", "01/03/2026", "--ate", "31/03/2026", "--saida", saida.string(), "--entradas",
         "--bloco-g", "--bloco-h", "--inventario", "31/03/2026", "--verifica-st-ipi"},
        testsupport::kToolTimeOutSeconds);
  }
};

// The month in both profiles: the golden files, their structure, the declarations and the
// assessment against the totals worked out by hand in efd_mes.sql.
TEST_F(BlocosTest, MonthInBothProfilesMatchesItsGoldenFilesAndTheHandTotals) {
  const struct {
    const char* perfil;
    const char* secao;
    const char* golden;
  } casos[] = {
      {"A",
       "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=0\r\nCLAS_ESTAB_IND=05\r\nCODREC=046-"
       "2\r\nCODREC_ST_RJ=100099\r\nCODREC_ST_MG=100099\r\n"
       "CODAJ_CIAP_SP=SP020001\r\n",
       "efd_perfil_a.txt"},
      {"B",
       "[SPED]\r\nCOD_VER=19\r\nPERFIL=1\r\nINDICADOR=1\r\nCODREC=046-2\r\nCODREC_ST_RJ="
       "100099\r\nCODREC_ST_MG=100099\r\n"
       "CODAJ_CIAP_SP=SP020001\r\n",
       "efd_perfil_b.txt"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.perfil);
    const std::filesystem::path saida = pasta_ / c.golden;
    const testsupport::CommandResult resultado = emissorSped(c.secao, saida);
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::string bytes = testsupport::readFile(saida);
    testsupport::expectGolden(testsupport::testDataDir() / "sped" / c.golden, bytes);
    const ArquivoLido lido = le(bytes);
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());

    // E110: the sums over the analytic records, and the hand totals.
    const SomasAnaliticas somas = somasAnaliticas(lido);
    EXPECT_EQ(somas.debitos, 27590);
    EXPECT_EQ(somas.creditos, 12090);
    const std::vector<LinhaSped> e110 = lido.doRegistro("E110");
    ASSERT_EQ(e110.size(), 1u);
    EXPECT_EQ(centavos(e110[0].campos[0]), somas.debitos);
    EXPECT_EQ(centavos(e110[0].campos[4]), somas.creditos);
    // The CIAP's instalment of the forklift, 1.440,00 / 48 = 30,00, times the share of taxed
    // exits (3.243,40 of 3.255,50: all but the exempt 12,00 and 0,10) is 29,89 of credit.
    EXPECT_EQ(e110[0].campos[6], "29,89");    // VL_TOT_AJ_CREDITOS
    EXPECT_EQ(e110[0].campos[9], "125,11");   // VL_SLD_APURADO
    EXPECT_EQ(e110[0].campos[11], "125,11");  // VL_ICMS_RECOLHER
    EXPECT_EQ(e110[0].campos[12], "0,00");    // VL_SLD_CREDOR_TRANSPORTAR
    EXPECT_THAT(textos(lido, "E116"), ElementsAre("|E116|000|125,11|31032026|046-2|||||032026|"));

    // E210 per state the ST is owed to: the ST retained on the sales to RJ and MG (CFOP 6401);
    // the ST the supplier retained on the purchase under 1403 is no credit of the company's own
    // assessment. Fields: other credits, retained, other debits, balance due, to pay, carried
    // forward.
    std::vector<std::string> estados;
    std::string uf;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "E200") uf = linha.campos[0];
      if (linha.registro != "E210") continue;
      estados.push_back(uf + " " + linha.campos[4] + " " + linha.campos[6] + " " + linha.campos[7] +
                        " " + linha.campos[9] + " " + linha.campos[11] + " " + linha.campos[12]);
    }
    EXPECT_THAT(estados, ElementsAre("RJ 0,00 45,60 0,00 45,60 45,60 0,00",
                                     "MG 0,00 22,80 0,00 22,80 22,80 0,00"));

    // Each coupon once under its own printer's reduction, every item of it in the day's analytic
    // records (the fuel and the bag untaxed); the consumer documents once.
    EXPECT_EQ(lido.doRegistro("C405").size(), 3u);
    EXPECT_EQ(lido.doRegistro("C490").size(), 5u);
  }
}

TEST_F(BlocosTest, FuelMovementHoldsTheGuidesIdentitiesAndListsThePumpsOnce) {
  novoArquivo();
  efd().DadosBloco_1(dia(2026, 3, 1), dia(2026, 3, 31));
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(textos(lido, "1010"), ElementsAre("|1010|N|N|S|N|N|N|N|N|N|N|N|N|N|"));
  std::vector<long long> somaTanques;
  long long produtoDoDia[4] = {};
  const auto confereSomas = [&] {
    if (somaTanques.empty()) return;
    EXPECT_EQ(somaTanques[0], produtoDoDia[0]);  // openings
    EXPECT_EQ(somaTanques[1], produtoDoDia[1]);  // entries
    EXPECT_EQ(somaTanques[2], produtoDoDia[2]);  // exits
    EXPECT_EQ(somaTanques[3], produtoDoDia[3]);  // closings
  };
  for (const LinhaSped& linha : lido.linhas) {
    SCOPED_TRACE(spedtest::TextoLinha(linha));
    const auto v = [&linha](std::size_t campo) { return milesimos(linha.campos[campo]); };
    if (linha.registro == "1300" || linha.registro == "1310") {
      // The volumes start at field 2 in 1300 and at field 1 in 1310.
      const std::size_t p = linha.registro == "1300" ? 2 : 1;
      EXPECT_EQ(v(p + 2), v(p) + v(p + 1));                 // available = opening + entries
      EXPECT_EQ(v(p + 4), v(p + 2) - v(p + 3));             // book = available - exits
      EXPECT_EQ(v(p + 7), v(p + 4) - v(p + 5) + v(p + 6));  // physical = book - loss + gain
      EXPECT_GE(v(p), 0);
      EXPECT_GE(v(p + 4), 0);
      if (linha.registro == "1300") {
        confereSomas();
        somaTanques.assign(4, 0);
        produtoDoDia[0] = v(p);
        produtoDoDia[1] = v(p + 1);
        produtoDoDia[2] = v(p + 3);
        produtoDoDia[3] = v(p + 7);
      } else {
        somaTanques[0] += v(p);
        somaTanques[1] += v(p + 1);
        somaTanques[2] += v(p + 3);
        somaTanques[3] += v(p + 7);
      }
    }
    if (linha.registro == "1320") {
      EXPECT_EQ(v(9), v(6) - v(7) - v(8));  // sold = closing - opening - calibration
    }
  }
  confereSomas();
  EXPECT_THAT(textos(lido, "1300"),
              ElementsAre("|1300|103|05032026|1000,000|5000,000|6000,000|100,000|5900,000|0,000|"
                          "0,000|5900,000|",
                          "|1300|103|06032026|5900,000|0,000|5900,000|100,000|5800,000|0,000|"
                          "0,000|5800,000|"));
  EXPECT_THAT(textos(lido, "1320"), ElementsAre("|1320|01||||||1040,000|1000,000|0,000|40,000|",
                                                "|1320|02||||||2060,000|2000,000|0,000|60,000|",
                                                "|1320|01||||||1095,000|1040,000|5,000|50,000|",
                                                "|1320|03||||||550,000|500,000|0,000|50,000|"));
  // The pumps once for the file, after the last day; nozzle 04 has no tank.
  EXPECT_THAT(textos(lido, "1350"),
              ElementsAre("|1350|BMB-001|GILBARCO|SK700|1|", "|1350|BMB-002|WAYNE|HELIX|0|"));
  EXPECT_THAT(textos(lido, "1360"),
              ElementsAre("|1360|L-0001|01022026|", "|1360|L-0002|15022026|"));
  EXPECT_THAT(textos(lido, "1370"),
              ElementsAre("|1370|01|103|1|", "|1370|02|103|1|", "|1370|03|103|2|"));
}

TEST_F(BlocosTest, WithoutFuelBlock1IsItsIndicatorsAlone) {
  novoArquivo();
  efd().DadosBloco_1(dia(2026, 4, 1), dia(2026, 4, 30));
  EXPECT_THAT(arquivo().textosDoBloco('1'),
              ElementsAre("|1001|0|", "|1010|N|N|N|N|N|N|N|N|N|N|N|N|N|", "|1990|3|"));
}

// The own-operation assessment from the totals the feeder holds.
TEST_F(BlocosTest, AssessmentPaysOrCarriesTheBalance) {
  const struct {
    const char* caso;
    double debitos;
    double creditos;
    bool truncado;
    const char* e110;
    std::vector<std::string> e116;
  } casos[] = {
      {"more credit than debit",
       1000.00,
       1200.00,
       false,
       "|E110|1000,00|0,00|0,00|0,00|1200,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|200,00|0,00|",
       {}},
      {"a balance cut to cents",
       10.129,
       0,
       true,
       "|E110|10,13|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|10,12|0,00|10,12|0,00|0,00|",
       {"|E116|000|10,12|31032026|046-2|||||032026|"}},
      {"a balance rounded to cents",
       10.129,
       0,
       false,
       "|E110|10,13|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|10,13|0,00|10,13|0,00|0,00|",
       {"|E116|000|10,13|31032026|046-2|||||032026|"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    novoArquivo();
    efd().sDebitos = c.debitos;
    efd().sCreditos = c.creditos;
    efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("046-2"),
                       QStringLiteral("1"), c.truncado, 1);
    const ArquivoLido lido = arquivo();
    EXPECT_THAT(textos(lido, "E110"), ElementsAre(c.e110));
    EXPECT_EQ(textos(lido, "E116"), c.e116);
    // Another activity than industry: no IPI assessment; no state with ST, no E200.
    EXPECT_THAT(textos(lido, "E500"), IsEmpty());
    EXPECT_THAT(textos(lido, "E520"), IsEmpty());
    EXPECT_THAT(textos(lido, "E200"), IsEmpty());
  }
}

// ICMS due is paid under the state's revenue code: without the setting the file is refused naming
// it, before any record of block E; with nothing due no code is needed.
TEST_F(BlocosTest, IcmsDueWithoutTheRevenueCodeIsRefused) {
  const struct {
    const char* caso;
    double debitos;
    bool recusado;
  } casos[] = {{"ICMS a recolher", 10.13, true}, {"saldo credor", 0, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    novoArquivo();
    efd().sDebitos = c.debitos;
    efd().sCreditos = 0;
    const auto blocoE = [&] {
      efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("  "),
                         QStringLiteral("1"), false, 1);
    };
    if (c.recusado) {
      EXPECT_THAT(blocoE, testing::ThrowsMessage<fiscalfiles::EParametroSPED>(
                              HasSubstr("informe CODREC_SP na seção [SPED]")));
      EXPECT_THAT(textos(arquivo(), "E110"), IsEmpty());
    } else {
      blocoE();
      EXPECT_THAT(textos(arquivo(), "E116"), IsEmpty());
    }
  }
}

// A note's analytic records (C190) carry each its own items' shares of the order's freight,
// insurance, other expenses and discount, as the NF-e's items carry them (vFrete, vSeg, vOutro,
// vDesc) once the item rule stores the shares; a note of items stored before the shares keeps its
// charges whole in its first record, as it always had. The note's C100 is the note's either way.
// Note 1002 of 10,00 x 100 under 000/5102 and 50,00 x 10 under 020/5102 (gross 1.000,00 and
// 500,00), 150,00 of freight, 30,00 of insurance, 20,00 of other expenses and 100,00 of discount,
// shared by 1.000/1.500 and the rest:
//   000/5102: 1.000,00 - 66,67 + 100,00 + 20,00 + 13,33 = 1.066,66
//   020/5102:   500,00 - 33,33 +  50,00 + 10,00 +  6,67 =   533,34  (together 1.600,00, the vNF)
// and the charges whole on the first: 1.000,00 - 66,67 + 200,00 = 1.133,33 and 500,00 - 33,33.
TEST_F(BlocosTest, AnalyticRecordsCarryTheirOwnItemsSharesOfTheNotesCharges) {
  const struct {
    const char* caso;
    bool partesGuardadas;
    std::vector<std::string> c190;
  } casos[] = {
      {"items with their shares stored", true, {"000 5102 1066,66", "020 5102 533,34"}},
      {"items stored before the shares", false, {"000 5102 1133,33", "020 5102 466,67"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    exec(
        "update pedido set valor = 1500, desconto = 100, valor_frete = 150, valor_seguro = 30, "
        "outras_despesas = 20, valor_total = 1600 where id = 3");
    exec("update pedido_itens set quantidade = 100, valor = 10, valor_total = 1000 where id = 3");
    exec("update pedido_itens set quantidade = 10, valor = 50, valor_total = 500 where id = 4");
    if (c.partesGuardadas) {
      exec(
          "update pedido_itens set rateio_desconto = '66.67', rateio_frete = '100.00', "
          "rateio_seguro = '20.00', rateio_outros = '13.33' where id = 3");
      exec(
          "update pedido_itens set rateio_desconto = '33.33', rateio_frete = '50.00', "
          "rateio_seguro = '10.00', rateio_outros = '6.67' where id = 4");
    } else {
      exec(
          "update pedido_itens set rateio_desconto = null, rateio_frete = null, "
          "rateio_seguro = null, rateio_outros = null where id in (3, 4)");
    }
    novoArquivo();
    blocoC();
    std::vector<std::string> c190;
    std::string nota, c100;
    for (const LinhaSped& linha : arquivo().linhas) {
      if (linha.registro == "C100") {
        nota = linha.campos[6];
        if (nota == "1002")
          c100 = linha.campos[10] + " " + linha.campos[12] + " " + linha.campos[16];
      }
      if (linha.registro == "C190" && nota == "1002")  // CST, CFOP, VL_OPR
        c190.push_back(linha.campos[0] + " " + linha.campos[1] + " " + linha.campos[3]);
    }
    EXPECT_EQ(c190, c.c190);
    // VL_DOC, VL_DESC, VL_FRT: the note's.
    EXPECT_EQ(c100, "1600,00 100,00 150,00");
  }
}

// Each state's ICMS-ST to pay is an obligation (E250) of its E210 under that state's ST revenue
// code, as the own ICMS's is E116 of E110; a state whose credits pass its debits has none. The
// company is of São Paulo: its own state's ST is 002, another state's 999.
TEST_F(BlocosTest, StToPayIsAnObligationOfItsStateUnderItsStRevenueCode) {
  novoArquivo();
  efd().sDebitos = 0;
  efd().sCreditos = 0;
  efd().sCodRecUF[QStringLiteral("CODREC_ST_SP")] = QStringLiteral("063-2");
  efd().sCodRecUF[QStringLiteral("CODREC_ST_MG")] = QStringLiteral("100099");
  // SP: 306,41 retained - 2,70 of a return = 303,71 to pay; MG: 54,00 retained, nothing back;
  // RJ: 10,00 retained - 12,50 of returns = 2,50 carried forward, nothing to pay.
  stDoEstado("SP", 306.41, 2.70);
  stDoEstado("MG", 54.00, 0);
  stDoEstado("RJ", 10.00, 12.50);
  efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QString(), QStringLiteral("1"),
                     false, 1);
  const ArquivoLido lido = arquivo();
  std::vector<std::string> st;
  for (const char* registro : {"E200", "E210", "E250"})
    for (const std::string& linha : textos(lido, registro))
      st.push_back(linha);
  EXPECT_THAT(st,
              testing::UnorderedElementsAre(
                  "|E200|SP|01032026|31032026|", "|E200|MG|01032026|31032026|",
                  "|E200|RJ|01032026|31032026|",
                  "|E210|1|0,00|2,70|0,00|0,00|0,00|306,41|0,00|0,00|303,71|0,00|303,71|0,00|0,00|",
                  "|E210|1|0,00|0,00|0,00|0,00|0,00|54,00|0,00|0,00|54,00|0,00|54,00|0,00|0,00|",
                  "|E210|1|0,00|12,50|0,00|0,00|0,00|10,00|0,00|0,00|0,00|0,00|0,00|2,50|0,00|",
                  "|E250|002|303,71|31032026|063-2|||||032026|",
                  "|E250|999|54,00|31032026|100099|||||032026|"));
  // Each E250 right under its own state's E210.
  const std::string texto = sped_.Conteudo();
  EXPECT_THAT(texto, HasSubstr("|303,71|0,00|0,00|\r\n|E250|002|303,71|"));
}

// A state owed ST without its ST revenue code refuses the file before any record of block E,
// naming the key; a state with nothing to pay needs none.
TEST_F(BlocosTest, StToPayWithoutTheStatesStRevenueCodeIsRefused) {
  novoArquivo();
  efd().sDebitos = 0;
  efd().sCreditos = 0;
  stDoEstado("RJ", 10.00, 12.50);
  stDoEstado("BA", 54.00, 0);
  EXPECT_THAT(
      [&] {
        efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QString(), QStringLiteral("1"),
                           false, 1);
      },
      testing::ThrowsMessage<fiscalfiles::EParametroSPED>(
          AllOf(HasSubstr("BA (54,00)"), HasSubstr("informe CODREC_ST_BA na seção [SPED]"))));
  EXPECT_THAT(textos(arquivo(), "E110"), IsEmpty());
}

// The own ICMS is paid under the company's state's code: CODREC_<UF>, or the plain CODREC of a
// folder set before the codes were kept per state, but never another state's code; the
// demonstration's São Paulo code (046-2) in the plain key is São Paulo's alone.
TEST(CodigoDeReceitaDoIcms, IsTheCompanysStatesOrRefusedNamingItsKey) {
  const struct {
    const char* caso;
    const char* uf;
    std::map<QString, QString> porEstado;
    const char* simples;
    const char* codigo;  // null: refused
    const char* recusa;
  } casos[] = {
      {"the state's own key",
       "GO",
       {{QStringLiteral("CODREC_GO"), QStringLiteral(" 108 ")}},
       "",
       "108",
       nullptr},
      {"the state's key before the plain one",
       "SP",
       {{QStringLiteral("CODREC_SP"), QStringLiteral("046-2")}},
       "999",
       "046-2",
       nullptr},
      {"an old folder's plain code, the operator's", "GO", {}, "108", "108", nullptr},
      {"the demonstration's code in São Paulo", "SP", {}, "046-2", "046-2", nullptr},
      {"the demonstration's code for a company of Goiás",
       "GO",
       {},
       "046-2",
       nullptr,
       "CODREC (046-2) é o de São Paulo"},
      {"another state's key only",
       "GO",
       {{QStringLiteral("CODREC_SP"), QStringLiteral("046-2")}},
       "",
       nullptr,
       "CODREC_SP é de outro estado"},
      {"nothing at all",
       "ES",
       {{QStringLiteral("CODREC_ST_ES"), QStringLiteral("1384")}},
       "  ",
       nullptr,
       "informe CODREC_ES"},
  };
  const fiscal::Money devido = fiscal::Money::fromUnits(8892400);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const auto codigo = [&] {
      return fiscalfiles::CodigoDeReceitaDoIcms(c.porEstado, QString::fromUtf8(c.simples),
                                                QString::fromUtf8(c.uf), devido);
    };
    if (c.codigo != nullptr) {
      EXPECT_EQ(codigo(), c.codigo);
    } else {
      EXPECT_THAT(codigo, testing::ThrowsMessage<fiscalfiles::EParametroSPED>(AllOf(
                              HasSubstr(std::string("informe CODREC_") + c.uf + " na seção [SPED]"),
                              HasSubstr("(889,24)"), HasSubstr(c.recusa))));
    }
  }
}

// IND_PGTO from the note: a sale at sight without bills of the order, in instalments with them,
// "others" for a return; a purchase by its payment form's kind (in instalments without one).
TEST_F(BlocosTest, PaymentIndicatorFollowsTheNote) {
  const struct {
    const char* caso;
    int id;
    bool parcelas;
    const char* devolucao;
    const char* indicador;
  } casos[] = {
      {"à vista", 61, false, "N", "0"},
      {"a prazo", 62, true, "N", "1"},
      {"devolução", 63, false, "S", "2"},
  };
  for (const auto& c : casos) {
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
        "data_entrega, status_nfe, cancelado, confirmada, numero_doc, modelo, valor, valor_total, "
        "devolucao) values (?, 40, 1, 1, 1, '2026-03-22 10:00', '2026-03-22 10:00', '100', 'N', "
        "'S', ?, '55', 100, 100, ?)",
        {c.id, QString::number(4000 + c.id), QString::fromUtf8(c.devolucao)});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms) values "
        "(?, ?, 100, 'TIJOLO 6 FUROS', 100, 1, 100, 'N', '000', '5102', 18, 100, 18)",
        {c.id + 100, c.id});
    if (c.parcelas) {
      exec("insert into contas (id, idcontato, idempresa, idpedido, tipo) values (?, 40, 1, ?, 0)",
           {c.id + 900, c.id});
    }
  }
  exec(
      "insert into forma_pagto (id, descricao, tipo_pagto, ativo, forma_pagto) values "
      "(71, 'DINHEIRO', 0, 'S', '0')");
  exec(
      "insert into forma_pagto (id, descricao, tipo_pagto, ativo, forma_pagto) values "
      "(72, 'BOLETO', 1, 'S', '30/60')");
  const struct {
    const char* caso;
    int id;
    QVariant forma;
    const char* indicador;
  } compras[] = {
      {"compra à vista", 81, 71, "0"},
      {"compra a prazo", 82, 72, "1"},
      {"compra sem forma de pagamento", 83, QVariant(), "1"},
  };
  for (const auto& c : compras) {
    exec(
        "insert into compras (id, nota, idfornecedor, data_compra, id_classificacao, valor, "
        "valor_total, valor_icms, cancelado, idempresa, status_nfe, devolucao, id_formapag) "
        "values (?, ?, 23, '2026-03-25 10:00', 1, 100, 100, 0, 'N', 1, '100', 'N', ?)",
        {c.id, QString::number(4000 + c.id), c.forma});
    exec(
        "insert into compras_itens (id, idcompra, idproduto, quantidade, valor, valor_total, "
        "cancelado, cst, cfop, aliq_icms, base_icms, valor_icms) values "
        "(?, ?, 100, 100, 1, 100, 'N', '090', '1102', 0, 0, 0)",
        {c.id + 100, c.id});
  }
  novoArquivo();
  blocoC();
  const ArquivoLido lido = arquivo();
  const auto indicadores = [&lido](int numero) {
    std::vector<std::string> lidos;
    for (const LinhaSped& linha : lido.doRegistro("C100"))
      if (linha.campos[6] == std::to_string(numero)) lidos.push_back(linha.campos[11]);
    return lidos;
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_THAT(indicadores(4000 + c.id), ElementsAre(c.indicador));
  }
  for (const auto& c : compras) {
    SCOPED_TRACE(c.caso);
    EXPECT_THAT(indicadores(4000 + c.id), ElementsAre(c.indicador));
  }
}

TEST_F(BlocosTest, BlocksGAndHWithoutTheirData) {
  novoArquivo();
  efd().sControleBlocoG = false;
  efd().DadosBloco_G(dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("1"));
  // An inventory whose total is 0: its total and no item.
  inventario_.emptyDataSet();
  inventario_.append();
  inventario_.fieldByName(QStringLiteral("cd_produto")).setAsInteger(100);
  inventario_.fieldByName(QStringLiteral("unidade")).setAsString(QStringLiteral("UN"));
  inventario_.fieldByName(QStringLiteral("quantidade")).setAsFloat(0);
  inventario_.fieldByName(QStringLiteral("valor")).setAsFloat(0.5);
  inventario_.fieldByName(QStringLiteral("total")).setAsFloat(0);
  inventario_.post();
  efd().DadosBloco_H(inventario_, true, dia(2026, 3, 1), dia(2026, 3, 31));
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(lido.textosDoBloco('G'), ElementsAre("|G001|1|", "|G990|2|"));
  EXPECT_THAT(lido.textosDoBloco('H'),
              ElementsAre("|H001|0|", "|H005|31032026|0,00|01|", "|H990|3|"));
}

TEST_F(BlocosTest, NotesOfTheEdgeCases) {
  // A purchase whose only ST sits under situation 00 (still bought under 1403, so without an ICMS
  // credit), another whose ICMS base is half its total and has other expenses, one without items
  // (none of its own: nothing to declare).
  exec("update compras_itens set cst = '000' where id = 2");
  exec("update compras set valor_outros = 20, base_icms = 290 where id = 3");
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, id_classificacao, valor, "
      "valor_total, valor_icms, cancelado, idempresa, status_nfe, devolucao) values (9, '5010', "
      "23, "
      "'2026-03-25 10:00', 1, 0, 0, 0, 'N', 1, '100', 'N')");
  const struct {
    const char* caso;
    bool verificaSTIPI;
    bool indice;
    std::vector<std::string> c100;
    std::vector<std::string> c190;
  } casos[] = {
      {"as stored",
       false,
       false,
       {"5001 818,00 400,00 18,00", "7001 5,00 0,00 0,00", "5002 580,00 0,00 0,00",
        "8001 25000,00 0,00 0,00", "9001 12000,00 0,00 0,00"},
       {"5001 000 500,00 500,00 60,00", "5001 000 318,00 0,00 0,00", "7001 000 5,00 5,00 0,90",
        "5002 000 600,00 500,00 60,00", "8001 060 25000,00 0,00 0,00",
        "9001 000 12000,00 0,00 0,00"}},
      {"ST and IPI checked against the items",
       true,
       false,
       {"5001 800,00 0,00 0,00", "7001 5,00 0,00 0,00", "5002 580,00 0,00 0,00",
        "8001 25000,00 0,00 0,00", "9001 12000,00 0,00 0,00"},
       {"5001 000 500,00 500,00 60,00", "5001 000 318,00 0,00 0,00", "7001 000 5,00 5,00 0,90",
        "5002 000 600,00 500,00 60,00", "8001 060 25000,00 0,00 0,00",
        "9001 000 12000,00 0,00 0,00"}},
      {"the index of other expenses",
       false,
       true,
       {"5001 818,00 400,00 18,00", "7001 5,00 0,00 0,00", "5002 580,00 0,00 0,00",
        "8001 25000,00 0,00 0,00", "9001 12000,00 0,00 0,00"},
       {"5001 000 500,00 500,00 60,00", "5001 000 318,00 0,00 0,00", "7001 000 5,00 5,00 0,90",
        "5002 000 325,00 250,00 30,00", "8001 060 25000,00 0,00 0,00",
        "9001 000 12000,00 0,00 0,00"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    novoArquivo();
    blocoC(c.verificaSTIPI, c.indice);
    const ArquivoLido lido = arquivo();
    // The purchases' headers (number, document value, ST base and value) and analytic records.
    std::vector<std::string> c100;
    std::vector<std::string> c190;
    std::string nota;
    bool entrada = false;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "C100") {
        entrada = linha.campos[0] == "0";
        nota = linha.campos[6];
        if (entrada) {
          c100.push_back(nota + " " + linha.campos[10] + " " + linha.campos[21] + " " +
                         linha.campos[22]);
        }
      }
      if (linha.registro == "C190" && entrada) {
        c190.push_back(nota + " " + linha.campos[0] + " " + linha.campos[3] + " " +
                       linha.campos[4] + " " + linha.campos[5]);
      }
    }
    EXPECT_EQ(c100, c.c100);
    EXPECT_EQ(c190, c.c190);
  }
}

// A situation code or CFOP no record can carry stops block C naming the document and the column;
// a stored two-digit situation is written with its origin.
TEST_F(BlocosTest, SituationsAndCfopsAreWrittenInTheirWidthsOrStopBlockC) {
  const struct {
    const char* caso;
    const char* sql;
    const char* desfaz;
    const char* mensagem;
  } casos[] = {
      {"an empty situation", "update pedido_itens set cst = null where id = 1",
       "update pedido_itens set cst = '000' where id = 1", "coluna cst de pedido 1: \"\""},
      {"a situation of one digit", "update pedido_itens set cst = '0' where id = 1",
       "update pedido_itens set cst = '000' where id = 1", "coluna cst de pedido 1: \"0\""},
      {"a situation with a letter", "update compras_itens set cst = '0A' where id = 4",
       "update compras_itens set cst = '00' where id = 4", "coluna cst de compra 3: \"0A\""},
      {"a CFOP of three digits", "update pedido_itens set cfop = '510' where id = 3",
       "update pedido_itens set cfop = '5102' where id = 3", "coluna cfop de pedido 3: \"510\""},
      {"a coupon item's CFOP", "update pedido_itens set cfop = 'X' where id = 22",
       "update pedido_itens set cfop = '5102' where id = 22", "coluna cfop de pedido 21: \"X\""},
      {"a consumer note's situation", "update registro61 set cst = '' where id = 3",
       "update registro61 set cst = '000' where id = 3",
       "coluna cst de nota de consumidor 000002: \"\""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    exec(c.sql);
    novoArquivo();
    EXPECT_THAT([&] { blocoC(); },
                testing::ThrowsMessage<fiscalfiles::EDadoSPED>(HasSubstr(c.mensagem)));
    exec(c.desfaz);
  }

  // Purchase 5002 stores "00": its item and analytic record say "000".
  novoArquivo();
  blocoC();
  const ArquivoLido lido = arquivo();
  std::vector<std::string> situacoes;
  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro == "C170" && linha.campos[1] == "101" && linha.campos[9] == "2102")
      situacoes.push_back("C170 " + linha.campos[8]);
    if (linha.registro == "C190" && linha.campos[1] == "2102")
      situacoes.push_back("C190 " + linha.campos[0]);
  }
  EXPECT_THAT(situacoes, ElementsAre("C170 000", "C190 000"));
}

// A day's consumer notes run from the lowest number to the highest by their value ("9" before
// "10"); a number that is not one stops block C naming its row.
TEST_F(BlocosTest, ConsumerNoteRangesRunByNumber) {
  for (const auto& [id, numero] : {std::pair{6, "9"}, std::pair{7, "10"}}) {
    exec(
        "insert into registro61 (id, data_emissao, num_ordem, serie, modelo, idproduto, "
        "quantidade, valor, total, idempresa, cst, cfop, base_icms, aliq_icms, valor_icms) "
        "values (?, '2026-03-22 10:00', ?, 'D', '02', 106, 1, 5, 5, 1, '000', '5102', 5, 18, 0.9)",
        {id, QString::fromUtf8(numero)});
  }
  novoArquivo();
  blocoC(false, false, 1);
  std::vector<std::string> faixas;
  for (const LinhaSped& linha : arquivo().doRegistro("C300"))
    faixas.push_back(linha.campos[5] + " " + linha.campos[3] + " a " + linha.campos[4]);
  EXPECT_THAT(faixas, ElementsAre("20032026 1 a 2", "21032026 3 a 3", "22032026 9 a 10"));

  exec("update registro61 set num_ordem = 'A1' where id = 7");
  novoArquivo();
  EXPECT_THAT([&] { blocoC(false, false, 1); },
              testing::ThrowsMessage<fiscalfiles::EDadoSPED>(
                  HasSubstr("coluna num_ordem de registro61 7: \"A1\"")));
}

// The IPI assessment takes the notes block C declares: a purchase of status 101 and the NFC-e
// (which carries no IPI) are left out. Each consolidation's accounting value is the operation
// value of its analytic records (items, ST, IPI, freight), not the items' quantity times price.
TEST_F(BlocosTest, IpiAssessmentTakesTheNotesOfBlockC) {
  novoArquivo();
  blocoC();
  efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("046-2"),
                     QStringLiteral("1"), false, 0);
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(textos(lido, "E510"),
              ElementsAre("|E510|1102|49|500,00|0,00|0,00|", "|E510|1202|49|5,00|0,00|0,00|",
                          "|E510|1403|49|318,00|0,00|0,00|", "|E510|1551|49|12000,00|0,00|0,00|",
                          "|E510|1652|49|25000,00|0,00|0,00|", "|E510|2102|00|580,00|500,00|50,00|",
                          "|E510|5102|50|840,00|800,00|40,00|", "|E510|5102|99|405,00|0,00|0,00|",
                          "|E510|6401|99|668,40|0,00|0,00|"));
  EXPECT_THAT(textos(lido, "E520"), ElementsAre("|E520|0,00|40,00|50,00|0,00|0,00|10,00|0,00|"));

  // Without the purchases in block C, no purchase reaches the consolidation either.
  efd().sNotasEntrada = false;
  novoArquivo();
  blocoC();
  efd().DadosBloco_E(ufst_, dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("046-2"),
                     QStringLiteral("1"), false, 0);
  EXPECT_THAT(textos(arquivo(), "E510"),
              ElementsAre("|E510|5102|50|840,00|800,00|40,00|", "|E510|5102|99|405,00|0,00|0,00|",
                          "|E510|6401|99|668,40|0,00|0,00|"));
}

// A note's value (C100 VL_DOC) is its total, IPI included, and so is the operation value of its
// analytic records (C190 VL_OPR: items, ST, IPI and the charges); its freight indicator comes from
// the stored freight kind, "no freight" (9) only when none is charged.
TEST_F(BlocosTest, NotesAreWorthTheirTotalAndNameTheirFreight) {
  exec("update compras set tipo_frete = 2 where id = 1");  // a third party's, no freight
  exec("update pedido set tipo_frete = 1 where id = 3");   // the recipient's, freight charged
  exec("update pedido set tipo_frete = 9 where id = 4");   // none
  novoArquivo();
  blocoC();
  std::vector<std::string> c100;
  std::vector<std::string> c190;
  std::string nota;
  for (const LinhaSped& linha : arquivo().linhas) {
    if (linha.registro == "C100") {
      nota = linha.campos[6];
      // VL_DOC, IND_FRT, VL_FRT, VL_IPI
      c100.push_back(nota + " " + linha.campos[10] + " " + linha.campos[15] + " " +
                     linha.campos[16] + " " + linha.campos[23]);
    }
    if (linha.registro == "C190") {  // CST, CFOP, VL_OPR, VL_IPI
      c190.push_back(nota + " " + linha.campos[0] + " " + linha.campos[1] + " " + linha.campos[3] +
                     " " + linha.campos[9]);
    }
  }
  EXPECT_THAT(c100, ElementsAre("5001 818,00 2 0,00 0,00", "7001 5,00 9 0,00 0,00",
                                "5002 580,00 0 30,00 50,00", "8001 25000,00 9 0,00 0,00",
                                "9001 12000,00 9 0,00 0,00", "1001 840,00 9 0,00 40,00",
                                "2001 60,00 9 0,00 ", "1002 405,00 1 25,00 0,00",
                                "1003 445,60 9 0,00 0,00", "1004 222,80 9 0,00 0,00", "1008    "));
  EXPECT_THAT(c190, ElementsAre("5001 000 1102 500,00 0,00", "5001 010 1403 318,00 0,00",
                                "7001 000 1202 5,00 0,00", "5002 000 2102 580,00 50,00",
                                "8001 060 1652 25000,00 0,00", "9001 000 1551 12000,00 0,00",
                                "1001 000 5102 840,00 40,00", "2001 000 5102 60,00 0,00",
                                "1002 000 5102 105,00 0,00", "1002 020 5102 300,00 0,00",
                                "1003 010 6401 445,60 0,00", "1004 010 6401 222,80 0,00"));
}

// An own NF-e or NFC-e the authority cancelled, whatever status the cancellation left, is a C100
// of situation 02 with its key fields only and nothing under it; a denied note, one never
// authorised or one without its key stays out.
TEST_F(BlocosTest, CancelledOwnNotesAreDeclaredWithTheirKeysAlone) {
  // An access key of the company's series 001, number `numero` (nine digits).
  const auto chave = [](const char* modelo, const char* numero) {
    return std::string("35260311222333000181") + modelo + "001" + numero + "1" +
           std::string(numero).substr(1) + "0";
  };
  const struct {
    int id;
    const char* status;
    const char* cancelado;
    const char* numero;
    const char* modelo;
    bool comChave;
  } notas[] = {
      {10, "135", "S", "000001010", "55", true},   // a cancellation event
      {11, "101", "S", "000002010", "65", true},   // an NFC-e, a cancellation answer
      {12, "155", "S", "000001012", "55", true},   // cancelled out of time
      {13, "151", "S", "000001013", "55", true},   // cancelled by the authority
      {14, "110", "N", "000001014", "55", true},   // denied
      {15, "204", "S", "000001015", "55", true},   // never authorised
      {16, "135", "S", "000001016", "55", false},  // no key
  };
  for (const auto& n : notas) {
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
        "data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, modelo, valor, "
        "valor_total, valor_frete, tipo_frete) values (?, 40, 1, 1, 1, '2026-03-21 10:00', "
        "'2026-03-21 10:00', ?, ?, 'S', ?, ?, ?, 100, 110, 10, 0)",
        {n.id, QString::fromUtf8(n.status), QString::fromUtf8(n.cancelado),
         QString::fromUtf8(n.numero),
         n.comChave ? QVariant(QString::fromStdString(chave(n.modelo, n.numero))) : QVariant(),
         QString::fromUtf8(n.modelo)});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms) values "
        "(?, ?, 100, 'TIJOLO 6 FUROS', 100, 1, 100, 'N', '000', '5102', 18, 100, 18)",
        {n.id + 100, n.id});
  }
  novoArquivo();
  blocoC();
  const ArquivoLido lido = arquivo();
  std::vector<std::string> cancelados;
  for (std::size_t i = 0; i < lido.linhas.size(); ++i) {
    const LinhaSped& linha = lido.linhas[i];
    if (linha.registro != "C100" || linha.campos[4] != "02") continue;
    cancelados.push_back(spedtest::TextoLinha(linha));
    ASSERT_LT(i + 1, lido.linhas.size());
    EXPECT_THAT(lido.linhas[i + 1].registro, testing::Not(testing::AnyOf("C170", "C190")));
  }
  const std::string vazios(21, '|');  // the key's closing and DT_DOC to VL_COFINS_ST empty
  EXPECT_THAT(cancelados,
              ElementsAre("|C100|1|0||55|02|001|1008|"
                          "35260311222333000181550010000010081000010087" +  // efd_mes.sql's
                              vazios,
                          "|C100|1|0||55|02|001|1010|" + chave("55", "000001010") + vazios,
                          "|C100|1|0||65|02|001|2010|" + chave("65", "000002010") + vazios,
                          "|C100|1|0||55|02|001|1012|" + chave("55", "000001012") + vazios,
                          "|C100|1|0||55|02|001|1013|" + chave("55", "000001013") + vazios));
  for (const LinhaSped& linha : lido.doRegistro("C100"))
    EXPECT_THAT(linha.campos[6], testing::Not(testing::AnyOf("1014", "1015", "1016")));
  // Their ICMS is in no total: the debits are the month's.
  EXPECT_EQ(somasAnaliticas(lido).debitos, 27590);
}

// An own note belongs to the month of its emission (the stored note's dhEmi) and is dated by it,
// whatever day its authorisation or a later answer left on the order; a note whose status is a
// cancellation is cancelled even when the order was never flagged.
TEST_F(BlocosTest, OwnNotesFollowTheirEmission) {
  const struct {
    const char* caso;
    const char* chave;
    const char* entrega;  // what the authorisation or a later answer left
    const char* dhEmi;    // null: no stored note
    const char* status;
    const char* situacao;  // C100 COD_SIT; null: out of March's file
    const char* data;      // C100 DT_DOC
  } casos[] = {
      {"emitida 31/03 23:59, autorizada 01/04", "35260311222333000181550010000020011000020010",
       "2026-04-01 00:10", "2026-03-31T23:59:00-03:00", "100", "00", "31032026"},
      {"emitida 28/02 23:59, autorizada 01/03", "35260211222333000181550010000020021000020020",
       "2026-03-01 00:05", "2026-02-28T23:59:00-03:00", "100", nullptr, nullptr},
      {"consultada no mês seguinte", "35260311222333000181550010000020031000020030",
       "2026-04-14 09:00", "2026-03-13T23:58:00-03:00", "100", "00", "13032026"},
      {"contingência sem nota guardada, autorizada dias depois",
       "35260311222333000181550010000020041000020040", "2026-04-05 08:00", nullptr, "100", "00",
       "31032026"},
      {"cancelada pela consulta, pedido sem a marca",
       "35260311222333000181550010000020051000020050", "2026-03-20 10:00",
       "2026-03-20T10:00:00-03:00", "135", "02", ""},
  };
  novoArquivo();
  blocoC();
  const auto debitosAntes = somasAnaliticas(arquivo()).debitos;
  int id = 30;
  for (const auto& c : casos) {
    ++id;
    const QString chave = QString::fromUtf8(c.chave);
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
        "data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, modelo, valor, "
        "valor_total) values (?, 40, 1, 1, 1, ?, ?, ?, 'N', 'S', ?, ?, '55', 100, 100)",
        {id, QString::fromUtf8(c.entrega), QString::fromUtf8(c.entrega),
         QString::fromUtf8(c.status), chave.mid(25, 9), chave});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms) values "
        "(?, ?, 100, 'TIJOLO 6 FUROS', 100, 1, 100, 'N', '000', '5102', 18, 100, 18)",
        {id + 100, id});
    if (c.dhEmi != nullptr) {
      exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
           {QStringLiteral("NFe") + chave,
            QStringLiteral("<NFe><infNFe><ide><dhEmi>%1</dhEmi></ide></infNFe></NFe>")
                .arg(QString::fromUtf8(c.dhEmi))});
    }
    // As the answer's recording leaves it.
    exec(
        "update pedido p set p.data_emissao_nfe = nfe_data_emissao(p.chave_nfe, null, "
        "p.data_entrega) where p.id = ?",
        {id});
  }
  novoArquivo();
  blocoC();
  const ArquivoLido lido = arquivo();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    std::vector<std::string> encontrados;
    for (const LinhaSped& linha : lido.doRegistro("C100")) {
      if (linha.campos[7] == c.chave)
        encontrados.push_back(linha.campos[4] + " " + linha.campos[8]);
    }
    if (c.situacao == nullptr) {
      EXPECT_THAT(encontrados, testing::IsEmpty());
    } else {
      EXPECT_THAT(encontrados, ElementsAre(std::string(c.situacao) + " " + c.data));
    }
  }
  // The debits of March gain the ICMS (18,00 each) of its three regular notes alone.
  EXPECT_EQ(somasAnaliticas(lido).debitos - debitosAntes, 3 * 1800);
}

// The poverty fund retained with the ST (FCP-ST) is in VL_OPR when the note's total carries it
// apart from the ICMS-ST, so the note's C190s add up to its VL_DOC; a fund already inside the
// ICMS-ST is not counted twice.
TEST_F(BlocosTest, RetainedPovertyFundIsInTheOperationValue) {
  const struct {
    const char* caso;
    int id;
    const char* total;  // the order's total (vNF)
    const char* operacao;
  } casos[] = {
      {"FCP-ST à parte do ICMS-ST", 51, "1126", "1126,00"},
      {"FCP-ST dentro do ICMS-ST", 52, "1100", "1100,00"},
  };
  for (const auto& c : casos) {
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
        "data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, modelo, valor, "
        "valor_total, base_icms, valor_icms, base_icms_st, valor_icms_st) values (?, 40, 1, 1, 1, "
        "'2026-03-22 10:00', '2026-03-22 10:00', '100', 'N', 'S', ?, null, '55', 1000, ?, 1000, "
        "120, 1300, 100)",
        {c.id, QString::number(3000 + c.id), QString::fromUtf8(c.total)});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, aliq_icms_st, "
        "base_icms_st, valor_icms_st, perc_fcp, valor_fcp) values (?, ?, 100, 'TIJOLO 6 FUROS', "
        "1000, 1, 1000, 'N', '010', '6401', 12, 1000, 120, 18, 1300, 100, 2, 26)",
        {c.id + 100, c.id});
  }
  novoArquivo();
  blocoC();
  const ArquivoLido lido = arquivo();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string numero = std::to_string(3000 + c.id);
    std::vector<std::string> valores;
    bool daNota = false;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "C100") daNota = linha.campos[6] == numero;
      if (daNota && linha.registro == "C100") valores.push_back("doc " + linha.campos[10]);
      if (daNota && linha.registro == "C190") valores.push_back("opr " + linha.campos[3]);
    }
    EXPECT_THAT(valores,
                ElementsAre("doc " + std::string(c.operacao), "opr " + std::string(c.operacao)));
  }
}

// A consumer note's item (C370 in profile A, C321 in profile B) is worth its total: two at 20,00
// are 40,00.
TEST_F(BlocosTest, ConsumerNoteItemsAreWorthTheirTotals) {
  exec(
      "insert into registro61 (id, data_emissao, num_ordem, serie, modelo, idproduto, "
      "quantidade, valor, total, idempresa, cst, cfop, base_icms, aliq_icms, valor_icms) "
      "values (8, '2026-03-22 10:00', '000010', 'D', '02', 106, 2, 20, 40, 1, '000', '5102', 40, "
      "18, 7.2)");
  for (const auto& [perfil, registro] : {std::pair{0, "C370"}, std::pair{1, "C321"}}) {
    SCOPED_TRACE(registro);
    novoArquivo();
    blocoC(false, false, perfil);
    // The value (VL_ITEM) of each two-unit item: the one of 20/03 stores a total of 10,00.
    const std::size_t quantidade = perfil == 0 ? 2 : 1;
    std::vector<std::string> itens;
    for (const LinhaSped& linha : arquivo().doRegistro(registro))
      if (linha.campos[quantidade] == "2,000") itens.push_back(linha.campos[quantidade + 2]);
    EXPECT_THAT(itens, ElementsAre("10,00", "40,00"));
  }
}

// The fuel book of a day that does not close (a stock below what was sold, a nozzle whose
// readings run short of its sales) stops block 1 naming the record, the volume, the product, the
// tank (and nozzle) and the day: the file holds no negative volume.
TEST_F(BlocosTest, ANegativeFuelVolumeStopsBlock1NamingProductTankAndDay) {
  const struct {
    const char* caso;
    std::vector<const char*> sql;
    std::vector<const char*> desfaz;
    const char* mensagem;
  } casos[] = {
      // The product opens at -4800, less the 50 tank 2 holds for its sale of 06/03.
      {"a stock below the month's sales",
       {"update estoque set quantidade = 0 where id = 3"},
       {"update estoque set quantidade = 5800 where id = 3"},
       "Volume negativo no registro 1310 (ESTQ_ABERT -4850,000): combustível 103, tanque 1, dia "
       "05/03/2026."},
      {"the same without a tank",
       {"update estoque set quantidade = 0 where id = 3",
        "update tanques_abastec set id_produto = 999"},
       {"update estoque set quantidade = 5800 where id = 3",
        "update tanques_abastec set id_produto = 103"},
       "Volume negativo no registro 1300 (ESTQ_ABERT -4800,000): combustível 103, sem tanque, dia "
       "05/03/2026."},
      {"readings short of the sales",
       {"update pedido_itens set ef = 1030 where id = 20"},
       {"update pedido_itens set ef = 1040 where id = 20"},
       "Volume negativo no registro 1320 (VOL_AFERI -10,000): combustível 103, tanque 1, bico 01, "
       "dia 05/03/2026."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    for (const char* sql : c.sql)
      exec(sql);
    novoArquivo();
    EXPECT_THAT([&] { efd().DadosBloco_1(dia(2026, 3, 1), dia(2026, 3, 31)); },
                testing::ThrowsMessage<fiscalfiles::EDadoSPED>(HasSubstr(c.mensagem)));
    for (const char* sql : c.desfaz)
      exec(sql);
  }
  // Put right, the book closes.
  novoArquivo();
  efd().DadosBloco_1(dia(2026, 3, 1), dia(2026, 3, 31));
  EXPECT_EQ(arquivo().doRegistro("1300").size(), 2u);

  // emissor-sped refuses the file and leaves the one there was byte for byte.
  exec("update estoque set quantidade = 0 where id = 3");
  const std::filesystem::path saida = pasta_ / "efd.txt";
  const std::string anterior =
      "|0000|020|0|01032026|31032026|ANTERIOR|11222333000181||SP|110042490114|3550308|||A|1|\r\n"
      "\x01\xff";
  testsupport::writeFile(saida, anterior);
  const testsupport::CommandResult resultado = emissorSped(
      "[SPED]\r\nCOD_VER=19\r\nINDICADOR=1\r\nCODREC=046-2\r\nCODREC_ST_RJ=100099\r\nCODREC_ST_MG="
      "100099\r\nCODAJ_CIAP_SP=SP020001\r\n",
      saida);
  EXPECT_EQ(resultado.exitCode, 1);
  EXPECT_THAT(resultado.errors, HasSubstr("combustível 103, tanque 1, dia 05/03/2026"));
  EXPECT_EQ(resultado.output, "");
  EXPECT_EQ(testsupport::readFile(saida), anterior);
}

// Every H010 names an account that block 0 declares: the inventory's own, unless the chart of
// accounts holds it already.
TEST_F(BlocosTest, TheInventorysAccountIsDeclared) {
  for (const bool noPlano : {false, true}) {
    SCOPED_TRACE(noPlano ? "in the chart" : "the inventory's own");
    if (noPlano) {
      exec(
          "insert into planoconta (id, codigo, idcontamaster, descricao, tipo_conta, ativo) "
          "values (13, '00000', 0, 'ESTOQUES', 'C', 'S')");
    }
    novoArquivo();
    efd().DadosBloco_H(inventario_, true, dia(2026, 3, 1), dia(2026, 3, 31));
    efd().DadosBloco_9();
    const ArquivoLido lido = arquivo();
    ASSERT_THAT(lido.doRegistro("H010"), testing::Not(IsEmpty()));
    std::vector<std::string> contas;
    for (const LinhaSped& linha : lido.doRegistro("0500"))
      if (linha.campos[4] == "00000") contas.push_back(spedtest::TextoLinha(linha));
    EXPECT_THAT(contas,
                ElementsAre(noPlano ? "|0500|01032026|01|A|1|00000|ESTOQUES|"
                                    : "|0500|01032026|01|A|1|00000|ESTOQUE DE MERCADORIAS|"));
    for (const LinhaSped& linha : lido.doRegistro("H010"))
      EXPECT_EQ(linha.campos[8], "00000");
  }
}

// The inventory is dated as block 0 computed it, not by the period's end.
TEST_F(BlocosTest, TheInventoryCarriesItsOwnDate) {
  sped_.LimpaRegistros();
  efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                     dia(2026, 3, 31), QStringLiteral("1"), false, true, 19, 0, 0, 0, false,
                     dia(2026, 3, 15), QStringLiteral("00"));
  efd().DadosBloco_H(inventario_, true, dia(2026, 3, 1), dia(2026, 3, 31));
  const std::vector<LinhaSped> h005 = arquivo().doRegistro("H005");
  ASSERT_EQ(h005.size(), 1u);
  EXPECT_EQ(h005[0].campos[0], "15032026");
}

// Without the purchases, the assets or the inventory, a fuel only bought in the month still has
// its 1300 and the 0200 (and unit) the 1300 names; so has every contact a record names.
TEST_F(BlocosTest, EveryCodeARecordNamesIsDeclaredWhateverTheOptions) {
  exec("update pedido_itens set idproduto = 107 where idproduto = 103");
  efd().sNotasEntrada = false;
  sped_.LimpaRegistros();
  efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                     dia(2026, 3, 31), QStringLiteral("1"), false, false, 19, 0, 0, 0, false,
                     dia(2026, 3, 31), QStringLiteral("00"));
  blocoC();
  efd().DadosBloco_1(dia(2026, 3, 1), dia(2026, 3, 31));
  efd().DadosBloco_9();
  const ArquivoLido lido = arquivo();
  ASSERT_THAT(textos(lido, "1300"), testing::Not(IsEmpty()));
  std::set<std::string> itens;
  for (const LinhaSped& linha : lido.doRegistro("0200"))
    itens.insert(linha.campos[0] + " " + linha.campos[4]);
  EXPECT_THAT(itens, testing::Contains("103 LT"));
  std::set<std::string> unidades;
  for (const LinhaSped& linha : lido.doRegistro("0190"))
    unidades.insert(linha.campos[0]);
  EXPECT_THAT(unidades, testing::Contains("LT"));
}

TEST_F(BlocosTest, AnUnknownTotaliserStopsBlockCNamingItsReduction) {
  exec(
      "insert into registro60a (id, id_reg60m, aliquota_trib, totalizador) "
      "values (99, 1, 'XYZ', 5)");
  EXPECT_THAT([&] { blocoC(); },
              testing::ThrowsMessage<fiscalfiles::EDadoSPED>(
                  HasSubstr("redução Z 1 (CRZ 10 do ECF ECF-A-0001, 05/03/2026): \"XYZ\"")));
}

// The caller's bar counts a printer's reductions and moves for those with sales only.
TEST_F(BlocosTest, OnlyReductionsWithSalesMoveTheProgressBar) {
  struct Progresso final : fiscalfiles::ProgressoSPED {
    void Mensagem(const QString& texto) override {
      chamadas.push_back("texto " + texto.toStdString());
    }
    void Maximo(int maximo) override { chamadas.push_back("maximo " + std::to_string(maximo)); }
    void Posicao(int posicao) override { chamadas.push_back("posicao " + std::to_string(posicao)); }
    std::vector<std::string> chamadas;
  } progresso;
  efd().sProgresso = &progresso;
  blocoC();
  const auto impressoras = std::find(progresso.chamadas.begin(), progresso.chamadas.end(),
                                     std::string("texto Registros do ECF"));
  EXPECT_THAT(std::vector<std::string>(impressoras, progresso.chamadas.end()),
              ElementsAre("texto Registros do ECF", "maximo 2", "posicao 1", "posicao 2",
                          "texto Registros do ECF", "maximo 2", "posicao 1"));
}

TEST(NumeracaoTotalizadores, NamesEachKindOnItsOwn) {
  struct Caso {
    const char* nome;
    std::optional<fiscalfiles::TotalizadorParcial> esperado;
  };
  using fiscalfiles::TotalizadorParcial;
  const struct {
    const char* reducao;
    std::vector<Caso> casos;
  } reducoes[] = {
      {"names the point of sale stores",
       {{"T1800", TotalizadorParcial{"01T1800", 1, "000", 18}},
        {"1200", TotalizadorParcial{"02T1200", 2, "000", 12}},
        {" ff ", TotalizadorParcial{"F1", 0, "060", 0}},
        {"I", TotalizadorParcial{"I1", 0, "040", 0}},
        {"NN", TotalizadorParcial{"N1", 0, "041", 0}},
        {"F", TotalizadorParcial{"F2", 0, "060", 0}},
        {"FS", TotalizadorParcial{"FS1", 0, "060", 0}},
        {"desc", TotalizadorParcial{"DT", 0, "", 0}},
        {"Acre", TotalizadorParcial{"AT", 0, "", 0}},
        {"CANC", TotalizadorParcial{"Can-T", 0, "", 0}},
        {"OPNF", TotalizadorParcial{"OPNF", 0, "", 0}},
        {"", std::nullopt},
        {"XYZ", std::nullopt}}},
      {"codes a SPED import stores",
       {{"F1", TotalizadorParcial{"F1", 0, "060", 0}},
        {"FF", TotalizadorParcial{"F2", 0, "060", 0}},
        {"01T1800", TotalizadorParcial{"01T1800", 1, "000", 18}},
        {"T0700", TotalizadorParcial{"02T0700", 2, "000", 7}},
        {"Can-T", TotalizadorParcial{"Can-T", 0, "", 0}},
        {"DT", TotalizadorParcial{"DT", 0, "", 0}},
        {"AT", TotalizadorParcial{"AT", 0, "", 0}},
        {"01S0500", TotalizadorParcial{"01S0500", 1, "", 5}},
        {"DS", TotalizadorParcial{"DS", 0, "", 0}},
        {"AS", TotalizadorParcial{"AS", 0, "", 0}},
        {"Can-S", TotalizadorParcial{"Can-S", 0, "", 0}},
        {"NS2", TotalizadorParcial{"NS2", 0, "041", 0}}}},
  };
  for (const auto& reducao : reducoes) {
    SCOPED_TRACE(reducao.reducao);
    fiscalfiles::NumeracaoTotalizadores numeracao;
    for (const Caso& c : reducao.casos) {
      SCOPED_TRACE(c.nome);
      const std::optional<TotalizadorParcial> parcial = numeracao.classifica(c.nome);
      ASSERT_EQ(parcial.has_value(), c.esperado.has_value());
      if (!parcial) continue;
      EXPECT_EQ(parcial->codigo, c.esperado->codigo);
      EXPECT_EQ(parcial->numero, c.esperado->numero);
      EXPECT_EQ(parcial->situacao, c.esperado->situacao);
      EXPECT_DOUBLE_EQ(parcial->aliquota, c.esperado->aliquota);
    }
  }
}

}  // namespace
