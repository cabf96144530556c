// The fuelling file: its lines field by field against a golden, the period without fuellings and
// the failures that leave an existing file as it was, and emissor-paf writing the same file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/tests/chave_ead_teste.h"
#include "pos/tests/ecf_fixture.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace postest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// Tank 11 and pump 3 with nozzles 01 and 02; four fuellings, three of them on the 14th and 15th:
// a note (457), a coupon with a long description, a pending one without any emission.
const char* const kAbastecimentos[] = {
    "update empresa set cnpj_cpf = '12.345.678/0001-95', inscricao_rg = '123.456.789.110', "
    "razao_social = 'POSTO AVENIDA LTDA' where id = 1",
    "insert into tanques_abastec (id, tanque_numero, id_produto) values (1, 11, 7)",
    "insert into bombas_abastec (id, bomba_numero) values (1, 3)",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
    "values (1, 1, 1, '01', 'S')",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
    "values (2, 1, 1, '02', 'S')",
    "insert into abastecimentos (id, idproduto, remanecente, num_bico, descricao, data, hora, "
    "encerrante, "
    "litros, status_abastec, notafiscal_num, data_emissao, hora_emissao) values (1, 7, 'N', '01', "
    "'GASOLINA', '2024-03-14', '1899-12-30 08:05:09', 1234.5, 20.25, 3, '457', '2024-03-14', "
    "'1899-12-30 10:00:00')",
    "insert into abastecimentos (id, idproduto, remanecente, num_bico, descricao, data, hora, "
    "encerrante, "
    "litros, status_abastec, notafiscal_num, coo_cupom, numserieecf, data_emissao, "
    "hora_emissao) values (2, 7, 'N', '02', 'GASOLINA COMUM ADITIVADA PREMIUM', '2024-03-15', "
    "'1899-12-30 09:30:00', 2000, 40, 4, '99', 123, 'EMISSOR001', '2024-03-15', "
    "'1899-12-30 09:31:10')",
    "insert into abastecimentos (id, idproduto, remanecente, num_bico, descricao, data, hora, "
    "encerrante, "
    "litros, status_abastec) values (3, 7, 'N', '01', 'GASOLINA', '2024-03-15', "
    "'1899-12-30 11:00:00', 1250, 15.5, 1)",
    "insert into abastecimentos (id, idproduto, remanecente, num_bico, descricao, data, hora, "
    "encerrante, "
    "litros, status_abastec) values (4, 7, 'N', '01', 'GASOLINA', '2024-03-16', "
    "'1899-12-30 07:00:00', 1300, 50, 1)",
};

// The rows go in following the order of kAbastecimentos: company, tank, pump, nozzles, then the
// fuellings that name them. Writing the file is left to each test, which can first change rows or
// set the sRegistroEscrito hook on dm_ and then call escreve().
class EncerrantesTest : public EcfTest {
 protected:
  // The base SetUp() has to come first, since exec() and dm_ work on what it prepares.
  void SetUp() override {
    EcfTest::SetUp();
    for (const char* sql : kAbastecimentos)
      exec(sql);
    // Called after the seeding, so that it meets company 1 with the CNPJ and name just set; the
    // expected lines carry that CNPJ as the digits 12345678000195.
    dm_->Dados_Empresa(1);
  }
  // Both ends of the period are given at midnight, yet the fuellings of the 15th at 09:30 and
  // 11:00 belong to the file: the last day counts whole. Fuelling 4, on the 16th, stays out.
  bool escreve(const std::filesystem::path& arquivo) {
    return dm_->Encerrantes(instante(2024, 3, 14, 0, 0, 0), instante(2024, 3, 15, 0, 0, 0),
                            QString::fromStdString(arquivo.string()));
  }
};

TEST_F(EncerrantesTest, TheFuellingsOfThePeriodFieldByField) {
  const std::filesystem::path arquivo = pasta_ / "encerrantes.txt";
  std::string anotacao;
  // The hook has to be set before escreve(), as it is called during the writing, for each line.
  // Gathering Anotacao() gives a second golden that shows the lines field by field, so a shifted
  // field is easier to place than in the raw text.
  dm_->sRegistroEscrito = [&anotacao](const fiscal::layout::LinhaFixa& linha) {
    anotacao += linha.Anotacao();
  };
  ASSERT_TRUE(escreve(arquivo));
  testsupport::expectGolden(testsupport::sourceDir() / "tests/data/paf/encerrantes.txt",
                            testsupport::readFile(arquivo));
  testsupport::expectGolden(testsupport::sourceDir() / "tests/data/paf/encerrantes_anotado.txt",
                            anotacao);
  // The data goes through a neighbour file ending in ".tmp"; after a successful run nothing of it
  // may stay in the folder.
  EXPECT_FALSE(std::filesystem::exists(arquivo.string() + ".tmp"));
}

TEST_F(EncerrantesTest, NoFileIsTouchedWithoutFuellingsOrAfterAFailure) {
  const std::filesystem::path arquivo = pasta_ / "encerrantes.txt";
  // The old content is the witness for the whole test: each attempt below has to leave exactly
  // these bytes.
  testsupport::writeFile(arquivo, "ANTIGO\r\n");
  // The first fuelling is of the 14th, so a period from the 1st to the 13th finds none. The result
  // is false, as after a failure, but no dialog appears.
  EXPECT_FALSE(dm_->Encerrantes(instante(2024, 3, 1, 0, 0, 0), instante(2024, 3, 13, 0, 0, 0),
                                QString::fromStdString(arquivo.string())));
  EXPECT_EQ(testsupport::readFile(arquivo), "ANTIGO\r\n");
  EXPECT_THAT(dialogs_.texts(), IsEmpty());

  // Each failure stops the file, its reason shown.
  const struct {
    const char* nome;
    std::vector<const char*> sql;
    // Undoes sql in reverse order, the fuelling before its nozzle. With the rows left in place,
    // the disk step further down could stop on this nozzle's message in place of its own.
    std::vector<const char*> desfaz;
    // The exact text of the one dialog expected; ElementsAre also fails on a second one.
    const char* mensagem;
  } falhas[] = {
      {"a third fuelling on a nozzle that is no whole number",
       {"insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, ativo) "
        "values (3, 1, 1, 'X1', 'S')",
        "insert into abastecimentos (id, idproduto, remanecente, num_bico, descricao, data, hora, "
        "encerrante, litros, status_abastec) values (5, 7, 'N', 'X1', 'GASOLINA', '2024-03-15', "
        "'1899-12-30 12:00:00', 10, 1, 1)"},
       {"delete from abastecimentos where id = 5", "delete from bicos_abastec where id = 3"},
       "'X1' não é um número inteiro válido"},
  };
  for (const auto& falha : falhas) {
    SCOPED_TRACE(falha.nome);
    // A new service forgets the texts of earlier attempts, so the check sees this case alone.
    dialogs_ = app::ScriptedDialogService();
    for (const char* sql : falha.sql)
      exec(sql);
    EXPECT_FALSE(escreve(arquivo));
    EXPECT_THAT(dialogs_.texts(), ElementsAre(q(falha.mensagem)));
    EXPECT_EQ(testsupport::readFile(arquivo), "ANTIGO\r\n");
    EXPECT_FALSE(std::filesystem::exists(arquivo.string() + ".tmp"));
    for (const char* sql : falha.desfaz)
      exec(sql);
  }

  // The disk refusing the third fuelling's line.
  dialogs_ = app::ScriptedDialogService();
  int linhas = 0;
  // Throwing from the hook stands for a disk error in the middle of the file, with three lines
  // already reported. Encerrantes() has to catch it, show its text and return false, leaving the
  // old file in place.
  dm_->sRegistroEscrito = [&linhas](const fiscal::layout::LinhaFixa& /*linha*/) {
    if (++linhas == 4) throw app::EArquivoTexto("Não foi possível gravar no arquivo.");
  };
  EXPECT_FALSE(escreve(arquivo));
  EXPECT_THAT(dialogs_.texts(), ElementsAre(q("Não foi possível gravar no arquivo.")));
  EXPECT_EQ(testsupport::readFile(arquivo), "ANTIGO\r\n");
  EXPECT_FALSE(std::filesystem::exists(arquivo.string() + ".tmp"));
}

// A value longer than its field is written whole, never cut nor refused: the rest of its line
// shifts, and every other line is as it was.
TEST_F(EncerrantesTest, AValueLongerThanItsFieldIsWrittenWhole) {
  const std::filesystem::path arquivo = pasta_ / "encerrantes.txt";
  // The expected text of each case is this golden with one line exchanged, so a change that
  // spilled over into another line would show.
  const std::string golden =
      testsupport::readFile(testsupport::sourceDir() / "tests/data/paf/encerrantes.txt");
  // The golden lines of fuellings 1 and 2.
  const std::string nota =
      "C2123456780001957              11 3  1  GASOLINA            20240314080509000000001214250"
      "000000001234500EMITIDO NF          202403141000000     457   0000020250";
  // The opening totaliser is encerrante less litros, with three decimals and no separator: 2000 -
  // 40 = 1960 gives 000000001960000, then 000000002000000 and the litres as 0000040000. The
  // description arrives as 19 characters and a blank. This coupon line shows coupon 123 and 0 for
  // the note, although the row holds note 99.
  const std::string cupom =
      "C2123456780001957              11 3  2  GASOLINA COMUM ADIT 20240315093000000000001960000"
      "000000002000000EMITIDO CFEMISSOR00120240315093110123   0     0000040000";
  const struct {
    const char* nome;
    const char* sql;
    const char* desfaz;
    // Points at nota or cupom, the golden line that this case changes.
    const std::string* antes;
    // The whole line expected. The serial of 20 characters in a field of 10 makes it 10 longer,
    // the note of 7 digits in a field of 6 makes it 1 longer. For the totalisers, 1234567890123 -
    // 40 gives 1234567890083000, 16 digits in a field of 15, and the closing one is as wide, so
    // the line grows by 2.
    std::string depois;
  } casos[] = {
      {"a printer serial of 20 characters",
       "update abastecimentos set numserieecf = 'BE0101SC567890123456' where id = 2",
       "update abastecimentos set numserieecf = 'EMISSOR001' where id = 2", &cupom,
       "C2123456780001957              11 3  2  GASOLINA COMUM ADIT 20240315093000000000001960000"
       "000000002000000EMITIDO CFBE0101SC56789012345620240315093110123   0     0000040000"},
      {"a note of 7 digits", "update abastecimentos set notafiscal_num = '1234567' where id = 1",
       "update abastecimentos set notafiscal_num = '457' where id = 1", &nota,
       "C2123456780001957              11 3  1  GASOLINA            20240314080509000000001214250"
       "000000001234500EMITIDO NF          202403141000000     12345670000020250"},
      {"totalisers wider than their fields",
       "update abastecimentos set encerrante = 1234567890123 where id = 2",
       "update abastecimentos set encerrante = 2000 where id = 2", &cupom,
       "C2123456780001957              11 3  2  GASOLINA COMUM ADIT 2024031509300012345678900830"
       "001234567890123000EMITIDO CFEMISSOR00120240315093110123   0     0000040000"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    dialogs_ = app::ScriptedDialogService();
    exec(c.sql);
    EXPECT_TRUE(escreve(arquivo));
    EXPECT_THAT(dialogs_.texts(), IsEmpty());
    std::string esperado = golden;
    // Stops here if the golden no longer holds the line; replace() would otherwise throw on the
    // npos position.
    ASSERT_NE(esperado.find(*c.antes + "\r\n"), std::string::npos);
    // The search includes the line break, so that the line has to end there, but the length
    // replaced does not, so the CRLF stays.
    esperado.replace(esperado.find(*c.antes + "\r\n"), c.antes->size(), c.depois);
    EXPECT_EQ(testsupport::readFile(arquivo), esperado);
    // Restores the row, because the next case again expects the golden with a single line changed.
    exec(c.desfaz);
  }
}

// emissor-paf writes the same file, a value longer than its field whole, and refuses one whose
// nozzle is no whole number.
TEST_F(EncerrantesTest, EmissorPafWritesTheSameFile) {
  // The tool is a separate process and shares nothing with dm_, so it gets the test's database
  // through config.ini in the folder passed as --pasta.
  testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                    "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
  apptest::gravaChaveEAD(pasta_.path());
  const std::filesystem::path arquivo = pasta_ / "saida.txt";
  // Gives the period's start as day/month/year and its end in ISO form; the tool has to take both.
  // Each call runs over the rows as they stand at that moment, so the changes made by exec()
  // between the runs must be visible to another process.
  const auto roda = [&] {
    return runTool({EMISSOR_PAF_TOOL, "--pasta", pasta_.path().string(), "encerrantes",
                    "14/03/2024", "2024-03-15", arquivo.string()},
                   testsupport::kToolTimeOutSeconds);
  };
  const testsupport::CommandResult r = roda();
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_THAT(r.output, HasSubstr("gravado=S"));
  const std::filesystem::path golden = testsupport::sourceDir() / "tests/data/paf/encerrantes.txt";
  testsupport::expectGolden(golden, testsupport::readFile(arquivo));

  exec("update abastecimentos set numserieecf = 'BE0101SC567890123456' where id = 2");
  const testsupport::CommandResult longo = roda();
  EXPECT_EQ(longo.exitCode, 0) << longo.output << longo.errors;
  EXPECT_THAT(longo.output, HasSubstr("gravado=S"));
  EXPECT_THAT(testsupport::readFile(arquivo),
              HasSubstr("EMITIDO CFBE0101SC56789012345620240315093110123   0     0000040000\r\n"));

  // The nozzle and its fuelling change together, so that the two still match and the refusal comes
  // from 'X2' being no number.
  exec("update bicos_abastec set bico_concentrador = 'X2' where id = 2");
  exec("update abastecimentos set num_bico = 'X2' where id = 2");
  // The file of the preceding run, with the long serial, is what the refused run must leave
  // untouched.
  const std::string antes = testsupport::readFile(arquivo);
  const testsupport::CommandResult recusado = roda();
  EXPECT_EQ(recusado.exitCode, 1) << recusado.output << recusado.errors;
  // The reason is printed on the line just before gravado=N, and the exit code turns to 1.
  EXPECT_THAT(recusado.output, HasSubstr("'X2' não é um número inteiro válido\ngravado=N"));
  EXPECT_EQ(testsupport::readFile(arquivo), antes);
}

}  // namespace
}  // namespace postest
