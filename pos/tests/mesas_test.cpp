// Restaurant tables: closing open tables into orders and fiscal coupons (golden printer logs in
// tests/data/restaurante, the closing message by state and conference, the table with nothing to
// pay, a coupon step that fails half-way through a run), the conference on the fiscal printer and
// as raw text, the open-tables and transfers reports, and the lookups.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"
#include "app/routines/library_queries.h"
#include "fiscal/base/files/ini_store.h"
#include "pos/tests/restaurante_fixture.h"

namespace postest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the table routines of the data module and the PAF object against the simulated printer
// and a real database, then reads back the printer's log, the boxes shown and the rows left. The
// fixture starts with opening 10 of table 12; closing it makes an order with its items and
// payment, prints a coupon and moves the status from 0 to 3, or to 2 when the coupon ends
// cancelled. The printer log and the dialogs pile up within a test, so tests that go through
// several rounds empty them between rounds.
class MesasTest : public RestauranteTest {
 protected:
  // Runs the closing of the tables opened up to the fixture's day: its answer, or "EAbort".
  std::string fechaMesas() {
    // The abort is turned into a text so that one comparison tells true, false and an interrupted
    // run apart.
    try {
      return dm_->LocalizaEmiteMesaAberta(instante(2024, 3, 15, 23, 0, 0)) ? "true" : "false";
    } catch (const app::EAbort&) {
      return "EAbort";
    }
  }
  // The closing message the printer was given (the FechaCupom line, "\r\n" escaped).
  std::string mensagemDoCupom() {
    // Gives the first such line, so the log must be emptied before a second closing in the same
    // test; 11 is the length of "FechaCupom|".
    for (const std::string& linha : registro()) {
      if (linha.rfind("FechaCupom|", 0) == 0) return linha.substr(11);
    }
    // Empty when no coupon was closed.
    return {};
  }
  // Tables 7 and 15 open too, one pudding each.
  void abreOutrasMesas() {
    // Three numbers are in play: opening 11 belongs to the table with id 2, whose number is '7'.
    // The hour sits on 1899-12-30, day zero of Delphi's date-times, so that it carries a time of
    // day and nothing else.
    exec(
        "insert into mesas_abertas (id, id_mesa, data, hora, valor, cer_conferencia, status, "
        "numero_mesa, coo) values (11, 2, '2024-03-15', '1899-12-30 12:20:00', 12, 0, 0, '7', 0)");
    exec(
        "insert into mesas_abertas (id, id_mesa, data, hora, valor, cer_conferencia, status, "
        "numero_mesa, coo) values (12, 3, '2024-03-15', '1899-12-30 12:30:00', 24, 0, 0, '15', "
        "0)");
    exec(
        "insert into mesas_itens (id, id_mesa, id_produto, quant, preco_unit, preco_total, "
        "cancelado, id_mesa_origem, descricao) values (110, 11, 3, 1, 12, 12, 'N', 0, 'PUDIM')");
    // Two puddings at 12.00 make the 24.00 stored as the value of opening 12.
    exec(
        "insert into mesas_itens (id, id_mesa, id_produto, quant, preco_unit, preco_total, "
        "cancelado, id_mesa_origem, descricao) values (120, 12, 3, 2, 12, 24, 'N', 0, 'PUDIM')");
  }
  // Each opening with its status and the number of orders made for it, through isql-fb.
  std::vector<std::string> mesasEPedidos() {
    // A row "10 3 1" is opening 10, status 3, one order. The count is a subquery rather than a
    // join, so an opening without an order still appears, with 0.
    return isqlRows(
        "select m.id || ' ' || m.status || ' ' || "
        "(select count(*) from pedido p where p.id_mesa = m.id) from mesas_abertas m "
        "order by m.id");
  }
};

// ---------------------------------------------------------------------------------------------
// Closing the tables

TEST_F(MesasTest, AnOpenTableBecomesAnOrderAndACoupon) {
  // The passing runs in these tests answer false; success is told by the log, the rows and the
  // absence of messages.
  EXPECT_EQ(fechaMesas(), "false");
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  confereLog("mesa_fechada.txt");

  // Status 3 is the closed table, which LocalizaIDMesa no longer finds.
  EXPECT_THAT(isqlRows("select status from mesas_abertas where id = 10"), ElementsAre("3"));
  // The order carries the table and its value; the approximate tax burden is the pizza's 10 %
  // and the pudding's 5 %: the cancelled soft drink is left out.
  EXPECT_THAT(isqlRows("select id_mesa || ' ' || confirmada || ' ' || cancelado || ' ' || "
                       "cast(valor_total as numeric(9,2)) || ' ' || "
                       "cast(valor_carga_trib as numeric(9,2)) || ' ' || cer || ' ' || "
                       "coo_conf_mesa || ' ' || coo from pedido"),
              ElementsAre("10 S N 52.00 4.60 0 0 1"));
  // The cancelled item is copied to the order too, marked S and keeping number 2, so the numbering
  // has no gap. It stays out of the total: 40.00 + 12.00 = 52.00.
  EXPECT_THAT(isqlRows("select i.num_item || ' ' || i.idproduto || ' ' || "
                       "cast(i.quantidade as numeric(9,3)) || ' ' || "
                       "cast(i.valor as numeric(9,2)) || ' ' || i.cancelado "
                       "from pedido_itens i order by i.num_item"),
              ElementsAre("1 1 1.000 40.00 N", "2 2 2.000 6.00 S", "3 3 1.000 12.00 N"));
  // One payment covers the whole 52.00, in cash.
  EXPECT_THAT(isqlRows("select f.descricao || ' ' || cast(f.valor as numeric(9,2)) || ' ' || "
                       "f.tipo_documento || ' ' || f.id_formapag_cupom from pedido_formapag f"),
              ElementsAre("Dinheiro 52.00 0 1"));
}

// The rows change the state and the conference of the same opening. Traced for the Distrito
// Federal: the tax burden is 40.00 x 10 % + 12.00 x 5 % = 4.60, and 4.60 / 52.00 is 8.846 %,
// printed as 8,85. For Paraiba the total is written without its separator, 5200.
TEST_F(MesasTest, TheClosingMessageNamesTheConferenceAndTheStatesProgramme) {
  // The double backslashes are meant: the log holds line ends as the visible characters \r\n.
  const std::string impostos =
      "Val Aprox trib. Fed. R$0,00 Est. R$0,00 Mun. R$0,00 Fonte IBPT\\r\\n";
  const struct {
    const char* name;
    const char* uf;
    int cer;
    std::string mensagem;
  } casos[] = {
      {"no conference", "SP", 0,
       "Consumo da Mesa 12 – SEM EMISSÃO DE CONFERÊNCIA DE MESA\\r\\n" + impostos},
      {"conference CER 7", "SP", 7,
       "ECF: 007 - Conferência de Mesa - CER nº 0007 - COO nº 000123\\r\\n" + impostos},
      {"Minas Gerais", "MG", 7,
       "ECF: 007 - Conferência de Mesa - CER nº 0007 - COO nº 000123\\r\\n"
       "MINAS LEGAL: 112223331503202452\\r\\n" +
           impostos},
      {"Distrito Federal: 4.60 of 52.00", "DF", 0,
       "Consumo da Mesa 12 – SEM EMISSÃO DE CONFERÊNCIA DE MESA\\r\\n"
       "ESTABELECIMENTO INCLUIDO NO PROGRAMA DE\\r\\n"
       "CONCESSAO DE CREDITOS - LEI Nº 4.159/08\\r\\nNOTA LEGAL: ICMS: 8,85\\r\\n" +
           impostos},
      {"Paraiba", "PB", 0,
       "Consumo da Mesa 12 – SEM EMISSÃO DE CONFERÊNCIA DE MESA\\r\\n"
       "PARAIBA LEGAL - RECEITA CIDADÃ\\r\\n"
       "TORPEDO PREMIADO: 11222333000181 15032024 5200 11111111111\\r\\n" +
           impostos},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // The state is changed in the table only; the company has to be read again below before the
    // closing can use it.
    database().execute(QStringLiteral("update empresa set uf = ? where id = 1"),
                       {QString::fromUtf8(c.uf)});
    // Opens the table again, with COO 123 only when there is a conference. The message pads both
    // numbers: CER 7 becomes 0007 and COO 123 becomes 000123.
    database().execute(QStringLiteral("update mesas_abertas set status = 0, cer_conferencia = ?, "
                                      "coo = ? where id = 10"),
                       {c.cer, c.cer > 0 ? 123 : 0});
    // The previous row's order goes, payments and items before the order they belong to.
    exec("delete from pedido_formapag");
    exec("delete from pedido_itens");
    exec("delete from pedido");
    // Reloads the company, now with this row's state.
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    // mensagemDoCupom() takes the first closing in the log, which would otherwise be that of the
    // row before.
    ecf().LimpaComandos();
    EXPECT_EQ(fechaMesas(), "false");
    EXPECT_THAT(dialogs_.texts(), IsEmpty());
    EXPECT_EQ(mensagemDoCupom(), c.mensagem);
  }
}

TEST_F(MesasTest, ATableWithNothingToPayEndsWithACancelledCoupon) {
  // Both the items and the stored value are cleared, so neither can give the coupon an amount.
  exec("delete from mesas_itens");
  exec("update mesas_abertas set valor = 0 where id = 10");
  EXPECT_EQ(fechaMesas(), "false");
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  confereLog("mesa_sem_valor.txt");
  // The opening ends with status 2 instead of 3; its order stays on record as cancelled and
  // unconfirmed, with no payment row.
  EXPECT_THAT(isqlRows("select m.status || ' ' || p.cancelado || ' ' || p.confirmada || ' ' || "
                       "(select count(*) from pedido_formapag) from mesas_abertas m "
                       "join pedido p on p.id_mesa = m.id"),
              ElementsAre("2 S N 0"));
  // The cancelled coupon must not stay open on the printer, or the next one could not start.
  EXPECT_EQ(ecf().Estado(), app::estLivre);
}

// With three tables open, the second one fails, which shows at once what happens to a table
// already closed, to the one in progress and to the one still waiting.
TEST_F(MesasTest, AFailedCouponStopsTheRunAndLeavesTheRestOpen) {
  const struct {
    const char* name;
    const char* comando;
    // Compared whole and in order: a refused opening shows two boxes, a failed payment just one.
    std::vector<QString> mensagens;
  } casos[] = {
      {"the second coupon does not open",
       "AbreCupom",
       {QStringLiteral("Erro ao abrir cupom fiscal. Verifique o ECF!"),
        QStringLiteral("Erro ao comunicar com o ECF!")}},
      {"the second coupon's payment fails",
       "EfetuaPagamento",
       {QStringLiteral("Não foi possível fechar o cupom fiscal da mesa 7 no ECF. O cupom foi "
                       "cancelado.")}},
  };
  abreOutrasMesas();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    // No where clause: all three openings go back to 0 for each row.
    exec("update mesas_abertas set status = 0");
    exec("delete from pedido_formapag");
    exec("delete from pedido_itens");
    exec("delete from pedido");
    // Assigned in place, which drops the texts of the row before while references to dialogs_ stay
    // valid.
    dialogs_ = app::ScriptedDialogService();
    // The first call of the command serves opening 10 and the second serves opening 11, so the
    // fault falls on table 7.
    ecf().FalharNaChamada(c.comando, 2, "Falha simulada");

    EXPECT_EQ(fechaMesas(), "EAbort");
    // The payment message names the table by its number, 7, not by the opening's id, 11.
    EXPECT_EQ(dialogs_.texts(), c.mensagens);
    // The first table is closed with its order; the second has neither order nor coupon left
    // (the printer is free again), and the third was not reached.
    EXPECT_THAT(mesasEPedidos(), ElementsAre("10 3 1", "11 0 0", "12 0 0"));
    EXPECT_EQ(ecf().Estado(), app::estLivre);
    // The one payment left belongs to the first table; the failed one leaves none.
    EXPECT_THAT(isqlRows("select count(*) from pedido_formapag"), ElementsAre("1"));

    // A later run closes the rest, each with one order.
    EXPECT_EQ(fechaMesas(), "false");
    // The fault was set for the second call alone, so nothing stands in the way now. A count of 1
    // for opening 11 shows that its abandoned order does not remain beside the new one.
    EXPECT_THAT(mesasEPedidos(), ElementsAre("10 3 1", "11 3 1", "12 3 1"));
  }
}

TEST_F(MesasTest, TablesStillOpenAfterTheRunAreReported) {
  abreOutrasMesas();
  // One day past the limit of 15 March, 23:00, that fechaMesas() passes, so the run must leave
  // this table alone.
  exec("update mesas_abertas set data = '2024-03-16' where id = 12");  // opened the next day
  EXPECT_EQ(fechaMesas(), "false");
  // Openings 10 and 11 are closed; 12 keeps status 0 and has no order.
  EXPECT_THAT(mesasEPedidos(), ElementsAre("10 3 1", "11 3 1", "12 0 0"));
  const std::vector<std::string>& linhas = registro();
  // The coupons come first in the log, so the report is searched for rather than expected at a
  // fixed place.
  const auto relatorio = std::find(linhas.begin(), linhas.end(), "AbreRelatorioGerencial|5");
  ASSERT_LE(relatorio + 6, linhas.end());
  // The report holds a heading, a blank line and a single table: the two just closed are not
  // listed.
  EXPECT_THAT(
      std::vector<std::string>(relatorio, relatorio + 6),
      ElementsAre("AbreRelatorioGerencial|5", "DataHora",
                  "LinhaRelatorioGerencial|MESAS ABERTAS\\r\\n", "LinhaRelatorioGerencial|\\r\\n",
                  "LinhaRelatorioGerencial|Numero: 15 Data: 16/03/2024 Hora: "
                  "12:30:00\\r\\n",
                  "FechaRelatorio"));
}

// ---------------------------------------------------------------------------------------------
// Conference and reports

TEST_F(MesasTest, TheConferenceGoesToThePrinterAsAReportOrAsRawText) {
  // The argument is the id of the opening, not the number of the table.
  dm_->EmitirConferenciaMesa(10);
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  confereLog("conferencia.txt");
  // Counted as a CER and recorded as a conference ("CM").
  EXPECT_EQ(fiscal::IniStore::fromFile(pasta_ / "ArqVerifica.ini").readString("TEF", "CER", ""),
            "1");
  // list() joins the kinds of all the rows, so "CM" alone means that exactly one document was
  // recorded.
  EXPECT_EQ(scalar(QStringLiteral("select list(sigla) from controledocecf")), QStringLiteral("CM"));

  // Emptied so that the log proves the next call sends nothing to the fiscal printer: its text
  // goes out as raw bytes instead.
  ecf().LimpaComandos();
  dm_->EmitirConferenciaMesaNFCe(10);
  EXPECT_THAT(registro(), IsEmpty());
  const std::string bytes = impressoras_.bytes("");
  confereBytes("conferencia.prn", bytes);
  // The text ends with a form feed and then a line end.
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x0C\r\n");

  // An unknown table prints nothing, and a report that does not open counts no CER.
  std::filesystem::remove(impressoras_.arquivo(""));
  dm_->EmitirConferenciaMesa(99);
  dm_->EmitirConferenciaMesaNFCe(99);
  // Still empty since the LimpaComandos above, so the unknown id did not even open a report.
  EXPECT_THAT(registro(), IsEmpty());
  EXPECT_EQ(impressoras_.bytes(""), "");
  ecf().FalharNaProxima("AbreRelatorioGerencial", "Impressora ocupada");
  dm_->EmitirConferenciaMesa(10);
  // Still the 1 of the first conference: the counter goes up for a report that opened, not for one
  // that was asked for.
  EXPECT_EQ(fiscal::IniStore::fromFile(pasta_ / "ArqVerifica.ini").readString("TEF", "CER", ""),
            "1");
  // The log keeps the refused command with its reason, and nothing follows it: no lines and no
  // closing.
  EXPECT_THAT(registro(), ElementsAre("AbreRelatorioGerencial|6 -> Impressora ocupada"));
}

TEST_F(MesasTest, OpenTablesAndTransfersAreManagerialReports) {
  abreOutrasMesas();
  // MesasAbertas prints the dataset it is handed, so the open tables have to be loaded first.
  ASSERT_TRUE(dm_->Dados_MesasAbertas({}, 0));
  paf_->MesasAbertas(dm_->CdsMesasAbertas);
  paf_->MesasTransferidas();
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
  confereLog("relatorios_mesas.txt");

  // Nothing to report: no report at all.
  exec("update mesas_abertas set status = 3");
  ecf().LimpaComandos();
  // The load answers false when no opening is left. Closing them all also empties the transfers
  // report, although the items were not touched.
  ASSERT_FALSE(dm_->Dados_MesasAbertas({}, 0));
  paf_->MesasAbertas(dm_->CdsMesasAbertas);
  paf_->MesasTransferidas();
  EXPECT_THAT(registro(), IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Lookups and datasets

TEST_F(MesasTest, TheNextTicketNumberIsTheGreatestNumberPlusOne) {
  const struct {
    const char* name;
    std::vector<const char*> numeros;
    int proximo;
  } casos[] = {
      {"no tables", {}, 1},
      {"9 and 10 by value", {"9", "10"}, 11},
      {"texts skipped", {"9", "10", "A20", "", " 3 "}, 11},
      {"only texts", {"BALCAO"}, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    exec("delete from mesas");
    // Ids start again at 1 because each row begins with the table emptied.
    int id = 1;
    for (const char* numero : c.numeros) {
      // The number is bound as a parameter, so the blanks in " 3 " and the empty text are stored
      // as given.
      database().execute(QStringLiteral("insert into mesas (id, numero_mesa, tipo_controle) "
                                        "values (?, ?, 'C')"),
                         {id++, QString::fromUtf8(numero)});
    }
    EXPECT_EQ(dm_->RetornaUltimaSeqComanda(), c.proximo);
  }
}

TEST_F(MesasTest, LookupsFindOnlyOpenTables) {
  // From the number shown on the table to the id of its opening.
  EXPECT_EQ(dm_->LocalizaIDMesa(QStringLiteral("12")), 10);
  // The quotes are part of the number looked for; no table has that name, so the answer is 0.
  EXPECT_EQ(dm_->LocalizaIDMesa(QStringLiteral("12' or '1'='1")), 0);
  // The three tables of the fixture are of kind M and none is of kind C; an empty kind does not
  // filter.
  EXPECT_TRUE(dm_->Dados_Mesa(QStringLiteral("M")));
  EXPECT_EQ(dm_->CdsMesas.recordCount(), 3);
  EXPECT_FALSE(dm_->Dados_Mesa(QStringLiteral("C")));
  EXPECT_TRUE(dm_->Dados_Mesa(QString()));
  // The date is an upper limit: the table opened on the 15th is not found for the 14th.
  EXPECT_FALSE(dm_->Dados_MesasAbertas(instante(2024, 3, 14, 0, 0, 0), 0));
  EXPECT_TRUE(dm_->Dados_MesasAbertas(instante(2024, 3, 15, 0, 0, 0), 10));
  // With no date there is no limit of day. Opening 11 does not exist here, because
  // abreOutrasMesas() was not called.
  EXPECT_FALSE(dm_->Dados_MesasAbertas({}, 11));

  // The items of the opening, with the table a transferred item came from.
  ASSERT_TRUE(dm_->Dados_MesasItens(10));
  std::vector<QString> transferidas;
  for (dm_->CdsMesasItens.first(); !dm_->CdsMesasItens.eof(); dm_->CdsMesasItens.next())
    transferidas.push_back(
        dm_->CdsMesasItens.fieldByName(QStringLiteral("TRANSFERIDA")).asString());
  // Only the third item came from another table; the others give an empty text, not a missing row.
  EXPECT_THAT(transferidas, ElementsAre(QString(), QString(), QStringLiteral("Mesa Transf. 7")));

  // Once the status is 3, the lookup by number no longer finds the opening.
  app::AtualizaStatusMesa(10, 3);
  EXPECT_EQ(dm_->LocalizaIDMesa(QStringLiteral("12")), 0);
  EXPECT_EQ(dm_->RegistraFechamentoMesa(99), 0);  // no such opening: no order
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from pedido")), QStringLiteral("0"));
}

TEST_F(MesasTest, NewOpeningsAndItemsTakeTheirDefaults) {
  // No opening has id 99: the load answers false but leaves the dataset open and empty, ready for
  // the append.
  ASSERT_FALSE(dm_->Dados_MesasAbertas({}, 99));
  app::ClientDataSet& mesas = dm_->CdsMesasAbertas;
  mesas.append();
  mesas.fieldByName(QStringLiteral("ID_MESA")).setAsInteger(3);
  mesas.fieldByName(QStringLiteral("NUMERO_MESA")).setAsString(QStringLiteral("15"));
  ASSERT_TRUE(app::GravaClientDataSet(mesas, dialogs_));
  // Read after the save: the test sets no ID, so this is the key the new row was given.
  const int id = mesas.fieldByName(QStringLiteral("ID")).asInteger();

  app::ClientDataSet& itens = dm_->CdsMesasItens;
  // Loads the items of the new opening, of which there are none. The test never sets ID_MESA on
  // the item, and the query below finds it filled with this id.
  ASSERT_FALSE(dm_->Dados_MesasItens(id));
  itens.append();
  itens.fieldByName(QStringLiteral("ID_PRODUTO")).setAsInteger(3);
  itens.fieldByName(QStringLiteral("ID_MESA_ORIGEM")).setAsInteger(10);
  itens.fieldByName(QStringLiteral("NUMERO_MESA_ORIG")).setAsString(QStringLiteral("12"));
  ASSERT_TRUE(app::GravaClientDataSet(itens, dialogs_));
  // The text is built from NUMERO_MESA_ORIG, the number of the table, not from the opening id 10.
  EXPECT_EQ(itens.fieldByName(QStringLiteral("TRANSFERIDA")).asString(),
            QStringLiteral("Mesa Transf. 12"));

  // Status, date, hour and the N of the item were not set here; the date and hour are those of the
  // fixture's clock.
  EXPECT_EQ(scalar(QStringLiteral("select m.status || ' ' || cast(m.data as date) || ' ' || "
                                  "cast(m.hora as time) || ' ' || i.id_mesa || ' ' || "
                                  "i.cancelado from mesas_abertas m join mesas_itens i "
                                  "on i.id_mesa = m.id where m.id = %1")
                       .arg(id)),
            QStringLiteral("0 2024-03-15 10:32:05.0000 %1 N").arg(id));
}

}  // namespace
}  // namespace postest
