// emissor-paf importa-dav: the DAVs of tests/data/dav/importa.txt (annotated field by field in
// its "#" lines) imported for the till 001, read back with isql-fb and compared with hand tables,
// under the machine's locale and others; and a value that does not read in a later DAV.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/database_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// Runs the importa-dav command as a separate process against a database prepared for each test,
// then checks its exit code, its printed lines, the fate of the input file and the stored rows.
// SetUp writes the settings files and seeds the rows, copiaFixture puts a file in the program
// folder, importa runs the tool on it, and isqlRows reads the result through the three queries.
// Both sides meet in that folder and in the database its config.ini names. Seeded orders stay
// below id 100 and imported ones start there, which is how queries and clean-up tell them apart.
class ImportaDavTest : public apptest::DatabaseTest {
 protected:
  // The base SetUp comes first, because the steps below already use settings() and database().
  void SetUp() override {
    DatabaseTest::SetUp();
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    // CAIXA is what makes a DAV this till's: records marked 001 are imported, those marked 007 are
    // passed over.
    testsupport::writeFile(pasta_ / "ArqVerifica.ini",
                           "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    // Order 5 carries DAV number 0000000055 so that the import meets a number already stored.
    // Restarting the sequence at 100 is what the "id >= 100" filters rely on.
    for (const char* sql : {
             "update config set cliente_padrao = 1, formapag_padrao = 1, vendedor_padrao = 1, "
             "classifica_padrao = 1, tipodoc_padrao = 0, numped_seq = 'S', "
             "estoque_negatico = 'S', permitirvalornegativo = 'S' where id_empresa = 1",
             "insert into contato (id, nome, ativo) values (1, 'CONSUMIDOR', 'T')",
             // The DAV already imported.
             "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
             "idempresa, valor_total, numdav, confirmada, cancelado) values (5, '0000000005', 1, "
             "1, 1, 1, 12, '0000000055', 'S', 'N')",
             "alter sequence pedido_id restart with 100",
         }) {
      database().execute(QString::fromUtf8(sql));
    }
  }

  struct Saida {
    int codigo;
    std::vector<std::string> linhas;
  };
  // The driver with `locale` in LC_ALL; the test's connection is closed while it runs.
  Saida importa(const std::filesystem::path& arquivo, const std::string& locale) {
    // env sets the locale for the child process alone, so the test's own number formatting is
    // untouched.
    const testsupport::CommandResult resultado =
        runTool({"env", "LC_ALL=" + locale, EMISSOR_PAF_TOOL, "--pasta", pasta_.path().string(),
                 "importa-dav", arquivo.string()},
                testsupport::kToolTimeOutSeconds);
    // Checked on runs that end with code 1 too: the tool's failure messages are expected on
    // standard output, with nothing on the error stream.
    EXPECT_TRUE(resultado.errors.empty()) << resultado.errors;
    Saida saida{resultado.exitCode, {}};
    std::istringstream linhas(resultado.output);
    // getline drops the newline and yields no empty element after the last one, so a test can
    // compare the whole list exactly.
    for (std::string linha; std::getline(linhas, linha);)
      saida.linhas.push_back(linha);
    return saida;
  }
  // The fixture copied into the program folder (the import deletes it).
  std::filesystem::path copiaFixture(const std::string& conteudo) {
    std::filesystem::path arquivo = pasta_ / "dav.txt";
    testsupport::writeFile(arquivo, conteudo);
    return arquivo;
  }
  static std::string fixture() {
    return testsupport::readFile(testsupport::testDataDir() / "dav" / "importa.txt");
  }

  // In SQL a null operand makes the whole concatenation null, so a matching row also shows that no
  // listed column is null. The substring takes the time out of a timestamp: in "2024-03-14
  // 09:15:00.0000" the hour starts at character 12. The casts fix the number of decimals in the
  // text.
  static constexpr const char* kPedidos =
      "select p.numdav || '|' || p.caixa || '|' || p.idcliente || '|' || "
      "substring(cast(p.hora_pedido as varchar(30)) from 12 for 8) || '|' || "
      "cast(p.valor as numeric(9,2)) || '|' || cast(p.desconto as numeric(9,2)) || '|' || "
      "cast(p.acrescimo as numeric(9,2)) || '|' || cast(p.outras_despesas as numeric(9,2)) || "
      "'|' || cast(p.valor_total as numeric(9,2)) || '|' || p.end_entrega || '|' || "
      "p.num_end_entrega || '|' || p.compl_end_entrega || '|' || p.bairro_end_entrega || '|' || "
      "p.cid_end_entrega || '|' || p.uf_end_entrega || '|' || p.cep_end_entrega || '|' || "
      "p.cliente || '|' || p.cnpjcpf || '|' || p.inscest || '|' || p.tipo_frete || '|' || "
      "cast(p.valor_frete as numeric(9,2)) || '|' || cast(p.valor_seguro as numeric(9,2)) || "
      "'|' || cast(p.valor_outros as numeric(9,2)) || '|' || trim(p.modelo) || '|' || "
      "p.confirmada || p.entregue || p.cancelado from pedido p where p.id >= 100 order by p.id";
  // There is no id filter here, so items left by an earlier run would show up; the locale test
  // empties the table before each import.
  static constexpr const char* kItens =
      "select p.numdav || '|' || i.num_item || '|' || i.idproduto || '|' || i.descricao || '|' || "
      "cast(i.quantidade as numeric(9,3)) || '|' || trim(i.unidade) || '|' || "
      "cast(i.valor as numeric(9,2)) || '|' || cast(i.desconto as numeric(9,2)) || '|' || "
      "cast(i.acrescimo as numeric(9,2)) || '|' || cast(i.valor_total as numeric(9,2)) || '|' || "
      "i.ean13 || '|' || i.cst || '|' || i.cfop from pedido_itens i "
      "join pedido p on p.id = i.idpedido order by i.id";
  static constexpr const char* kPagamentos =
      "select p.numdav || '|' || cast(f.valor as numeric(9,2)) || '|' || "
      "cast(f.troco as numeric(9,2)) || '|' || f.tipo_documento || '|' || f.descricao || '|' || "
      "f.vincular || '|' || f.id_formapag_cupom from pedido_formapag f "
      "join pedido p on p.id = f.idpedido order by f.id";

  testsupport::TempDir pasta_;
};

TEST_F(ImportaDavTest, TheTillsDavsBecomeOrdersWhateverTheLocale) {
  for (const char* locale : {"C.UTF-8", "en_US.UTF-8", "pt_BR.UTF-8"}) {
    SCOPED_TRACE(locale);
    // Payments and items go before the orders they point to through idpedido. Order 5 stays, so
    // the repeated DAV is met again under each locale.
    database().execute(QStringLiteral("delete from pedido_formapag"));
    database().execute(QStringLiteral("delete from pedido_itens"));
    database().execute(QStringLiteral("delete from pedido where id >= 100"));
    // Written anew in each round, since a successful import deletes it.
    const std::filesystem::path arquivo = copiaFixture(fixture());

    const Saida saida = importa(arquivo, locale);
    EXPECT_EQ(saida.codigo, 0);
    EXPECT_THAT(saida.linhas, Contains("O pedido número: 0000000055, já foi importado "
                                       "anteriormente. Verifique!"));
    EXPECT_THAT(saida.linhas, Contains("importado=S arquivo=excluido"));
    EXPECT_FALSE(std::filesystem::exists(arquivo));

    // DAVs 1 and 4; the repeated one and the other till's are not there.
    EXPECT_THAT(
        isqlRows(kPedidos),
        ElementsAre("0000000101|001|1|09:15:00|64.00|4.00|1.50|0.00|61.50|RUA DAS PALMEIRAS|250|"
                    "CASA 2|JARDIM|CAMPINAS|SP|13010-000|MARIA OLIVEIRA|529.982.247-25|ISENTO|1|"
                    "2.50|1.25|0.75|2D|SSN",
                    "0000000103|001|1|08:05:30|12.00|0.00|0.00|0.50|12.50|AV BRASIL|1000|SALA 3|"
                    "CENTRO|SAO PAULO|SP|01001-000|JOSE DA SILVA|111.444.777-35|12.345.678-9|1|"
                    "0.00|0.00|0.00|2D|SSN"));
    // The rows agree with the order's total: 40.00 - 4.00 = 36.00 and 2 x 12.00 + 1.50 = 25.50,
    // together the 61.50 of DAV 0000000101.
    EXPECT_THAT(isqlRows(kItens),
                ElementsAre("0000000101|1|1|PIZZA MUSSARELA GRANDE|1.000|UN|40.00|4.00|0.00|"
                            "36.00|7890000000101|000|5102",
                            "0000000101|2|3|PUDIM DE LEITE|2.000|UN|12.00|0.00|1.50|25.50|"
                            "7890000000103|040|5102",
                            "0000000103|1|3|PUDIM DE LEITE|1.000|UN|12.00|0.00|0.00|12.00|"
                            "7890000000103|040|5102"));
    // Change is part of the amount paid: 41.50 + 21.50 - 1.50 = 61.50.
    EXPECT_THAT(isqlRows(kPagamentos), ElementsAre("0000000101|41.50|1.50|0|DINHEIRO|N|1",
                                                   "0000000101|21.50|0.00|2|CARTAO CREDITO|S|1",
                                                   "0000000103|12.50|0.00|0|DINHEIRO|N|1"));
  }
}

TEST_F(ImportaDavTest, AValueThatDoesNotReadKeepsTheEarlierDavsAndTheFile) {
  std::string conteudo = fixture();
  // DAV 4's total written with a decimal comma.
  const std::string total = "|12.00|0.00|0.00|0.50|12.50|AV BRASIL|";
  // Without this text in the fixture, find would return npos and the replace below would throw
  // instead of failing the test clearly.
  ASSERT_NE(conteudo.find(total), std::string::npos);
  conteudo.replace(conteudo.find(total), total.size(), "|12.00|0.00|0.00|0.50|12,50|AV BRASIL|");
  const std::filesystem::path arquivo = copiaFixture(conteudo);

  // In this locale the comma groups thousands, so a locale-aware reading could accept "12,50" as
  // 1250.
  const Saida saida = importa(arquivo, "en_US.UTF-8");
  EXPECT_EQ(saida.codigo, 1);
  // Field 11 counts the empty piece before the leading bar as field 1, so the record letter is
  // field 2 and the total is field 11.
  EXPECT_THAT(saida.linhas,
              Contains("Importação de DAV interrompida na linha 22 do arquivo " + arquivo.string() +
                       ": o campo 11 (\"12,50\") não é um número válido."));
  EXPECT_THAT(saida.linhas, Contains("importado=N arquivo=mantido"));
  EXPECT_TRUE(std::filesystem::exists(arquivo));
  // One row with two items and two payments: the first DAV is stored whole, and the one that
  // failed leaves no order behind.
  EXPECT_THAT(isqlRows("select p.numdav || ' ' || (select count(*) from pedido_itens i where "
                       "i.idpedido = p.id) || ' ' || (select count(*) from pedido_formapag f "
                       "where f.idpedido = p.id) from pedido p where p.id >= 100"),
              ElementsAre("0000000101 2 2"));
}

TEST_F(ImportaDavTest, AFileWithoutADavOfThisTillIsKept) {
  // A single order record of till 007, so nothing in the file qualifies for till 001.
  const std::filesystem::path arquivo = copiaFixture(
      "|N|007|0000000102|14/03/2024|11:00:00|24.00|0.00|0.00|0.00|24.00|RUA B|2||CENTRO|"
      "CAMPINAS|SP|13010-000|OUTRO CAIXA||||0|0|0|0|0|0|0|0|0|0|9|0|0|0|2D|\r\n");
  const Saida saida = importa(arquivo, "C.UTF-8");
  EXPECT_EQ(saida.codigo, 1);
  // The exact output: the seeded order is still listed, though nothing was imported.
  EXPECT_THAT(saida.linhas,
              ElementsAre("pedido=5 numdav=0000000055 valor=12.00", "importado=N arquivo=mantido"));
  EXPECT_TRUE(std::filesystem::exists(arquivo));

  // A path that does not exist must also end with code 1, and importa still requires an empty
  // error stream.
  const Saida semArquivo = importa(pasta_ / "nenhum.txt", "C.UTF-8");
  EXPECT_EQ(semArquivo.codigo, 1);
}

}  // namespace
