// The remaining balance of the nozzles on a real database: the procedure's rows, the gaps of a
// nozzle's totaliser sequence filled with remaining-balance fuellings, the concentrator's
// reading, and each nozzle's work as one transaction. Rows are read back through isql-fb.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/concentrador.h"
#include "app/tests/posto_fixture.h"
#include "testsupport/concentrador_simulado.h"

namespace apptest {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

using Linhas = std::vector<std::map<std::string, std::string>>;

class RemanescenteTest : public PostoTest {
 protected:
  void SetUp() override {
    PostoTest::SetUp();
    exec("update bicos_abastec set preco = 5.89");
    // The rows the test writes take low keys; the routines' own come after them.
    exec("alter sequence abastecimentos_id restart with 1000");
  }

  // A fuelling of nozzle `bico` ending at `encerrante` with `litros`, of `status`, dispensed at
  // `hora` o'clock on the 15th (the movement day) or the day given.
  void abastece(int id, const char* bico, double encerrante, double litros, int status,
                unsigned hora = 9, unsigned dia = 15) {
    abastecimento(
        {id, bico, litros, status, momento(2024, 3, dia, hora), {}, 0, false, encerrante});
  }
  void descontinuidade(int id, const char* bico) {
    exec("insert into bico_perdas (id, numbico, volume, pendente) values (?, ?, 1, 'S')",
         {id, q(bico)});
  }
  void temporario(int id, const char* bico, double encerrante) {
    exec(
        "insert into abast_pendente (id, num_bico, encerrante, litros, status_abastec, "
        "idproduto, remanecente, automatico) values (?, ?, ?, 1, 1, 7, 'N', 'N')",
        {id, q(bico), encerrante});
  }
  Linhas gerados() {
    return isqlLinhas(
        q("select num_bico, encerrante, litros, status_abastec, remanecente, automatico, "
          "preco_unit, data_abast from abastecimentos where remanecente = 'S' order by id"));
  }
  std::string estoque(int produto) {
    return isqlLinhas(q("select quantidade from estoque where idempresa = 1 and idproduto = %1")
                          .arg(produto))
        .at(0)
        .at("QUANTIDADE");
  }
  // The litres of the fuellings generated, as isql-fb prints them.
  std::vector<std::string> litrosGerados() {
    std::vector<std::string> litros;
    for (const auto& linha : gerados())
      litros.push_back(linha.at("LITROS"));
    return litros;
  }
};

TEST_F(RemanescenteTest, TheProcedureGivesARowPerActiveNozzleSplitByAMaintenanceThatWentBack) {
  exec(
      "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
      "values (4, 2, 3, '04', 'N')");
  // The last manual Reducao Z of till 001 was on the 13th; an automatic one on the 14th.
  exec(
      "insert into registro60m (id, data_movimento, caixa, idempresa, automatica) "
      "values (1, '2024-03-13', '001', 1, 'N')");
  exec(
      "insert into registro60m (id, data_movimento, caixa, idempresa, automatica) "
      "values (2, '2024-03-14', '001', 1, 'S')");
  abastece(1, "01", 950, 50, 4, 9, 12);  // before the Reducao Z: not counted
  abastece(2, "01", 1010, 20, 4, 9, 14);
  abastece(3, "02", 530, 30, 3, 9, 15);
  // Nozzle 03's totaliser was replaced at 12:00 of the 15th: 250 taken off, 10 put on.
  exec(
      "insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, hora, "
      "encerrante_out, encerrante_in, vespeb) values (1, 2, 3, 3, '2024-03-15', "
      "'1899-12-30 12:00:00', 250, 10, -240)");
  abastece(4, "03", 230, 30, 4, 11, 15);
  abastece(5, "03", 40, 30, 4, 13, 15);

  const Linhas linhas = isqlLinhas(
      q("select bico_concentrador, id_bico, idproduto, ei, ef, quebra_negativa, tipo, "
        "hora_quebra, data_redz, valor from proc_retorna_remanecente('2024-03-15', '001')"));
  ASSERT_EQ(linhas.size(), 4u);
  const struct {
    const char* bico;
    const char* ei;
    const char* ef;
    const char* quebra;
    const char* tipo;
    const char* hora;
  } esperadas[] = {
      {"01", "990.0000000000000", "1010.000000000000", "N", "0", "<null>"},
      {"02", "500.0000000000000", "530.0000000000000", "N", "0", "<null>"},
      {"03", "200.0000000000000", "250.0000000000000", "S", "0", "12:00:00.0000"},
      {"03", "10.00000000000000", "40.00000000000000", "S", "1", "12:00:00.0000"},
  };
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(linhas[i].at("BICO_CONCENTRADOR"), esperadas[i].bico);
    EXPECT_EQ(linhas[i].at("EI"), esperadas[i].ei);
    EXPECT_EQ(linhas[i].at("EF"), esperadas[i].ef);
    EXPECT_EQ(linhas[i].at("QUEBRA_NEGATIVA"), esperadas[i].quebra);
    EXPECT_EQ(linhas[i].at("TIPO"), esperadas[i].tipo);
    EXPECT_EQ(linhas[i].at("HORA_QUEBRA"), esperadas[i].hora);
    EXPECT_EQ(linhas[i].at("DATA_REDZ"), "2024-03-13");
    EXPECT_EQ(linhas[i].at("VALOR"), "5.890000000000000");
  }
  EXPECT_EQ(linhas[0].at("IDPRODUTO"), "7");
  EXPECT_EQ(linhas[2].at("IDPRODUTO"), "8");

  // Without a manual Reducao Z (another till), the period starts on the day given.
  const Linhas outra =
      isqlLinhas(q("select data_redz, ei from proc_retorna_remanecente('2024-03-15', '002')"));
  EXPECT_EQ(outra.at(0).at("DATA_REDZ"), "2024-03-15");
  EXPECT_EQ(outra.at(0).at("EI"), "1000.000000000000");  // no fuelling: the stored reading
}

TEST_F(RemanescenteTest, TheBalanceFillsTheGapsOfTheTotaliserWithWholeFuellings) {
  // ei 900, ef 1000; coupons 80, notes 10: a balance of 10. Gaps of 4 (950-954) and 7
  // (984-991); the last note's litre overlaps the one before.
  abastece(1, "01", 950, 50, 4);
  abastece(2, "01", 984, 30, 4);
  abastece(3, "01", 1000, 9, 3);
  abastece(4, "01", 1000, 1, 3);
  descontinuidade(1, "01");
  temporario(1, "01", 1001);
  // Nozzle 02 balances: its coupon covers its whole advance.
  abastece(5, "02", 520, 20, 4);
  descontinuidade(2, "02");
  temporario(2, "02", 521);

  ASSERT_TRUE(posto_->GeraCupomSaldoRemanescente(false));
  EXPECT_THAT(dialogs_.texts(), IsEmpty());

  // The whole gap each, 4 leaving 6 and 7 ending the balance.
  const Linhas linhas = gerados();
  ASSERT_EQ(linhas.size(), 2u);
  const struct {
    const char* encerrante;
    const char* litros;
  } esperados[] = {{"954.000", "4.000"}, {"991.000", "7.000"}};
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(linhas[i].at("NUM_BICO"), "01");
    EXPECT_EQ(linhas[i].at("ENCERRANTE"), esperados[i].encerrante);
    EXPECT_EQ(linhas[i].at("LITROS"), esperados[i].litros);
    EXPECT_EQ(linhas[i].at("STATUS_ABASTEC"), "1");
    EXPECT_EQ(linhas[i].at("REMANECENTE"), "S");
    EXPECT_EQ(linhas[i].at("AUTOMATICO"), "S");
    EXPECT_EQ(linhas[i].at("PRECO_UNIT"), "5.890000000000000");
    EXPECT_EQ(linhas[i].at("DATA_ABAST"), "2024-03-15 00:00:00.0000");
  }
  // The fuel left the company's stock: 5000 - 11.
  EXPECT_EQ(estoque(7), "4989.000000000000");
  // Nozzle 01's discontinuity is resolved; the balanced nozzle's stays pending.
  const Linhas perdas = isqlLinhas(q("select numbico, pendente from bico_perdas order by id"));
  ASSERT_EQ(perdas.size(), 2u);
  EXPECT_EQ(perdas[0].at("PENDENTE"), "N");
  EXPECT_EQ(perdas[1].at("PENDENTE"), "S");
  // Both nozzles' temporary fuellings were moved.
  EXPECT_THAT(isqlLinhas(q("select id from abast_pendente")), IsEmpty());
  EXPECT_EQ(isqlLinhas(q("select id from abastecimentos where encerrante in (1001, 521)")).size(),
            2u);
  EXPECT_EQ(posto_->SALDO, 0);
}

TEST_F(RemanescenteTest, AnOverlapIsNoGapAndNoFuellingOfZeroLitresOrFewerIsRegistered) {
  // 200-210, then 207-215 (3 litres fuelled twice over), then a gap of 5 before 220-225: the
  // balance 25 - 23 = 2 takes the gap of 5 whole.
  abastece(1, "03", 210, 10, 4);
  abastece(2, "03", 215, 8, 4);
  abastece(3, "03", 225, 5, 4);
  ASSERT_TRUE(posto_->GeraCupomSaldoRemanescente(false));
  EXPECT_THAT(litrosGerados(), ElementsAre("5.000"));
  EXPECT_THAT(isqlLinhas(q("select id from abastecimentos where litros <= 0")), IsEmpty());
  EXPECT_EQ(estoque(8), "2995.000000000000");

  // An advance of 0.01 litre is no gap.
  exec("delete from abastecimentos");
  abastece(1, "03", 210, 10, 4);
  abastece(2, "03", 210.01, 0, 4);
  abastece(3, "03", 220.01, 9.99, 4);
  ASSERT_TRUE(posto_->GeraCupomSaldoRemanescente(false));
  EXPECT_THAT(litrosGerados(), IsEmpty());
}

TEST_F(RemanescenteTest, TheConcentratorsReadingReplacesTheFinalTotaliser) {
  // 900-950 and 952.5-1000, the gap of 2.5 offset by a coupon that overlaps: balanced by the
  // database alone.
  abastece(1, "01", 950, 50, 4);
  abastece(2, "01", 1000, 47.5, 4);
  abastece(3, "01", 1000, 2.5, 4);
  ASSERT_TRUE(posto_->GeraCupomSaldoRemanescente(false));
  EXPECT_THAT(litrosGerados(), IsEmpty());

  // The concentrator reads 1002.500: a balance of 2.5 fills the gap.
  testsupport::ConcentradorRede concentrador;
  concentrador.responde("01", "0001002,500");
  exec(
      "insert into config_posto (id, porta_cbc, ip_cbc, tipo_cbc, porta_ip_cbc) "
      "values (1, 0, '127.0.0.1', 1, ?)",
      {concentrador.porta()});
  // Each answer ends the wait: a minute is only for a loaded machine.
  posto_->setConcentrador(std::make_unique<app::LinkConcentrator>("/dev", 60s));
  ASSERT_TRUE(posto_->GeraCupomSaldoRemanescente(false));
  EXPECT_THAT(litrosGerados(), ElementsAre("2.500"));
  EXPECT_THAT(concentrador.pedidos(), ElementsAre("LE L 01", "LE L 02", "LE L 03"));
}

TEST_F(RemanescenteTest, TheDaysClosingCountsOnlyTheMovementDay) {
  exec("update bicos_abastec set ativo = 'N' where bico_concentrador <> '01'");
  paf_.caixa = q("001");
  exec(
      "insert into registro60m (id, data_movimento, caixa, idempresa, automatica) "
      "values (1, '2024-03-14', '001', 1, 'N')");
  abastece(1, "01", 950, 50, 4, 9, 14);
  abastece(2, "01", 1000, 46, 4, 9, 15);  // after a gap of 4
  exec("update bicos_abastec set encerrante = 0");
  const struct {
    bool fechamento;
    double vendido;
  } casos[] = {{false, 96}, {true, 46}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.fechamento);
    ASSERT_TRUE(posto_->GeraCupomSaldoRemanescente(caso.fechamento));
    EXPECT_EQ(posto_->VTACF, caso.vendido);
    EXPECT_THAT(litrosGerados(), ElementsAre("4.000"));  // the gap is filled once
  }
}

TEST_F(RemanescenteTest, ASplitDayFillsTheGapsOfEachPartOnce) {
  exec("update bicos_abastec set ativo = 'N' where bico_concentrador <> '01'");
  // The totaliser was replaced at 12:00: 1000 taken off, 10 put on.
  exec(
      "insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, hora, "
      "encerrante_out, encerrante_in, vespeb) values (1, 1, 3, 1, '2024-03-15', "
      "'1899-12-30 12:00:00', 1000, 10, -990)");
  abastece(1, "01", 950, 50, 4, 9);
  abastece(2, "01", 1000, 46, 4, 11);  // a gap of 4 before noon
  abastece(3, "01", 30, 20, 4, 13);
  abastece(4, "01", 50, 15, 4, 14);  // a gap of 5 after noon
  abastece(5, "01", 60, 7, 4, 15);   // and one of 3
  ASSERT_TRUE(posto_->GeraCupomSaldoRemanescente(false));
  // The fuellings generated at 10:30 are outside the afternoon's part: its gap of 5 must not be
  // filled a second time.
  EXPECT_THAT(litrosGerados(), ElementsAre("4.000", "5.000", "3.000"));
}

TEST_F(RemanescenteTest, AFailingNozzleIsUndoneWholeAndTheAnswerIsFalse) {
  abastece(1, "01", 950, 50, 4);
  abastece(2, "01", 1000, 46, 4);
  descontinuidade(1, "01");
  temporario(1, "01", 1001);
  exec("create exception E_MOVIMENTO_TESTE 'Movimento de estoque recusado'");
  exec(
      "create trigger T_MOVIMENTO_TESTE for movimento_est before insert as "
      "begin exception E_MOVIMENTO_TESTE; end");
  const std::string antes = retrato();

  EXPECT_FALSE(posto_->GeraCupomSaldoRemanescente(false));
  ASSERT_EQ(dialogs_.texts().size(), 1u);
  EXPECT_THAT(dialogs_.texts()[0].toStdString(), ::testing::HasSubstr("Movimento de estoque"));
  EXPECT_EQ(retrato(), antes);
}

TEST_F(RemanescenteTest, GapFindersAnswerWhereTheFirstGapEnds) {
  abastece(1, "02", 520, 20, 4, 9);
  abastece(2, "02", 530, 6, 4, 10);  // a gap of 4 ending at 524
  double quantidade = -1;
  fiscal::DateTime data;
  EXPECT_EQ(
      posto_->GeraAbastecimentoSaldoRemanecente(quantidade, data, momento(2024, 3, 15), q("02"), 0),
      524);
  EXPECT_EQ(quantidade, 4);
  EXPECT_EQ(data, momento(2024, 3, 15));
  // The maintenance volume explains a gap of its size.
  EXPECT_EQ(
      posto_->GeraAbastecimentoSaldoRemanecente(quantidade, data, momento(2024, 3, 15), q("02"), 4),
      0);
  EXPECT_EQ(quantidade, 0);
  // Only the morning's fuellings: no gap.
  EXPECT_EQ(posto_->GeraAbastecimentoSaldoRemanecentePeriodo(
                quantidade, data, momento(2024, 3, 15), q("02"), 0, 0, momento(2024, 3, 15, 9, 30)),
            0);
  // A maintenance record of the nozzle with that volume explains it.
  exec(
      "insert into placas_abastec (id, id_tanque, id_bomba, id_bico, data, hora, vespeb) "
      "values (1, 1, 3, 2, '2024-03-15', '1899-12-30 09:45:00', 4)");
  EXPECT_EQ(posto_->GeraAbastecimentoSaldoRemanecentePeriodo(
                quantidade, data, momento(2024, 3, 15), q("02"), 0, 1, momento(2024, 3, 15, 8)),
            0);
  // No fuelling: nothing, dated now.
  EXPECT_EQ(
      posto_->GeraAbastecimentoSaldoRemanecente(quantidade, data, momento(2024, 3, 16), q("02"), 0),
      0);
  EXPECT_EQ(data, momento(2024, 3, 15, 10, 30));
}

}  // namespace
}  // namespace apptest
