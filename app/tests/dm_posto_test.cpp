// The fuel station's data module on a real database: its datasets and new rows, fuellings and
// totalisers, the volume questions, tank losses and communication records, pump maintenance and
// the LMC book.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <string>
#include <vector>

#include "app/routines/library.h"
#include "app/routines/record_digest.h"
#include "app/tests/posto_fixture.h"

namespace apptest {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Decodes as UTF-8, which the accented texts compared further down depend on, such as "não" in the
// refusal messages.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Returns the IDs in the dataset's current order, so a caller that expects ascending values sets
// the index to ID first. The walk leaves the cursor past the last row; reposition it before
// reading a field's value.
std::vector<int> ids(app::ClientDataSet& cds) {
  std::vector<int> lista;
  for (cds.first(); !cds.eof(); cds.next())
    lista.push_back(cds.fieldByName(q("ID")).asInteger());
  return lista;
}

// ---------------------------------------------------------------------------------------------
// Datasets, new rows and the digest

TEST_F(PostoTest, FuellingListsFollowStatusPumpAndId) {
  // A second pump, with id 4 and number 44, gives the pump filter something to leave out. The two
  // values differ because the filter below is given the number, not the id.
  exec("insert into bombas_abastec (id, bomba_numero) values (4, 44)");
  exec(
      "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) "
      "values (4, 2, 4, '04')");
  const fiscal::DateTime dia = momento(2024, 3, 14, 9);
  // The positions are id, nozzle code, litres, status and fuelling moment, then optionally the
  // document moment, the coupon number, the remaining-balance flag and the totaliser.
  abastecimento({1, "01", 10, 1, dia});
  abastecimento({2, "01", 10, 2, dia});
  abastecimento({3, "02", 10, 3, dia});
  abastecimento({4, "04", 10, 1, dia});
  abastecimento({5, "04", 10, 4, dia, dia, 77});
  abastecimento({6, "01", 10, 1, dia, dia, 12});  // on a coupon
  abastecimento({7, "02", 10, 3, dia});           // sold by a live item under CFOP 5102
  pedido(1, "000010", dia);
  // The positions are item id, order id, product, quantity, price, CFOP and the fuelling that the
  // item sells, here 7. The item of order 2 refers to fuelling 8 in the same way.
  item({1, 1, 7, 10, 5.89, "5102", 7});
  abastecimento({8, "02", 10, 1, dia});  // its order item is cancelled with the order
  pedido(2, "000011", dia);
  exec("update pedido set cancelado = 'S' where id = 2");
  item({2, 2, 7, 10, 5.89, "5102", 8});

  // With no pump and no id, status decides: 2 (status 2) and 5 (status 4) drop out. The second
  // list also drops 6, which has a coupon, and 7, which a live item sells, but keeps 8 because its
  // order is cancelled. A positive id skips these filters, as 5 shows, and -1 returns every row in
  // both lists.
  const struct {
    const char* nome;
    int bomba;
    int id;
    std::vector<int> todos;
    std::vector<int> semDocumento;  // Dados_Abastecimentos1
  } casos[] = {
      {"status 1 and 3", 0, 0, {1, 3, 4, 6, 7, 8}, {1, 3, 4, 8}},
      {"of pump 44", 44, 0, {4}, {4}},
      {"one fuelling", 0, 5, {5}, {5}},
      {"every fuelling", 0, -1, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(posto_->Dados_Abastecimentos(c.bomba, c.id), !c.todos.empty());
    // Sorting by ID makes the comparison independent of the order in which the query returns its
    // rows.
    posto_->CdsAbastecimentos.setIndexFieldNames(q("ID"));
    EXPECT_EQ(ids(posto_->CdsAbastecimentos), c.todos);
    posto_->Dados_Abastecimentos1(c.bomba, c.id);
    posto_->CdsAbastecimentos1.setIndexFieldNames(q("ID"));
    EXPECT_EQ(ids(posto_->CdsAbastecimentos1), c.semDocumento);
  }
  EXPECT_EQ(posto_->CdsAbastecimentos.fieldByName(q("LITROS")).displayFormat(),
            q("###,###,###0.000"));
  EXPECT_EQ(posto_->CdsAbastecimentos.fieldByName(q("HORA_ABASTEC")).displayFormat(), q("hh:mm"));
}

// Zero means that a filter is not wanted. Whichever condition comes first must bring "where" and a
// second one "and", so each filter is tried alone and then both together, with the tank ahead of
// the pump.
TEST_F(PostoTest, NozzlesByTankAndPumpUseWhereThenAnd) {
  const struct {
    int bomba;
    int tanque;
    const char* condicao;  // what the statement ends with
    std::vector<int> bicos;
  } casos[] = {
      {0, 0, "from bicos_abastec b", {1, 2, 3}},
      {3, 0, "where b.id_bomba = :pIDBomba", {1, 2, 3}},
      {0, 2, "where b.id_tanque = :pIDTanque", {3}},
      {3, 1, "where b.id_tanque = :pIDTanque\nand b.id_bomba = :pIDBomba", {1, 2}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.condicao);
    posto_->Dados_Bicos(c.bomba, c.tanque);
    // Checking the end of the statement, not just its rows, also fails if anything, such as an
    // ordering clause, is added after the last condition.
    EXPECT_TRUE(posto_->Bicos.Qry.sql().endsWith(q(c.condicao)))
        << posto_->Bicos.Qry.sql().toStdString();
    posto_->CdsBicos.setIndexFieldNames(q("ID"));
    EXPECT_EQ(ids(posto_->CdsBicos), c.bicos);
  }
  // The overload that takes a text looks up a single nozzle by its code instead of filtering by
  // pump or tank.
  EXPECT_TRUE(posto_->Dados_Bicos(q("02")));
  EXPECT_EQ(ids(posto_->CdsBicos), std::vector<int>{2});
}

TEST_F(PostoTest, NewRowsTakeTheirDefaults) {
  // The dataset has to be open before a row can be appended. The append is what fills in the
  // defaults, and no fuelling exists yet, so the new ID is 1.
  posto_->Dados_Abastecimentos(0, 0);
  posto_->CdsAbastecimentos.append();
  const auto a = [&](const char* nome) { return posto_->CdsAbastecimentos.fieldByName(q(nome)); };
  EXPECT_EQ(a("ID").asInteger(), 1);
  // The moment of the test clock, 15 March 10:30, is split: DATA gets the day at midnight and HORA
  // only the time of day.
  EXPECT_EQ(a("DATA").asDateTime(), momento(2024, 3, 15));
  EXPECT_EQ(a("HORA").asDateTime(), momento(2024, 3, 15, 10, 30).timePart());
  EXPECT_EQ(a("STATUS_ABASTEC").asInteger(), 1);
  EXPECT_EQ(a("REMANECENTE").asString(), q("N"));
  EXPECT_EQ(a("AUTOMATICO").asString(), q("N"));
  // Cancelling drops the appended row, so this half of the test writes no fuelling.
  posto_->CdsAbastecimentos.cancel();

  posto_->Dados_ConfigPosto();
  posto_->CdsConfigPosto.append();
  const auto c = [&](const char* nome) { return posto_->CdsConfigPosto.fieldByName(q(nome)); };
  EXPECT_EQ(c("PORTA_CBC").asInteger(), 0);
  EXPECT_EQ(c("IP_CBC").asString(), q("localhost"));
  EXPECT_EQ(c("TIPO_CBC").asInteger(), 0);
  EXPECT_EQ(c("PORTA_IP_CBC").asInteger(), 2001);
  EXPECT_EQ(c("CBC_IDENTIFICADOR").asString(), q("N"));
  // Unlike the other new rows here, this one is posted, which shows that the defaults alone are
  // enough for the table to accept a configuration row.
  ASSERT_TRUE(app::GravaClientDataSet(posto_->CdsConfigPosto, dialogs_));
  EXPECT_EQ(scalar(q("select count(*) from config_posto")), q("1"));

  // The clock is moved to a moment with seconds to show that a loss row keeps the full date and
  // time in both fields, where a fuelling splits them.
  relogio_.acerta(momento(2024, 3, 15, 11, 0, 5));
  posto_->Dados_Bicos_Perda(q("01"), QString(), 0);
  posto_->CdsBicoPerda.append();
  EXPECT_EQ(posto_->CdsBicoPerda.fieldByName(q("PENDENTE")).asString(), q("S"));
  EXPECT_EQ(posto_->CdsBicoPerda.fieldByName(q("DATA_MOVTO")).asDateTime(),
            momento(2024, 3, 15, 11, 0, 5));
  EXPECT_EQ(posto_->CdsBicoPerda.fieldByName(q("HORA_MOVTO")).asDateTime(),
            momento(2024, 3, 15, 11, 0, 5));
  posto_->CdsBicoPerda.cancel();

  posto_->Dados_Bomba(3);
  posto_->Dados_Bomba_Lacre(3);
  posto_->CdsBombasLacre.append();
  // The new seal row must already be tied to pump 3, for which the datasets were opened, without
  // the caller setting the field.
  EXPECT_EQ(posto_->CdsBombasLacre.fieldByName(q("ID_BOMBA")).asInteger(), 3);
  posto_->CdsBombasLacre.cancel();
}

TEST_F(PostoTest, ARegisteredFuellingCarriesTheDigestOfItsRow) {
  posto_->Dados_Abastecimentos(0, 0);
  posto_->RegistraAbastecimentos(q("01"), q("01/01/2020"), q("08:00:00"), 1010, 10, 5.89, 0, false,
                                 false, QString());
  // The row is read back from the database before the digest is recomputed, so the digest has to
  // match the values as stored, after any conversion by the columns, and not just those held in
  // memory.
  posto_->Dados_Abastecimentos(0, 1);
  const QString guardado = posto_->CdsAbastecimentos.fieldByName(q("MD5REGISTRO")).asString();
  // An MD5 digest written in hexadecimal has 32 characters.
  EXPECT_EQ(guardado.size(), 32);
  EXPECT_EQ(guardado.toStdString(), app::CalculaMD5Registro(posto_->CdsAbastecimentos));
}

// ---------------------------------------------------------------------------------------------
// Fuellings and totalisers

TEST_F(PostoTest, RegisteringCutsThePriceAndTakesTheFuelFromTheCompanyStock) {
  // The note number alone decides the status: without one the fuelling is pending (1), with one it
  // is already sold (3).
  const struct {
    const char* nome;
    const char* nota;
    int status;
  } casos[] = {{"pending", "", 1}, {"sold by a note", "321", 3}};
  // Running expectation for the company's stock. It starts at 5000 and loses 10 litres per case,
  // so 4990 after the first and 4980 after the second.
  double estoque = 5000;
  int id = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    posto_->Dados_Abastecimentos(0, 0);
    // Another moment in the texts and another total: neither counts.
    posto_->RegistraAbastecimentos(q("02"), q("01/01/2020"), q("08:00:00"), 510, 10, 5.4999, 99,
                                   false, true, q(c.nota));
    estoque -= 10;
    // Follows the ids given to the new fuellings, which start at 1; the cases must therefore stay
    // in order, one registration each.
    ++id;
    const auto linhas = isqlLinhas(
        QStringLiteral("select encerrante, litros, preco_unit, valor_total, status_abastec, "
                       "notafiscal_num, data_abast, hora_abastec, automatico, remanecente, "
                       "idproduto, descricao from abastecimentos where id = %1")
            .arg(id));
    ASSERT_EQ(linhas.size(), 1u);
    const auto& a = linhas[0];
    EXPECT_EQ(a.at("ENCERRANTE"), "510.000");
    EXPECT_EQ(a.at("LITROS"), "10.000");
    // The price is cut to two decimals, not rounded: 5.4999 becomes 5.49, where rounding would
    // give 5.50.
    EXPECT_EQ(a.at("PRECO_UNIT"), "5.490000000000000");
    // 5.49 times 10 litres gives 54.90; the total of 99 passed by the caller is ignored.
    EXPECT_DOUBLE_EQ(std::stod(a.at("VALOR_TOTAL")), 54.9);  // the price times the litres
    EXPECT_EQ(a.at("STATUS_ABASTEC"), std::to_string(c.status));
    // An empty note number is stored as null, not as an empty text.
    EXPECT_EQ(a.at("NOTAFISCAL_NUM"), *c.nota == '\0' ? "<null>" : c.nota);
    // The day and time come from the test clock, not from the 2020 texts. The time column carries
    // 1899-12-30, day zero of Delphi-style date-times, which marks a bare time of day.
    EXPECT_EQ(a.at("DATA_ABAST"), "2024-03-15 00:00:00.0000");
    EXPECT_EQ(a.at("HORA_ABASTEC"), "1899-12-30 10:30:00.0000");
    // The call passes false and then true: the first flag is the remaining balance, the second the
    // automatic fuelling.
    EXPECT_EQ(a.at("AUTOMATICO"), "S");
    EXPECT_EQ(a.at("REMANECENTE"), "N");
    EXPECT_EQ(a.at("IDPRODUTO"), "7");
    EXPECT_EQ(a.at("DESCRICAO"), "GASOLINA COMUM");
    // The company's stock, not the product row's own 20, is the base.
    EXPECT_EQ(scalar(q("select quantidade from estoque where idproduto = 7")).toDouble(), estoque);
    EXPECT_EQ(scalar(q("select estoque from produtos where id = 7")).toDouble(), estoque);
    // All three stock figures must move together: the company's quantity, its quantity of the day
    // and the product row.
    EXPECT_EQ(scalar(q("select estoque_dia from estoque where idproduto = 7")).toDouble(), estoque);
  }
  // Each registration leaves exactly one stock movement of minus 10 litres for company 1, so two
  // cases give two rows.
  EXPECT_EQ(scalar(q("select count(*) from movimento_est where idproduto = 7 and quantidade = -10 "
                     "and idempresa = 1")),
            q("2"));
}

TEST_F(PostoTest, AFuellingOfAMissingNozzleTankOrFuelIsRefusedWithNothingSaved) {
  // Nozzle 04 points to tank 9, which has no row. Nozzle 05, added below, has a tank, but that
  // tank's product 99 does not exist. Each breaks the chain from nozzle to tank to fuel at a
  // different link.
  exec(
      "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) "
      "values (4, 9, 3, '04')");
  exec("insert into tanques_abastec (id, tanque_numero, id_produto) values (5, 15, 99)");
  exec(
      "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) "
      "values (5, 5, 3, '05')");
  // The database is captured after the setup and compared once all the refusals are over, so a
  // partial write by any of them would show.
  const std::string antes = retrato();
  const struct {
    const char* bico;
    const char* mensagem;
  } casos[] = {
      {"09", "Bico não encontrado: 09"},
      {"0' or '1'='1", "Bico não encontrado: 0' or '1'='1"},
      {"04", "O bico 04 não tem tanque cadastrado."},
      {"05", "O tanque do bico 05 não tem combustível cadastrado."},
  };
  posto_->Dados_Abastecimentos(0, 0);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.bico);
    // The message must name the nozzle code exactly as received, quotes included, so that the user
    // sees what was asked for.
    EXPECT_THAT(
        [&] { posto_->RegistraAbastecimentos(q(c.bico), {}, {}, 10, 10, 5, 50, false, false, {}); },
        ThrowsMessage<app::EAbastecimento>(HasSubstr(c.mensagem)));
  }
  EXPECT_EQ(retrato(), antes);
  // A refusal must leave no half-filled row in the dataset either, or a later post could write it.
  EXPECT_TRUE(posto_->CdsAbastecimentos.isEmpty());
}

TEST_F(PostoTest, AStatusChangeKeepsTheDocumentMomentUnlessOneIsGiven) {
  abastecimento({1, "01", 10, 1, momento(2024, 3, 14, 9)});
  // The first change sets coupon 55, note 9 and a document moment, so the second one has something
  // to clear and something to keep.
  posto_->AlteraStatusAbastecimento(1, 4, 55, q("9"), momento(2024, 3, 14),
                                    momento(2024, 3, 14, 9, 5, 7).timePart());
  // Back to pending with no document and an empty moment: coupon and note are overwritten, while
  // the empty date and time leave the stored ones alone.
  posto_->AlteraStatusAbastecimento(1, 1, 0, QString(), {}, {});
  const auto a =
      isqlLinhas(q("select status_abastec, coo_cupom, notafiscal_num, numserieecf, "
                   "data_emissao, hora_emissao from abastecimentos where id = 1"));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].at("STATUS_ABASTEC"), "1");
  EXPECT_EQ(a[0].at("COO_CUPOM"), "0");
  EXPECT_EQ(a[0].at("NOTAFISCAL_NUM"), "<null>");
  EXPECT_EQ(a[0].at("NUMSERIEECF"), "<null>");  // no printer model
  EXPECT_EQ(a[0].at("DATA_EMISSAO"), "2024-03-14 00:00:00.0000");
  EXPECT_EQ(a[0].at("HORA_EMISSAO"), "1899-12-30 09:05:07.0000");

  // A fuelling that is not there, or no fuelling: nothing.
  const std::string antes = retrato();
  // Zero and a negative id stand for no fuelling, and 42 is an id with no row. All must pass
  // without an error or a write.
  for (const int id : {0, -3, 42})
    posto_->AlteraStatusAbastecimento(id, 3, 0, q("1"), momento(2024, 3, 14), {});
  EXPECT_EQ(retrato(), antes);
}

TEST_F(PostoTest, ACouponsFuellingsGoBackToPending) {
  const fiscal::DateTime dia = momento(2024, 3, 14, 9);
  // Both fuellings sit on coupon 120 and both are items of the same order, so the nozzle on the
  // item is the only thing that sets them apart.
  abastecimento({1, "01", 10, 4, dia, dia, 120});
  abastecimento({2, "02", 10, 4, dia, dia, 120});
  pedido(1, "", dia);
  item({1, 1, 7, 10, 5.89, "5929", 1});
  item({2, 1, 7, 10, 5.89, "5929", 2});
  exec("update pedido_itens set id_bico = 1 where id = 1");  // the second item has no nozzle
  // The argument is not the coupon number, which is 120 here.
  posto_->RetornaStatusAbastecCupom(1);
  // Status and coupon are joined into one text: "1/0" is pending with no coupon. The other
  // fuelling stays "4/120" because its item carries no nozzle id and is passed over.
  EXPECT_EQ(scalar(q("select status_abastec || '/' || coo_cupom from abastecimentos where id = 1")),
            q("1/0"));
  EXPECT_EQ(scalar(q("select status_abastec || '/' || coo_cupom from abastecimentos where id = 2")),
            q("4/120"));
}

TEST_F(PostoTest, TemporaryFuellingsAreMovedWithTheirDigests) {
  // With nothing waiting, the sum must come back as 0 and not fail on the null that SQL gives for
  // a sum over no rows.
  EXPECT_DOUBLE_EQ(posto_->RetornaVolAbastPendente(q("01")), 0);
  posto_->Dados_AbastTemp();
  // In contrast to RegistraAbastecimentos, the date and time texts count here: "14/03/2024" is
  // read day first and stored as the fuelling's day, although the clock stands at 15 March.
  ASSERT_TRUE(posto_->RegistraAbastTemporario(q("01"), q("14/03/2024"), q("09:15:30"), 1010, 10,
                                              5.899, 0, false, true, q("88")));
  ASSERT_TRUE(posto_->RegistraAbastTemporario(q("01"), q("14/03/2024"), q("09:20:00"), 1012.5, 2.5,
                                              5.89, 0, true, false, {}));
  ASSERT_TRUE(posto_->RegistraAbastTemporario(q("02"), q("14/03/2024"), q("09:25:00"), 505, 5, 5.89,
                                              0, false, false, {}));
  // 10 + 2.5 litres of nozzle 01; the 5 litres of nozzle 02 are left out.
  EXPECT_DOUBLE_EQ(posto_->RetornaVolAbastPendente(q("01")), 12.5);
  const auto temporario =
      isqlLinhas(q("select md5registro, data_abast, hora_abastec, status_abastec, "
                   "notafiscal_num, preco_unit from abast_pendente where id = 1"));
  ASSERT_EQ(temporario.size(), 1u);
  // No digest is stored while the fuelling waits. It is computed when the row moves, and the check
  // further down compares it with the row as it stands in abastecimentos.
  EXPECT_EQ(temporario[0].at("MD5REGISTRO"), "<null>");
  EXPECT_EQ(temporario[0].at("DATA_ABAST"), "2024-03-14 00:00:00.0000");
  EXPECT_EQ(temporario[0].at("HORA_ABASTEC"), "1899-12-30 09:15:30.0000");
  // The status stays pending even with note 88, whereas a direct registration with a note gives
  // status 3.
  EXPECT_EQ(temporario[0].at("STATUS_ABASTEC"), "1");
  EXPECT_EQ(temporario[0].at("NOTAFISCAL_NUM"), "88");
  const std::string estoque =
      scalar(q("select quantidade from estoque where idproduto = 7")).toStdString();
  EXPECT_EQ(estoque, "5000");  // no stock moves

  abastecimento({10, "01", 1, 1, momento(2024, 3, 13)});  // already there, digest left empty
  // Row 10 was inserted by hand, so the sequence is brought level with it; the moved rows then get
  // ids above 10, which the query below relies on.
  exec("alter sequence abastecimentos_id restart with 10");
  posto_->MoveAbastecimentosTemporarios(q("01"));
  EXPECT_EQ(scalar(q("select count(*) from abast_pendente")), q("1"));  // nozzle 02's stays
  const auto movidos =
      isqlLinhas(q("select id, litros, remanecente, md5registro from abastecimentos where id > 10 "
                   "order by id"));
  ASSERT_EQ(movidos.size(), 2u);
  EXPECT_EQ(movidos[0].at("LITROS"), "10.000");
  EXPECT_EQ(movidos[1].at("REMANECENTE"), "S");
  for (const auto& m : movidos) {
    // Reloads one row at a time, so the digest is recomputed from the moved row alone, as stored.
    posto_->Dados_Abastecimentos(0, std::stoi(m.at("ID")));
    EXPECT_EQ(m.at("MD5REGISTRO"), app::CalculaMD5Registro(posto_->CdsAbastecimentos));
  }
  // The move may stamp only the rows it brought in. A fuelling that was already there keeps its
  // empty digest.
  EXPECT_EQ(scalar(q("select coalesce(md5registro, '') from abastecimentos where id = 10")),
            QString());
}

TEST_F(PostoTest, TotaliserQuestions) {
  const fiscal::DateTime dia = momento(2024, 3, 14);
  // For nozzle 01 the remaining balance carries the highest totaliser, 1090, above the 1040 of the
  // following day. Questions that include balances and questions that skip them thus give
  // different answers.
  abastecimento({1, "01", 10, 3, momento(2024, 3, 13, 18), {}, 0, false, 1010});
  abastecimento({2, "01", 20, 1, momento(2024, 3, 14, 8), {}, 0, false, 1030});
  abastecimento({3, "01", 5, 1, momento(2024, 3, 14, 9), {}, 0, true, 1090});   // remaining
  abastecimento({4, "01", 7, 1, momento(2024, 3, 15, 7), {}, 0, false, 1040});  // after the day
  abastecimento({5, "02", 4, 2, momento(2024, 3, 14, 7), {}, 0, false, 504});
  abastecimento({6, "02", 4, 2, momento(2024, 3, 14, 8), {}, 0, false, 508});
  pedido(1, "1", dia);
  exec("insert into pedido_itens (id, idpedido, idproduto, id_bico, ef) values (1, 1, 7, 1, 990)");
  exec("insert into pedido_itens (id, idpedido, idproduto, id_bico, ef) values (2, 1, 7, 1, 995)");

  // The closing totaliser takes the remaining balance of 1090 into account but not the fuelling of
  // the 15th. The opening one is the 1010 of the day before.
  EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteFim(dia, q("01")), 1090);
  EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteIni(dia, q("01")), 1010);
  EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteFim(momento(2024, 3, 10), q("01")), 0);
  // The last fuelling up to the day that is not a remaining balance.
  EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteUltZ(dia, q("01")), 1030);
  EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteUltZ(momento(2024, 3, 12), q("01")), 0);
  // This question looks at fuellings only: nozzle 03 has none and gives 0, even though its own
  // totaliser is 200, as the last checks show.
  EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteUltZ(dia, q("03")), 0);
  // This one takes the nozzle's id, not its code, and reads the EF values of the order items: 995
  // rather than 990, and 0 for a nozzle with no items.
  EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteBico(1), 995);
  EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteBico(2), 0);
  // Counts the fuellings with status 2, not their litres: two rows of 4 litres give 2, not 8.
  EXPECT_EQ(posto_->RetornaTotalAfericoesBico(q("02")), 2);
  EXPECT_TRUE(posto_->VerificaMovtoBicoAbast(dia, q("01")));
  EXPECT_FALSE(posto_->VerificaMovtoBicoAbast(momento(2024, 3, 16), q("01")));
  // The last real totaliser: the highest fuelling not a remaining balance, or the nozzle's own.
  EXPECT_DOUBLE_EQ(app::RetornaUltimoEncerranteBico(database(), q("01")), 1040);
  EXPECT_DOUBLE_EQ(app::RetornaUltimoEncerranteBico(database(), q("02")), 508);
  // With no fuelling to go by, the totaliser held by nozzle 03 itself is used. A code with no
  // nozzle has neither and gives 0.
  EXPECT_DOUBLE_EQ(app::RetornaUltimoEncerranteBico(database(), q("03")), 200);
  EXPECT_DOUBLE_EQ(app::RetornaUltimoEncerranteBico(database(), q("09")), 0);
}

// The litres are distinct powers of two, so each sum can come from only one set of fuellings. One
// that is missing or counted twice changes the result in a recognisable way.
TEST_F(PostoTest, SoldVolumesCountEachFuellingOnce) {
  const fiscal::DateTime dia = momento(2024, 3, 14);
  const fiscal::DateTime base = momento(2024, 3, 14, 12, 0, 0);
  // Coupon sales of the day before, at and after noon; note sales dispensed before and at noon.
  abastecimento({1, "01", 1, 4, momento(2024, 3, 14, 9), momento(2024, 3, 14, 11, 59, 59), 5});
  abastecimento({2, "01", 2, 4, momento(2024, 3, 14, 9), base, 6});
  abastecimento({3, "01", 4, 4, momento(2024, 3, 14, 9), momento(2024, 3, 14, 15), 7});
  abastecimento({4, "01", 8, 3, momento(2024, 3, 14, 11)});
  abastecimento({5, "01", 16, 3, base});
  // After the day: one sold by a note whose document date is after the day, one whose document
  // is not, one on a coupon.
  abastecimento({6, "01", 32, 3, momento(2024, 3, 15, 8), momento(2024, 3, 15, 8)});
  abastecimento({7, "01", 64, 3, momento(2024, 3, 15, 8), momento(2024, 3, 14, 23)});
  abastecimento({8, "01", 128, 4, momento(2024, 3, 15, 8), momento(2024, 3, 15, 9), 9});

  // Coupon sales are placed by their document moment and note sales by the fuelling moment.
  // Exactly noon belongs to the later period, so the two neither overlap nor leave a gap: 2 + 4 +
  // 16 = 22 litres from noon on and 1 + 8 = 9 before.
  const struct {
    const char* nome;
    int tipo;
    double litros;
  } periodos[] = {{"from noon on", 1, 2 + 4 + 16}, {"before noon", 0, 1 + 8}};
  for (const auto& p : periodos) {
    SCOPED_TRACE(p.nome);
    EXPECT_DOUBLE_EQ(posto_->RetornaQuantVendidaPeriodo(dia, base, q("01"), p.tipo), p.litros);
  }
  // Everything dispensed after the day counts, once each: 224 litres. Fuelling 7 is included
  // although its document is dated within the day, because the fuelling's own date decides.
  EXPECT_DOUBLE_EQ(posto_->RetornaQuantVendida(dia, q("01")), 32 + 64 + 128);
  EXPECT_TRUE(posto_->VerificaMovimentoBico(dia, q("01")));
  // The given day itself is excluded: the last fuellings are of the 15th, so asking from the 15th
  // finds nothing later.
  EXPECT_FALSE(posto_->VerificaMovimentoBico(momento(2024, 3, 15), q("01")));
  EXPECT_TRUE(posto_->VerificaMovimentoBicoNF(dia, q("01")));
  EXPECT_FALSE(posto_->VerificaMovimentoBicoNF(momento(2024, 3, 15), q("01")));
}

// ---------------------------------------------------------------------------------------------
// Physical stock and tank losses

TEST_F(PostoTest, ATanksDifferenceIsOneLossOnItsLowestNozzle) {
  // The quantity is system stock minus measured stock, so a gain is negative: 1000 - 1002.25 =
  // -2.25. Both figures are cut to three decimals first; 1000.0001 and 1000.0004 both become
  // 1000.000 and give no loss. Nozzles 01 and 02 share tank 11, yet only 01 gets the row.
  const struct {
    const char* nome;
    double sistema;
    double medido;
    std::vector<std::string> perdas;  // "tank nozzle quantity"
  } casos[] = {
      {"equal once cut to 3 decimals", 1000.0001, 1000.0004, {}},
      {"a loss", 1000, 998.5, {"11 01 1.5"}},
      {"a gain", 1000, 1002.25, {"11 01 -2.25"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // An unresolved loss blocks a new one for the tank, so the row of the previous case has to go
    // before the next comparison.
    exec("delete from tanque_perdas");
    exec("update estoque set quantidade = ? where idproduto = 7", {c.sistema});
    // The other tank is kept level at 3000 in both stock and measurement, so that any row found
    // comes from the first tank.
    exec("update estoque set quantidade = 3000 where idproduto = 8");
    posto_->GravaEstoqueFisico(1, c.medido);
    posto_->GravaEstoqueFisico(2, 3000);
    posto_->ConfrontaEstoqueFisico();
    std::vector<std::string> perdas;
    QSqlQuery p = database().execute(
        q("select tanque_numero, num_bico, quantidade, resolvido, impresso, descricao, data "
          "from tanque_perdas"));
    while (p.next()) {
      perdas.push_back(p.value(0).toString().toStdString() + " " +
                       p.value(1).toString().trimmed().toStdString() + " " +
                       p.value(2).toString().toStdString());
      // A new loss starts unresolved and unprinted.
      EXPECT_EQ(p.value(3).toString().trimmed(), q("N"));
      EXPECT_EQ(p.value(4).toInt(), 0);
      EXPECT_EQ(p.value(5).toString(), q("GASOLINA COMUM"));
    }
    EXPECT_EQ(perdas, c.perdas);
  }
  // No second loss while one is unresolved; after it is resolved, a new one.
  posto_->ConfrontaEstoqueFisico();
  // The gain of the last case is still open, so comparing the same figures again adds nothing.
  EXPECT_EQ(scalar(q("select count(*) from tanque_perdas")), q("1"));
  // Whatever the name suggests, the answer is true while nozzle 01 has an unresolved loss and
  // turns false once it is resolved.
  EXPECT_TRUE(posto_->VerificaBicoLiberadoEstoque(q("01")));
  app::ClientDataSet itens;
  itens.addFieldDef(q("IDPRODUTO"), app::TFieldType::ftInteger);
  itens.createDataSet();
  // Product 8, which has no loss, comes before product 7, so the method has to go through all the
  // items and not stop at the first.
  for (const int produto : {8, 7}) {
    itens.append();
    itens.fieldByName(q("IDPRODUTO")).setAsInteger(produto);
    itens.post();
  }
  posto_->VerificaResolvePennciaEstoqueCombustivel(itens);
  EXPECT_FALSE(posto_->VerificaBicoLiberadoEstoque(q("01")));
  // Resolving the loss does not change the stock figures: the difference is still there, and the
  // next comparison records it afresh.
  posto_->ConfrontaEstoqueFisico();
  EXPECT_EQ(scalar(q("select count(*) from tanque_perdas where resolvido = 'N'")), q("1"));
}

TEST_F(PostoTest, TanksWithoutMeasuredStockAreListed) {
  // Tank numbers become 1, 3 and 12 so that the order of the list can be checked: by number 12
  // comes last, while as text it would fall between 1 and 3.
  exec("insert into tanques_abastec (id, tanque_numero, id_produto) values (3, 3, 8)");
  exec("update tanques_abastec set tanque_numero = 1 where id = 1");
  QString tanques;
  posto_->GravaEstoqueFisico(2, 2500);
  EXPECT_TRUE(posto_->VerificaInformacaoEstFisico(tanques));
  // Each number is followed by a comma and a space, the last one included; whoever shows the list
  // has to allow for the trailing separator.
  EXPECT_EQ(tanques, q("1, 3, "));
  // The measurement is stamped with the database server's date, not the test clock's, hence the
  // comparison with current_date.
  EXPECT_EQ(scalar(q("select iif(cast(data_estoque as date) = current_date, 'S', 'N') "
                     "from tanques_abastec where id = 2"))
                .trimmed(),
            q("S"));
  for (const int id : {1, 3})
    posto_->GravaEstoqueFisico(id, 100);
  // With no tank missing, the text of the previous call must be emptied as well.
  EXPECT_FALSE(posto_->VerificaInformacaoEstFisico(tanques));
  EXPECT_EQ(tanques, QString());
  // Clears the measurements just taken too, so all three tanks are listed again.
  posto_->LimpaEstoqueFisicoAnterior();
  EXPECT_TRUE(posto_->VerificaInformacaoEstFisico(tanques));
  EXPECT_EQ(tanques, q("1, 3, 12, "));
}

// ---------------------------------------------------------------------------------------------
// Discontinuities and communication records

TEST_F(PostoTest, DiscontinuitiesAreRecordedReadAndResolved) {
  posto_->Dados_Bicos_Perda(q("01"), q("S"), 0);
  // The last two numbers are the totalisers on each side of the gap, and the volume is their
  // difference: 1042.5 - 1030 = 12.5.
  ASSERT_TRUE(posto_->AdicionaPerdaBico(q("01"), q("S"), 12.5, 1030, 1042.5));
  ASSERT_TRUE(posto_->AdicionaPerdaBico(q("01"), q("N"), 1, 1050, 1051));
  // The last argument is not the id wanted: 2 returns only row 1, and 1 returns only row 2. To
  // fetch a row by its id there is the overload with a single number, used at the end.
  EXPECT_TRUE(posto_->Dados_Bicos_Perda(q("01"), q("S"), 2));
  EXPECT_EQ(ids(posto_->CdsBicoPerda), std::vector<int>{1});
  EXPECT_TRUE(posto_->Dados_Bicos_Perda(q("01"), q("S"), 1));
  EXPECT_EQ(ids(posto_->CdsBicoPerda), std::vector<int>{2});

  QString bico;
  double ef = 0;
  double ei = 0;
  fiscal::DateTime data;
  fiscal::DateTime hora;
  ASSERT_TRUE(posto_->RetornaDadosBicoPerda(bico, ef, ei, data, hora, 1));
  EXPECT_EQ(bico, q("01"));
  EXPECT_DOUBLE_EQ(ef, 1030);
  EXPECT_DOUBLE_EQ(ei, 1042.5);
  EXPECT_EQ(data, momento(2024, 3, 15, 10, 30));
  // An unknown id returns false and also clears the outputs, so values of the previous record
  // cannot be mistaken for an answer.
  EXPECT_FALSE(posto_->RetornaDadosBicoPerda(bico, ef, ei, data, hora, 9));
  EXPECT_EQ(bico, QString());
  EXPECT_DOUBLE_EQ(ef, 0);

  // The volume the nozzle dispensed since: its highest totaliser minus the discontinuity's EF,
  // the code compared as text ("1" is not "01"); an unknown discontinuity gives 0.
  abastecimento({1, "01", 10, 1, momento(2024, 3, 15, 9), {}, 0, false, 1070});
  abastecimento({2, "1", 10, 1, momento(2024, 3, 15, 9), {}, 0, false, 9999});
  // 1070 - 1030 = 40 litres. If code "1" were taken for "01", the 9999 would give 8969.
  EXPECT_DOUBLE_EQ(dm_->RetornaVolNotasDescontinuidade(1), 40);
  EXPECT_DOUBLE_EQ(dm_->RetornaVolNotasDescontinuidade(99), 0);

  // Resolving hides the nozzle's discontinuities from the pending list but deletes nothing: row 2
  // is still found by its id.
  posto_->ResolveDescontinuidade(q("01"));
  EXPECT_FALSE(posto_->Dados_Bicos_Perda(q("01"), q("S"), 0));
  EXPECT_TRUE(posto_->Dados_Bicos_Perda(2));
}

TEST_F(PostoTest, ACommunicationRecordIsOpenedOnceAndClosed) {
  EXPECT_FALSE(posto_->VerificaPerdaComunicacaoGeral());
  // The first argument is the state, 1 to open a record and 0 to close it, and the last is the
  // totaliser at that moment.
  posto_->GravaPerdaComunicacaoBico(1, q("01"), 1000);
  posto_->GravaPerdaComunicacaoBico(1, q("01"), 1005);  // already open
  posto_->GravaPerdaComunicacaoBico(1, q("09"), 1);     // no such nozzle
  const auto aberto = isqlLinhas(
      q("select id_bico, comunicacao, fim, num_bico, combustivel, ei, data_movimento, impresso, "
        "id_produto, iif(inicio is null, 'N', 'S') as com_inicio, "
        "iif(data_movimento = current_date, 'S', 'N') as hoje from bico_comunica"));
  // Three calls leave a single row. The repeated one neither adds a row nor changes the opening
  // totaliser, which stays at 1000 and not 1005.
  ASSERT_EQ(aberto.size(), 1u);
  EXPECT_EQ(aberto[0].at("ID_BICO"), "1");
  EXPECT_EQ(aberto[0].at("COMUNICACAO"), "1");
  EXPECT_EQ(aberto[0].at("FIM"), "<null>");
  EXPECT_EQ(aberto[0].at("COMBUSTIVEL"), "GASOLINA COMUM");
  EXPECT_EQ(aberto[0].at("EI"), "1000.000000000000");
  // The record's date comes from the database server, so it is compared with current_date and not
  // with the fixed day of the test clock.
  EXPECT_EQ(aberto[0].at("HOJE"), "S");
  EXPECT_EQ(aberto[0].at("IMPRESSO"), "0");
  EXPECT_EQ(aberto[0].at("ID_PRODUTO"), "7");
  EXPECT_EQ(aberto[0].at("COM_INICIO"), "S");
  EXPECT_TRUE(posto_->VerificaRegistroSemComunicacao(q("01")));
  EXPECT_FALSE(posto_->VerificaRegistroSemComunicacao(q("02")));
  EXPECT_TRUE(posto_->VerificaPerdaComunicacaoBicos());
  EXPECT_FALSE(posto_->VerificaPerdaComunicacaoGeral());  // nozzles 02 and 03 still answer

  // Every active nozzle without communication: the database stops the sales; an inactive one
  // does not count.
  posto_->GravaPerdaComunicacaoBico(1, q("02"), 500);
  // Nozzles 01 and 02 are now both without communication. With 03 inactive, they are all the
  // active ones.
  exec("update bicos_abastec set ativo = 'N' where id = 3");
  EXPECT_TRUE(posto_->VerificaPerdaComunicacaoGeral());
  // Activating the nozzles brings 03 back into the count, and since it has no open record the stop
  // is lifted.
  posto_->AtivaDesativaBicos(q("S"));
  EXPECT_FALSE(posto_->VerificaPerdaComunicacaoGeral());

  posto_->GravaPerdaComunicacaoBico(0, q("01"), 1007.5);
  const auto fechado = isqlLinhas(
      q("select comunicacao, ef, iif(fim is null, 'N', 'S') as fechado from bico_comunica "
        "where num_bico = '01'"));
  // Closing completes the open row with its final totaliser and its end instead of adding another.
  ASSERT_EQ(fechado.size(), 1u);
  EXPECT_EQ(fechado[0].at("COMUNICACAO"), "0");
  EXPECT_EQ(fechado[0].at("EF"), "1007.500000000000");
  EXPECT_EQ(fechado[0].at("FECHADO"), "S");
  EXPECT_FALSE(posto_->VerificaRegistroSemComunicacao(q("01")));
  posto_->GravaPerdaComunicacaoBico(0, q("02"), 500);
  EXPECT_FALSE(posto_->VerificaPerdaComunicacaoBicos());

  // Printed closed records of today, and of the day of the last Reducao Z of this till.
  exec("update bico_comunica set impresso = 1, data_movimento = '2024-03-15'");  // the clock's day
  // With false the day asked about is today by the test clock, which is why the records were
  // redated. With true it is the day of the last Reducao Z, and this test records none.
  EXPECT_TRUE(posto_->VerificaRetornoComunicacaoBico(false));
  EXPECT_FALSE(posto_->VerificaRetornoComunicacaoBico(true));
}

TEST_F(PostoTest, AnOpenRecordCountsAfterTenMinutesOutsideAReducaoZ) {
  // An open, unprinted record that began at 10:55 on the clock's day, so the ten minutes end at
  // 11:05:00.
  exec(
      "insert into bico_comunica (id, id_bico, comunicacao, inicio, num_bico, data_movimento, "
      "impresso) values (1, 1, 1, '10:55:00', '01', '2024-03-15', 0)");
  const fiscal::DateTime dia = momento(2024, 3, 15);
  // The limit is strict: at 11:05:00 exactly ten minutes have passed and the record does not count
  // yet, one second later it does. During a Reducao Z there is no wait, and 30 seconds are enough.
  const struct {
    unsigned hora, minuto, segundo;
    bool reducaoZ;
    bool esperado;
  } casos[] = {
      {10, 50, 0, false, false},  // before the record
      {11, 4, 0, false, false},  {11, 5, 0, false, false}, {11, 5, 1, false, true},
      {13, 0, 0, false, true},   {10, 55, 30, true, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message()
                 << c.hora << ":" << c.minuto << ":" << c.segundo << (c.reducaoZ ? " Z" : ""));
    relogio_.acerta(momento(2024, 3, 15, c.hora, c.minuto, c.segundo));
    EXPECT_EQ(posto_->VerificaComunicacaoBicos(c.reducaoZ, false, dia), c.esperado);
  }
  relogio_.acerta(momento(2024, 3, 15, 13, 0, 0));
  // A record counts only for the day asked about.
  EXPECT_FALSE(posto_->VerificaComunicacaoBicos(true, false, momento(2024, 3, 14)));
  exec("update bico_comunica set impresso = 1");
  EXPECT_FALSE(posto_->VerificaComunicacaoBicos(true, false, dia));
  EXPECT_TRUE(posto_->VerificaComunicacaoBicos(true, true, dia));  // printed or not
}

TEST_F(PostoTest, AFreeCouponWaitsForThePendingFuellings) {
  // Starts with a text so that the next check proves that a granted permission clears the message.
  QString mensagem = q("antes");
  EXPECT_TRUE(posto_->VerificaPermissaoImprimirCupomLivre(mensagem));
  EXPECT_EQ(mensagem, QString());
  abastecimento({1, "01", 10, 1, momento(2024, 3, 15, 9), {}, 12});  // on a coupon already
  abastecimento({2, "01", 10, 3, momento(2024, 3, 15, 9)});
  // Neither fuelling blocks the coupon: 1 is pending in status but already has coupon 12, and 2
  // has status 3. Only status 1 without a coupon, as in 3, holds it back.
  EXPECT_TRUE(posto_->VerificaPermissaoImprimirCupomLivre(mensagem));
  abastecimento({3, "01", 10, 1, momento(2024, 3, 15, 9)});
  EXPECT_FALSE(posto_->VerificaPermissaoImprimirCupomLivre(mensagem));
  EXPECT_EQ(mensagem, q("Existem abastecimentos pendentes. Verifique!"));
}

TEST_F(PostoTest, TheLastReducaoZNotMadeAutomatically) {
  paf_.caixa = q("001");
  // With no row for this till, the answer is an empty date-time.
  EXPECT_EQ(dm_->RetornaDataUltimaRedZ(), fiscal::DateTime());
  // Only the oldest row qualifies at first: the one of the 14th belongs to till 002 and the one of
  // the 13th is automatic.
  const char* const linhas[] = {
      "insert into registro60m (id, idempresa, caixa, data_movimento, automatica) "
      "values (1, 1, '001', '2024-03-12', 'N')",
      "insert into registro60m (id, idempresa, caixa, data_movimento, automatica) "
      "values (2, 1, '002', '2024-03-14', 'N')",
      "insert into registro60m (id, idempresa, caixa, data_movimento, automatica) "
      "values (3, 1, '001', '2024-03-13', 'S')",
  };
  for (const char* sql : linhas)
    exec(sql);
  EXPECT_EQ(dm_->RetornaDataUltimaRedZ(), momento(2024, 3, 12));
  dm_->GravaReducaoZNaoAutomatica();  // the newest row
  // Row 3 is the one changed, although row 2 has a later date; row 2 belongs to the other till.
  // The answer then moves from the 12th to the 13th.
  EXPECT_EQ(scalar(q("select automatica from registro60m where id = 3")).trimmed(), q("N"));
  EXPECT_EQ(dm_->RetornaDataUltimaRedZ(), momento(2024, 3, 13));
}

// ---------------------------------------------------------------------------------------------
// Pump maintenance and the LMC book

TEST_F(PostoTest, AnInterventionStoresItsReadingsAndVolume) {
  app::TManutencaoBomba m;
  // EF is the totaliser when the board comes out and EI when the new one goes in. The volume is
  // not passed: it is derived as 1500.750 - 1500.250 = 0.5.
  m.EF = 1500.250;
  m.EI = 1500.750;
  m.pIDBomba = 3;
  m.pIDTanque = 1;
  m.pIDBico = 1;
  // Each of the two moments carries a part that must be ignored: only the day of pData and only
  // the time of pHora are stored.
  m.pData = momento(2024, 3, 14, 16, 0, 0);
  m.pHora = momento(2024, 3, 14, 9, 45, 12);
  m.pCNPJ = q("11222333000181");
  m.pLacreOld = q("L-100");
  m.pLacreNew = q("L-101");
  m.pMotivo = q("TROCA DE PLACA");
  ASSERT_TRUE(posto_->Gera_Registro_Manutencao_Bomba(m));
  const auto p =
      isqlLinhas(q("select encerrante_out, encerrante_in, vespeb, data, hora, "
                   "num_lacre_out, num_lacre_in, motivo, cnpj from placas_abastec"));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].at("ENCERRANTE_OUT"), "1500.250000000000");
  EXPECT_EQ(p[0].at("ENCERRANTE_IN"), "1500.750000000000");
  EXPECT_EQ(p[0].at("VESPEB"), "0.5000000000000000");
  EXPECT_EQ(p[0].at("DATA"), "2024-03-14 00:00:00.0000");
  EXPECT_EQ(p[0].at("HORA"), "1899-12-30 09:45:12.0000");
  EXPECT_EQ(p[0].at("NUM_LACRE_OUT"), "L-100");
  EXPECT_EQ(p[0].at("NUM_LACRE_IN"), "L-101");

  const fiscal::DateTime dia = momento(2024, 3, 14);
  double vespeb = 0;
  double saida = 0;
  double entrada = 0;
  posto_->RetornaDadosVespeb(vespeb, saida, entrada, 1, dia);
  EXPECT_DOUBLE_EQ(vespeb, 0.5);
  EXPECT_DOUBLE_EQ(saida, 1500.25);
  EXPECT_DOUBLE_EQ(entrada, 1500.75);
  posto_->RetornaDadosVespeb(vespeb, saida, entrada, 2, dia);
  // The outputs still held the values of nozzle 1, so a sum of 0 shows that they are reset when
  // the nozzle has no intervention that day.
  EXPECT_DOUBLE_EQ(vespeb + saida + entrada, 0);

  // Starts with a recognisable date to show that success overwrites it. On failure the totalisers
  // go to 0 but the time keeps its earlier value, so the caller must check the result before using
  // it.
  fiscal::DateTime quebra = momento(2000, 1, 1);
  ASSERT_TRUE(posto_->RetornaDadosDescontinuidade(entrada, saida, quebra, 1, dia));
  EXPECT_EQ(quebra, momento(2024, 3, 14, 9, 45, 12).timePart());
  EXPECT_FALSE(posto_->RetornaDadosDescontinuidade(entrada, saida, quebra, 1, momento(2024, 3, 1)));
  EXPECT_DOUBLE_EQ(entrada, 0);
  EXPECT_EQ(quebra, momento(2024, 3, 14, 9, 45, 12).timePart());  // unchanged

  // The stored volume is 0.5. Differences of 0.0004 either way still match and 0.001 does not.
  // Cutting to three decimals would not do, as 0.4996 would become 0.499.
  const struct {
    double vespeb;
    bool registrado;
  } volumes[] = {{0.5, true}, {0.5004, true}, {0.4996, true}, {0.501, false}, {0.25, false}};
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.vespeb);
    EXPECT_EQ(posto_->VerificaDescontinuidadeRegistrada(1, dia, v.vespeb), v.registrado);
  }

  // Here the volume is stored as given by the caller, who has to work it out: 1501 - 1500.25 =
  // 0.75.
  ASSERT_TRUE(posto_->Grava_Encerrante_Manutencao_Bomba(1, 1501, 0.75));
  EXPECT_DOUBLE_EQ(scalar(q("select encerrante_in from placas_abastec where id = 1")).toDouble(),
                   1501);
  EXPECT_DOUBLE_EQ(scalar(q("select vespeb from placas_abastec where id = 1")).toDouble(), 0.75);

  // A value the table cannot hold: false, nothing written, no message.
  m.pCNPJ = q("123456789012345678901234");
  EXPECT_FALSE(posto_->Gera_Registro_Manutencao_Bomba(m));
  EXPECT_EQ(scalar(q("select count(*) from placas_abastec")), q("1"));
  EXPECT_TRUE(dialogs_.texts().empty());
}

TEST_F(PostoTest, TheLmcBookAdvancesAPagePerFuelAndDayUntilItIsFull) {
  // Zero means that there is no such book, while a book with no pages yet answers 1, the number of
  // its first page.
  EXPECT_EQ(posto_->RetornaNumeroPagina(1), 0);
  posto_->Dados_LivroLMC();
  // Zero as first argument appends a book: number 1, with two pages, opened on 1 March and with no
  // closing date.
  posto_->Grava_RegistroLivroLMC(0, 1, 2, momento(2024, 3, 1), {}, 0, 0, 0);
  EXPECT_EQ(posto_->RetornaNumeroPagina(1), 1);
  // The book and its pages are loaded again, so that the datasets hold the new book before pages
  // are registered.
  posto_->Dados_LivroLMC();
  posto_->Dados_LivroLMCPag(1);
  const fiscal::DateTime dia = momento(2024, 3, 14);
  EXPECT_TRUE(posto_->VerificaPrimeiroItemDataLivro(dia));
  posto_->RegistraNovaPagina(1, 7, dia);
  posto_->RegistraNovaPagina(1, 8, dia);
  const auto paginas =
      isqlLinhas(q("select num_pagina, data_pagina, id_produto, est_fechamento, descricao "
                   "from livro_lmc_pag order by num_pagina"));
  ASSERT_EQ(paginas.size(), 2u);
  EXPECT_EQ(paginas[0].at("DATA_PAGINA"), "2024-03-14");
  // The closing stock is filled in from the company's current stock of the fuel, 5000 for product
  // 7.
  EXPECT_EQ(paginas[0].at("EST_FECHAMENTO"), "5000.000000000000");
  EXPECT_EQ(paginas[1].at("NUM_PAGINA"), "2");
  EXPECT_EQ(paginas[1].at("DESCRICAO"), "DIESEL S10");
  // This is simply the last page plus one, with no regard to the book's size: it says 3 although
  // the book has two pages. The limit is enforced by RegistraNovaPagina.
  EXPECT_EQ(posto_->RetornaNumeroPagina(1), 3);
  EXPECT_FALSE(posto_->VerificaPrimeiroItemDataLivro(dia));
  EXPECT_TRUE(posto_->VerificaProdutosLMCData(dia));
  EXPECT_TRUE(posto_->VerificaProdutoLMCPagima(8, dia));
  EXPECT_FALSE(posto_->VerificaProdutoLMCPagima(8, momento(2024, 3, 13)));
  // True when a page later than the given day exists: the pages are of the 14th, so true for the
  // 13th and false for the 14th itself.
  EXPECT_TRUE(posto_->VerificaDataUltimoMovimento(momento(2024, 3, 13)));
  EXPECT_FALSE(posto_->VerificaDataUltimoMovimento(dia));

  // The book's two pages are used: a third is refused and nothing is appended.
  const std::string antes = retrato();
  posto_->RegistraNovaPagina(1, 7, momento(2024, 3, 15));
  EXPECT_EQ(dialogs_.texts().back(), q("O livro LMC não possui páginas disponíveis!"));
  EXPECT_EQ(retrato(), antes);
  // The refused page must not linger in the dataset as an unsaved row either.
  EXPECT_EQ(posto_->CdsLivroLMCPag.recordCount(), 2);
  posto_->RegistraNovaPagina(5, 7, momento(2024, 3, 15));  // no such book
  EXPECT_EQ(retrato(), antes);

  // Closing the book, then a new one is appended.
  posto_->Dados_LivroLMC();
  // A first argument other than zero updates the loaded book instead of appending one. Of the last
  // three numbers, 6 is the manager's id.
  posto_->Grava_RegistroLivroLMC(2, 1, 2, momento(2024, 3, 1), momento(2024, 3, 15), 4, 5, 6);
  EXPECT_EQ(scalar(q("select data_fechamento || '/' || id_gerente from livro_lmc")),
            q("2024-03-15/6"));
  // Only an open book is loaded, so nothing is found after the closing, and the next call can
  // append book 2 while the closed one stays in the table.
  EXPECT_FALSE(posto_->Dados_LivroLMC());
  posto_->Grava_RegistroLivroLMC(0, 2, 50, momento(2024, 3, 15), {}, 0, 0, 0);
  EXPECT_EQ(scalar(q("select count(*) from livro_lmc")), q("2"));
}

TEST_F(PostoTest, TheLastMovementDayNeedsAPageForEveryFuel) {
  const fiscal::DateTime dia = momento(2024, 3, 14);
  const fiscal::DateTime atual = momento(2024, 3, 15, 8, 0, 0);
  // With no pages there is no last day to be incomplete, so the answer is true.
  EXPECT_TRUE(posto_->VerificaPaginasUltimaMov(atual));  // no page at all
  exec("insert into livro_lmc (num_livro, quant_pag, data_abertura) values (1, 10, '2024-03-01')");
  exec(
      "insert into livro_lmc_pag (num_livro, num_pagina, data_pagina, id_produto) "
      "values (1, 1, '2024-03-14', 7)");
  // The 14th has a page for product 7 only. A single fuel without its page is enough for a
  // refusal.
  EXPECT_FALSE(posto_->VerificaPaginasUltimaMov(atual));  // the diesel lacks its page
  exec(
      "insert into livro_lmc_pag (num_livro, num_pagina, data_pagina, id_produto) "
      "values (1, 2, '2024-03-14', 8)");
  EXPECT_TRUE(posto_->VerificaPaginasUltimaMov(atual));
  // The last day with pages is the current one.
  exec(
      "insert into livro_lmc_pag (num_livro, num_pagina, data_pagina, id_produto) "
      "values (1, 3, '2024-03-15', 7)");
  // Pages of the current day are left aside, so the complete 14th decides even though the 15th has
  // only one fuel.
  EXPECT_TRUE(posto_->VerificaPaginasUltimaMov(atual));
  // Seen from the 16th, the last day with pages is the 15th, where the diesel has none.
  EXPECT_FALSE(posto_->VerificaPaginasUltimaMov(momento(2024, 3, 16)));
  EXPECT_TRUE(posto_->VerificaDataUltimoMovimento(dia));
}

// ---------------------------------------------------------------------------------------------
// Equipment and the [POSTO] section

TEST_F(PostoTest, EquipmentLookupsAndUnknownCodes) {
  EXPECT_EQ(posto_->RetornaIDBico(1, 3), 1);
  EXPECT_EQ(posto_->RetornaIDBico(2, 9), 0);
  // Pumps and tanks are looked up by their number and answered with their id: pump 33 has id 3 and
  // tank 12 has id 2. Passing the id itself finds nothing and gives 0.
  EXPECT_EQ(posto_->retornaIDBomba(33), 3);
  EXPECT_EQ(posto_->retornaIDBomba(3), 0);
  EXPECT_EQ(posto_->RetornaIDTanque(12), 2);
  EXPECT_EQ(posto_->RetornaIDTanque(2), 0);
  EXPECT_DOUBLE_EQ(posto_->RetornaCapacidadeTanque(8), 10000);
  EXPECT_DOUBLE_EQ(posto_->RetornaCapacidadeTanque(1), 0);
  // Nozzles 01 and 02 both deliver product 7; the first of them is returned.
  EXPECT_EQ(dm_->RetornaBicoProduto(7), q("01"));
  EXPECT_EQ(dm_->RetornaBicoProduto(1), QString());

  // A code that is no nozzle's is just an unknown nozzle, whatever it holds.
  abastecimento({1, "01", 10, 2, momento(2024, 3, 14, 9), {}, 0, false, 1010});
  const std::string antes = retrato();
  // Besides the text with quotes, "011" would match if cut to two characters and "1" if compared
  // as a number. Codes have to be compared whole and as text.
  for (const char* codigo : {"0' or '1'='1", "011", "1"}) {
    SCOPED_TRACE(codigo);
    const QString bico = q(codigo);
    const fiscal::DateTime dia = momento(2024, 3, 14);
    EXPECT_FALSE(posto_->Dados_Bicos(bico));
    EXPECT_FALSE(posto_->Dados_Bicos_Perda(bico, q("S"), 0));
    EXPECT_DOUBLE_EQ(app::RetornaUltimoEncerranteBico(database(), bico), 0);
    EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteFim(dia, bico), 0);
    EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteIni(dia, bico), 0);
    EXPECT_DOUBLE_EQ(posto_->RetornaEncerranteUltZ(dia, bico), 0);
    // Asked from 1 March because this question covers what comes after the given day, which keeps
    // the fuelling of the 14th within its range.
    EXPECT_DOUBLE_EQ(posto_->RetornaQuantVendida(momento(2024, 3, 1), bico), 0);
    EXPECT_DOUBLE_EQ(posto_->RetornaQuantVendidaPeriodo(dia, dia, bico, 1), 0);
    EXPECT_FALSE(posto_->VerificaMovtoBicoAbast(dia, bico));
    EXPECT_FALSE(posto_->VerificaMovimentoBico(momento(2024, 3, 1), bico));
    EXPECT_FALSE(posto_->VerificaMovimentoBicoNF(momento(2024, 3, 1), bico));
    EXPECT_EQ(posto_->RetornaTotalAfericoesBico(bico), 0);
    EXPECT_DOUBLE_EQ(posto_->RetornaVolAbastPendente(bico), 0);
    EXPECT_FALSE(posto_->VerificaBicoLiberadoEstoque(bico));
    EXPECT_FALSE(posto_->VerificaRegistroSemComunicacao(bico));
    // The methods that write must ignore an unknown nozzle without an error. The snapshot is
    // compared once after all of them, for each code.
    posto_->GravaEncerranteBico(bico, 1);
    posto_->GravaPerdaCombustivel(bico, 1);
    posto_->ResolveDescontinuidade(bico);
    posto_->ResolvePendenciaEstoqueCombustivel(bico);
    posto_->GravaPerdaComunicacaoBico(1, bico, 1);
    posto_->MoveAbastecimentosTemporarios(bico);
    EXPECT_EQ(retrato(), antes);
  }
}

}  // namespace
}  // namespace apptest
