#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fiscal/sintegra/tests/verificador_sintegra.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/tests/sintegra_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;

// emissor-sped sintegra on the test's database, through a configuration file naming it. The
// test's own connection is closed while the command runs (the embedded engine holds the file).
class EmissorSintegraTest : public sintegratest::SintegraBancoTest {
 protected:
  void SetUp() override {
    sintegratest::SintegraBancoTest::SetUp();
    testsupport::writeFile(pasta_ / "sintegra.ini",
                           "[DADOS]\r\nPATH=" + settings().path.toStdString() +
                               "\r\nUSUARIO=SYSDBA\r\nSENHA=masterkey\r\n");
  }

  testsupport::CommandResult roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_SPED_TOOL, "sintegra", "--config",
                                           (pasta_ / "sintegra.ini").string()});
    return runTool(argumentos, testsupport::kToolTimeOutSeconds);
  }

  std::vector<std::string> marco(const std::filesystem::path& saida) {
    return {"--empresa",    "1",     "--de",  "01/03/2026", "--ate", "31/03/2026", "--saida",
            saida.string(), "--60d", "--60i", "--60r"};
  }

  // The March file with the coupons' records, one way or the other; a run that fails or a file
  // the consistency reader finds fault with fails the test (and gives an empty text).
  std::string marcoEscrito(bool texto) {
    const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
    std::vector<std::string> argumentos = marco(saida);
    if (texto) argumentos.push_back("--texto");
    const testsupport::CommandResult resultado = roda(argumentos);
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
    if (resultado.exitCode != 0) return {};
    std::string bytes = testsupport::readFile(saida);
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
    return bytes;
  }
};

TEST_F(EmissorSintegraTest, WritesTheMonthBothWaysAsTheirGoldenFiles) {
  const struct {
    const char* caso;
    std::vector<std::string> opcoes;
    const char* golden;
    std::map<std::string, int> tipos;  // the records per totalled type
  } casos[] = {
      {"the writer's records from the procedures",
       {"--inventario", "31/03/2026"},
       "sintegra_marco2026_escritor.txt",
       {{"50", 5}, {"51", 1}, {"53", 1}, {"54", 5}, {"60", 24}, {"61", 6}, {"74", 1}, {"75", 6}}},
      {"the records written as text",
       {"--texto"},
       "sintegra_marco2026_texto.txt",
       {{"60", 24}, {"61", 6}, {"75", 6}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
    std::vector<std::string> argumentos = marco(saida);
    argumentos.insert(argumentos.end(), c.opcoes.begin(), c.opcoes.end());
    const testsupport::CommandResult resultado = roda(argumentos);
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::string bytes = testsupport::readFile(saida);
    testsupport::expectGolden(testsupport::testDataDir() / "sintegra" / c.golden, bytes);

    // Read apart from the writer: every record 126 characters and CR LF, the counts of the
    // records 90, a 75 for each product used.
    const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(bytes);
    EXPECT_THAT(lido.problemas, IsEmpty());
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
    EXPECT_EQ(lido.contagem, c.tipos);
    EXPECT_EQ(resultado.output, "arquivo=" + saida.string() +
                                    "\nlinhas=" + std::to_string(lido.registros.size()) + "\n");
    // The item of quantity 0 is named, and nothing else is said.
    EXPECT_EQ(resultado.errors,
              "Item de quantidade 0 deixado de fora do registro 60I: cupom 101, item 2, produto "
              "7894444444444, ECF AAA111, 10/03/2026.\n");
  }
}

// Both ways describe the company (record 10, the fax in its place) and each product named (record
// 75, with the product's NCM and own rate) alike.
TEST_F(EmissorSintegraTest, BothWaysAgreeOnTheCompanyAndTheProducts) {
  const sintegratest::ArquivoSintegra escritor =
      sintegratest::LeArquivoSintegra(marcoEscrito(false));
  const sintegratest::ArquivoSintegra texto = sintegratest::LeArquivoSintegra(marcoEscrito(true));
  EXPECT_EQ(escritor.doTipo("10"), texto.doTipo("10"));
  EXPECT_EQ(escritor.doTipo("75"), texto.doTipo("75"));
}

// A Reducao Z printed after midnight dates its 60M, 60A, 60D and 60I by the day its coupons were
// sold, in both ways.
TEST_F(EmissorSintegraTest, AReductionPrintedAfterMidnightKeepsItsDay) {
  exec("update registro60m set data_emissao = '2026-03-16 00:10' where id = 5");
  for (const bool texto : {false, true}) {
    SCOPED_TRACE(texto ? "as text" : "the writer's");
    const std::string bytes = marcoEscrito(texto);
    // The reduction of the 15th and its coupon 103.
    std::vector<std::string> datas;
    for (const std::string& registro : sintegratest::LeArquivoSintegra(bytes).registros) {
      if (registro.compare(0, 2, "60") == 0 && registro[2] != 'R' &&
          sintegratest::Posicoes(registro, 12, 17) == "AAA111" &&
          sintegratest::Posicoes(registro, 4, 11) != "20260310") {
        datas.push_back(registro.substr(0, 3) + " " + sintegratest::Posicoes(registro, 4, 11));
      }
    }
    EXPECT_THAT(datas, testing::ElementsAre("60M 20260315", "60A 20260315", "60D 20260315",
                                            "60I 20260315"));
  }
}

// A company without a CNPJ has no record 10: refused before any file is written, rather than a
// file of CNPJ 0 that the next run takes for another company's.
TEST_F(EmissorSintegraTest, ACompanyWithoutItsCnpjIsRefusedBeforeAnyFile) {
  for (const char* cnpj : {"", "00.000.000/0000-00"}) {
    SCOPED_TRACE(std::string("CNPJ \"") + cnpj + "\"");
    exec("update empresa set cnpj_cpf = ? where id = 1", {QString::fromUtf8(cnpj)});
    const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
    const testsupport::CommandResult resultado = roda(marco(saida));
    EXPECT_EQ(resultado.exitCode, 1);
    EXPECT_THAT(resultado.errors,
                HasSubstr("A empresa 1 não tem CNPJ, e um arquivo do Sintegra o leva no registro "
                          "10: nada foi gravado. Informe o CNPJ na seção [EMPRESA] do arquivo da "
                          "empresa"));
    EXPECT_EQ(resultado.output, "");
    EXPECT_FALSE(std::filesystem::exists(saida));
  }
}

// The records written as text name in record 75 exactly the products their records name: without
// 60D, 60I and 60R, those of the manual notes' 61R.
TEST_F(EmissorSintegraTest, RecordsAsTextDescribeTheProductsTheyName) {
  const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
  const testsupport::CommandResult resultado =
      roda({"--empresa", "1", "--de", "01/03/2026", "--ate", "31/03/2026", "--saida",
            saida.string(), "--texto"});
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  const std::string bytes = testsupport::readFile(saida);
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  std::vector<std::string> produtos;
  for (const std::string& registro : sintegratest::LeArquivoSintegra(bytes).doTipo("75"))
    produtos.push_back(sintegratest::Posicoes(registro, 19, 32));
  EXPECT_THAT(produtos, testing::ElementsAre("7890000000017 ", "7891234567895 ", "7894444444444 "));
}

// Record 75 gives the rate and base reduction of internal operations: a product's row for the
// company's state, which its notes take, over its own field; a row of another state, or one
// without a rate, leaves its own.
TEST_F(EmissorSintegraTest, RecordSeventyFiveTakesTheRateOfTheCompanysState) {
  exec(
      "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base) "
      "values (900, 101, 'RJ', '000', '6102', 7, 0)");
  exec(
      "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base) "
      "values (901, 101, 'SP', '020', '5102', 18, 10)");
  exec(
      "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base) "
      "values (902, 100, 'SP', '000', '5102', null, null)");
  for (const bool texto : {false, true}) {
    SCOPED_TRACE(texto ? "as text" : "the writer's");
    std::map<std::string, std::string> taxas;  // code: ALIQ_ICMS and REDUCAO_BASE
    for (const std::string& registro :
         sintegratest::LeArquivoSintegra(marcoEscrito(texto)).doTipo("75"))
      taxas[sintegratest::Posicoes(registro, 19, 32)] = sintegratest::Posicoes(registro, 105, 108) +
                                                        " " +
                                                        sintegratest::Posicoes(registro, 109, 113);
    EXPECT_EQ(taxas["7890000000017 "], "1800 01000");
    EXPECT_EQ(taxas["7891234567895 "], "1800 00000");
  }
}

// The state registration of records 10 and 90 is its digits, never cut.
TEST_F(EmissorSintegraTest, TheStateRegistrationIsItsDigits) {
  exec("update empresa set inscricao_rg = '110.042.490.114' where id = 1");
  for (const bool texto : {false, true}) {
    SCOPED_TRACE(texto ? "as text" : "the writer's");
    const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(marcoEscrito(texto));
    ASSERT_EQ(lido.doTipo("10").size(), 1U);
    EXPECT_EQ(sintegratest::Posicoes(lido.doTipo("10").at(0), 17, 30), "110042490114  ");
    for (const std::string& registro : lido.doTipo("90"))
      EXPECT_EQ(sintegratest::Posicoes(registro, 17, 30), "110042490114  ");
  }
}

// Names, addresses and descriptions never break a record, either way: the file has one line end
// per record, each record 126 single-byte characters, and what the file cannot hold (a line end,
// a tab, the euro sign) is written as a blank and named, record and field.
TEST_F(EmissorSintegraTest, NamesAddressesAndDescriptionsNeverBreakARecord) {
  exec("update empresa set razao_social = ?, endereco = ? where id = 1",
       {QStringLiteral("COMÉRCIO\r\nDE AÇÚCAR"), QStringLiteral("AVENIDA\tPAULISTA")});
  exec("update produtos set descricao = ? where id = 100", {QStringLiteral("TIJOLO € 6\nFUROS")});
  const struct {
    bool texto;
    std::vector<std::string> avisos;
  } casos[] = {
      {false,
       {"Registro 10, campo RazaoSocial: caracteres que o arquivo não comporta gravados como "
        "espaço: U+000D, U+000A.",
        "Registro 11, campo Endereco: caractere que o arquivo não comporta gravado como espaço: "
        "U+0009.",
        "Registro 75, campo Descricao do produto 7891234567895: caracteres que o arquivo não "
        "comporta gravados como espaço: € (U+20AC), U+000A."}},
      {true,
       {"Registro 10, campo RAZAO_SOCIAL: caracteres que o arquivo não comporta gravados como "
        "espaço: U+000D, U+000A.",
        "Registro 11, campo ENDERECO: caractere que o arquivo não comporta gravado como espaço: "
        "U+0009.",
        "Registro 75, campo DESCRICAO do produto 7891234567895: caracteres que o arquivo não "
        "comporta gravados como espaço: € (U+20AC), U+000A."}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto ? "as text" : "the writer's");
    const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
    std::vector<std::string> argumentos = marco(saida);
    if (c.texto) argumentos.push_back("--texto");
    const testsupport::CommandResult resultado = roda(argumentos);
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::string bytes = testsupport::readFile(saida);
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
    const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(bytes);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
              static_cast<long>(lido.registros.size()));
    EXPECT_EQ(bytes.size(), lido.registros.size() * 128);
    EXPECT_EQ(sintegratest::Posicoes(lido.doTipo("10").at(0), 31, 49),
              "COM\xC9RCIO  DE A\xC7\xDA"
              "CAR");
    for (const std::string& aviso : c.avisos)
      EXPECT_THAT(resultado.errors, HasSubstr(aviso + "\n"));
  }
}

// The writer's records of the notes: an own NF-e the authority cancelled gives one record 50
// with situation "S", no amount and no item, whatever status its cancellation left; a denied
// note and one never authorised stay out. A note's freight, insurance and other charges are in
// its records 50, shared among its CFOPs and rates by the items' gross value, and in records 54
// numbered 991, 992 and 999 after its items; a purchase's too.
TEST_F(EmissorSintegraTest, TheNotesCarryTheirChargesAndTheirCancellations) {
  const auto pedido = [&](int id, const char* status, const char* cancelado, const char* chave) {
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "data_pedido, data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, "
        "modelo, coo) values (?, 21, 1, 1, 1, '2026-03-20 10:00', '2026-03-20 10:00', ?, ?, 'S', "
        "?, ?, '55', 0)",
        {id, QString::fromUtf8(status), QString::fromUtf8(cancelado), QString::number(1000 + id),
         QString::fromUtf8(chave)});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, num_item, quantidade, valor, "
        "desconto, valor_total, cfop, cst, base_icms, valor_icms, aliq_icms, cancelado) values "
        "(?, ?, 100, 1, 10, 1, 0, 10, '5102', '000', 10, 1.8, 18, 'N')",
        {id * 10, id});
  };
  // Cancelled by each status a cancellation leaves.
  pedido(11, "101", "S", "35260311222333000181550010000010111000010110");
  pedido(12, "135", "S", "35260311222333000181550010000010121000010120");
  pedido(13, "151", "S", "35260311222333000181550010000010131000010130");
  pedido(14, "155", "S", "35260311222333000181550010000010141000010140");
  // Denied; cancelled on the order but never authorised (rejected, and without a key).
  pedido(15, "302", "N", "35260311222333000181550010000010151000010150");
  pedido(16, "204", "S", "35260311222333000181550010000010161000010160");
  pedido(17, "135", "S", "");
  // A cancelled NFC-e stays out like every NFC-e: records 50 hold the notes of model 55.
  pedido(18, "135", "S", "35260311222333000181650010000010181000010180");
  exec("update pedido set modelo = '65' where id = 18");

  // 15,00 of freight, 5,00 of insurance and 2,50 of the order's other expenses (its vOutro, as
  // the NF-e shares it) over two items of 100,00 and 50,00 under two CFOPs: 10,00 + 3,33 + 1,67
  // to the first, the rest (5,00 + 1,67 + 0,83) to the second, which adds its own surcharge of
  // 1,00: 50,00 + 5,00 + 1,67 + 0,83 + 1,00 = 58,50; other charges of the note 2,50 + 1,00.
  pedido(20, "100", "N", "35260311222333000181550010000010201000010200");
  exec(
      "update pedido set valor_frete = 15, valor_seguro = 5, outras_despesas = 2.5 where id = "
      "20");
  exec(
      "update pedido_itens set quantidade = 100, valor_total = 100, base_icms = 100, "
      "valor_icms = 18 where id = 200");
  exec(
      "insert into pedido_itens (id, idpedido, idproduto, num_item, quantidade, valor, "
      "desconto, valor_total, cfop, cst, base_icms, valor_icms, aliq_icms, cancelado) values "
      "(201, 20, 101, 2, 2, 25, 0, 50, '6102', '000', 50, 6, 12, 'N')");
  exec("update pedido_itens set acrescimo = 1 where id = 201");
  // The purchase of the month with 20,00 of freight.
  exec("update compras set valor_frete = 20 where id = 1");

  const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(marcoEscrito(false));
  // Number, CFOP, total and situation of the records 50 of the notes of the 20th, and the
  // purchase's.
  std::vector<std::string> registros50;
  for (const std::string& r : lido.doTipo("50")) {
    if (sintegratest::Posicoes(r, 31, 38) == "20260320" || r.compare(2, 14, "33000167000101") == 0)
      registros50.push_back(sintegratest::Posicoes(r, 46, 55) + " " +
                            sintegratest::Posicoes(r, 57, 121) + " " + r.substr(125));
  }
  const std::string zeros(65, '0');
  const std::string semProduto(16, ' ');
  EXPECT_THAT(registros50,
              testing::ElementsAre("0055011102 0000000027000" + std::string("0000000025000") +
                                       "0000000004500" + std::string(26, '0') + " N",
                                   "0010115102 " + zeros + " S", "0010125102 " + zeros + " S",
                                   "0010135102 " + zeros + " S", "0010145102 " + zeros + " S",
                                   "0010205102 0000000011500" + std::string("0000000010000") +
                                       "0000000001800" + std::string(26, '0') + " N",
                                   "0010206102 0000000005850" + std::string("0000000005000") +
                                       "0000000000600" + std::string(26, '0') + " N"));

  // The items of the note with charges, then its charges: number, item, code, value, charge.
  std::vector<std::string> itens;
  for (const std::string& r : lido.doTipo("54")) {
    if (sintegratest::Posicoes(r, 22, 27) == "001020" || r.compare(2, 14, "33000167000101") == 0)
      itens.push_back(sintegratest::Posicoes(r, 22, 37) + " " + sintegratest::Posicoes(r, 38, 51) +
                      " " + sintegratest::Posicoes(r, 63, 86));
  }
  EXPECT_THAT(itens,
              testing::ElementsAre("0055011102000001 7891234567895  000000025000000000000000",
                                   "0055011102000991" + semProduto + "000000000000000000002000",
                                   "0010205102000001 7891234567895  000000010000000000000000",
                                   "0010206102000002 7890000000017  000000005000000000000000",
                                   "0010205102000991" + semProduto + "000000000000000000001500",
                                   "0010205102000992" + semProduto + "000000000000000000000500",
                                   "0010205102000999" + semProduto + "000000000000000000000350"));
}

// Own notes in Sintegra: dated by their emission whatever day their authorisation or a later
// answer left on the order, cancelled by a cancellation status whatever the order's flag, and
// record 50 totalling a note whose total carries the FCP-ST apart from the ICMS-ST, with or without
// other charges.
TEST_F(EmissorSintegraTest, OwnNotesFollowTheirEmissionStatusAndTotal) {
  const auto pedido = [&](int id, const char* entrega, const char* status, const char* chave,
                          const char* dhEmi, const char* total) {
    exec(
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "data_pedido, data_entrega, status_nfe, cancelado, confirmada, numero_doc, chave_nfe, "
        "modelo, coo, valor_total) values (?, 21, 1, 1, 1, ?, ?, ?, 'N', 'S', ?, ?, '55', 0, ?)",
        {id, QString::fromUtf8(entrega), QString::fromUtf8(entrega), QString::fromUtf8(status),
         QString::number(1000 + id), QString::fromUtf8(chave), QString::fromUtf8(total)});
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, num_item, quantidade, valor, "
        "desconto, valor_total, cfop, cst, base_icms, valor_icms, aliq_icms, base_icms_st, "
        "valor_icms_st, aliq_icms_st, perc_fcp, valor_fcp, cancelado) values "
        "(?, ?, 100, 1, 100, 1, 0, 100, '5401', '010', 100, 18, 18, 130, 10, 18, 2, 2, 'N')",
        {id * 10, id});
    exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
         {QStringLiteral("NFe") + QString::fromUtf8(chave),
          QStringLiteral("<NFe><infNFe><ide><dhEmi>%1</dhEmi></ide></infNFe></NFe>")
              .arg(QString::fromUtf8(dhEmi))});
    exec(
        "update pedido p set p.data_emissao_nfe = nfe_data_emissao(p.chave_nfe, null, "
        "p.data_entrega) where p.id = ?",
        {id});
  };
  // Emitted on 31/03 at 23:59, authorised on 01/04; queried on 14/04.
  pedido(31, "2026-04-01 00:10", "100", "35260311222333000181550010000010311000010310",
         "2026-03-31T23:59:00-03:00", "110");
  pedido(32, "2026-04-14 09:00", "100", "35260311222333000181550010000010321000010320",
         "2026-03-13T23:58:00-03:00", "110");
  // Emitted on 28/02, authorised on 01/03: February's.
  pedido(33, "2026-03-01 00:05", "100", "35260211222333000181550010000010331000010330",
         "2026-02-28T23:59:00-03:00", "110");
  // Cancelled by the query's answer; the order was never flagged.
  pedido(34, "2026-03-20 10:00", "135", "35260311222333000181550010000010341000010340",
         "2026-03-20T10:00:00-03:00", "110");
  // 2,00 of FCP-ST apart from the 10,00 of ICMS-ST in the note's total.
  pedido(35, "2026-03-21 10:00", "100", "35260311222333000181550010000010351000010350",
         "2026-03-21T10:00:00-03:00", "112");
  // The same with 3,00 of surcharge and 5,00 of other expenses, the note's vOutro of 8,00: its
  // total 100,00 + 10,00 + 2,00 + 8,00 = 120,00 still carries the FCP-ST apart.
  pedido(36, "2026-03-21 11:00", "100", "35260311222333000181550010000010361000010360",
         "2026-03-21T11:00:00-03:00", "120");
  exec("update pedido set acrescimo = 3, outras_despesas = 5 where id = 36");

  const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(marcoEscrito(false));
  // Date, number, total and situation of the records 50 of these notes.
  std::vector<std::string> registros50;
  for (const std::string& r : lido.doTipo("50")) {
    const std::string numero = sintegratest::Posicoes(r, 46, 51);
    if (numero >= "001031" && numero <= "001036")
      registros50.push_back(sintegratest::Posicoes(r, 31, 38) + " " + numero + " " +
                            sintegratest::Posicoes(r, 57, 69) + " " + r.substr(125));
  }
  EXPECT_THAT(registros50, testing::UnorderedElementsAre(
                               "20260331 001031 0000000011000 N", "20260313 001032 0000000011000 N",
                               "20260320 001034 0000000000000 S", "20260321 001035 0000000011200 N",
                               "20260321 001036 0000000012000 N"));
}

struct Recusa {
  const char* nome;
  const char* sql;  // run before the command
  std::vector<std::string> argumentos;
  int codigo;
  const char* mensagem;
};

// The case's name in the test's listings.
void PrintTo(const Recusa& recusa, std::ostream* saida) {
  *saida << recusa.nome;
}

const Recusa kRecusas[] = {
    {"CompanyNotThere", "", {"--empresa", "9"}, 1, "Empresa 9 não encontrada."},
    {"PeriodOfTwoMonths",
     "",
     {"--ate", "30/04/2026"},
     1,
     "Período inválido: 01/03/2026 a 30/04/2026. O período deve estar dentro de um mês."},
    {"InventoryInTheTextWay",
     "",
     {"--texto", "--inventario", "31/03/2026"},
     1,
     "Os registros escritos como texto não têm o registro 74"},
    {"CodeOutsideItsList",
     "",
     {"--finalidade", "4"},
     1,
     "Código inválido em --finalidade: \"4\" (use 1, 2, 3, 5)."},
    {"DateThatIsNotOne", "", {"--de", "31/02/2026"}, 1, "Data inválida em --de: \"31/02/2026\""},
    {"TaxSituationOutside0To4",
     "update produtos set tributacao = 7 where id = 105",
     {},
     1,
     "Registro 60D, campo TRIBUTACAO do produto 7893333333333: valor 7 fora de 0 a 4."},
    {"TaxSituationOutside0To4AsText",
     "update produtos set tributacao = 7 where id = 105",
     {"--texto"},
     1,
     "Registro 60D, campo TRIBUTACAO do produto 7893333333333: valor 7 fora de 0 a 4."},
    {"ManualNoteWithoutTaxSituation",
     "update produtos set tributacao = null where id = 104",
     {},
     1,
     "Registro 61, campo TRIBUTACAO: vazio (esperado de 0 a 4)."},
    {"RegistrationLongerThanItsField",
     "update empresa set inscricao_rg = '1234567890123456' where id = 1",
     {},
     1,
     "Registro 10, campo Inscricao: \"1234567890123456\" não cabe em 14 posições."},
    {"RegistrationLongerThanItsFieldAsText",
     "update empresa set inscricao_rg = '1234567890123456' where id = 1",
     {"--texto"},
     1,
     "Registro 10, campo INSCRICAO_RG: \"1234567890123456\" não cabe em 14 posições."},
    {"NegativeAmountAsText",
     "update registro61 set total = -10 where id = 5",
     {"--texto"},
     1,
     "Registro 61, campo TOTAL: valor negativo (-10,00)."},
    {"PrinterSerialLongerThanItsField",
     "update registro60m set seriaecf = 'AAA111BBB222CCC333DDD4' where id = 1",
     {},
     1,
     "campo NumSerie: \"AAA111BBB222CCC333DDD4\" não cabe em 20 posições."},
    {"PrinterSerialLongerThanItsFieldAsText",
     "update registro60m set seriaecf = 'AAA111BBB222CCC333DDD4' where id = 1",
     {"--texto"},
     1,
     "Registro 60M, campo SERIAECF: \"AAA111BBB222CCC333DDD4\" não cabe em 20 posições."},
    {"PrinterSerialWithATab",
     "update registro60m set seriaecf = 'AAA' || ascii_char(9) || '111' where id = 1",
     {},
     1,
     "\"AAA<U+0009>111\" tem o caractere U+0009, que o arquivo não comporta."},
    {"PrinterSerialWithATabAsText",
     "update registro60m set seriaecf = 'AAA' || ascii_char(9) || '111' where id = 1",
     {"--texto"},
     1,
     "Registro 60M, campo SERIAECF: \"AAA<U+0009>111\" tem o caractere U+0009, que o arquivo não "
     "comporta."},
    {"ProductCodeWithTheEuroSign",
     "update produtos set ean13 = '789€1234567' where id = 100",
     {},
     1,
     "Registro 54, campo Codigo: \"789€1234567\" tem o caractere € (U+20AC), que o arquivo não "
     "comporta."},
    {"ProductCodeWithTheEuroSignAsText",
     "update produtos set ean13 = '789€1234567' where id = 100",
     {"--texto"},
     1,
     "Registro 60D, campo código do produto: \"789€1234567\" tem o caractere € (U+20AC), que o "
     "arquivo não comporta."},
    {"MissingProcedure", "drop procedure proc_registro_53", {}, 2, "Erro no banco de dados:"},
    {"MissingRegister60Procedure", "drop procedure proc_registro_60r", {}, 2, "PROC_REGISTRO_60R"},
};

class EmissorSintegraRecusaTest : public EmissorSintegraTest,
                                  public testing::WithParamInterface<Recusa> {};

TEST_P(EmissorSintegraRecusaTest, LeavesTheFileAsItWas) {
  const Recusa& c = GetParam();
  const std::filesystem::path saida = pasta_ / "SINTEGRA.TXT";
  // March's file of the company: the tool may replace it, but not after a refusal.
  const std::string anterior =
      "1011222333000181110042490114  COMERCIO LTDA                      SAO PAULO"
      "                     SP11333355552026030120260331331\r\n";
  testsupport::writeFile(saida, anterior);
  if (*c.sql != '\0') exec(c.sql);
  std::vector<std::string> argumentos = marco(saida);
  // A later option of the same name wins.
  argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
  const testsupport::CommandResult resultado = roda(argumentos);
  EXPECT_EQ(resultado.exitCode, c.codigo);
  EXPECT_THAT(resultado.errors, HasSubstr(c.mensagem));
  EXPECT_EQ(resultado.output, "");
  EXPECT_EQ(testsupport::readFile(saida), anterior);
  // No part of a new file is left beside it.
  std::vector<std::string> arquivos;
  for (const auto& entrada : std::filesystem::directory_iterator(pasta_.path())) {
    const std::string nome = entrada.path().filename().string();
    if (nome.rfind("SINTEGRA", 0) == 0) arquivos.push_back(nome);
  }
  EXPECT_THAT(arquivos, testing::ElementsAre("SINTEGRA.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Casos, EmissorSintegraRecusaTest, testing::ValuesIn(kRecusas),
                         [](const testing::TestParamInfo<Recusa>& caso) {
                           return std::string(caso.param.nome);
                         });

}  // namespace
