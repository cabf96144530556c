#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/data/schema.h"
#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The revenue codes of the share and of its fund for the two states the month owes.
const std::map<QString, QString> kCodigos = {
    {QStringLiteral("CODREC_DIFAL_BA"), QStringLiteral("100102")},
    {QStringLiteral("CODREC_FCP_BA"), QStringLiteral("100129")},
    {QStringLiteral("CODREC_DIFAL_CE"), QStringLiteral("100102")},
    {QStringLiteral("CODREC_FCP_CE"), QStringLiteral("100129")}};

std::vector<std::string> textos(const ArquivoLido& lido, const std::string& registro) {
  std::vector<std::string> linhas;
  for (const spedtest::LinhaSped& linha : lido.doRegistro(registro))
    linhas.push_back(spedtest::TextoLinha(linha));
  return linhas;
}

// The month of efd_mes.sql with the interstate sales to consumers of efd_partilha.sql.
class PartilhaTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    carrega("efd_partilha.sql");
    app::gIDEmpresa = 1;
    efd().sNotasEntrada = true;
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }

  // Blocks 0, C and E of March, or of the month from `inicio` to `fim` (profile A, no industry),
  // with `codigos`.
  void blocos(const std::map<QString, QString>& codigos, fiscal::DateTime inicio = dia(2026, 3, 1),
              fiscal::DateTime fim = dia(2026, 3, 31)) {
    sped_.LimpaRegistros();
    efd().sCodRecUF = codigos;
    for (const auto& [chave, codigo] : spedtest::kCodigosDaSt)
      efd().sCodRecUF[QString::fromLatin1(chave)] = QString::fromLatin1(codigo);
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, inicio, fim,
                       QStringLiteral("1"), false, false, 19, 0, 1, 0, false, fim, QString());
    efd().DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                       inicio, fim, false, false, 0);
    efd().DadosBloco_E(ufst_, inicio, fim, QStringLiteral("046-2"), QStringLiteral("1"), false, 1);
  }

  ArquivoLido arquivo() {
    efd().DadosBloco_9();
    ArquivoLido lido = spedtest::LeArquivoSped(sped_.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                               spedtest::kBlocosEFDICMSIPI);
    EXPECT_THAT(lido.problemas, IsEmpty());
    return lido;
  }
};

// Each note that carries the share gives its C101 (the items' amounts in cents, summed); each
// state owed gives its E300 and E310 (its debits, the balance carried from February, what is due
// or carried on) and one E316 per amount due under its revenue code. The ICMS of the sales is in
// E110 as any sale's.
TEST_F(PartilhaTest, EachStateOwedIsAssessedWithTheBalanceCarried) {
  blocos(kCodigos);
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(textos(lido, "C101"), ElementsAre("|C101|8,35|46,75|0,00|", "|C101|6,20|26,35|0,00|",
                                                "|C101|4,00|16,00|0,00|"));
  EXPECT_THAT(textos(lido, "E300"),
              ElementsAre("|E300|BA|01032026|31032026|", "|E300|CE|01032026|31032026|",
                          "|E300|MG|01032026|31032026|"));
  EXPECT_THAT(textos(lido, "E310"),
              ElementsAre("|E310|1|0,00|73,10|0,00|0,00|0,00|73,10|0,00|73,10|0,00|0,00|"
                          "0,00|14,55|0,00|0,00|0,00|14,55|0,00|14,55|0,00|0,00|",
                          "|E310|1|5,00|16,00|0,00|0,00|0,00|11,00|0,00|11,00|0,00|0,00|"
                          "0,00|4,00|0,00|0,00|0,00|4,00|0,00|4,00|0,00|0,00|",
                          "|E310|0|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
                          "1,50|0,00|0,00|0,00|0,00|0,00|0,00|0,00|1,50|0,00|"));
  EXPECT_THAT(textos(lido, "E316"), ElementsAre("|E316|000|73,10|31032026|100102|||||032026|",
                                                "|E316|006|14,55|31032026|100129|||||032026|",
                                                "|E316|000|11,00|31032026|100102|||||032026|",
                                                "|E316|006|4,00|31032026|100129|||||032026|"));
  EXPECT_THAT(textos(lido, "E110"),
              ElementsAre("|E110|403,10|0,00|0,00|0,00|120,90|0,00|0,00|0,00|0,00|282,20|0,00|"
                          "282,20|0,00|0,00|"));
  for (const char* contagem :
       {"|9900|C101|3|", "|9900|E300|3|", "|9900|E310|3|", "|9900|E316|4|"}) {
    SCOPED_TRACE(contagem);
    EXPECT_THAT(textos(lido, "9900"), testing::Contains(contagem));
  }
  const std::vector<std::string> e310 = textos(lido, "E310");

  // Made again, the month's file finds the same balances.
  blocos(kCodigos);
  EXPECT_EQ(textos(arquivo(), "E310"), e310);
}

// The balance a month carries in is worked out from the notes of the months before (sales owe,
// returns give back), never from an earlier file: March's file is the same before and after
// February's is written, and a February note cancelled afterwards changes March's balance.
TEST_F(PartilhaTest, TheBalanceCarriedInComesFromTheNotesOfTheMonthsBefore) {
  const std::string ceMarco =
      "|E310|1|5,00|16,00|0,00|0,00|0,00|11,00|0,00|11,00|0,00|0,00|"
      "0,00|4,00|0,00|0,00|0,00|4,00|0,00|4,00|0,00|0,00|";
  blocos(kCodigos);
  EXPECT_THAT(textos(arquivo(), "E310"), testing::Contains(ceMarco));

  // February: the returns' C101 and credits, carried forward; January's debits were paid.
  blocos(kCodigos, dia(2026, 2, 1), dia(2026, 2, 28));
  const ArquivoLido fevereiro = arquivo();
  EXPECT_THAT(textos(fevereiro, "C101"),
              ElementsAre("|C101|0,00|5,00|0,00|", "|C101|1,50|0,00|0,00|"));
  EXPECT_THAT(textos(fevereiro, "E310"),
              ElementsAre("|E310|1|0,00|0,00|0,00|5,00|0,00|0,00|0,00|0,00|5,00|0,00|"
                          "0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|",
                          "|E310|1|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
                          "0,00|0,00|0,00|1,50|0,00|0,00|0,00|0,00|1,50|0,00|"));
  EXPECT_THAT(textos(fevereiro, "E316"), IsEmpty());

  blocos(kCodigos);
  EXPECT_THAT(textos(arquivo(), "E310"), testing::Contains(ceMarco));

  database().execute(QStringLiteral("update compras set cancelado = 'S' where id = 70"));
  blocos(kCodigos);
  EXPECT_THAT(textos(arquivo(), "E310"),
              testing::Contains("|E310|1|0,00|16,00|0,00|0,00|0,00|16,00|0,00|16,00|0,00|0,00|"
                                "0,00|4,00|0,00|0,00|0,00|4,00|0,00|4,00|0,00|0,00|"));
}

// The company's entry note of a customer's return of such a sale gives the share back: its C101
// (under the entry's C100) is the state's credit in E310, taken from what is due.
TEST_F(PartilhaTest, ACustomersReturnIsTheStatesCredit) {
  database().execute(QStringLiteral(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, id_classificacao, "
      "valor, desconto, valor_total, cancelado, idempresa, base_icms, valor_icms, base_icms_st, "
      "valor_icms_st, valor_pis, valor_cofins, valor_ipi, chave_nfe, status_nfe, devolucao, "
      "valor_frete, valor_outros, valor_seguro) values (72, '703', 50, '2026-03-26 09:00', "
      "'2026-03-26 00:00', 1, 75, 0, 75, 'N', 1, 75, 9, 0, 0, 0, 0, 0, "
      "'35260311222333000181550010000007031000007030', '100', 'S', 0, 0, 0)"));
  database().execute(QStringLiteral(
      "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, valor_fcp, "
      "valor_icms_dest, valor_icms_interno) values (702, 72, 101, 'CIMENTO 50KG', 3, 25, 75, "
      "'N', '000', '2202', 12, 75, 9, 1.2, 6.35, 0)"));
  blocos(kCodigos);
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(textos(lido, "C101"),
              ElementsAre("|C101|1,20|6,35|0,00|", "|C101|8,35|46,75|0,00|",
                          "|C101|6,20|26,35|0,00|", "|C101|4,00|16,00|0,00|"));
  EXPECT_THAT(textos(lido, "E310"),
              testing::Contains("|E310|1|0,00|73,10|0,00|6,35|0,00|66,75|0,00|66,75|0,00|0,00|"
                                "0,00|14,55|0,00|1,20|0,00|13,35|0,00|13,35|0,00|0,00|"));
  EXPECT_THAT(textos(lido, "E316"),
              testing::Contains("|E316|000|66,75|31032026|100102|||||032026|"));
}

// A month whose returns to a state give back more than its sales owe carries the difference to
// the next month, which takes it from what that month owes. March: CE's customer returns goods of
// a sale with a share of 20,00 and a fund of 5,00; with the 5,00 carried in and the sale of 16,00
// (fund 4,00), CE carries 5 + 20 - 16 = 9,00 of share and 5 - 4 = 1,00 of fund. April: a sale to
// CE of 12,00 (fund 3,00) owes 12 - 9 = 3,00 and 3 - 1 = 2,00; MG's fund carries its 1,50 on.
TEST_F(PartilhaTest, AReturnsCreditIsCarriedToTheNextMonth) {
  database().execute(QStringLiteral(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, id_classificacao, "
      "valor, desconto, valor_total, cancelado, idempresa, base_icms, valor_icms, base_icms_st, "
      "valor_icms_st, valor_pis, valor_cofins, valor_ipi, chave_nfe, status_nfe, devolucao, "
      "valor_frete, valor_outros, valor_seguro) values (73, '704', 51, '2026-03-28 09:00', "
      "'2026-03-28 00:00', 1, 250, 0, 250, 'N', 1, 250, 30, 0, 0, 0, 0, 0, "
      "'35260311222333000181550010000007041000007040', '100', 'S', 0, 0, 0)"));
  database().execute(QStringLiteral(
      "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, valor_fcp, "
      "valor_icms_dest, valor_icms_interno) values (703, 73, 100, 'TIJOLO 6 FUROS', 2.5, 100, "
      "250, 'N', '000', '2202', 12, 250, 30, 5, 20, 0)"));
  database().execute(QStringLiteral(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
      "data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, modelo, valor, "
      "desconto, valor_total, base_icms, valor_icms, base_icms_st, valor_icms_st, valor_ipi, "
      "valor_pis, valor_cofins, valor_frete, valor_seguro, valor_outros, valor_fcp, "
      "valor_icms_dest, valor_icms_interno) values (64, 51, 1, 1, 1, '2026-04-08 10:00', "
      "'2026-04-08 10:00', '100', 'N', 'S', '1105', "
      "'35260411222333000181550010000011051000011050', '55', 150, 0, 150, 150, 18, 0, 0, 0, 0, "
      "0, 0, 0, 0, 3, 12, 0)"));
  database().execute(QStringLiteral(
      "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, aliq_interno, "
      "perc_fcp, valor_fcp, valor_icms_dest, valor_icms_interno) values (606, 64, 100, "
      "'TIJOLO 6 FUROS', 1.5, 100, 150, 'N', '000', '6108', 12, 150, 18, 20, 2, 3, 12, 0)"));

  const struct {
    const char* mes;
    fiscal::DateTime inicio, fim;
    std::vector<std::string> e310;  // BA, CE, MG as the states appear
    std::vector<std::string> e316CE;
  } meses[] = {
      {"March",
       dia(2026, 3, 1),
       dia(2026, 3, 31),
       {"|E310|1|0,00|73,10|0,00|0,00|0,00|73,10|0,00|73,10|0,00|0,00|"
        "0,00|14,55|0,00|0,00|0,00|14,55|0,00|14,55|0,00|0,00|",
        "|E310|1|5,00|16,00|0,00|20,00|0,00|0,00|0,00|0,00|9,00|0,00|"
        "0,00|4,00|0,00|5,00|0,00|0,00|0,00|0,00|1,00|0,00|",
        "|E310|0|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
        "1,50|0,00|0,00|0,00|0,00|0,00|0,00|0,00|1,50|0,00|"},
       {}},
      {"April",
       dia(2026, 4, 1),
       dia(2026, 4, 30),
       {"|E310|1|9,00|12,00|0,00|0,00|0,00|3,00|0,00|3,00|0,00|0,00|"
        "1,00|3,00|0,00|0,00|0,00|2,00|0,00|2,00|0,00|0,00|",
        "|E310|0|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|"
        "1,50|0,00|0,00|0,00|0,00|0,00|0,00|0,00|1,50|0,00|"},
       {"|E316|000|3,00|30042026|100102|||||042026|",
        "|E316|006|2,00|30042026|100129|||||042026|"}},
  };
  for (const auto& m : meses) {
    SCOPED_TRACE(m.mes);
    blocos(kCodigos, m.inicio, m.fim);
    const ArquivoLido lido = arquivo();
    EXPECT_EQ(textos(lido, "E310"), m.e310);
    std::vector<std::string> e316CE;
    for (const std::string& linha : textos(lido, "E316")) {
      if (linha.find("|000|73,10|") == std::string::npos &&
          linha.find("|006|14,55|") == std::string::npos)
        e316CE.push_back(linha);
    }
    EXPECT_EQ(e316CE, m.e316CE);
  }
  // March's return is declared under its entry: the share it gives back, in its C101.
  blocos(kCodigos);
  EXPECT_THAT(textos(arquivo(), "C101"), testing::Contains("|C101|5,00|20,00|0,00|"));
}

// A database upgraded from a version whose files kept each month's balances in a table loses the
// table, with what it held, at its next start; the balance carried in still comes from the notes.
TEST_F(PartilhaTest, TheBalancesAFileKeptAreDroppedByTheUpgrade) {
  {
    // The earlier version, on a connection of its own that has ended by the next start.
    app::Database anterior(QStringLiteral("versao anterior"));
    anterior.open(settings());
    anterior.execute(QStringLiteral(
        "create table EFD_SALDO_DIFAL (IDEMPRESA integer not null, UF char(2) not null, MES date "
        "not null, SALDO_CREDOR_DIFAL numeric(18,2) default 0 not null, SALDO_CREDOR_FCP "
        "numeric(18,2) default 0 not null, constraint PK_EFD_SALDO_DIFAL primary key (IDEMPRESA, "
        "UF, MES))"));
    anterior.execute(
        QStringLiteral("insert into EFD_SALDO_DIFAL values (1, 'CE', '2026-02-01', 99, 99)"));
  }
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 600"));
  EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir()), 1);
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from RDB$RELATIONS where "
                                  "RDB$RELATION_NAME = 'EFD_SALDO_DIFAL'")),
            QStringLiteral("0"));
  blocos(kCodigos);
  EXPECT_THAT(textos(arquivo(), "E310"),
              testing::Contains("|E310|1|5,00|16,00|0,00|0,00|0,00|11,00|0,00|11,00|0,00|0,00|"
                                "0,00|4,00|0,00|0,00|0,00|4,00|0,00|4,00|0,00|0,00|"));
}

// An item cancelled on the order is no item of its note: its share is in no C101 and no E310.
TEST_F(PartilhaTest, ACancelledItemCarriesNoShare) {
  database().execute(QStringLiteral(
      "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, aliq_interno, "
      "perc_fcp, valor_fcp, valor_icms_dest, valor_icms_interno) values (605, 62, 100, "
      "'TIJOLO 6 FUROS', 1, 100, 100, 'S', '000', '6108', 12, 0, 0, 20, 2, 2, 8, 0)"));
  blocos(kCodigos);
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(textos(lido, "C101"), testing::Contains("|C101|4,00|16,00|0,00|"));
  EXPECT_THAT(textos(lido, "E310"),
              testing::Contains("|E310|1|5,00|16,00|0,00|0,00|0,00|11,00|0,00|11,00|0,00|0,00|"
                                "0,00|4,00|0,00|0,00|0,00|4,00|0,00|4,00|0,00|0,00|"));
}

// An amount due to a state is paid under that state's revenue code for it: without the setting
// the file is refused naming the key, before any record of block E; a state with nothing due
// (MG) needs none.
TEST_F(PartilhaTest, AnAmountDueWithoutItsStatesRevenueCodeIsRefused) {
  for (const char* chave : {"CODREC_DIFAL_BA", "CODREC_FCP_CE"}) {
    SCOPED_TRACE(chave);
    std::map<QString, QString> codigos = kCodigos;
    codigos[QString::fromUtf8(chave)] = QStringLiteral(" ");
    EXPECT_THAT([&] { blocos(codigos); },
                testing::ThrowsMessage<fiscalfiles::EParametroSPED>(HasSubstr(chave)));
    EXPECT_THAT(sped_.Arquivo().registros("E110"), IsEmpty());
  }
}

// emissor-sped reads the codes from the configuration's [SPED] section: with them the file has its
// E316s; without one it is refused (exit 1) naming the key, where it wrote the file before.
TEST_F(PartilhaTest, TheToolReadsEachStatesRevenueCodesFromTheConfiguration) {
  const std::string base = "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n";
  const std::string codigos =
      "CODREC_DIFAL_BA=100102\r\nCODREC_FCP_BA=100129\r\nCODREC_DIFAL_CE=100102\r\n";
  const std::filesystem::path saida = pasta_ / "efd.txt";

  testsupport::CommandResult recusa = emissorSped("efd", base + codigos, {"--entradas"}, saida);
  EXPECT_EQ(recusa.exitCode, 1);
  EXPECT_THAT(recusa.errors + recusa.output, HasSubstr("CODREC_FCP_CE"));
  EXPECT_FALSE(std::filesystem::exists(saida));

  const testsupport::CommandResult feito =
      emissorSped("efd", base + codigos + "CODREC_FCP_CE=100129\r\n", {"--entradas"}, saida);
  ASSERT_EQ(feito.exitCode, 0) << feito.errors;
  const ArquivoLido lido = spedtest::LeArquivoSped(
      testsupport::readFile(saida), spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  EXPECT_THAT(lido.problemas, IsEmpty());
  EXPECT_EQ(textos(lido, "E316").size(), 4U);
  EXPECT_THAT(textos(lido, "E316"),
              testing::Contains("|E316|006|4,00|31032026|100129|||||032026|"));
}

}  // namespace
