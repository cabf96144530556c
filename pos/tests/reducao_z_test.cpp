// The Reducao Z rows of the main data module: the field extractor, the loaders of the rows and of
// the manual notes, and the import of an EFD file read back by isql-fb (in process, again, and by
// emissor-paf under other locales).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/routines/record_digest.h"
#include "pos/tests/reducao_z_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

using postest::dia;
using postest::q;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ExtraiCampo, CountsFieldsFromTheTextBeforeTheFirstSeparator) {
  const struct {
    const char* linha;
    int posicao;
    const char* campo;
  } casos[] = {
      {"|C405|01032024|1|15|", 1, ""},  // the text before the leading separator
      {"|C405|01032024|1|15|", 2, "C405"},
      {"|C405|01032024|1|15|", 3, "01032024"},
      {"|C405|01032024|1|15|", 5, "15"},
      {"|C405|01032024|1|15|", 6, ""},   // past the last separator: the empty text after it
      {"|C405|01032024|1|15|", 40, ""},  // far past it too
      {"|C405||1", 3, ""},               // an empty field between two separators
      {"|C405||1", 4, "1"},              // no separator at the end: the last field
      {"|C405||1", 9, "1"},
      {"sem separador", 1, "sem separador"},  // a line without a separator is every field
      {"sem separador", 3, "sem separador"},
      {"", 2, ""},
      {"|Ação|preço|", 3, "preço"},  // characters, not bytes
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.linha) + " @" + std::to_string(c.posicao));
    EXPECT_EQ(app::TDmTorvane::ExtraiCampo(q(c.linha), u'|', c.posicao), q(c.campo));
  }
}

class ReducaoZ : public postest::ReducaoZTest {
 protected:
  // Two Reducoes Z of the serial "SERIE01" (caixa 001, CRZ 4 and 5) and one of "OUTRA" (caixa
  // 002, CRZ 5), a Reducao Z of company 2, and manual notes of two cash registers.
  void reducoes() {
    const char* sql =
        "insert into registro60m (id, idempresa, data_emissao, data_movimento, seriaecf, caixa, "
        "contador_reducao, coo_final) values (?, ?, ?, ?, ?, ?, ?, ?)";
    const auto d = [](int dd) { return QVariant(app::toQDate(dia(2024, 3, dd))); };
    exec(sql, {1, 1, d(10), d(10), q("SERIE01"), q("001"), 4, 40});
    exec(sql, {2, 1, d(11), d(11), q("SERIE01"), q("001"), 5, 50});
    exec(sql, {3, 1, d(11), d(11), q("OUTRA"), q("002"), 5, 70});
    exec(sql, {4, 2, d(11), d(11), q("SERIE01"), q("001"), 9, 90});
    // A Reducao Z stamped late in the day still belongs to it.
    exec("update registro60m set data_movimento = '2024-03-12 18:30:00' where id = 3");
  }
  std::vector<int> ids60M() {
    std::vector<int> ids;
    for (dm().Cds60M.first(); !dm().Cds60M.eof(); dm().Cds60M.next())
      ids.push_back(dm().Cds60M.fieldByName(q("ID")).asInteger());
    return ids;
  }
};

TEST_F(ReducaoZ, LoadersFindThePeriodThePrinterAndTheCounter) {
  reducoes();
  fiscal().FiscalECF1.NumeroSerie = "SERIE01";  // the printer the CRZ overload asks
  fiscal().FiscalECF1.Ativar();
  const struct {
    const char* nome;
    fiscal::DateTime datai, dataf;
    const char* caixa;
    int crz;
    std::vector<int> ids;
  } casos[] = {
      {"an empty caixa: every cash register of the days",
       dia(2024, 3, 10),
       dia(2024, 3, 12),
       "",
       0,
       {1, 3, 2}},  // by day of issue, serial and id
      {"the whole of the last day", dia(2024, 3, 12), dia(2024, 3, 12), "", 0, {3}},
      {"one cash register", dia(2024, 3, 10), dia(2024, 3, 12), "002", 0, {3}},
      {"CRZ 5: the printer's, whatever the dates and caixa",
       dia(2020, 1, 1),
       dia(2020, 1, 1),
       "002",
       5,
       {2}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(dm().Dados_60M(c.datai, c.dataf, q(c.caixa), c.crz), !c.ids.empty());
    EXPECT_EQ(ids60M(), c.ids);
  }
  EXPECT_TRUE(dm().Dados_60M(q("OUTRA"), 5));
  EXPECT_EQ(ids60M(), std::vector<int>{3});

  EXPECT_TRUE(dm().VerificaReducaoZGravada(q("5"), q("OUTRA")));
  EXPECT_TRUE(dm().VerificaReducaoZGravada(q(" 4"), q("SERIE01")));
  EXPECT_FALSE(dm().VerificaReducaoZGravada(q("4"), q("OUTRA")));
  EXPECT_FALSE(dm().VerificaReducaoZGravada(q("6"), q("SERIE01")));
  EXPECT_THROW(dm().VerificaReducaoZGravada(q("cinco"), q("SERIE01")), fiscal::EConvertError);
}

TEST_F(ReducaoZ, ManualNotesOfThisCashRegisterAndPeriod) {
  const char* sql =
      "insert into registro61 (id, idempresa, idproduto, data_emissao, caixa, num_ordem) "
      "values (?, 1, 1, ?, ?, ?)";
  exec(sql, {1, q("2024-03-10 00:00:00"), q("001"), q("1")});
  exec(sql, {2, q("2024-03-11 17:45:00"), q("001"), q("2")});  // late on the last day
  exec(sql, {3, q("2024-03-12 00:00:00"), q("001"), q("3")});  // the day after
  exec(sql, {4, q("2024-03-11 00:00:00"), q("002"), q("4")});  // another cash register
  EXPECT_TRUE(dm().Dados_61(dia(2024, 3, 10), dia(2024, 3, 11)));
  std::vector<QString> numeros;
  for (dm().CdsReg61.first(); !dm().CdsReg61.eof(); dm().CdsReg61.next())
    numeros.push_back(dm().CdsReg61.fieldByName(q("NUM_ORDEM")).asString());
  EXPECT_THAT(numeros, ElementsAre(q("1"), q("2")));
  EXPECT_FALSE(dm().Dados_61(dia(2024, 3, 13), dia(2024, 3, 14)));

  // A new note takes the cash register, the company, today and its model and series.
  dm().CdsReg61.append();
  const auto campo = [&](const char* nome) { return dm().CdsReg61.fieldByName(q(nome)); };
  EXPECT_EQ(campo("CAIXA").asString(), q("001"));
  EXPECT_EQ(campo("IDEMPRESA").asInteger(), 1);
  EXPECT_EQ(campo("DATA_EMISSAO").asDateTime(), dia(2024, 3, 15));
  EXPECT_EQ(campo("SERIE").asString(), q("D "));
  EXPECT_EQ(campo("MODELO").asString(), q("02"));
  EXPECT_GT(campo("ID").asInteger(), 0);
  dm().CdsReg61.cancel();
}

// The registers the EFD fixture refers to: products 7, 50 and 123456, customer 20.
class ImportacaoEFD : public postest::ReducaoZTest {
 protected:
  void SetUp() override {
    ReducaoZTest::SetUp();
    const char* sql =
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, ean13, unidade, tipoprod, cst_pis, cst_cofins, aliquota_pis, "
        "aliquota_cofins, csosn_interno) "
        "values (?, ?, 'T', '22030000', 'N', 'N', 'N', ?, 'UN', 0, '01', '01', 1.65, 7.6, '102')";
    exec(sql, {7, q("CERVEJA LATA"), q("7891000000007")});
    exec(sql, {50, q("REFRIGERANTE"), q("7894900011517")});
    exec(sql, {123456, q("AGUA MINERAL"), q("7891000123456")});
    exec(
        "insert into contato (id, nome, ativo, cnpj_cpf, insc_rg, endereco, num_end, bairro_end, "
        "cidade_end, uf_end, cep_end) values (20, 'MARIA DA SILVA', 'T', '52998224725', 'ISENTO', "
        "'RUA DAS FLORES', '100', 'JARDIM', 'CAMPINAS', 'SP', '13010-000')");
  }

  static std::string arquivo() {
    return (testsupport::testDataDir() / "reducao_z" / "efd_dois_dias.txt").string();
  }

  // What the import left, as isql-fb reads it.
  std::vector<std::string> gravado() {
    std::vector<std::string> linhas;
    const auto junta = [&](const std::string& sql) {
      for (const std::string& l : isqlLinhas(sql))
        linhas.push_back(l);
    };
    junta(
        "select 'Z ' || cast(m.data_movimento as date) || ' ' || m.seriaecf || ' ' || m.caixa "
        "|| ' cro=' || m.contador_reinicio || ' crz=' || m.contador_reducao || ' coo=' || "
        "m.coo_inicial || '-' || m.coo_final || ' vb=' || cast(m.venda_bruta as numeric(18,2)) "
        "|| ' gt=' || cast(m.grande_total as numeric(18,2)) || ' ' || m.sincronizado || "
        "m.automatica || ' ' || m.idempresa as L from registro60m m order by m.data_movimento");
    junta(
        "select 'T crz=' || m.contador_reducao || ' ' || a.aliquota_trib || ' ' || "
        "cast(a.totalizador as numeric(18,2)) || ' ' || a.caixa || ' ' || a.seriaecf || ' ' || "
        "cast(a.data_movimento as date) || ' crz=' || a.contador_reducao as L "
        "from registro60a a join registro60m m on m.id = a.id_reg60m order by a.id");
    junta(
        "select 'C ' || p.coo || ' ' || p.numserieecf || ' ' || p.caixa || ' ' || "
        "cast(p.data_entrega as date) || ' ' || p.valor_total || ' ' || p.total_geral || ' ' || "
        "p.idcliente || ' ' || coalesce(p.cliente, '-') || ' ' || coalesce(p.cnpjcpf, '-') || "
        "' ' || trim(p.modelo) || ' ' || p.confirmada || p.entregue || p.cancelado || "
        "p.devolucao as L from pedido p order by p.coo");
    junta(
        "select 'I ' || p.coo || ' ' || pr.ean13 || ' q=' || cast(i.quantidade as numeric(18,3)) "
        "|| ' v=' || i.valor || ' t=' || i.valor_total || ' ' || i.cst || ' ' || i.cfop || ' a=' "
        "|| cast(i.aliq_icms as numeric(18,2)) || ' b=' || i.base_icms || ' icms=' || "
        "i.valor_icms || ' pis=' || i.valor_pis || ' cofins=' || i.valor_cofins || ' ' || i.coo "
        "|| ' ' || i.numserieecf || ' ' || i.cancelado || ' ' || trim(i.unidade) || ' ' || "
        "i.cst_ipi || ' ' || coalesce(i.cst_pis, '-') || ' ' || coalesce(i.csosn, '-') as L "
        "from pedido_itens i join pedido p on p.id = i.idpedido "
        "join produtos pr on pr.id = i.idproduto order by p.coo, i.id");
    junta(
        "select 'P ' || pr.ean13 || ' ' || pr.descricao || ' ' || trim(pr.unidade) || ' ' || "
        "pr.preco_venda || ' ' || pr.tributacao || ' ' || pr.indicea || ' ' || pr.cst_interno "
        "|| ' ' || pr.cfop_interno || ' ' || cast(pr.aliquota_icms as numeric(18,2)) || ' ' || "
        "pr.grupo || ' ' || pr.subgrupo || ' ' || pr.codigo_ncm || ' ' || pr.csosn_interno as L "
        "from produtos pr where pr.descricao starting with 'Produto reg.'");
    return linhas;
  }
};

// The hand-made table of the fixture file, line by line.
const std::vector<std::string> kImportado = {
    // Two Reducoes Z: counters from C405 fields 4 and 5, the first COO one more than the highest
    // last COO of the serial (none, then 120).
    "Z 2024-03-01 BE0512SC5601100051 002 cro=1 crz=15 coo=1-120 vb=420.75 gt=15300.50 NN 1",
    "Z 2024-03-02 BE0512SC5601100051 002 cro=1 crz=16 coo=121-135 vb=599.50 gt=15900.00 NN 1",
    // Their totalizers as the file names them, with the parent's data; the one before any C405
    // is not there.
    "T crz=15 01T1800 300.00 002 BE0512SC5601100051 2024-03-01 crz=15",
    "T crz=15 F1 100.75 002 BE0512SC5601100051 2024-03-01 crz=15",
    "T crz=15 Can-T 20.00 002 BE0512SC5601100051 2024-03-01 crz=15",
    "T crz=16 01T1800 400.00 002 BE0512SC5601100051 2024-03-02 crz=16",
    "T crz=16 02T0700 199.50 002 BE0512SC5601100051 2024-03-02 crz=16",
    // Three coupons (119 has no value): the registered customer's data, or the file's CPF and
    // name on the default customer.
    ("C 118 BE0512SC5601100051 002 2024-03-01 60.0000 60.0000 20 MARIA DA SILVA 52998224725 "
     "2D SSNN"),
    "C 120 BE0512SC5601100051 002 2024-03-01 360.7500 360.7500 10 JOSE AVILA 39053344705 2D SSNN",
    "C 134 BE0512SC5601100051 002 2024-03-02 599.5000 599.5000 10 - - 2D SSNN",
    // Items: the total from field 7, the unit value that total over the quantity.
    ("I 118 7891000000007 q=3.000 v=3.3333 t=10.0000 000 5102 a=18.00 b=10.0000 icms=1.8000 "
     "pis=0.1700 cofins=0.7600 118 BE0512SC5601100051 N UN 99 01 102"),
    ("I 118 7894900011517 q=2.000 v=25.0000 t=50.0000 060 5405 a=0.00 b=0.0000 icms=0.0000 "
     "pis=0.0000 cofins=0.0000 118 BE0512SC5601100051 N UN 99 01 102"),
    ("I 120 7891000123456 q=1.000 v=3.7500 t=3.7500 040 5102 a=0.00 b=0.0000 icms=0.0000 "
     "pis=0.0000 cofins=0.0000 120 BE0512SC5601100051 N UN 99 01 102"),
    ("I 120 7898765432109 q=1.500 v=238.0000 t=357.0000 000 5102 a=7.00 b=357.0000 "
     "icms=24.9900 pis=0.0000 cofins=0.0000 120 BE0512SC5601100051 N KG 99 00 102"),
    ("I 134 7891000000007 q=5.000 v=80.0000 t=400.0000 000 5102 a=18.00 b=400.0000 "
     "icms=72.0000 pis=0.0000 cofins=0.0000 134 BE0512SC5601100051 N UN 99 01 102"),
    ("I 134 7898765432109 q=1.000 v=199.5000 t=199.5000 000 5102 a=7.00 b=199.5000 "
     "icms=13.9650 pis=0.0000 cofins=0.0000 134 BE0512SC5601100051 N KG 99 00 102"),
    // The unknown product, made once, priced at its unit value.
    ("P 7898765432109 Produto reg. atrves import. Arquivo SPED ECF KG 238.0000 2 0700 000 5102 "
     "7.00 3 1 99999999 102"),
};

TEST_F(ImportacaoEFD, ImportsTheFileOnceWhateverTheRuns) {
  EXPECT_TRUE(dm().GravaDadosReducaoArqSPED(q(arquivo().c_str())));
  EXPECT_TRUE(dialogs_.texts().empty());
  EXPECT_EQ(gravado(), kImportado);

  // Again, as another run of the program: the days are updated and their totalizers replaced,
  // the coupons found by COO, printer and company.
  descarta();
  cria();
  EXPECT_TRUE(dm().GravaDadosReducaoArqSPED(q(arquivo().c_str())));
  EXPECT_TRUE(dialogs_.texts().empty());
  EXPECT_EQ(gravado(), kImportado);
  EXPECT_EQ(scalar(q("select count(*) from produtos")), q("4"));

  // The digests stored match the rows.
  ASSERT_TRUE(dm().Dados_60M(dia(2024, 3, 1), dia(2024, 3, 2), QString(), 0));
  for (dm().Cds60M.first(); !dm().Cds60M.eof(); dm().Cds60M.next()) {
    EXPECT_EQ(dm().Cds60M.fieldByName(q("MD5REGISTRO")).asString().toStdString(),
              app::CalculaMD5Registro(dm().Cds60M));
  }
}

TEST_F(ImportacaoEFD, AMissingFileIsNoWork) {
  EXPECT_TRUE(dm().GravaDadosReducaoArqSPED(q((pasta_ / "nao_existe.txt").string().c_str())));
  EXPECT_EQ(scalar(q("select count(*) from registro60m")), q("0"));
}

TEST_F(ImportacaoEFD, AFaultStopsTheImportKeepingWhatCameBefore) {
  const struct {
    const char* nome;
    const char* linhas;
    const char* mensagem;
    const char* reducoes;  // rows left
    const char* totalizadores;
    const char* pedidos;
  } casos[] = {
      {"a date that is not ddmmyyyy",
       "|C400|2D|X|S1|003|\n|C405|01032024|1|1|10|100,00|10,00|\n|C420|I1|10,00|||\n"
       "|C405|2024-03-02|1|2|20|110,00|10,00|\n",
       "'2024-03-02' não é uma data válida", "1", "1", "0"},
      {"a number with a decimal point", "|C400|2D|X|S1|003|\n|C405|01032024|1|1|10|100.00|10,00|\n",
       "'100.00' não é um valor numérico válido", "0", "0", "0"},
      {"a totalizer value that is no number rolls its day back",
       "|C400|2D|X|S1|003|\n|C405|01032024|1|1|10|100,00|10,00|\n|C420|I1|dez|||\n",
       "'dez' não é um valor numérico válido", "0", "0", "0"},
      {"an item code that is not an integer rolls its coupon back",
       "|C400|2D|X|S1|003|\n|C405|01032024|1|1|10|100,00|10,00|\n"
       "|C460|2D|00|5|01032024|10,00|||||\n|C470|ABC|1|0|UN|10,00|000|5102|18,00|||\n",
       "'ABC' não é um inteiro válido", "1", "0", "0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec("delete from registro60a");
    exec("delete from registro60m");
    exec("delete from pedido");
    const std::filesystem::path arquivo = pasta_ / "efd.txt";
    testsupport::writeFile(arquivo, c.linhas);
    descarta();
    cria();
    EXPECT_FALSE(dm().GravaDadosReducaoArqSPED(q(arquivo.string().c_str())));
    EXPECT_THAT(dialogs_.texts(), ElementsAre(q(c.mensagem)));
    EXPECT_EQ(scalar(q("select count(*) from registro60m")), q(c.reducoes));
    EXPECT_EQ(scalar(q("select count(*) from registro60a")), q(c.totalizadores));
    EXPECT_EQ(scalar(q("select count(*) from pedido")), q(c.pedidos));
    dialogs_ = {};
  }
}

TEST_F(ImportacaoEFD, EmissorPafImportsUnderAnyLocale) {
  testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                    "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
  for (const char* locale : {"LC_ALL=en_US.UTF-8", "LC_ALL=pt_BR.UTF-8"}) {
    SCOPED_TRACE(locale);
    exec("delete from registro60a");
    exec("delete from registro60m");
    exec("delete from pedido_itens");
    exec("delete from pedido");
    exec("delete from produtos where id not in (7, 50, 123456)");
    const testsupport::CommandResult saida =
        runTool({"env", locale, EMISSOR_PAF_TOOL, "--pasta", pasta_.path().string(), "importa-efd",
                 arquivo()},
                testsupport::kToolTimeOutSeconds);
    EXPECT_EQ(saida.exitCode, 0) << saida.output << saida.errors;
    EXPECT_THAT(saida.output, HasSubstr("crz=16 coo_inicial=121 coo_final=135 venda_bruta=599.50 "
                                        "gt=15900.00 totalizadores=2\n"));
    EXPECT_THAT(saida.output, HasSubstr("cupons=3 itens=6\n"));
    EXPECT_EQ(gravado(), kImportado);
  }
}

// A product's description fills its 90-character column, longer than the item's 50: the item
// takes the first 50 characters, and the import goes on.
TEST_F(ImportacaoEFD, AnItemTakesTheProductsDescriptionCutToItsColumn) {
  const std::string descricao(90, 'D');
  exec("update produtos set descricao = ? where id = 7", {q(descricao.c_str())});
  const std::filesystem::path arquivo = pasta_ / "efd.txt";
  testsupport::writeFile(arquivo,
                         "|C400|2D|X|S1|003|\n|C405|01032024|1|1|10|100,00|10,00|\n"
                         "|C460|2D|00|5|01032024|10,00|||||\n"
                         "|C470|000007|1|0|UN|10,00|000|5102|18,00|||\n");
  EXPECT_TRUE(dm().GravaDadosReducaoArqSPED(q(arquivo.string().c_str())));
  EXPECT_THAT(dialogs_.texts(), ElementsAre());
  EXPECT_EQ(scalar(q("select descricao from pedido_itens")),
            QString::fromStdString(descricao.substr(0, 50)));
}

// A Reducao Z is its printer's CRZ of its day, whatever the cash register: two printers on one
// cash register's day are two Reducoes Z, one printer under two cash register texts is one, and
// each file leaves its Reducao Z whole (its counters, its totalizers, its coupons).
TEST_F(ImportacaoEFD, AReducaoZIsFoundByItsPrinterCounterAndDay) {
  const char* const kImpressoraA =
      "|C400|2D|X|SERIEA|003|\n|C405|01032024|1|10|100|1000,00|100,00|\n"
      "|C420|01T1800|60,00|01||\n|C420|F1|40,00|||\n"
      "|C460|2D|00|99|01032024|10,00|||||\n|C470|000007|1|0|UN|10,00|000|5102|18,00|||\n";
  const struct {
    const char* nome;
    const char* segundo;  // the file imported after kImpressoraA
    std::vector<std::string> reducoes;
    std::vector<std::string> totalizadores;
    std::vector<std::string> cupons;
  } casos[] = {
      {"another printer on the same cash register and day",
       "|C400|2D|X|SERIEB|003|\n|C405|01032024|1|20|200|2000,00|70,00|\n"
       "|C420|01T1800|70,00|01||\n"
       "|C460|2D|00|199|01032024|70,00|||||\n|C470|000007|7|0|UN|70,00|000|5102|18,00|||\n",
       {"SERIEA 003 crz=10 coo=1-100 vb=100.00", "SERIEB 003 crz=20 coo=1-200 vb=70.00"},
       {"SERIEA 01T1800 60.00", "SERIEA F1 40.00", "SERIEB 01T1800 70.00"},
       {"99 SERIEA 003 1", "199 SERIEB 003 1"}},
      {"the same printer under another cash register text",
       "|C400|2D|X|SERIEA|3|\n|C405|01032024|1|10|100|1000,00|100,00|\n"
       "|C420|01T1800|100,00|01||\n"
       "|C460|2D|00|99|01032024|10,00|||||\n|C470|000007|1|0|UN|10,00|000|5102|18,00|||\n",
       {"SERIEA 3 crz=10 coo=1-100 vb=100.00"},
       {"SERIEA 01T1800 100.00"},
       {"99 SERIEA 3 1"}},
  };
  const std::filesystem::path arquivo = pasta_ / "efd.txt";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const char* sql : {"delete from registro60a", "delete from registro60m",
                            "delete from pedido_itens", "delete from pedido"})
      exec(sql);
    dialogs_ = {};
    for (const char* linhas : {kImpressoraA, c.segundo}) {
      testsupport::writeFile(arquivo, linhas);
      EXPECT_TRUE(dm().GravaDadosReducaoArqSPED(q(arquivo.string().c_str())));
    }
    EXPECT_THAT(dialogs_.texts(), ElementsAre());
    EXPECT_EQ(isqlLinhas("select m.seriaecf || ' ' || m.caixa || ' crz=' || m.contador_reducao || "
                         "' coo=' || m.coo_inicial || '-' || m.coo_final || ' vb=' || "
                         "cast(m.venda_bruta as numeric(18,2)) as L from registro60m m "
                         "order by m.seriaecf"),
              c.reducoes);
    EXPECT_EQ(isqlLinhas("select m.seriaecf || ' ' || a.aliquota_trib || ' ' || "
                         "cast(a.totalizador as numeric(18,2)) as L from registro60a a "
                         "join registro60m m on m.id = a.id_reg60m order by m.seriaecf, a.id"),
              c.totalizadores);
    EXPECT_EQ(isqlLinhas("select p.coo || ' ' || p.numserieecf || ' ' || p.caixa || ' ' || "
                         "(select count(*) from pedido_itens i where i.idpedido = p.id) as L "
                         "from pedido p order by p.coo"),
              c.cupons);
  }
}

// The same printer's CRZ of the same day stored in another company holds the key: the import
// stops naming it, and that company's row is left as it was.
TEST_F(ImportacaoEFD, AReducaoZOfAnotherCompanyStopsTheImportNamingIt) {
  exec(
      "insert into registro60m (id, idempresa, seriaecf, caixa, contador_reducao, coo_final, "
      "data_movimento) values (9999, 2, 'SERIEA', '007', 10, 77, '2024-03-01')");
  const std::filesystem::path arquivo = pasta_ / "efd.txt";
  testsupport::writeFile(arquivo,
                         "|C400|2D|X|SERIEA|003|\n|C405|01032024|1|10|100|1000,00|100,00|\n"
                         "|C420|01T1800|60,00|01||\n");
  EXPECT_FALSE(dm().GravaDadosReducaoArqSPED(q(arquivo.string().c_str())));
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(q("A Redução Z CRZ 10 do ECF SERIEA de 01/03/2024 já está gravada em "
                            "outra empresa.")));
  EXPECT_THAT(isqlLinhas("select m.id || ' ' || m.idempresa || ' ' || m.caixa || ' ' || "
                         "m.coo_final as L from registro60m m"),
              ElementsAre("9999 2 007 77"));
  EXPECT_EQ(scalar(q("select count(*) from registro60a")), q("0"));
}

// Another terminal stores the same Reducao Z while the import runs inside its caller's
// transaction, which cannot be done again: the import stops with the conflict's message, and the
// other terminal's row stays. The other terminal commits once the import waits for its row.
TEST_F(ImportacaoEFD, AReducaoZStoredMeanwhileByAnotherTerminalKeepsItsMessage) {
  const std::filesystem::path arquivo = pasta_ / "efd.txt";
  testsupport::writeFile(arquivo,
                         "|C400|2D|X|SERIEA|003|\n|C405|01032024|1|10|100|1000,00|100,00|\n");
  std::promise<void> gravou;
  std::thread terminal([&] {
    app::Database outro(q("outra estação"));
    app::Database observador(q("observador"));
    outro.open(settings());
    observador.open(settings());
    {
      app::Transaction transacao(outro);
      outro.execute(
          q("insert into registro60m (id, idempresa, seriaecf, contador_reducao, data_movimento) "
            "values (9999, 1, 'SERIEA', 10, '2024-03-01')"));
      gravou.set_value();
      // Each query of the observer is a fresh picture of the engine's statements. The import's
      // insert is seen running before it reaches the row: only one still running two seconds on
      // waits for the row (the lock waits 15 seconds), so this terminal commits only then.
      const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      const auto ativo = [&] {
        QSqlQuery consulta =
            observador.execute(q("select count(*) from mon$statements s where s.mon$state = 1 "
                                 "and s.mon$sql_text containing 'insert into \"REGISTRO60M\"'"));
        return consulta.next() && consulta.value(0).toInt() > 0;
      };
      std::optional<std::chrono::steady_clock::time_point> desde;
      const auto esperando = [&] {
        if (!ativo()) {
          desde.reset();
          return false;
        }
        if (!desde) desde = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - *desde >= std::chrono::seconds(2);
      };
      bool esperou = false;
      while (!(esperou = esperando()) && std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(esperou) << "the import never waited for the other terminal's row";
      transacao.commit();
    }
    observador.close();
    outro.close();
  });
  gravou.get_future().wait();
  {
    app::Transaction chamador(database());
    EXPECT_FALSE(dm().GravaDadosReducaoArqSPED(q(arquivo.string().c_str())));
  }
  terminal.join();
  EXPECT_THAT(dialogs_.texts(),
              ElementsAre(q("Outra estação grava os mesmos dados ao mesmo tempo (linha "
                            "\"|C405|01032024|1|10|100|1000,00|100,00|\"). Tente novamente.")));
  EXPECT_EQ(scalar(q("select list(id) from registro60m")), q("9999"));
}

// A totalizer code met twice in one Reducao Z adds to one row: a Reducao Z has one row per code.
TEST_F(ImportacaoEFD, ARepeatedTotalizerAddsToItsRow) {
  const std::filesystem::path arquivo = pasta_ / "efd.txt";
  testsupport::writeFile(arquivo,
                         "|C400|2D|X|S1|003|\n|C405|01032024|1|1|10|100,00|10,00|\n"
                         "|C420|F1|4,00|||\n|C420|01T1800|5,00|||\n|C420|F1|6,50|||\n");
  EXPECT_TRUE(dm().GravaDadosReducaoArqSPED(q(arquivo.string().c_str())));
  EXPECT_THAT(dialogs_.texts(), ElementsAre());
  EXPECT_THAT(isqlLinhas("select a.aliquota_trib || ' ' || cast(a.totalizador as numeric(18,2)) "
                         "as L from registro60a a order by a.id"),
              ElementsAre("F1 10.50", "01T1800 5.00"));
}

}  // namespace

// The capture of the printer's last Reducao Z: rates 18 % and 7 % programmed at positions 1 and
// 2, and the printer's text scripted.
class CapturaReducaoZ : public postest::ReducaoZTest {
 protected:
  void SetUp() override {
    ReducaoZTest::SetUp();
    app::TFiscalECF& ecf = fiscal().FiscalECF1;
    ecf.NumeroSerie = "SERIE01";
    ecf.Porta = "COM1";
    ecf.Ativar();
    ecf.ProgramaAliquota(18, "T", "");
    ecf.ProgramaAliquota(7, "T", "");
    ecf.DefinirDadosUltimaReducaoZ(kTexto);
    ecf.LimpaComandos();
    // The last COO of this printer is 99; another printer's is higher.
    const char* sql =
        "insert into registro60m (id, idempresa, seriaecf, contador_reducao, coo_final) "
        "values (?, 1, ?, ?, ?)";
    exec(sql, {101, q("SERIE01"), 4, 99});
    exec(sql, {102, q("OUTRA"), 4, 500});
  }

  // The Reducao Z's rows through isql-fb.
  std::vector<std::string> gravado() {
    std::vector<std::string> linhas = isqlLinhas(
        "select m.seriaecf || ' ' || m.caixa || ' cro=' || m.contador_reinicio || ' crz=' || "
        "m.contador_reducao || ' coo=' || m.coo_inicial || '-' || m.coo_final || ' ' || "
        "cast(m.data_movimento as date) || ' ' || cast(m.data_emissao as date) || ' ' || "
        "cast(m.hora_emissao as time) || ' vb=' || cast(m.venda_bruta as numeric(18,2)) || "
        "' gt=' || cast(m.grande_total as numeric(18,2)) || ' ' || m.sincronizado || "
        "m.automatica || ' ' || m.idempresa as L from registro60m m where m.contador_reducao = 5");
    for (const std::string& l : isqlLinhas(
             "select a.aliquota_trib || ' ' || cast(a.totalizador as numeric(18,2)) || ' ' || "
             "a.caixa || ' ' || a.seriaecf || ' ' || a.contador_reinicio || ' ' || "
             "a.contador_reducao || ' ' || cast(a.data_movimento as date) as L "
             "from registro60a a join registro60m m on m.id = a.id_reg60m "
             "where m.contador_reducao = 5 order by a.id")) {
      linhas.push_back(l);
    }
    return linhas;
  }

  static constexpr const char* kTexto =
      "[ECF]\r\nNumCRZ=0005\r\nNumCRO=0002\r\nNumCOO=000150\r\nDataMovimento=14/03/2024\r\n"
      "DataHoraEmissao=15/03/2024 00:05:10\r\n"
      "[Totalizadores]\r\nVendaBruta=1234.56\r\nGrandeTotal=98765.43\r\n"
      "TotalAcrescimos=1.00\r\nTotalAcrescimosISSQN=0.50\r\nTotalAcrescimosOPNF=0.25\r\n"
      "TotalDescontos=3.00\r\nTotalDescontosISSQN=0.10\r\nTotalDescontosOPNF=0.20\r\n"
      "TotalCancelamentos=10.00\r\nTotalCancelamentosISSQN=2.00\r\nTotalCancelamentosOPNF=0.30\r\n"
      "[OutrasICMS]\r\nTotalSubstituicaoTributaria=40.00\r\nTotalNaoTributado=5.50\r\n"
      "TotalIsencao=7.25\r\n"
      "[NaoFiscais]\r\n01_Sangria=30.00\r\n02_Suprimento=100.00\r\n"
      "[Aliquotas]\r\n01T1800=150.00\r\n";  // no 02T0700
};

TEST_F(CapturaReducaoZ, RecordsTheRowAndItsTotalizersOnce) {
  EXPECT_TRUE(dm().GravaDadosUltimaReducaoZ(true));
  EXPECT_THAT(dialogs_.texts(), ElementsAre());
  EXPECT_EQ(testsupport::readFile(pasta_ / "DadosUltimaReducaoZ.ini"), kTexto);
  const std::vector<std::string> primeira = {
      // The first COO follows this printer's highest last COO.
      ("SERIE01 001 cro=2 crz=5 coo=100-150 2024-03-14 2024-03-15 00:05:10.0000 vb=1234.56 "
       "gt=98765.43 NS 1"),
      // The rates by position: 01T1800 read, 02T0700 missing reads 0.
      "1800 150.00 001 SERIE01 2 5 2024-03-14",
      "0700 0.00 001 SERIE01 2 5 2024-03-14",
      // The printer's non-fiscal totals are 0 after the Reducao Z: supply plus withdrawal.
      "OPNF 130.00 001 SERIE01 2 5 2024-03-14",
      "CANC 12.30 001 SERIE01 2 5 2024-03-14",
      "DESC 3.30 001 SERIE01 2 5 2024-03-14",
      "AT 1.75 001 SERIE01 2 5 2024-03-14",
      "F 40.00 001 SERIE01 2 5 2024-03-14",
      "N 5.50 001 SERIE01 2 5 2024-03-14",
      "I 7.25 001 SERIE01 2 5 2024-03-14",
  };
  EXPECT_EQ(gravado(), primeira);
  const std::vector<std::string> registro = fiscal().FiscalECF1.Registro();
  EXPECT_THAT(std::vector<std::string>(registro.begin(), registro.begin() + 3),
              ElementsAre("DadosUltimaReducaoZ", "NumSerie", "NumCDC"));
  EXPECT_THAT(std::vector<std::string>(registro.end() - 3, registro.end()),
              ElementsAre("LerTotaisAliquota", "LerTotaisComprovanteNaoFiscal",
                          "LerTotaisTotalizadoresNaoTributados"));

  // The digests stored match the rows.
  ASSERT_TRUE(dm().Dados_60M(q("SERIE01"), 5));
  EXPECT_EQ(dm().Cds60M.fieldByName(q("MD5REGISTRO")).asString().toStdString(),
            app::CalculaMD5Registro(dm().Cds60M));
  ASSERT_TRUE(dm().Dados_60A(dm().Cds60M.fieldByName(q("ID")).asInteger()));
  for (dm().Cds60A.first(); !dm().Cds60A.eof(); dm().Cds60A.next()) {
    EXPECT_EQ(dm().Cds60A.fieldByName(q("MD5REGISTRO")).asString().toStdString(),
              app::CalculaMD5Registro(dm().Cds60A));
  }

  // Captured again after a supply, not automatic: the row keeps its first COO, and its
  // totalizers are replaced, the printer's non-fiscal total now counting.
  fiscal().FiscalECF1.Suprimento(50, "", "SUPRIMENTO", "DINHEIRO", 0);
  EXPECT_TRUE(dm().GravaDadosUltimaReducaoZ(false));
  std::vector<std::string> segunda = primeira;
  segunda[0].replace(segunda[0].size() - 4, 2, "NN");
  segunda[3] = "OPNF 50.00 001 SERIE01 2 5 2024-03-14";
  EXPECT_EQ(gravado(), segunda);
  EXPECT_EQ(scalar(q("select count(*) from registro60m where contador_reducao = 5")), q("1"));
}

// A rate the printer holds at two positions (18 % as ICMS and as ISSQN) is one totalizer of
// the Reducao Z, the sum of both.
TEST_F(CapturaReducaoZ, ARateHeldTwiceIsOneTotalizer) {
  app::TFiscalECF& ecf = fiscal().FiscalECF1;
  ecf.ProgramaAliquota(18, "S", "");
  ecf.DefinirDadosUltimaReducaoZ(std::string(kTexto) + "03T1800=25.00\r\n");
  EXPECT_TRUE(dm().GravaDadosUltimaReducaoZ(false));
  EXPECT_THAT(dialogs_.texts(), ElementsAre());
  const std::vector<std::string> linhas = gravado();
  EXPECT_THAT(std::vector<std::string>(linhas.begin() + 1, linhas.begin() + 3),
              ElementsAre("1800 175.00 001 SERIE01 2 5 2024-03-14",
                          "0700 0.00 001 SERIE01 2 5 2024-03-14"));
  EXPECT_EQ(linhas.size(), 10u);
}

TEST_F(CapturaReducaoZ, AFailureKeepsNothingOfTheReducaoZ) {
  const struct {
    const char* nome;
    std::vector<const char*> preparo;  // statements before the capture
    std::string falha;                 // the printer command that fails
    std::string texto;                 // the printer's text, when not the usual one
    std::vector<QString> mensagens;
  } casos[] = {
      {"the row cannot be inserted",
       {"create exception e_teste 'registro recusado'",
        "create trigger t_teste for registro60m before insert as begin exception e_teste; end"},
       "",
       "",
       {q("registro recusado"), q("Erro ao inserir registrto 60. Verifique!!!")}},
      {"the fifth totalizer cannot be inserted",
       {"create exception e_teste 'quinto totalizador recusado'",
        "create trigger t_teste for registro60a before insert as begin "
        "if ((select count(*) from registro60a a where a.id_reg60m = new.id_reg60m) >= 4) "
        "then exception e_teste; end"},
       "",
       "",
       {q("quinto totalizador recusado")}},
      {"the printer does not answer its rates", {}, "LerTotaisAliquota", "", {}},
      {"a counter that is not a number", {}, "", "[ECF]\r\nNumCRZ=cinco\r\nNumCOO=1\r\n", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const char* sql : c.preparo)
      exec(sql);
    app::TFiscalECF& ecf = fiscal().FiscalECF1;
    if (!c.falha.empty()) ecf.FalharNaProxima(c.falha, "Impressora não responde");
    ecf.DefinirDadosUltimaReducaoZ(c.texto.empty() ? kTexto : c.texto);
    EXPECT_FALSE(dm().GravaDadosUltimaReducaoZ(false));
    std::vector<QString> mensagens;
    for (const auto& caixa : dialogs_.shown())
      mensagens.push_back(caixa.text);
    ASSERT_EQ(mensagens.size(), c.mensagens.size()) << dialogs_.texts().back().toStdString();
    for (std::size_t i = 0; i < mensagens.size(); ++i)
      EXPECT_THAT(mensagens[i].toStdString(), HasSubstr(c.mensagens[i].toStdString()));
    if (!c.mensagens.empty() && c.mensagens.back().startsWith(q("Erro ao inserir"))) {
      EXPECT_EQ(dialogs_.shown().back().icon, app::MessageIcon::error);
    }
    EXPECT_EQ(scalar(q("select count(*) from registro60m")), q("2"));
    EXPECT_EQ(scalar(q("select count(*) from registro60a")), q("0"));
    if (!c.preparo.empty()) {
      exec("drop trigger t_teste");
      exec("drop exception e_teste");
    }
    dialogs_ = {};
  }
}
