// The printer settings kept in the database, the terminal and printer lookups, the top-ups, the
// billing flags, the day stock and the small checks of the point of sale, one case a row, each
// on what the rows before it left.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/modules/dm_fiscal.h"
#include "pos/tests/reducao_z_fixture.h"

namespace {

using postest::dia;
using postest::q;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Calls the data module one operation at a time and reads back with SQL, or from its datasets,
// what each one did. Inputs come from three places: rows inserted by the case, fields set on the
// PAF-ECF object, and the globals with the printer's last document. A single test body holds all
// the cases, so tables, fields and datasets carry over: the failed day stock needs the products of
// the case before it, and the top-up counts include the earlier top-up. Moving or removing a case
// can therefore break later ones.
class PdvConfig : public postest::ReducaoZTest {
 protected:
  // The first column of the first row of `sql`, as text (empty without rows).
  std::string valor(const char* sql) { return scalar(q(sql)).toStdString(); }
};

TEST_F(PdvConfig, EachOperationOnItsRows) {
  app::TDmTorvane& d = dm();
  pos::TFuncoesPAF& p = paf();
  // The lambdas capture d and p by reference, which is valid because the loop at the end runs them
  // inside this same function.
  const struct {
    const char* nome;
    std::function<void()> caso;
  } casos[] = {
      {"the printer settings go into an empty table",
       [&] {
         // Neighbouring settings have different values, so one saved in the next one's column
         // would change the string below. The two flow flags are stored as 1 and 0.
         p.gSerial = q("SERIE01");
         p.gPortaECF = q("COM2");
         p.gModeloECF = 3;
         p.gBaudRateECF = 9600;
         p.gDataBitsECF = 8;
         p.gParityECF = 0;
         p.gStopBitsECF = 1;
         p.gHandShakingECF = 2;
         p.gHardFlowECF = true;
         p.gSoftFlowECF = false;
         d.GravaConfigECFBanco();
         EXPECT_EQ(valor("select count(*) from config_pdv"), "1");
         EXPECT_EQ(valor("select numserie || ' ' || porta || ' ' || modelo || ' ' || baudrate || "
                         "' ' || databits || ' ' || parity || ' ' || stopbits || ' ' || "
                         "handshaking || ' ' || hardflow || ' ' || softflow from config_pdv"),
                   "SERIE01 COM2 3 9600 8 0 1 2 1 0");
       }},
      {"and over its first row afterwards",
       [&] {
         // Both flow flags are flipped, one each way, to show that the update writes false as well
         // as true. The count must stay at 1: the row is replaced, not added to.
         p.gSerial = q("SERIE02");
         p.gPortaECF = q("COM3");
         p.gHardFlowECF = false;
         p.gSoftFlowECF = true;
         d.GravaConfigECFBanco();
         EXPECT_EQ(valor("select count(*) from config_pdv"), "1");
         EXPECT_EQ(valor("select numserie || ' ' || porta || ' ' || hardflow || ' ' || softflow "
                         "from config_pdv"),
                   "SERIE02 COM3 0 1");
       }},
      {"the model of a printer's terminal, else the PAF-ECF object's",
       [&] {
         exec(
             "insert into dados_pdv (caixa, ativo, serial_ecf, modelo_ecf) "
             "values ('001', 'T', 'ECF-A', 'MP-4000')");
         exec(
             "insert into dados_pdv (caixa, ativo, serial_ecf, modelo_ecf) "
             "values ('002', 'T', 'ECF-B', '')");
         p.pModeloECF = q("MODELO DO PAF");
         EXPECT_EQ(d.RetornaModeloECF(q("ECF-A")), q("MP-4000"));
         EXPECT_EQ(d.RetornaModeloECF(q("ECF-B")), q("MODELO DO PAF"));  // empty on the row
         EXPECT_EQ(d.RetornaModeloECF(q("ECF-Z")), q("MODELO DO PAF"));  // no row
         // The quotes are part of the serial sought. If they ended the SQL string the condition
         // would match the rows above, instead of falling back as for an unknown serial.
         EXPECT_EQ(d.RetornaModeloECF(q("' or ''='")), q("MODELO DO PAF"));
       }},
      {"every terminal into its own dataset, the terminal lookup still working",
       [&] {
         // Two terminals were inserted by the case before. Looking up 002 narrows CdsPDV to one
         // row and must leave the other dataset at two.
         EXPECT_TRUE(d.Dados_PDVaux());
         EXPECT_EQ(d.CdsPDVaux.recordCount(), 2);
         EXPECT_TRUE(d.Dados_PDV(q("002")));
         EXPECT_EQ(d.CdsPDV.recordCount(), 1);
         EXPECT_EQ(d.CdsPDVaux.recordCount(), 2);
       }},
      {"the serial of a coupon: the first order of that COO and day, else the expected one",
       [&] {
         const char* pedido =
             "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, coo, "
             "data_entrega, numserieecf, confirmada, cancelado) values (?, 1, 1, 1, 1, ?, ?, ?, "
             "'S', 'N')";
         // Two orders share COO 10 on the same day, one at midnight and one at 14:10. Order 11
         // comes first both by id and by time, so its serial wins.
         exec(pedido, {11, 10, q("2024-03-15 00:00:00"), q("ECF-A")});
         exec(pedido, {12, 10, q("2024-03-15 14:10:00"), q("ECF-B")});
         exec(pedido, {13, 20, q("2024-03-15 00:00:00"), QVariant()});
         // The fallback value: the serial expected by the PAF-ECF object, used when the order has
         // none or no order matches.
         p.gSerial = q("SERIE02");
         EXPECT_EQ(d.RetornaSerialECF(10, dia(2024, 3, 15)), q("ECF-A"));
         EXPECT_EQ(d.RetornaSerialECF(20, dia(2024, 3, 15)), q("SERIE02"));  // no serial on it
         EXPECT_EQ(d.RetornaSerialECF(10, dia(2024, 3, 14)), q("SERIE02"));  // no such coupon
       }},
      {"the quantity sold on the printer leaves out orders without COO, unconfirmed or "
       "cancelled, and cancelled items",
       [&] {
         produto(7, "CERVEJA", 0);
         const char* pedido =
             "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, coo, "
             "data_entrega, confirmada, cancelado) values (?, 1, 1, 1, 1, ?, ?, ?, ?)";
         const char* item =
             "insert into pedido_itens (id, idpedido, idproduto, quantidade, cancelado) "
             "values (?, ?, 7, ?, ?)";
         // The only order that counts, set at 09:00 so that the search must take the whole day and
         // not just midnight. Each quantity here is different, so a wrong total points to the row
         // let in: 6.5, for instance, would be 2.5 plus the 4 of the unconfirmed order.
         exec(pedido, {21, 30, q("2024-03-16 09:00:00"), q("S"), q("N")});
         exec(item, {1, 21, 2.5, q("N")});
         exec(item, {2, 21, 5, q("S")});                                   // cancelled item
         exec(pedido, {22, 0, q("2024-03-16 00:00:00"), q("S"), q("N")});  // no COO
         exec(item, {3, 22, 3, q("N")});
         exec(pedido, {23, 31, q("2024-03-16 00:00:00"), q("N"), q("N")});  // unconfirmed
         exec(item, {4, 23, 4, q("N")});
         exec(pedido, {24, 32, q("2024-03-16 00:00:00"), q("S"), q("S")});  // cancelled
         exec(item, {5, 24, 6, q("N")});
         exec(pedido, {25, 33, q("2024-03-17 00:00:00"), q("S"), q("N")});  // another day
         exec(item, {6, 25, 8, q("N")});
         EXPECT_EQ(d.CapturaQuantVendidaData(7, dia(2024, 3, 16)), 2.5);
         // A product without sales gives zero.
         EXPECT_EQ(d.CapturaQuantVendidaData(8, dia(2024, 3, 16)), 0);
       }},
      {"a manual note issued, not cancelled, of the current company",
       [&] {
         const char* nota =
             "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
             "numero_doc, notamanual, cancelado) values (?, 1, 1, 1, ?, ?, 'S', ?)";
         // The values after the id are company, number and cancelled flag. Each of the two refused
         // notes differs from the accepted one in a single condition: 000124 is cancelled, 000125
         // is of company 2.
         exec(nota, {31, 1, q("000123"), q("N")});
         exec(nota, {32, 1, q("000124"), q("S")});
         exec(nota, {33, 2, q("000125"), q("N")});
         EXPECT_TRUE(d.VerificaNotaManualEmitida(q("000123")));
         EXPECT_FALSE(d.VerificaNotaManualEmitida(q("000124")));
         EXPECT_FALSE(d.VerificaNotaManualEmitida(q("000125")));
         EXPECT_FALSE(d.VerificaNotaManualEmitida(q("' or 1=1--")));
       }},
      {"no cash register open until one has no closing date",
       [&] {
         const char* caixa =
             "insert into caixa (id, data_abertura, data_fechamento, idfunc, idempresa, caixa, "
             "idoperador) values (?, '2024-03-15', ?, 1, 1, '001', 1)";
         // True means that no register is open, so an empty table gives true as well. A closed
         // register leaves the answer unchanged, and the null closing date of the second turns it
         // to false.
         EXPECT_TRUE(d.VerificaUltimoCaixaAberto());
         exec(caixa, {1, q("2024-03-15 18:00:00")});
         EXPECT_TRUE(d.VerificaUltimoCaixaAberto());
         exec(caixa, {2, QVariant()});
         EXPECT_FALSE(d.VerificaUltimoCaixaAberto());
       }},
      {"the boleto of a receivable printed, then sent",
       [&] {
         exec("insert into contas (id, idcontato, idempresa) values (41, 1, 1)");
         d.GravaCobrancaImpressa(41);
         // The dash stands for a null: printing the boleto must not mark it as sent.
         EXPECT_EQ(valor("select trim(boleto_impresso) || '/' || "
                         "coalesce(trim(remessa_enviada), '-') from contas where id = 41"),
                   "S/-");
         d.GravaCobrancaRemessa(41);
         EXPECT_EQ(valor("select trim(remessa_enviada) from contas where id = 41"), "S");
       }},
      {"the day stock of stock-controlled products and their components, and the technical "
       "data stamped with the printer's last document",
       [&] {
         // 51, 52 and 54 are stock-controlled. 53 is not, but is a component of kit 52 and so is
         // included. 55 is an uncontrolled kit, which brings in neither itself nor its part 56. 57
         // has control on like 51, but its second S keeps it out.
         produto(51, "AVULSO", 5);
         produto(52, "KIT LIGADO", 1, "S", "N", 1);
         produto(53, "PECA SEM CONTROLE", 7, "N");
         produto(54, "PECA", 9);
         produto(55, "KIT DESLIGADO", 2, "N", "N", 1);
         produto(56, "PECA DO KIT DESLIGADO", 4, "N");
         produto(57, "DIESEL", 100, "S", "S");
         // Here id is the kit and id_produto the component. Component 999 has no product row, and
         // must not stop the update.
         exec("insert into produto_composto (id, id_produto, quantidade) values (52, 53, 1)");
         exec("insert into produto_composto (id, id_produto, quantidade) values (52, 54, 2)");
         exec("insert into produto_composto (id, id_produto, quantidade) values (52, 999, 1)");
         exec("insert into produto_composto (id, id_produto, quantidade) values (55, 56, 1)");
         // Each quantity is derived from its id, 51 giving 510.5, so a day stock copied from
         // another product's row would be noticed.
         for (int id = 51; id <= 57; ++id) {
           exec(
               "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
               "values (?, 1, ?, ?, 0)",
               {id, id, id * 10 + 0.5});
         }
         exec(
             "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
             "values (99, 2, 51, 777, 0)");  // another company's
         exec("insert into dados_tecnicos (id, empresa) values (1, 'SOFTWARE HOUSE')");
         // The stamp comes from the printer's last document, the 14th, and not from the day of the
         // test.
         app::gDataUltimoDocECF = dia(2024, 3, 14);
         // 1899-12-30 is day zero of a Delphi date, so this value carries a time of day only.
         app::gHoraUltimoDocECF = *fiscal::DateTime::fromParts({1899, 12, 30, 18, 45, 30, 0});
         EXPECT_TRUE(d.AtualizaEstoquedoDia());
         // Rows left out keep a zero day stock and a null date. The last row is product 51 in
         // company 2, untouched although the same product was updated in company 1.
         EXPECT_THAT(isqlLinhas("select e.idproduto || ' ' || e.idempresa || ' ' || "
                                "cast(e.estoque_dia as numeric(18,1)) || ' ' || "
                                "iif(e.data_estoque is null, '-', 'd') as L from estoque e "
                                "order by e.id"),
                     ElementsAre("51 1 510.5 d", "52 1 520.5 d", "53 1 530.5 d", "54 1 540.5 d",
                                 "55 1 0.0 -", "56 1 0.0 -", "57 1 0.0 -", "51 2 0.0 -"));
         EXPECT_EQ(valor("select data_estoque || ' ' || hora_estoque from dados_tecnicos"),
                   "2024-03-14 18:45:30.0000");
       }},
      {"a failed save of the technical data keeps no day stock",
       [&] {
         // Wipes what the case before wrote, so that any day stock found below could only come
         // from the failed call.
         exec("update estoque set estoque_dia = 0, data_estoque = null");
         exec("create exception e_teste 'dados técnicos recusados'");
         // The trigger makes the database refuse the save of dados_tecnicos, while the update of
         // estoque on its own would succeed.
         exec(
             "create trigger t_teste for dados_tecnicos before update as "
             "begin exception e_teste; end");
         app::gDataUltimoDocECF = dia(2024, 3, 15);  // a change the save must write
         EXPECT_FALSE(d.AtualizaEstoquedoDia());
         // Stops this case if there is no message, as the next line reads the first one.
         ASSERT_EQ(dialogs_.texts().size(), 1u);
         EXPECT_THAT(dialogs_.texts()[0].toStdString(), HasSubstr("dados técnicos recusados"));
         // The stock rows are undone together with the refused save, so the two tables never
         // disagree about the day.
         EXPECT_EQ(valor("select count(*) from estoque where estoque_dia <> 0 or data_estoque is "
                         "not null"),
                   "0");
         EXPECT_EQ(valor("select data_estoque from dados_tecnicos"), "2024-03-14");
         // The trigger uses the exception, so it has to be dropped first.
         exec("drop trigger t_teste");
         exec("drop exception e_teste");
         // Empties the messages, since the next case expects none.
         dialogs_ = {};
       }},
      {"a top-up with a card BIN is of kind 2",
       [&] {
         // The spaces around the BIN do not stop it from counting as filled in. Value, NSU and
         // network name also come from these fields; only the area code and the phone are
         // arguments.
         p.gBinCartao = q("  456789 ");
         p.gVrOriginalTEF = 20;
         p.gNSU = q("000123");
         p.gNomeRede = q("REDE CARTOES");
         d.GravaDadosRecarga(q("11"), q("987654321"));
         EXPECT_THAT(dialogs_.texts(), IsEmpty());
         // The brackets show the padding: a phone of nine digits comes back ten wide, the limit
         // that the next case exceeds.
         EXPECT_EQ(valor("select data || ' ' || hora || ' ' || ddd || ' [' || celular || '] ' || "
                         "cast(valor as numeric(18,2)) || ' ' || nsu || ' ' || nome_rede || ' ' "
                         "|| caixa || ' ' || tipo_documento from recargas"),
                   "2024-03-15 10:30:00.0000 11 [987654321 ] 20.00 000123 REDE CARTOES 001 2");
         // The result tells whether that day has top-ups.
         EXPECT_TRUE(d.Dados_Recargas(dia(2024, 3, 15)));
         EXPECT_FALSE(d.Dados_Recargas(dia(2024, 3, 14)));
       }},
      {"a phone of 12 characters is refused and nothing recorded",
       [&] {
         p.gBinCartao.clear();
         d.GravaDadosRecarga(q("11"), q("123456789012"));
         EXPECT_THAT(dialogs_.texts(),
                     ElementsAre(q("CELULAR \"123456789012\" com mais de 10 caracteres.")));
         // The one row is the top-up of the case before.
         EXPECT_EQ(valor("select count(*) from recargas"), "1");
         // The refusal must not leave the dataset in the middle of an insert, as the valid top-up
         // below uses it again.
         EXPECT_NE(d.CdsRecargas.state(), app::TDataSetState::dsInsert);
         dialogs_ = {};
         d.GravaDadosRecarga(q("11"), q("12345678"));  // without a BIN: kind 0
         // Sorted by id, so the card top-up comes first. The refused phone left no row between the
         // two.
         EXPECT_EQ(valor("select list(tipo_documento) from (select r.tipo_documento from recargas "
                         "r order by r.id)"),
                   "2,0");
       }},
  };
  for (const auto& c : casos) {
    // Adds the case's name to any failure inside it. A failed ASSERT leaves only its own lambda,
    // so the loop goes on with the next case, on whatever state the failed one left.
    SCOPED_TRACE(c.nome);
    c.caso();
  }
}

}  // namespace
