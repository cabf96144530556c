#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <filesystem>
#include <tuple>

#include "app/data/client_dataset.h"
#include "app/data/schema.h"
#include "app/routines/nfe_autorizada.h"
#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscal/sped/efd_icms_ipi.h"
#include "fiscal/sped/efd_icms_ipi_tipos.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using SchemaTest = DatabaseTest;

// Everything the steps define or record, as text: tables and columns with their types,
// generators with their values, and the steps recorded.
QString catalog(app::Database& database) {
  QStringList lines;
  QSqlQuery columns = database.execute(QStringLiteral(
      "select trim(rf.rdb$relation_name), trim(rf.rdb$field_name), f.rdb$field_type, "
      "f.rdb$field_length, f.rdb$field_scale, coalesce(rf.rdb$null_flag, 0) "
      "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
      "where rf.rdb$system_flag = 0 order by 1, 2"));
  while (columns.next()) {
    QStringList row;
    for (int i = 0; i < 6; ++i)
      row << columns.value(i).toString();
    lines << row.join(u' ');
  }
  QSqlQuery generators = database.execute(QStringLiteral(
      "select trim(rdb$generator_name) from rdb$generators where rdb$system_flag = 0 order by 1"));
  QStringList names;
  while (generators.next())
    names << generators.value(0).toString();
  for (const QString& name : names) {
    QSqlQuery value =
        database.execute(QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(name));
    value.next();
    lines << name + u'=' + value.value(0).toString();
  }
  QSqlQuery steps = database.execute(
      QStringLiteral("select NUMERO, ARQUIVO, APLICADO_EM from SCHEMA_PASSO order by NUMERO"));
  while (steps.next()) {
    lines << steps.value(0).toString() + u' ' + steps.value(1).toString() + u' ' +
                 steps.value(2).toString();
  }
  return lines.join(u'\n');
}

TEST_F(SchemaTest, RunningTheStepsAgainChangesNothing) {
  const QString before = catalog(database());
  EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir()), 0);
  EXPECT_EQ(catalog(database()), before);
  EXPECT_GT(before.count(u'\n'), 900);  // the tables really are there
}

TEST_F(SchemaTest, DatabaseAndConnectionUseUtf8) {
  EXPECT_EQ(scalar(QStringLiteral("select trim(rdb$character_set_name) from rdb$database")),
            QStringLiteral("UTF8"));
  EXPECT_EQ(scalar(QStringLiteral(
                "select trim(c.rdb$character_set_name) from mon$attachments a "
                "join rdb$character_sets c on c.rdb$character_set_id = a.mon$character_set_id "
                "where a.mon$attachment_id = current_connection")),
            QStringLiteral("UTF8"));
}

TEST_F(SchemaTest, TablesHaveTheirKeysAndGenerators) {
  const struct {
    const char* table;
    const char* key;
  } tables[] = {
      {"CONTATO", "ID"},
      {"PRODUTOS", "ID"},
      {"PEDIDO", "ID"},
      {"PEDIDO_ITENS", "ID"},
      {"PEDIDO_NFE_VOLUMES", "ID_PEDIDO,NUMITEM"},
      {"CONFIG", "ID_EMPRESA"},
      {"NCM", "CODIGO,EXCECAO"},
      {"CNAE", "SECAO,DIVISAO,GRUPO,CLASSE,SUBCLASSE"},
      {"COD_PAIS", "COD_PAIS"},
      {"CAIXA_MOV", "ID"},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    QSqlQuery key = database().execute(
        QStringLiteral("select list(trim(s.rdb$field_name), ',') from ("
                       "select s.rdb$field_name from rdb$relation_constraints c "
                       "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
                       "where c.rdb$relation_name = ? and c.rdb$constraint_type = 'PRIMARY KEY' "
                       "order by s.rdb$field_position) s"),
        {QString::fromUtf8(t.table)});
    ASSERT_TRUE(key.next());
    EXPECT_EQ(key.value(0).toString(), QString::fromUtf8(t.key));
  }
  for (const char* generator : {"CONTATO_ID", "CAIXA_MOV_ID", "ESTOQUE_ID", "PRODUTO_ALIQUOTA_ID",
                                "NUMPV_ID", "NUMDAV_ID", "USUARIOS_ID", "PEDIDO_ID"}) {
    SCOPED_TRACE(generator);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from rdb$generators where rdb$generator_name = '%1'")
                   .arg(QString::fromUtf8(generator))),
        QStringLiteral("1"));
  }
}

TEST_F(SchemaTest, StartupDataHoldsCompanyOneWithItsConfiguration) {
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from EMPRESA where ID = 1")),
            QStringLiteral("1"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONFIG where ID_EMPRESA = 1")),
            QStringLiteral("1"));
  // The next company gets the next key.
  EXPECT_EQ(scalar(QStringLiteral("select gen_id(EMPRESA_ID, 1) from rdb$database")),
            QStringLiteral("2"));
}

// Whether a note is authorised, or cancelled, is one rule in C++ and in the database: authorised
// 100, or 150 out of time, a purchase also with no status at all; cancelled 101 and 151
// (homologated in time or out of it), 135 and 155 (the event registered, in time or out of it)
// and 128, the event batch's status that earlier versions wrote on a cancelled order.
TEST_F(SchemaTest, AuthorisedAndCancelledNoteRulesAreTheSameInCodeAndDatabase) {
  const struct {
    const char* status;  // null: the column is null
    bool autorizada;
    bool autorizadaOuSemStatus;
    bool cancelada;
  } casos[] = {
      {"100", true, true, false},   {"150", true, true, false},   {"150 ", true, true, false},
      {"101", false, false, true},  {"135", false, false, true},  {"151", false, false, true},
      {"155", false, false, true},  {"128", false, false, true},  {" 101", false, false, true},
      {"136", false, false, false}, {"110", false, false, false}, {"301", false, false, false},
      {"", false, true, false},     {"   ", false, true, false},  {nullptr, false, true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.status == nullptr ? "null" : c.status);
    const QString status = c.status == nullptr ? QString() : QString::fromUtf8(c.status);
    EXPECT_EQ(app::nfeAutorizada(status), c.autorizada);
    EXPECT_EQ(app::nfeAutorizadaOuSemStatus(status), c.autorizadaOuSemStatus);
    EXPECT_EQ(app::nfeCancelada(status), c.cancelada);
    EXPECT_EQ(app::nfeCancelada(status.trimmed().toInt()), c.cancelada);
    const QVariant valor = c.status == nullptr ? QVariant() : QVariant(status);
    QSqlQuery banco = database().execute(
        QStringLiteral("select iif(%1, 1, 0), iif(%2, 1, 0), iif(%3, 1, 0) from rdb$database")
            .arg(app::sqlNfeAutorizada(QStringLiteral("cast(? as char(4))")),
                 app::sqlNfeAutorizadaOuSemStatus(QStringLiteral("cast(? as char(4))")),
                 app::sqlNfeCancelada(QStringLiteral("cast(? as char(4))"))),
        {valor, valor, valor});
    ASSERT_TRUE(banco.next());
    EXPECT_EQ(banco.value(0).toInt() == 1, c.autorizada);
    EXPECT_EQ(banco.value(1).toInt() == 1, c.autorizadaOuSemStatus);
    EXPECT_EQ(banco.value(2).toInt() == 1, c.cancelada);
  }
}

// The reference tables of every database: the states, the IBGE municipalities (each of a state
// whose code begins its own, with the state's abbreviation) and the CFOP table.
TEST_F(SchemaTest, ReferenceTablesHoldEveryStateMunicipalityAndCfop) {
  const struct {
    const char* what;
    const char* sql;
    const char* expected;
  } cases[] = {
      {"states", "select count(*) from COD_UF_IBGE where UF <> 'EX'", "27"},
      {"abroad, for the rates of a sale abroad",
       "select CODIGO || ' ' || DESCRICAO from COD_UF_IBGE where UF = 'EX'", "99 EXTERIOR"},
      {"municipalities", "select count(*) from COD_MUN_IBGE", "5571"},
      {"municipality codes once each",
       "select count(distinct COD_UF || COD_MUNICIPIO) from COD_MUN_IBGE", "5571"},
      {"municipalities of an unknown state",
       "select count(*) from COD_MUN_IBGE m where not exists (select 1 from COD_UF_IBGE u "
       "where u.CODIGO = m.COD_UF and u.UF = m.UF_SIGLA)",
       "0"},
      {"São Paulo",
       "select MUNICIPIO || '/' || UF_SIGLA from COD_MUN_IBGE where COD_UF = '35' "
       "and COD_MUNICIPIO = '50308'",
       "SÃO PAULO/SP"},
      {"a name with an apostrophe",
       "select MUNICIPIO from COD_MUN_IBGE where COD_UF = '11' and "
       "COD_MUNICIPIO = '00015'",
       "ALTA FLORESTA D'OESTE"},
      {"the only municipality of the Federal District",
       "select list(COD_UF || COD_MUNICIPIO) from COD_MUN_IBGE where UF_SIGLA = 'DF'", "5300108"},
      {"São Paulo's municipalities", "select count(*) from COD_MUN_IBGE where UF_SIGLA = 'SP'",
       "645"},
      {"CFOP", "select count(*) from CFOP", "619"},
      {"a sale", "select CFNOME from CFOP where CFCOD = '5102'",
       "Venda de mercadoria adquirida ou recebida de terceiros, ou qualquer venda de mercadoria "
       "efetuada pelo MEI com exceção das saídas classificadas nos códigos 5.501, 5.502, 5.504 "
       "e 5.505"},
      {"no heading codes", "select count(*) from CFOP where CFCOD in ('5000', '5100', '6150')",
       "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scalar(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected));
  }
}

// A database with own notes from before the emission column: the step fills each keyed order's
// emission from its stored note (bounded by the key's month without one), and stamps again the
// record digest of the orders whose digest agreed with them, leaving a tampered one as it was.
TEST_F(SchemaTest, EmissionStepFillsTheNotesOfAnOldDatabaseAndKeepsTheirDigests) {
  const char* pedido =
      "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, DATA_ENTREGA, "
      "STATUS_NFE, CANCELADO, NUMERO_DOC, CHAVE_NFE) values (?, 1, 1, 1, 1, ?, '100', 'N', ?, ?)";
  const struct {
    int id;
    const char* entrega;
    const char* chave;
    const char* dhEmi;  // null: no stored note
    bool adulterado;    // its digest no longer agrees with it
    const char* emissao;
  } casos[] = {
      {21, "2026-04-01 00:10", "35260311222333000181550010000000211000000210",
       "2026-03-31T23:59:00-03:00", false, "2026-03-31 23:59:00"},
      {22, "2026-04-05 08:00", "35260311222333000181550010000000221000000220", nullptr, false,
       "2026-03-31 00:00:00"},
      {23, "2026-03-20 10:00", "35260311222333000181550010000000231000000230",
       "2026-03-20T10:00:00-03:00", true, "2026-03-20 10:00:00"},
  };
  app::DataSetTriplet linha(database(), QStringLiteral("select * from PEDIDO where ID = :pID"));
  const auto digestoAtual = [&](int id) {
    linha.Qry.params().setValue(QStringLiteral("pID"), id);
    linha.reopen();
    return QString::fromStdString(app::CalculaMD5Registro(linha.Cds));
  };
  for (const auto& c : casos) {
    const QString chave = QString::fromUtf8(c.chave);
    database().execute(QString::fromUtf8(pedido),
                       {c.id, QString::fromUtf8(c.entrega), QString::number(c.id), chave});
    if (c.dhEmi != nullptr) {
      database().execute(
          QStringLiteral("insert into NFE_XML (CHAVE_NFE, ARQUIVO_XML) values (?, ?)"),
          {QStringLiteral("NFe") + chave,
           QStringLiteral("<NFe><infNFe><ide><dhEmi>%1</dhEmi></ide></infNFe></NFe>")
               .arg(QString::fromUtf8(c.dhEmi))});
    }
    database().execute(QStringLiteral("update PEDIDO set MD5REGISTRO = ? where ID = ?"),
                       {c.adulterado ? QStringLiteral("0") : digestoAtual(c.id), c.id});
  }
  testsupport::TempDir steps;
  std::filesystem::copy_file(app::defaultSchemaDir() / "495_documentos_no_mes_de_emissao.sql",
                             steps / "495_documentos_no_mes_de_emissao.sql");
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 495"));
  EXPECT_EQ(app::applySchema(database(), steps.path(), nullptr, app::CalculaMD5Registro), 1);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(scalar(QStringLiteral("select DATA_EMISSAO_NFE from PEDIDO where ID = %1").arg(c.id)),
              QString::fromUtf8(c.emissao));
    const QString guardado =
        scalar(QStringLiteral("select MD5REGISTRO from PEDIDO where ID = %1").arg(c.id));
    if (c.adulterado) {
      EXPECT_EQ(guardado, QStringLiteral("0"));
    } else {
      EXPECT_EQ(guardado, digestoAtual(c.id));
    }
  }
}

// The reference step merges into a database that already had some rows of its own.
TEST_F(SchemaTest, ReferenceStepKeepsTheRowsADatabaseAlreadyHad) {
  testsupport::TempDir steps;
  std::filesystem::copy_file(app::defaultSchemaDir() / "200_tabelas_ibge_cfop.sql",
                             steps / "200_tabelas_ibge_cfop.sql");
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 200"));
  database().execute(QStringLiteral("drop index IDX_COD_MUN_IBGE_MUNICIPIO"));
  database().execute(QStringLiteral("drop index IDX_COD_MUN_IBGE_UF_SIGLA"));
  database().execute(QStringLiteral("delete from COD_MUN_IBGE where COD_UF = '35'"));
  database().execute(
      QStringLiteral("update CFOP set CFNOME = 'VENDA (NOME DA EMPRESA)' where CFCOD = '5102'"));
  EXPECT_EQ(app::applySchema(database(), steps.path()), 1);
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from COD_MUN_IBGE")), QStringLiteral("5571"));
  EXPECT_EQ(scalar(QStringLiteral("select CFNOME from CFOP where CFCOD = '5102'")),
            QStringLiteral("VENDA (NOME DA EMPRESA)"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from COD_UF_IBGE where UF <> 'EX'")),
            QStringLiteral("27"));
}

// The "A PRAZO" method an earlier version put in a new database as cash becomes a carnê, so its
// notes keep saying store credit; a method the shop edited keeps what it holds.
TEST_F(SchemaTest, TheNewDatabasesCreditMethodBecomesACarne) {
  testsupport::TempDir steps;
  std::filesystem::copy_file(app::defaultSchemaDir() / "745_forma_a_prazo_do_banco_novo.sql",
                             steps / "745_forma_a_prazo_do_banco_novo.sql");
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 745"));
  const char* forma =
      "insert into FORMA_PAGTO (ID, DESCRICAO, TIPO_PAGTO, TIPO_DOCUMENTO, GERAR_CONTA, ATIVO, "
      "FORMA_PAGTO, QUANT_PAGTOS) values (?, ?, 1, 0, 'S', 'T', ?, ?)";
  database().execute(QString::fromUtf8(forma),
                     {2, QStringLiteral("A PRAZO"), QStringLiteral("30/60/90"), 3});
  database().execute(QString::fromUtf8(forma),
                     {3, QStringLiteral("A PRAZO 2X"), QStringLiteral("30/60"), 2});
  EXPECT_EQ(app::applySchema(database(), steps.path()), 1);
  EXPECT_EQ(scalar(QStringLiteral("select TIPO_DOCUMENTO from FORMA_PAGTO where ID = 2")),
            QStringLiteral("4"));
  EXPECT_EQ(scalar(QStringLiteral("select TIPO_DOCUMENTO from FORMA_PAGTO where ID = 3")),
            QStringLiteral("0"));
}

// A database that holds some indexes of the lookups from later steps (as one made before the
// index step came does) gets the step: the missing indexes made, the ones it holds kept.
TEST_F(SchemaTest, IndexStepKeepsTheIndexesADatabaseAlreadyHad) {
  testsupport::TempDir steps;
  std::filesystem::copy_file(app::defaultSchemaDir() / "210_indices_consultas.sql",
                             steps / "210_indices_consultas.sql");
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 210"));
  database().execute(QStringLiteral("drop index IX_PEDIDO_CHAVE_NFE"));
  database().execute(QStringLiteral("drop index IX_USUARIOS_USUARIO_UPPER"));
  EXPECT_EQ(app::applySchema(database(), steps.path()), 1);
  for (const char* index : {"IX_PEDIDO_CHAVE_NFE", "IX_USUARIOS_USUARIO_UPPER",
                            "IX_PEDIDO_ITENS_IDPEDIDO", "IX_PEDIDO_ENTREGA"}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from rdb$indices where rdb$index_name = '%1'")
                         .arg(QString::fromUtf8(index))),
              QStringLiteral("1"));
  }
}

// A database that holds copies of an imported document (as two terminals importing one file at
// once left them before the keys) gets the key step: the later copies set aside whole and named,
// the first kept, the other documents untouched, then the keys refuse a new copy.
TEST_F(SchemaTest, KeyStepSetsTheLaterCopiesAsideAndNamesThem) {
  for (const char* sql : {
           "drop index UX_PEDIDO_DAV",
           "drop index UX_PEDIDO_CUPOM",
           "alter table REGISTRO60M drop constraint UQ_REGISTRO60M_REDUCAO",
           "alter table REGISTRO60A drop constraint UQ_REGISTRO60A_TOTALIZADOR",
           "delete from SCHEMA_PASSO where NUMERO = 451",
       }) {
    database().execute(QString::fromUtf8(sql));
  }
  const char* pedido =
      "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, COO, "
      "NUMSERIEECF) values (?, 1, 1, 1, ?, ?, ?, ?)";
  const struct {
    int id;
    int empresa;
    const char* dav;
    int coo;
    const char* serie;
  } pedidos[] = {
      {1, 1, "0000000101", 0, nullptr},  // kept
      {2, 1, "0000000101", 0, nullptr},  // a copy of 1, with an item and a payment
      {3, 2, "0000000101", 0, nullptr},  // the same number in another company
      {4, 1, "", 0, nullptr},            // no DAV number, twice
      {5, 1, "", 0, nullptr},
      {6, 1, nullptr, 118, "SERIE01"},  // coupon 118 of SERIE01, kept
      {7, 1, nullptr, 118, "SERIE01"},  // its copy
      {8, 1, nullptr, 118, "SERIE02"},  // another printer's coupon 118
  };
  for (const auto& p : pedidos) {
    const auto texto = [](const char* valor) {
      return valor == nullptr ? QVariant(QMetaType(QMetaType::QString))
                              : QVariant(QString::fromUtf8(valor));
    };
    database().execute(QString::fromUtf8(pedido),
                       {p.id, p.empresa, texto(p.dav), p.coo, texto(p.serie)});
  }
  for (const char* sql : {
           "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO) values (21, 2, 7, "
           "'ITEM DA COPIA')",
           "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO) values (11, 1, 7)",
           "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VINCULAR) values (22, 2, "
           "1, 'N')",
           "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO) values (71, 7, 7)",
           // CRZ 15 of SERIE01 on 01/03/2024 twice; CRZ 15 on another day is another row.
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO) "
           "values (10, 1, 'SERIE01', 15, '2024-03-01')",
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO) "
           "values (11, 1, 'SERIE01', 15, '2024-03-01')",
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO) "
           "values (12, 1, 'SERIE01', 15, '2024-03-02')",
           // Totalizer 01T1800 of Reducao Z 10 twice; 11's goes with it.
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (100, 10, "
           "'01T1800', 300)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (101, 10, "
           "'01T1800', 300)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (102, 10, "
           "'F1', 100.75)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (110, 11, "
           "'01T1800', 300)",
       }) {
    database().execute(QString::fromUtf8(sql));
  }
  testsupport::TempDir steps;
  std::filesystem::copy_file(app::defaultSchemaDir() / "451_chaves_importacao.sql",
                             steps / "451_chaves_importacao.sql");

  std::vector<QString> separados;
  EXPECT_EQ(app::applySchema(database(), steps.path(), &separados), 1);
  EXPECT_THAT(
      separados,
      ::testing::ElementsAre(
          QStringLiteral("PEDIDO_ITENS 21: item do pedido 2, posto de lado com ele"),
          QStringLiteral("PEDIDO_FORMAPAG 22: pagamento do pedido 2, posto de lado com ele"),
          QStringLiteral("PEDIDO 2: DAV 0000000101 da empresa 1 repetido: fica o pedido 1"),
          QStringLiteral("PEDIDO_ITENS 71: item do pedido 7, posto de lado com ele"),
          QStringLiteral("PEDIDO 7: cupom COO 118 do ECF SERIE01 da empresa 1 repetido: fica o "
                         "pedido 6"),
          QStringLiteral("REGISTRO60A 110: totalizador da Redução Z 11, posto de lado com ela"),
          QStringLiteral("REGISTRO60M 11: Redução Z CRZ 15 do ECF SERIE01 de 2024-03-01 "
                         "repetida: fica a Redução Z 10"),
          QStringLiteral("REGISTRO60A 101: totalizador 01T1800 da Redução Z 10 repetido: fica o "
                         "totalizador 100")));
  const struct {
    const char* what;
    const char* sql;
    const char* expected;
  } rows[] = {
      {"orders left", "select list(ID, ',') from (select ID from PEDIDO order by ID)",
       "1,3,4,5,6,8"},
      {"items left", "select list(ID, ',') from (select ID from PEDIDO_ITENS order by ID)", "11"},
      {"payments left", "select count(*) from PEDIDO_FORMAPAG", "0"},
      {"Reducoes Z left", "select list(ID, ',') from (select ID from REGISTRO60M order by ID)",
       "10,12"},
      {"totalizers left", "select list(ID, ',') from (select ID from REGISTRO60A order by ID)",
       "100,102"},
      // The copy whole: every column that had a value, in the table's order; the one kept.
      {"the order set aside",
       "select ID_MANTIDO || ' ' || replace(cast(CONTEUDO as varchar(8000)), ascii_char(10), ' ') "
       "from REGISTRO_SEPARADO where TABELA = 'PEDIDO' and ID_REGISTRO = 2",
       "1 ID=2 IDCLIENTE=1 ID_VENDEDOR=1 ID_CLASSIFICACAO=1 COO=0 IDEMPRESA=1 NUMDAV=0000000101 "},
      {"its item",
       "select cast(CONTEUDO as varchar(8000)) from REGISTRO_SEPARADO where TABELA = "
       "'PEDIDO_ITENS' and ID_REGISTRO = 21",
       "ID=21\nIDPEDIDO=2\nIDPRODUTO=7\nDESCRICAO=ITEM DA COPIA\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(scalar(QString::fromUtf8(r.sql)), QString::fromUtf8(r.expected));
  }

  // The keys refuse a new copy of each document.
  for (const char* sql : {
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV) "
           "values (50, 1, 1, 1, 1, '0000000101')",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, COO, "
           "NUMSERIEECF) values (51, 1, 1, 1, 1, 118, 'SERIE01')",
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO) "
           "values (52, 1, 'SERIE01', 15, '2024-03-01')",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB) values (53, 10, 'F1')",
       }) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(database().execute(QString::fromUtf8(sql)), app::EDatabaseConflict);
  }
}

// A database made before the key step (451) and the step that mends it (452), holding copies of
// imported documents.
class CopyStepFixture : public DatabaseTest {
 protected:
  // The database as it was before the key step: its keys and the mending step's objects gone.
  void undoKeySteps() {
    for (const char* sql : {
             "drop index UX_PEDIDO_DAV",
             "drop index UX_PEDIDO_CUPOM",
             "alter table PEDIDO drop NUMERO_REPETIDO",
             "alter table REGISTRO60M drop constraint UQ_REGISTRO60M_REDUCAO",
             "alter table REGISTRO60A drop constraint UQ_REGISTRO60A_TOTALIZADOR",
             "drop index IX_CHEQUES_ID_PEDIDO",
             "drop index IX_NFE_ENVIO_ID_PEDIDO",
             "drop index IX_NFE_EVENTO_ENVIO_ID_PEDIDO",
             "drop procedure DEVOLVE_PEDIDO_REPETIDO",
             "drop function VALOR_SEPARADO",
             "drop procedure SEPARA_LINHAS",
             "drop function TEXTO_REGISTRO",
             "drop procedure CAMPOS_SEPARADOS",
             "drop exception E_REGISTRO_SEPARADO",
             "delete from SCHEMA_PASSO where NUMERO in (451, 452, 490, 510, 511, 512, 513, 520)",
         }) {
      database().execute(QString::fromUtf8(sql));
    }
  }

  // Every column of the rows of `sql`, as text.
  QString rowsOf(const QString& sql) {
    QSqlQuery query = database().execute(sql);
    const int count = query.record().count();
    QStringList rows;
    while (query.next()) {
      QStringList columns;
      for (int i = 0; i < count; ++i)
        columns << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
      rows << columns.join(u'|');
    }
    return rows.join(u'\n');
  }

  // The record digest of a totalizer as the program computes it.
  std::string digestOf(int id) {
    app::DataSetTriplet row(database(),
                            QStringLiteral("select * from REGISTRO60A where ID = :pID"));
    row.Qry.params().setValue(QStringLiteral("pID"), id);
    EXPECT_TRUE(row.reopen());
    return app::CalculaMD5Registro(row.Cds);
  }

  std::filesystem::path stepsDir(std::initializer_list<const char*> names) {
    for (const char* name : names)
      std::filesystem::copy_file(app::defaultSchemaDir() / name, steps_ / name);
    return steps_.path();
  }

  testsupport::TempDir steps_;
};

// Upgraded through both steps, run in one go or with 451 already run before: the copy of an order
// that carries the authorised note is the one kept, whole; what refers to a copy set aside is set
// aside with it (its own contents) or passes to the order kept (what records the sale); the
// totalizers of one code in one Reducao Z are added into the row kept, its record digest stamped
// again only where it agreed before; every row set aside is named.
class CopyStepTest : public CopyStepFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyStepTest, KeepsEveryNoteAmountAndLink) {
  const bool keyStepRanBefore = GetParam();
  undoKeySteps();
  for (const char* sql : {
           // DAV 201 three times: 20 kept by the key step, not finalised; 21 finalised with its
           // note authorised, its receivables, cash movement, cheque, volumes, composition and
           // send rows; 22 finalised without a note, with receivables, cash and its own rows.
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
           "CONFIRMADA, VALOR_TOTAL) values (20, 1, 1, 1, 1, '0000000201', 'N', 150.5)",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
           "CONFIRMADA, VALOR_TOTAL, CHAVE_NFE, STATUS_NFE, PROTOCOLO_NFE, DATA_PEDIDO, OBSNFE_1, "
           "CLIENTE, MARGEM_VENDA, MD5REGISTRO) values (21, 1, 1, 1, 1, '0000000201', 'S', 150.5, "
           "'35240311222333000181550010000002011000002017', '100', '135240000012345', "
           "'2024-03-05 14:30:15', 'ENTREGAR DE MANHÃ' || ascii_char(10) || 'CLIENTE=LIGAR ANTES', "
           "'BAR D''AGUA', 0.1, 'ABCDEF0123456789ABCDEF0123456789')",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
           "CONFIRMADA, VALOR_TOTAL) values (22, 1, 1, 1, 1, '0000000201', 'S', 150.5)",
           "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO) values (2001, 20, 7, "
           "'ITEM')",
           "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VINCULAR, VALOR) values "
           "(2002, 20, 1, 'N', 150.5)",
           "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO, VALOR_TOTAL) values "
           "(2101, 21, 7, 'ITEM DA NOTA', 150.5)",
           "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VINCULAR, VALOR) values "
           "(2102, 21, 2, 'N', 150.5)",
           "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO) values (2201, 22, 7)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA) values "
           "(2111, 1, 1, 21, 1, 75.25)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA) values "
           "(2112, 1, 1, 21, 2, 75.25)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA) values "
           "(2211, 1, 1, 22, 1, 150.5)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR) values "
           "(2021, 1, 1, 20, 'C', 20)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR) values "
           "(2121, 1, 1, 21, 'C', 10)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR) values "
           "(2221, 2, 1, 22, 'C', 30)",
           "insert into CHEQUES (ID, ID_PEDIDO, NUM_CHEQUE, VALOR) values (2131, 21, '000101', 50)",
           "insert into CHEQUES (ID, ID_PEDIDO, NUM_CHEQUE, VALOR) values (2231, 22, '000102', 60)",
           "insert into PEDIDO_NFE_VOLUMES (ID_PEDIDO, NUMITEM, QUANTIDADE, DESCRICAO, "
           "PESO_LIQUIDO, PESO_BRUTO) values (20, 1, 1, 'CAIXA', 1, 1.2)",
           "insert into PEDIDO_NFE_VOLUMES (ID_PEDIDO, NUMITEM, QUANTIDADE, DESCRICAO, "
           "PESO_LIQUIDO, PESO_BRUTO) values (21, 1, 2, 'CAIXA', 2, 2.5)",
           "insert into PEDIDO_NFE_VOLUMES (ID_PEDIDO, NUMITEM, QUANTIDADE, DESCRICAO, "
           "PESO_LIQUIDO, PESO_BRUTO) values (21, 2, 1, 'FARDO', 3, 3.5)",
           "insert into PEDIDO_NFE_VOLUMES (ID_PEDIDO, NUMITEM, QUANTIDADE, DESCRICAO, "
           "PESO_LIQUIDO, PESO_BRUTO) values (22, 1, 1, 'CAIXA', 1, 1.2)",
           "insert into PEDIDO_COMPOSICAO_ITEM (ID, ID_PEDIDO, ID_ITEMPEDIDO, VALOR_M2) values "
           "(2141, 21, 2101, 12.5)",
           "insert into PEDIDO_COMPOSICAO_ITEM (ID, ID_PEDIDO, ID_ITEMPEDIDO, VALOR_M2) values "
           "(2241, 22, 2201, 12.5)",
           "insert into NFE_ENVIO (CHAVE_NFE, ID_PEDIDO, NUM_LOTE, DATA_ENVIO, CONCLUIDO) values "
           "('35240311222333000181550010000002011000002017', 21, '7', '2024-03-05 14:31:00', 'S')",
           "insert into NFE_EVENTO_ENVIO (CHAVE_NFE, TP_EVENTO, N_SEQ_EVENTO, ID_PEDIDO, NUM_LOTE, "
           "DATA_ENVIO, XML, CONCLUIDO) values ('35240311222333000181550010000002011000002017', "
           "'110110', 1, 21, 8, '2024-03-06 09:00:00', '<envEvento/>', 'S')",
           // Coupon 300 of SERIE01 twice, neither with a note: 30 kept, finalised, without
           // receivables; its copy 31's receivable passes to it, its volume goes aside.
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, COO, "
           "NUMSERIEECF, CONFIRMADA) values (30, 1, 1, 1, 1, 300, 'SERIE01', 'S')",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, COO, "
           "NUMSERIEECF, CONFIRMADA) values (31, 1, 1, 1, 1, 300, 'SERIE01', 'S')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA) values "
           "(3111, 1, 1, 31, 1, 40)",
           "insert into PEDIDO_NFE_VOLUMES (ID_PEDIDO, NUMITEM, QUANTIDADE, DESCRICAO, "
           "PESO_LIQUIDO, PESO_BRUTO) values (31, 1, 1, 'SACO', 5, 5)",
           // Empty keys: no DAV and no coupon, twice each, are no copies; coupon 500 of no printer
           // twice is.
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA) values "
           "(40, 1, 1, 1, 1)",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA) values "
           "(41, 1, 1, 1, 1)",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
           "COO) values (44, 1, 1, 1, 1, '', 0)",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
           "COO) values (45, 1, 1, 1, 1, '', 0)",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, COO) "
           "values (42, 1, 1, 1, 1, 500)",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, COO) "
           "values (43, 1, 1, 1, 1, 500)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR) values "
           "(4321, 1, 1, 43, 'C', 5)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR) values "
           "(4021, 1, 1, 40, 'C', 7)",
           // Reducao Z 10 twice (11 goes aside with its totalizer), one without serial twice.
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO) "
           "values (10, 1, 'SERIE01', 15, '2024-03-01')",
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO) "
           "values (11, 1, 'SERIE01', 15, '2024-03-01')",
           "insert into REGISTRO60M (ID, IDEMPRESA, CONTADOR_REDUCAO, DATA_MOVIMENTO) values "
           "(12, 1, 16, '2024-03-02')",
           "insert into REGISTRO60M (ID, IDEMPRESA, CONTADOR_REDUCAO, DATA_MOVIMENTO) values "
           "(13, 1, 16, '2024-03-02')",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (110, 11, "
           "'1800', 300.1)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (130, 13, "
           "'F', 9)",
           // The totalizers of Reducao Z 10: 1800 at two positions of the printer, a code without
           // name twice, a code twice with one amount missing each way.
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR, SERIAECF, "
           "DATA_MOVIMENTO, CONTADOR_REDUCAO) values (100, 10, '1800', 300.1, 'SERIE01', "
           "'2024-03-01', 15)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (101, 10, "
           "'1800', 200.05)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (102, 10, "
           "'F', 100.75)",
           "insert into REGISTRO60A (ID, ID_REG60M, TOTALIZADOR, MD5REGISTRO) values (103, 10, "
           "5, 'ALTERADO FORA DO PROGRAMA')",
           "insert into REGISTRO60A (ID, ID_REG60M, TOTALIZADOR) values (104, 10, 7)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB) values (105, 10, 'I')",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (106, 10, "
           "'I', 3.5)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (107, 10, "
           "'N', 2)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB) values (108, 10, 'N')",
       }) {
    SCOPED_TRACE(sql);
    database().execute(QString::fromUtf8(sql));
  }
  const std::string digestBefore = digestOf(100);
  database().execute(QStringLiteral("update REGISTRO60A set MD5REGISTRO = ? where ID = 100"),
                     {QString::fromStdString(digestBefore)});
  const auto wholeRows = [&] {
    return rowsOf(QStringLiteral("select * from PEDIDO where ID = 21")) + u'\n' +
           rowsOf(QStringLiteral("select * from PEDIDO_ITENS where ID = 2101")) + u'\n' +
           rowsOf(QStringLiteral("select * from PEDIDO_FORMAPAG where ID = 2102"));
  };
  const QString noteOrderBefore = wholeRows();

  std::vector<QString> separados;
  if (keyStepRanBefore) {
    EXPECT_EQ(app::applySchema(database(), stepsDir({"451_chaves_importacao.sql"})), 1);
    // Without the record digest the mending step changes nothing.
    std::filesystem::copy_file(app::defaultSchemaDir() / "452_copias_importacao.sql",
                               steps_ / "452_copias_importacao.sql");
    EXPECT_THROW(app::applySchema(database(), steps_.path()), app::EDatabaseError);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from SCHEMA_PASSO where NUMERO = 452")),
              QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("select TOTALIZADOR from REGISTRO60A where ID = 100")),
              QStringLiteral("300.1"));
    EXPECT_EQ(app::applySchema(database(), steps_.path(), &separados, app::CalculaMD5Registro), 1);
  } else {
    EXPECT_EQ(app::applySchema(database(),
                               stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql"}),
                               &separados, app::CalculaMD5Registro),
              2);
  }

  // Each row set aside named once, as it stands at the end; those the key step set aside in a
  // start that did not name them, too.
  std::vector<QString> expected;
  {
    for (const char* name : {
             "PEDIDO_ITENS 2201: item do pedido 22, posto de lado com ele",
             "PEDIDO 31: cupom COO 300 do ECF SERIE01 da empresa 1 repetido: fica o pedido 30",
             "PEDIDO 43: cupom COO 500 do ECF  da empresa 1 repetido: fica o pedido 42",
             "REGISTRO60A 130: totalizador da Redução Z 13, posto de lado com ela",
             "REGISTRO60M 13: Redução Z CRZ 16 do ECF  de 2024-03-02 repetida: fica a Redução Z "
             "12",
             "REGISTRO60A 110: totalizador da Redução Z 11, posto de lado com ela",
             "REGISTRO60M 11: Redução Z CRZ 15 do ECF SERIE01 de 2024-03-01 repetida: fica a "
             "Redução Z 10",
         })
      expected.push_back(QString::fromUtf8(name));
  }
  for (const char* name : {
           "PEDIDO 22: DAV 0000000201 da empresa 1 repetido: fica o pedido 21, que tem a NF-e "
           "autorizada",
           "REGISTRO60A 104: totalizador sem código da Redução Z 10 repetido: somado ao "
           "totalizador 103",
           "REGISTRO60A 101: totalizador 1800 da Redução Z 10 repetido: somado ao totalizador 100",
           "REGISTRO60A 106: totalizador I da Redução Z 10 repetido: somado ao totalizador 105",
           "REGISTRO60A 108: totalizador N da Redução Z 10 repetido: somado ao totalizador 107",
           "PEDIDO_ITENS 2001: item do pedido 20, posto de lado com ele",
           "PEDIDO_FORMAPAG 2002: pagamento do pedido 20, posto de lado com ele",
           "PEDIDO 20: DAV 0000000201 da empresa 1 repetido: fica o pedido 21, que tem a NF-e "
           "autorizada",
           "PEDIDO_NFE_VOLUMES 20: volume 1 do pedido 20, posto de lado com ele",
           "PEDIDO_COMPOSICAO_ITEM 2241: composição do item 2201 do pedido 22, posta de lado com "
           "ele",
           "PEDIDO_NFE_VOLUMES 22: volume 1 do pedido 22, posto de lado com ele",
           "CONTAS 2211: conta do pedido 22, posta de lado com ele: o pedido 21 tem as suas",
           "PEDIDO_NFE_VOLUMES 31: volume 1 do pedido 31, posto de lado com ele",
       })
    expected.push_back(QString::fromUtf8(name));
  EXPECT_THAT(separados, ::testing::ElementsAreArray(expected));

  // The order with the note back whole, as it was; every link to the copies set aside settled.
  EXPECT_EQ(wholeRows(), noteOrderBefore);
  const struct {
    const char* what;
    const char* sql;
    const char* rows;
  } cases[] = {
      {"orders", "select ID from PEDIDO where ID between 20 and 45 order by ID",
       "21\n30\n40\n41\n42\n44\n45"},
      {"items", "select ID, IDPEDIDO from PEDIDO_ITENS where ID > 2000 order by ID", "2101|21"},
      {"payments", "select ID, IDPEDIDO, VALOR from PEDIDO_FORMAPAG where ID > 2000 order by ID",
       "2102|21|150.5"},
      {"receivables", "select ID, IDPEDIDO, VALOR_CONTA from CONTAS where ID > 2000 order by ID",
       "2111|21|75.25\n2112|21|75.25\n3111|30|40"},
      {"cash movements",
       "select ID, ID_CAIXA, IDPEDIDO, VALOR from CAIXA_MOV where ID > 2000 "
       "order by ID",
       "2021|1|21|20\n2121|1|21|10\n2221|2|21|30\n4021|1|40|7\n4321|1|42|5"},
      {"cheques", "select ID, ID_PEDIDO, VALOR from CHEQUES where ID > 2000 order by ID",
       "2131|21|50\n2231|21|60"},
      {"volumes", "select ID_PEDIDO, NUMITEM, DESCRICAO from PEDIDO_NFE_VOLUMES order by 1, 2",
       "21|1|CAIXA\n21|2|FARDO"},
      {"composition", "select ID, ID_PEDIDO, ID_ITEMPEDIDO from PEDIDO_COMPOSICAO_ITEM",
       "2141|21|2101"},
      {"send journal", "select ID_PEDIDO, NUM_LOTE from NFE_ENVIO", "21|7"},
      {"event journal", "select ID_PEDIDO, TP_EVENTO from NFE_EVENTO_ENVIO", "21|110110"},
      {"Reducoes Z", "select ID from REGISTRO60M order by ID", "10\n12"},
      {"totalizers",
       "select ID, ALIQUOTA_TRIB, cast(cast(TOTALIZADOR as numeric(18, 2)) as varchar(20)) from "
       "REGISTRO60A order by ID",
       "100|1800|500.15\n102|F|100.75\n103|<null>|12.00\n105|I|3.50\n107|N|2.00"},
      // Every row set aside: by step, table and row, with the row kept in its place.
      {"set aside",
       "select PASSO, TABELA, ID_REGISTRO, coalesce(ID_MANTIDO, 0) from REGISTRO_SEPARADO "
       "order by PASSO, TABELA, ID_REGISTRO",
       "451|PEDIDO|31|30\n451|PEDIDO|43|42\n451|PEDIDO_ITENS|2201|0\n451|REGISTRO60A|110|0\n"
       "451|REGISTRO60A|130|0\n451|REGISTRO60M|11|10\n451|REGISTRO60M|13|12\n"
       "452|CONTAS|2211|0\n452|PEDIDO|20|21\n452|PEDIDO|22|21\n452|PEDIDO_COMPOSICAO_ITEM|2241|0\n"
       "452|PEDIDO_FORMAPAG|2002|0\n452|PEDIDO_ITENS|2001|0\n452|PEDIDO_NFE_VOLUMES|20|0\n"
       "452|PEDIDO_NFE_VOLUMES|22|0\n452|PEDIDO_NFE_VOLUMES|31|0\n452|REGISTRO60A|101|100\n"
       "452|REGISTRO60A|104|103\n452|REGISTRO60A|106|105\n452|REGISTRO60A|108|107"},
      // A row without an ID of its own, whole.
      {"a volume set aside",
       "select replace(cast(CONTEUDO as varchar(8000)), ascii_char(10), ' ') from "
       "REGISTRO_SEPARADO where TABELA = 'PEDIDO_NFE_VOLUMES' and ID_REGISTRO = 22",
       "ID_PEDIDO=22 NUMITEM=1 QUANTIDADE=1 DESCRICAO=CAIXA PESO_LIQUIDO=1.000 PESO_BRUTO=1.200 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rowsOf(QString::fromUtf8(c.sql)), QString::fromUtf8(c.rows));
  }

  // The summed totalizer agrees with its digest again; one changed outside the program does not.
  const QString stamped =
      scalar(QStringLiteral("select MD5REGISTRO from REGISTRO60A where ID = 100"));
  EXPECT_EQ(stamped.toStdString(), digestOf(100));
  EXPECT_NE(stamped.toStdString(), digestBefore);
  EXPECT_EQ(scalar(QStringLiteral("select MD5REGISTRO from REGISTRO60A where ID = 103")),
            QStringLiteral("ALTERADO FORA DO PROGRAMA"));

  // The keys refuse a new copy.
  EXPECT_THROW(database().execute(QStringLiteral(
                   "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, "
                   "NUMDAV) values (50, 1, 1, 1, 1, '0000000201')")),
               app::EDatabaseConflict);
}

INSTANTIATE_TEST_SUITE_P(History, CopyStepTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& history) {
                           return history.param ? "KeyStepRanBefore" : "BothStepsInOneRun";
                         });

// Copies of one sale whose money 452 counted twice, or whose paid receivables it set aside in
// favour of open ones, and a Reducao Z imported twice: upgraded from before the key step in one
// run, or at 452 and then the mending step. Each sale's money ends counted once, each totalizer
// with its own reading; rows set aside are named by what they are.
class MoneyOnceTest : public CopyStepFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // Per order that remains: open receivables, received on them, cash and cheques.
  QString amounts() {
    return rowsOf(QStringLiteral(
        "select P.ID, "
        "(select coalesce(sum(C.VALOR_CONTA), 0) from CONTAS C where C.IDPEDIDO = P.ID "
        " and C.DATA_QUIT is null and coalesce(C.VALOR_QUITATO, 0) = 0 "
        " and coalesce(C.STATUS, 0) = 0), "
        "(select coalesce(sum(C.VALOR_QUITATO), 0) from CONTAS C where C.IDPEDIDO = P.ID), "
        "(select coalesce(sum(M.VALOR), 0) from CAIXA_MOV M where M.IDPEDIDO = P.ID), "
        "(select coalesce(sum(Q.VALOR), 0) from CHEQUES Q where Q.ID_PEDIDO = P.ID) "
        "from PEDIDO P where P.ID between 60 and 79 order by P.ID"));
  }
  QString totalizers() {
    return rowsOf(QStringLiteral(
        "select ID, ALIQUOTA_TRIB, cast(cast(TOTALIZADOR as numeric(18, 2)) as varchar(20)) "
        "from REGISTRO60A where ID_REG60M = 90 order by ID"));
  }
  // Everything the step may change, to show that running it again changes nothing.
  QString everything() {
    return rowsOf(QStringLiteral("select * from CONTAS order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from CAIXA_MOV order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from CHEQUES order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from REGISTRO60A order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO, "
                                 "CONTEUDO from REGISTRO_SEPARADO order by ID"));
  }
};

TEST_P(MoneyOnceTest, CountsEachSaleAndReadingOnce) {
  const bool keyStepsRanBefore = GetParam();
  undoKeySteps();
  const auto pedido = [&](int id, int dav) {
    database().execute(
        QStringLiteral("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, "
                       "IDEMPRESA, NUMDAV, CONFIRMADA, VALOR_TOTAL) values (?, 1, 1, 1, 1, ?, "
                       "'S', 100)"),
        {id, QStringLiteral("%1").arg(dav, 10, 10, QLatin1Char('0'))});
  };
  // Each sale imported twice: the first order is the one the key step keeps.
  for (const auto& [kept, copy, dav] :
       std::initializer_list<std::tuple<int, int, int>>{{60, 61, 601},
                                                        {62, 63, 602},
                                                        {64, 65, 603},
                                                        {66, 67, 604},
                                                        {68, 69, 605},
                                                        {70, 71, 606},
                                                        {72, 73, 607},
                                                        {74, 75, 608}}) {
    pedido(kept, dav);
    pedido(copy, dav);
  }
  for (const char* sql : {
           // 60 open, its copy 61 paid on 10/03: the customer owes nothing.
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, STATUS) "
           "values (6001, 1, 1, 60, 1, 100, 0)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (6101, 1, 1, 61, 1, 100, 100, 1, "
           "'2024-03-10')",
           // 62 paid (by its date alone), its copy open.
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, "
           "DATA_QUIT) values (6201, 1, 1, 62, 1, 100, '2024-03-10')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, STATUS) "
           "values (6301, 1, 1, 63, 1, 100, 0)",
           // 64 open, its copy 65 partly paid: 40 received, the rest of 60 open.
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, STATUS) "
           "values (6401, 1, 1, 64, 1, 100, 0)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (6501, 1, 1, 65, 1, 100, 40, 1, "
           "'2024-03-11')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, STATUS, "
           "IDCTAVINCULADA) values (6502, 1, 1, 65, 1, 60, 0, 6501)",
           // Partly paid on both: 30 on 66 on 10/03, 50 on its copy 67 on 12/03 (20 still due).
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (6601, 1, 1, 66, 1, 100, 30, 1, "
           "'2024-03-10')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, STATUS, "
           "IDCTAVINCULADA, DATA_VENC) values (6602, 1, 1, 66, 1, 70, 0, 6601, '2024-04-05')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (6701, 1, 1, 67, 1, 100, 50, 1, "
           "'2024-03-12')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, STATUS, "
           "IDCTAVINCULADA) values (6702, 1, 1, 67, 1, 50, 0, 6701)",
           // One receipt recorded on both copies.
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (6801, 1, 1, 68, 1, 100, 100, 1, "
           "'2024-03-10')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (6901, 1, 1, 69, 1, 100, 100, 1, "
           "'2024-03-10')",
           // A sale of 10 paid in cash and by one cheque, on each copy (two tills); the order
           // kept also has a cheque of its own.
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(7001, 1, 1, 70, 'C', 10, '2024-03-10 10:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(7101, 2, 1, 71, 'C', 10, '2024-03-10 10:01')",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (7011, 70, '001', '1234', '5678', '000201', 10)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (7012, 70, '001', '1234', '5678', '000202', 5)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (7111, 71, '001', '1234', '5678', '000201', 10)",
           // Two payments of 5 at one till, at different times: two sums of money.
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(7201, 1, 1, 72, 'C', 5, '2024-03-10 11:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(7202, 1, 1, 72, 'C', 5, '2024-03-10 11:30')",
           // Two notes authorised under one DAV number: two sales.
           "update PEDIDO set CHAVE_NFE = '35240311222333000181550010000006081000006081', "
           "STATUS_NFE = '100' where ID = 74",
           "update PEDIDO set CHAVE_NFE = '35240311222333000181550010000006091000006091', "
           "STATUS_NFE = '100' where ID = 75",
           // A Reducao Z of sales 100,00 (01T1800 60,00 and F1 40,00) imported twice; N read as
           // 10,00 and 12,00: two readings.
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO, "
           "VENDA_BRUTA) values (90, 1, 'SERIE09', 20, '2024-03-10', 100)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (900, 90, "
           "'01T1800', 60)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (901, 90, "
           "'F1', 40)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (902, 90, "
           "'N', 10)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (910, 90, "
           "'01T1800', 60)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (911, 90, "
           "'F1', 40)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (912, 90, "
           "'N', 12)",
       }) {
    SCOPED_TRACE(sql);
    database().execute(QString::fromUtf8(sql));
  }
  for (const int id : {900, 901, 902}) {
    database().execute(QStringLiteral("update REGISTRO60A set MD5REGISTRO = ? where ID = ?"),
                       {QString::fromStdString(digestOf(id)), id});
  }

  std::vector<QString> separados;
  if (keyStepsRanBefore) {
    ASSERT_EQ(app::applySchema(database(),
                               stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql"}),
                               nullptr, app::CalculaMD5Registro),
              2);
    // What 452 left: the paid receivable of 61 aside, 60's open one kept; 66 owing 70 of a sale
    // paid 80 of 100; the cash and cheque of 70 twice; totalizers worth 222 against 100 of sales.
    EXPECT_EQ(amounts(), QStringLiteral("60|100|0|0|0\n"
                                        "62|0|0|0|0\n"
                                        "64|100|0|0|0\n"
                                        "66|70|30|0|0\n"
                                        "68|0|100|0|0\n"
                                        "70|0|0|20|25\n"
                                        "72|0|0|10|0\n"
                                        "74|0|0|0|0"));
    EXPECT_EQ(totalizers(), QStringLiteral("900|01T1800|120.00\n901|F1|80.00\n902|N|22.00"));
    std::filesystem::copy_file(app::defaultSchemaDir() / "490_copias_dinheiro_uma_vez.sql",
                               steps_ / "490_copias_dinheiro_uma_vez.sql");
    EXPECT_EQ(app::applySchema(database(), steps_.path(), &separados, app::CalculaMD5Registro), 1);
  } else {
    EXPECT_EQ(app::applySchema(database(),
                               stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql",
                                         "490_copias_dinheiro_uma_vez.sql"}),
                               &separados, app::CalculaMD5Registro),
              3);
  }

  // Open receivables, received, cash and cheques of each sale, counted once.
  EXPECT_EQ(amounts(), QStringLiteral("60|0|100|0|0\n"  // the paid copy's back
                                      "62|0|0|0|0\n"    // paid by date, kept
                                      "64|60|40|0|0\n"  // the copy's part paid
                                      "66|20|80|0|0\n"  // both receipts
                                      "68|0|100|0|0\n"  // one receipt
                                      "70|0|0|10|15\n"  // the repeats aside
                                      "72|0|0|10|0\n"   // two real payments
                                      "74|0|0|0|0"));
  EXPECT_EQ(totalizers(), QStringLiteral("900|01T1800|60.00\n901|F1|40.00\n902|N|10.00"));
  for (const int id : {900, 901, 902}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(scalar(QStringLiteral("select MD5REGISTRO from REGISTRO60A where ID = %1").arg(id))
                  .toStdString(),
              digestOf(id));
  }
  const struct {
    const char* what;
    const char* sql;
    const char* rows;
  } cases[] = {
      {"receivables",
       "select ID, IDPEDIDO, VALOR_CONTA, coalesce(VALOR_QUITATO, 0), coalesce(STATUS, 0), "
       "cast(DATA_QUIT as date), coalesce(IDCTAVINCULADA, 0), cast(DATA_VENC as date) "
       "from CONTAS where IDPEDIDO between 60 and 79 order by IDPEDIDO, VALOR_CONTA desc",
       "6101|60|100|100|1|2024-03-10|0|<null>\n"
       "6201|62|100|0|0|2024-03-10|0|<null>\n"
       "6501|64|100|40|1|2024-03-11|0|<null>\n"
       "6502|64|60|0|0|<null>|6501|<null>\n"
       "6601|66|100|30|1|2024-03-10|0|<null>\n"
       "6602|66|70|50|1|2024-03-12|6601|2024-04-05\n"
       "6603|66|20|0|0|<null>|6602|2024-04-05\n"
       "6801|68|100|100|1|2024-03-10|0|<null>"},
      {"cash", "select ID, IDPEDIDO from CAIXA_MOV where ID between 7000 and 7999 order by ID",
       "7001|70\n7201|72\n7202|72"},
      {"cheques",
       "select ID, IDPEDIDO from (select ID, ID_PEDIDO as IDPEDIDO from CHEQUES) "
       "where ID between 7000 and 7999 order by ID",
       "7011|70\n7012|70"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QString expected = QString::fromUtf8(c.rows);
    // The rest of 66 takes the next receivable number.
    expected.replace(
        QStringLiteral("6603|"),
        scalar(QStringLiteral("select gen_id(CONTAS_ID, 0) from rdb$database")) + u'|');
    EXPECT_EQ(rowsOf(QString::fromUtf8(c.sql)), expected);
  }

  // Each row the mending step set aside or named again, by what it is.
  for (const char* name : {
           "REGISTRO60A 910: totalizador 01T1800 da Redução Z 90 repetido com o mesmo valor: fica "
           "o totalizador 900",
           "REGISTRO60A 911: totalizador F1 da Redução Z 90 repetido com o mesmo valor: fica o "
           "totalizador 901",
           "REGISTRO60A 912: totalizador N da Redução Z 90 repetido com outro valor (12,00 contra "
           "10,00 do totalizador 902): não somado, confira com a Redução Z do ECF",
           "CONTAS 6001: conta em aberto do pedido 60, posta de lado: a parcela 1 foi recebida "
           "(100,00) no pedido 61, cujas contas voltam no seu lugar",
           "CONTAS 6401: conta em aberto do pedido 64, posta de lado: a parcela 1 foi recebida "
           "(40,00) no pedido 65, cujas contas voltam no seu lugar",
           "CONTAS 6701: conta do pedido 67, posta de lado com ele: os 50,00 recebidos nela "
           "quitam a conta 6602 do pedido 66",
           "CONTAS 6702: conta do pedido 67, posta de lado com ele: os 50,00 recebidos nela "
           "quitam a conta 6602 do pedido 66",
           "CAIXA_MOV 7101: movimento de caixa do pedido 70 repetido de uma cópia: fica o "
           "movimento 7001",
           "CHEQUES 7111: cheque do pedido 70 repetido de uma cópia: fica o cheque 7011",
           "PEDIDO 75: pedido com a NF-e autorizada 35240311222333000181550010000006091000006091, "
           "outra que a do pedido 74: não é cópia, posto de lado só pela chave repetida; devolva-o "
           "com um DAV seu",
       }) {
    EXPECT_THAT(separados, ::testing::Contains(QString::fromUtf8(name)));
  }
  // Nothing else is named for this step but the rows above.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from REGISTRO_SEPARADO where PASSO = 490")),
            QStringLiteral("10"));

  // The step run again finds nothing left to mend.
  const QString after = everything();
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 490"));
  testsupport::TempDir again;
  std::filesystem::copy_file(app::defaultSchemaDir() / "490_copias_dinheiro_uma_vez.sql",
                             again / "490_copias_dinheiro_uma_vez.sql");
  EXPECT_EQ(app::applySchema(database(), again.path(), nullptr, app::CalculaMD5Registro), 1);
  EXPECT_EQ(everything(), after);
}

INSTANTIATE_TEST_SUITE_P(History, MoneyOnceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& history) {
                           return history.param ? "AtStep452" : "MadeBeforeStep451";
                         });

// Two orders of one DAV number or coupon that each carry a note of their own are two documents,
// not one twice: the one the key step set aside comes back as an order of its own, with its rows
// and its money, and what the mending steps did to the order kept on its account is undone. The
// database is upgraded from before the key step in one run, or stood at 452 or at 490 before.
enum class SecondNoteHistory { MadeBeforeStep451, AtStep452, AtStep490 };

class SecondNoteTest : public CopyStepFixture,
                       public ::testing::WithParamInterface<SecondNoteHistory> {
 protected:
  // Per order: whether it is there marked as repeating a number, open receivables, received on
  // them, cash and cheques.
  QString amounts(bool marked = true) {
    return rowsOf(
        QStringLiteral(
            "select P.ID, %1, "
            "(select coalesce(sum(C.VALOR_CONTA), 0) from CONTAS C where C.IDPEDIDO = P.ID "
            " and C.DATA_QUIT is null and coalesce(C.VALOR_QUITATO, 0) = 0 "
            " and coalesce(C.STATUS, 0) = 0), "
            "(select coalesce(sum(C.VALOR_QUITATO), 0) from CONTAS C where C.IDPEDIDO = P.ID), "
            "(select coalesce(sum(M.VALOR), 0) from CAIXA_MOV M where M.IDPEDIDO = P.ID), "
            "(select coalesce(sum(Q.VALOR), 0) from CHEQUES Q where Q.ID_PEDIDO = P.ID) "
            "from PEDIDO P where P.ID between 80 and 99 order by P.ID")
            .arg(marked ? QStringLiteral("coalesce(P.NUMERO_REPETIDO, 0)") : QStringLiteral("0")));
  }
  QString everything() {
    return rowsOf(QStringLiteral("select * from PEDIDO where ID between 80 and 99 order by ID")) +
           u'\n' + rowsOf(QStringLiteral("select * from CONTAS order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from PEDIDO_ITENS order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO, "
                                 "CONTEUDO from REGISTRO_SEPARADO order by ID"));
  }
  std::string orderDigest(int id) {
    app::DataSetTriplet row(database(), QStringLiteral("select * from PEDIDO where ID = :pID"));
    row.Qry.params().setValue(QStringLiteral("pID"), id);
    EXPECT_TRUE(row.reopen());
    return app::CalculaMD5Registro(row.Cds);
  }
  // A note's key of the number `numero`.
  static QString key(int numero) {
    const QString n = QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0'));
    return QStringLiteral("3524031122233300018155001") + n + u'1' + n.right(8) + u'0';
  }
};

TEST_P(SecondNoteTest, KeepsEachNoteInItsOwnOrder) {
  const SecondNoteHistory history = GetParam();
  undoKeySteps();
  const auto pedido = [&](int id, const char* dav, int coo, const char* situacao, int nota) {
    database().execute(
        QStringLiteral("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, "
                       "IDEMPRESA, NUMDAV, COO, NUMSERIEECF, CONFIRMADA, VALOR_TOTAL, CHAVE_NFE, "
                       "STATUS_NFE, DATA_ENTREGA) values (?, 1, 1, 1, 1, ?, ?, ?, 'S', 100, ?, ?, "
                       "'2024-03-10')"),
        {id, dav == nullptr ? QVariant(QMetaType(QMetaType::QString)) : QString::fromUtf8(dav), coo,
         coo > 0 ? QVariant(QStringLiteral("SERIE01")) : QVariant(QMetaType(QMetaType::QString)),
         key(nota), QString::fromUtf8(situacao)});
  };
  // Each pair: the order the key step keeps, then the one it sets aside, each with its note
  // (90/91 carry one note twice: a copy).
  pedido(80, "0000000611", 0, "100", 80);
  pedido(81, "0000000611", 0, "100", 81);
  pedido(82, "0000000612", 0, "100", 82);
  pedido(83, "0000000612", 0, "135", 83);  // its note cancelled: a document too
  pedido(84, "0000000613", 0, "100", 84);
  pedido(85, "0000000613", 0, "100", 85);
  pedido(86, "0000000614", 0, "100", 86);
  pedido(87, "0000000614", 0, "100", 87);
  pedido(88, nullptr, 700, "100", 88);
  pedido(89, nullptr, 700, "100", 89);
  pedido(90, "0000000615", 0, "100", 90);
  pedido(91, "0000000615", 0, "100", 90);
  pedido(92, "0000000616", 0, "100", 92);
  pedido(93, "0000000616", 0, "100", 93);
  // 94 with a plain copy 95 and a copy 96 with a note of its own.
  pedido(94, "0000000617", 0, "100", 94);
  pedido(95, "0000000617", 0, "", 0);
  pedido(96, "0000000617", 0, "100", 96);
  for (const char* sql : {
           // 81's own rows.
           "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, DESCRICAO) values (8101, 81, 7, "
           "'ITEM DA SEGUNDA NOTA')",
           "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VINCULAR) values (8102, "
           "81, 1, 'N')",
           "insert into PEDIDO_COMPOSICAO_ITEM (ID, ID_PEDIDO, ID_ITEMPEDIDO) values (8141, 81, "
           "8101)",
           "insert into PEDIDO_NFE_VOLUMES (ID_PEDIDO, NUMITEM, QUANTIDADE, DESCRICAO, "
           "PESO_LIQUIDO, PESO_BRUTO) values (81, 1, 2, 'CAIXA', 1, 1.2)",
           "insert into NFE_ENVIO (CHAVE_NFE, ID_PEDIDO, NUM_LOTE, DATA_ENVIO, CONCLUIDO) values "
           "('3524031122233300018155001000000081100000810', 81, '9', '2024-03-10 10:00', 'S')",
           "insert into NFE_EVENTO_ENVIO (CHAVE_NFE, TP_EVENTO, N_SEQ_EVENTO, ID_PEDIDO, "
           "NUM_LOTE, DATA_ENVIO, XML, CONCLUIDO) values "
           "('3524031122233300018155001000000081100000810', '110110', 1, 81, 10, "
           "'2024-03-11 09:00', '<evento/>', 'S')",
           // 80 owes 100; 81, another sale, was paid on 10/03.
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, NUMCONTA, SERIE, VALOR_CONTA, "
           "STATUS) values (8001, 1, 1, 80, '0000000080', 1, 100, 0)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, NUMCONTA, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (8111, 1, 1, 81, '0000000081', 1, 100, 100, "
           "1, '2024-03-10')",
           // 82: 30 received, 70 open; 83: 50 received on 12/03, 50 open.
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, NUMCONTA, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (8201, 1, 1, 82, '0000000082', 1, 100, 30, "
           "1, '2024-03-10')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, NUMCONTA, SERIE, VALOR_CONTA, "
           "STATUS, IDCTAVINCULADA) values (8202, 1, 1, 82, '0000000082', 1, 70, 0, 8201)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, NUMCONTA, SERIE, VALOR_CONTA, "
           "VALOR_QUITATO, STATUS, DATA_QUIT) values (8301, 1, 1, 83, '0000000083', 1, 100, 50, "
           "1, '2024-03-12')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, NUMCONTA, SERIE, VALOR_CONTA, "
           "STATUS, IDCTAVINCULADA) values (8302, 1, 1, 83, '0000000083', 1, 50, 0, 8301)",
           // 84 has no receivables; 85 owes 100, numbered after it.
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, NUMCONTA, SERIE, VALOR_CONTA, "
           "STATUS) values (8501, 1, 1, 85, '0000000085', 1, 100, 0)",
           // 86 and 87 each paid 10 in cash at their own till and by a cheque alike.
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(8601, 1, 1, 86, 'C', 10, '2024-03-10 10:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(8701, 2, 1, 87, 'C', 10, '2024-03-10 10:05')",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (8611, 86, '001', '1234', '5678', '000301', 10)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (8711, 87, '001', '1234', '5678', '000301', 10)",
           // 94 and 96 each paid 10 in cash at their own till.
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(9401, 1, 1, 94, 'C', 10, '2024-03-10 11:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(9601, 3, 1, 96, 'C', 10, '2024-03-10 11:05')",
           // 93: an item and a payment.
           "insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO) values (9301, 93, 7)",
           "insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VINCULAR) values (9302, "
           "93, 1, 'N')",
       }) {
    SCOPED_TRACE(sql);
    database().execute(QString::fromUtf8(sql));
  }
  const std::string digestBefore = orderDigest(81);
  database().execute(QStringLiteral("update PEDIDO set MD5REGISTRO = ? where ID = 81"),
                     {QString::fromStdString(digestBefore)});
  const QString rowsOf81 = rowsOf(QStringLiteral(
      "select 'I', ID, IDPEDIDO from PEDIDO_ITENS where IDPEDIDO = 81 union all "
      "select 'F', ID, IDPEDIDO from PEDIDO_FORMAPAG where IDPEDIDO = 81 union all "
      "select 'C', ID, ID_PEDIDO from PEDIDO_COMPOSICAO_ITEM where ID_PEDIDO = 81 union all "
      "select 'V', NUMITEM, ID_PEDIDO from PEDIDO_NFE_VOLUMES where ID_PEDIDO = 81 union all "
      "select 'E', NUM_LOTE, ID_PEDIDO from NFE_ENVIO where ID_PEDIDO = 81 union all "
      "select 'V', N_SEQ_EVENTO, ID_PEDIDO from NFE_EVENTO_ENVIO where ID_PEDIDO = 81"));

  const std::vector<const char*> mending = {
      "510_pedido_numero_repetido.sql", "511_chaves_importacao_numero_repetido.sql",
      "512_notas_proprias_repetidas.sql", "513_pedido_repetido_emissao_nfe.sql"};
  std::vector<QString> separados;
  bool collision = false;
  if (history == SecondNoteHistory::MadeBeforeStep451) {
    EXPECT_EQ(app::applySchema(database(),
                               stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql",
                                         "490_copias_dinheiro_uma_vez.sql", mending[0], mending[1],
                                         mending[2], mending[3]}),
                               &separados, app::CalculaMD5Registro),
              7);
  } else {
    std::vector<const char*> before = {"451_chaves_importacao.sql", "452_copias_importacao.sql"};
    if (history == SecondNoteHistory::AtStep490)
      before.push_back("490_copias_dinheiro_uma_vez.sql");
    for (const char* name : before)
      std::filesystem::copy_file(app::defaultSchemaDir() / name, steps_ / name);
    ASSERT_EQ(app::applySchema(database(), steps_.path(), nullptr, app::CalculaMD5Registro),
              static_cast<int>(before.size()));
    // What the steps before left: the second notes' orders aside, 80 owing a paid sale's 100
    // (at 452) or 81's receipt on 80 (at 490), 85's debt on 84, 87's money on 86.
    EXPECT_EQ(amounts(false),
              history == SecondNoteHistory::AtStep452
                  ? QStringLiteral("80|0|100|0|0|0\n82|0|70|30|0|0\n84|0|100|0|0|0\n"
                                   "86|0|0|0|20|20\n88|0|0|0|0|0\n90|0|0|0|0|0\n"
                                   "92|0|0|0|0|0\n94|0|0|0|20|0")
                  : QStringLiteral("80|0|0|100|0|0\n82|0|20|80|0|0\n84|0|100|0|0|0\n"
                                   "86|0|0|0|20|20\n88|0|0|0|0|0\n90|0|0|0|0|0\n"
                                   "92|0|0|0|0|0\n94|0|0|0|10|0"));
    // Another row took the place of 93's payment since.
    database().execute(
        QStringLiteral("insert into PEDIDO_FORMAPAG (ID, IDPEDIDO, ID_FORMAPAG_CUPOM, VINCULAR) "
                       "values (9302, 92, 1, 'N')"));
    collision = true;
    testsupport::TempDir upgrade;
    std::vector<const char*> after(mending);
    if (history == SecondNoteHistory::AtStep452)
      after.insert(after.begin(), "490_copias_dinheiro_uma_vez.sql");
    for (const char* name : after)
      std::filesystem::copy_file(app::defaultSchemaDir() / name, upgrade / name);
    EXPECT_EQ(app::applySchema(database(), upgrade.path(), &separados, app::CalculaMD5Registro),
              static_cast<int>(after.size()));
  }

  // Each sale with its own note in its own order, its money its own.
  EXPECT_EQ(amounts(), QStringLiteral("80|0|100|0|0|0\n"  // its own debt back
                                      "81|1|0|100|0|0\n"  // its receipt back
                                      "82|0|70|30|0|0\n"  // open again as it was
                                      "83|1|50|50|0|0\n"  // its part paid
                                      "84|0|0|0|0|0\n"    //
                                      "85|1|100|0|0|0\n"  // its debt back from 84
                                      "86|0|0|0|10|10\n"  // the same money twice ...
                                      "87|1|0|0|10|10\n"  // ... the later its copy's
                                      "88|0|0|0|0|0\n"    //
                                      "89|1|0|0|0|0\n"    // a coupon's second note
                                      "90|0|0|0|0|0\n"    // 91, a copy of 90's note, aside
                                      "92|0|0|0|0|0\n") +
                           (collision ? QString() : QStringLiteral("93|1|0|0|0|0\n")) +
                           QStringLiteral("94|0|0|0|10|0\n"  // 95, a plain copy, aside ...
                                          "96|1|0|0|0|0"));  // ... and 96's cash named
  EXPECT_EQ(rowsOf(QStringLiteral(
                "select 'I', ID, IDPEDIDO from PEDIDO_ITENS where IDPEDIDO = 81 union all "
                "select 'F', ID, IDPEDIDO from PEDIDO_FORMAPAG where IDPEDIDO = 81 union all "
                "select 'C', ID, ID_PEDIDO from PEDIDO_COMPOSICAO_ITEM where ID_PEDIDO = 81 "
                "union all "
                "select 'V', NUMITEM, ID_PEDIDO from PEDIDO_NFE_VOLUMES where ID_PEDIDO = 81 "
                "union all "
                "select 'E', NUM_LOTE, ID_PEDIDO from NFE_ENVIO where ID_PEDIDO = 81 union all "
                "select 'V', N_SEQ_EVENTO, ID_PEDIDO from NFE_EVENTO_ENVIO where ID_PEDIDO = 81")),
            rowsOf81);
  EXPECT_EQ(rowsOf(QStringLiteral(
                "select ID, IDPEDIDO, VALOR_CONTA, coalesce(VALOR_QUITATO, 0), "
                "coalesce(STATUS, 0), cast(DATA_QUIT as date), coalesce(IDCTAVINCULADA, 0) "
                "from CONTAS where IDPEDIDO between 80 and 99 order by ID")),
            QStringLiteral("8001|80|100|0|0|<null>|0\n"
                           "8111|81|100|100|1|2024-03-10|0\n"
                           "8201|82|100|30|1|2024-03-10|0\n"
                           "8202|82|70|0|0|<null>|8201\n"
                           "8301|83|100|50|1|2024-03-12|0\n"
                           "8302|83|50|0|0|<null>|8301\n"
                           "8501|85|100|0|0|<null>|0"));
  // The order back carries its note's emission, and its digest agrees with it again.
  EXPECT_EQ(scalar(QStringLiteral("select DATA_EMISSAO_NFE from PEDIDO where ID = 81")),
            QStringLiteral("2024-03-10 00:00:00"));
  const QString stamped = scalar(QStringLiteral("select MD5REGISTRO from PEDIDO where ID = 81"));
  EXPECT_EQ(stamped.toStdString(), orderDigest(81));
  EXPECT_NE(stamped.toStdString(), digestBefore);

  // What still waits on the operator, named.
  std::vector<std::string> expected = {
      "CAIXA_MOV 9601: movimento de caixa do pedido 94 repetido de uma cópia: fica o movimento "
      "9401; o pedido 96, do mesmo número, voltou com a sua NF-e: se é dele, devolva-o a ele"};
  if (collision) {
    expected.push_back(
        "PEDIDO 93: pedido com a NF-e " + key(93).toStdString() +
        ", outra que a do pedido 92: não é cópia, mas não volta sozinho porque o lugar de "
        "PEDIDO_FORMAPAG 9302 está ocupado; devolva-o com um DAV seu");
  }
  for (const std::string& name : expected)
    EXPECT_THAT(separados, ::testing::Contains(QString::fromStdString(name)));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from REGISTRO_SEPARADO where PASSO = 512")),
            QString::number(expected.size()));
  // An order that cannot come back whole stays aside whole: its item with it.
  EXPECT_EQ(rowsOf(QStringLiteral("select TABELA, ID_REGISTRO from REGISTRO_SEPARADO where "
                                  "ID_REGISTRO in (91, 93, 95, 9301) order by ID_REGISTRO")),
            collision ? QStringLiteral("PEDIDO|91\nPEDIDO|93\nPEDIDO|95\nPEDIDO_ITENS|9301")
                      : QStringLiteral("PEDIDO|91\nPEDIDO|95"));

  // The keys still refuse a new copy of a number, the DAV's and the coupon's.
  for (const char* sql : {
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV) "
           "values (98, 1, 1, 1, 1, '0000000611')",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, COO, "
           "NUMSERIEECF) values (98, 1, 1, 1, 1, 700, 'SERIE01')",
       }) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(database().execute(QString::fromUtf8(sql)), app::EDatabaseConflict);
  }

  // Run again, the steps find nothing left to do.
  const QString after = everything();
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO in (512, 513)"));
  testsupport::TempDir again;
  for (const char* name : {mending[2], mending[3]})
    std::filesystem::copy_file(app::defaultSchemaDir() / name, again / name);
  EXPECT_EQ(app::applySchema(database(), again.path(), nullptr, app::CalculaMD5Registro), 2);
  EXPECT_EQ(everything(), after);
}

INSTANTIATE_TEST_SUITE_P(History, SecondNoteTest,
                         ::testing::Values(SecondNoteHistory::MadeBeforeStep451,
                                           SecondNoteHistory::AtStep452,
                                           SecondNoteHistory::AtStep490),
                         [](const ::testing::TestParamInfo<SecondNoteHistory>& history) {
                           switch (history.param) {
                             case SecondNoteHistory::MadeBeforeStep451:
                               return "MadeBeforeStep451";
                             case SecondNoteHistory::AtStep452:
                               return "AtStep452";
                             case SecondNoteHistory::AtStep490:
                               return "AtStep490";
                           }
                           return "";
                         });

// Each order keeps its own money through the copy steps: a row passed from a copy is set aside
// only where it records the same payment as a row of the order kept (the same kind, amount and
// moment; the same cheque by its details) and the order holds more than its value; an order
// brought back with a note of its own gets back, by amount, what was passed from it; what cannot
// be told stays live and is named; a totalizer the shop corrected after the copies were added
// into it keeps the corrected reading. The database is upgraded from before the key step in one
// run, or stood at 452 (the shop correcting the totalizer then), or at the last step before the
// mending, whose faults are shown.
enum class MoneyHistory { MadeBeforeStep451, AtStep452, AtStep514 };

class SaleMoneyFixture : public CopyStepFixture {
 protected:
  // Per order: open receivables, received on them, cash and cheques.
  QString amounts() {
    return rowsOf(QStringLiteral(
        "select P.ID, "
        "(select coalesce(sum(C.VALOR_CONTA), 0) from CONTAS C where C.IDPEDIDO = P.ID "
        " and C.DATA_QUIT is null and coalesce(C.VALOR_QUITATO, 0) = 0 "
        " and coalesce(C.STATUS, 0) = 0), "
        "(select coalesce(sum(C.VALOR_QUITATO), 0) from CONTAS C where C.IDPEDIDO = P.ID), "
        "(select coalesce(sum(M.VALOR), 0) from CAIXA_MOV M where M.IDPEDIDO = P.ID), "
        "(select coalesce(sum(Q.VALOR), 0) from CHEQUES Q where Q.ID_PEDIDO = P.ID) "
        "from PEDIDO P where P.ID between 100 and 199 order by P.ID"));
  }
  static QString key(int numero) {
    const QString n = QStringLiteral("%1").arg(numero, 9, 10, QLatin1Char('0'));
    return QStringLiteral("3524031122233300018155001") + n + u'1' + n.right(8) + u'0';
  }
  // An order of company 1 imported from a DAV, confirmed.
  void pedidoImportado(int id, const char* dav, double valor) {
    database().execute(
        QStringLiteral("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, "
                       "IDEMPRESA, NUMDAV, CONFIRMADA, VALOR_TOTAL) values (?, 1, 1, 1, 1, ?, "
                       "'S', ?)"),
        {id, QString::fromUtf8(dav), valor});
  }
  // An order carrying its own authorised note.
  void autoriza(int id) {
    database().execute(
        QStringLiteral("update PEDIDO set CHAVE_NFE = ?, STATUS_NFE = '100', DATA_ENTREGA = "
                       "'2024-03-14' where ID = ?"),
        {key(id), id});
  }
};

class SaleMoneyTest : public SaleMoneyFixture, public ::testing::WithParamInterface<MoneyHistory> {
 protected:
  QString readings() {
    return rowsOf(QStringLiteral(
        "select ID, ALIQUOTA_TRIB, cast(cast(TOTALIZADOR as numeric(18, 2)) as varchar(20)) "
        "from REGISTRO60A where ID_REG60M = 95 order by ID"));
  }
  QString everything() {
    return rowsOf(QStringLiteral("select * from CAIXA_MOV order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from CHEQUES order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from REGISTRO60A order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO, "
                                 "CONTEUDO from REGISTRO_SEPARADO order by ID"));
  }
};

TEST_P(SaleMoneyTest, KeepsEachOrdersOwnMoney) {
  const MoneyHistory history = GetParam();
  undoKeySteps();
  const auto pedido = [&](int id, const char* dav, int coo, double valor) {
    const QVariant none{QMetaType(QMetaType::QString)};
    database().execute(
        QStringLiteral("insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, "
                       "IDEMPRESA, NUMDAV, COO, NUMSERIEECF, CONFIRMADA, VALOR_TOTAL) values "
                       "(?, 1, 1, 1, 1, ?, ?, ?, 'S', ?)"),
        {id, dav == nullptr ? none : QVariant(QString::fromUtf8(dav)), coo,
         coo > 0 ? QVariant(QStringLiteral("SERIE09")) : none, valor});
  };
  // Each sale imported twice by two terminals: the first order is kept, the second its copy.
  pedido(100, "0000000701", 0, 100);  // cash 50 on 14/03 and 50 on 15/03; the copy has none
  pedido(101, "0000000701", 0, 100);
  pedido(102, "0000000702", 0, 360);  // two blank cheques of 80 and two of 100
  pedido(103, "0000000702", 0, 360);
  pedido(104, nullptr, 950, 60);  // a coupon paid 30 + 30 by two payers at one moment
  pedido(105, nullptr, 950, 60);
  pedido(106, "0000000703", 0, 10);  // each copy paid 10 in cash and by a cheque
  pedido(107, "0000000703", 0, 10);
  pedido(108, "0000000704", 0, 30);  // each copy paid 30 by a cheque of its own number
  pedido(109, "0000000704", 0, 30);
  pedido(110, "0000000705", 0, 10);  // one cheque, on both copies
  pedido(111, "0000000705", 0, 10);
  // Two sales of one DAV number, each with its own authorised note: 10 paid at till 1, 15 at 2.
  pedido(180, "0000000706", 0, 10);
  pedido(181, "0000000706", 0, 15);
  for (const int id : {180, 181}) {
    database().execute(
        QStringLiteral("update PEDIDO set CHAVE_NFE = ?, STATUS_NFE = '100', DATA_ENTREGA = "
                       "'2024-03-14' where ID = ?"),
        {key(id), id});
  }
  for (const char* sql : {
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(10001, 1, 1, 100, 'C', 50, '2024-03-14 10:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(10002, 3, 1, 100, 'C', 50, '2024-03-15 09:00')",
           "insert into CHEQUES (ID, ID_PEDIDO, VALOR) values (10201, 102, 80)",
           "insert into CHEQUES (ID, ID_PEDIDO, VALOR) values (10202, 102, 80)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (10203, 102, '001', '1234', '5678', '000010', 100)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (10204, 102, '001', '1234', '5678', '000011', 100)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO, ORIGEM) values (10401, 1, 1, 104, 'C', 30, '2024-03-14 11:00', "
           "'CUPOM FISCAL:950PEDIDO:104', 'MOVIMENTO')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO, ORIGEM) values (10402, 1, 1, 104, 'C', 30, '2024-03-14 11:00', "
           "'CUPOM FISCAL:950PEDIDO:104', 'MOVIMENTO')",
           // One session, the history naming each copy.
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (10601, 1, 1, 106, 'C', 10, '2024-03-14 12:00', 'PEDIDO:106')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (10701, 1, 1, 107, 'C', 10, '2024-03-14 12:00', 'PEDIDO:107')",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (10611, 106, '001', '1234', '5678', '000020', 10)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (10711, 107, '001', '1234', '5678', '000021', 10)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (10811, 108, '001', '1234', '5678', '000030', 30)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (10911, 109, '001', '1234', '5678', '000031', 30)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (11011, 110, '001', '1234', '5678', '000040', 10)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (11111, 111, '001', '1234', '5678', '000040', 10)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(18001, 1, 1, 180, 'C', 10, '2024-03-14 14:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(18101, 2, 1, 181, 'C', 15, '2024-03-14 14:10')",
           // A Reducao Z (01T1800 60,00 and F1 40,00) imported twice.
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO, "
           "VENDA_BRUTA) values (95, 1, 'SERIE09', 30, '2024-03-14', 100)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (950, 95, "
           "'01T1800', 60)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (951, 95, "
           "'F1', 40)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (960, 95, "
           "'01T1800', 60)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (961, 95, "
           "'F1', 40)",
       }) {
    SCOPED_TRACE(sql);
    database().execute(QString::fromUtf8(sql));
  }
  for (const int id : {950, 951}) {
    database().execute(QStringLiteral("update REGISTRO60A set MD5REGISTRO = ? where ID = ?"),
                       {QString::fromStdString(digestOf(id)), id});
  }

  const char* const mending[] = {
      "490_copias_dinheiro_uma_vez.sql", "510_pedido_numero_repetido.sql",
      "511_chaves_importacao_numero_repetido.sql", "512_notas_proprias_repetidas.sql",
      "513_pedido_repetido_emissao_nfe.sql"};
  const char* const step = "520_dinheiro_de_cada_pedido.sql";
  std::vector<QString> separados;
  if (history == MoneyHistory::MadeBeforeStep451) {
    EXPECT_EQ(app::applySchema(
                  database(),
                  stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql", mending[0],
                            mending[1], mending[2], mending[3], mending[4], step}),
                  &separados, app::CalculaMD5Registro),
              8);
  } else {
    ASSERT_EQ(app::applySchema(database(),
                               stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql"}),
                               nullptr, app::CalculaMD5Registro),
              2);
    // The shop corrects 01T1800 back to the printer's reading through the program.
    EXPECT_EQ(readings(), QStringLiteral("950|01T1800|120.00\n951|F1|80.00"));
    database().execute(QStringLiteral("update REGISTRO60A set TOTALIZADOR = 60 where ID = 950"));
    database().execute(QStringLiteral("update REGISTRO60A set MD5REGISTRO = ? where ID = 950"),
                       {QString::fromStdString(digestOf(950))});
    if (history == MoneyHistory::AtStep514) {
      EXPECT_EQ(
          app::applySchema(database(),
                           stepsDir({mending[0], mending[1], mending[2], mending[3], mending[4]}),
                           nullptr, app::CalculaMD5Registro),
          5);
      // What the steps before left: a sale's own payments set aside as repetitions, copies'
      // payments of other numbers and history kept beyond the value, the second sale's cash on
      // the first, the corrected totalizer taken down to zero.
      EXPECT_EQ(amounts(), QStringLiteral("100|0|0|50|0\n"
                                          "102|0|0|0|280\n"
                                          "104|0|0|30|0\n"
                                          "106|0|0|20|20\n"
                                          "108|0|0|0|60\n"
                                          "110|0|0|0|10\n"
                                          "180|0|0|25|0\n"
                                          "181|0|0|0|0"));
      EXPECT_EQ(readings(), QStringLiteral("950|01T1800|0.00\n951|F1|40.00"));
      EXPECT_EQ(app::applySchema(database(), stepsDir({step}), &separados, app::CalculaMD5Registro),
                1);
    } else {
      EXPECT_EQ(app::applySchema(
                    database(),
                    stepsDir({mending[0], mending[1], mending[2], mending[3], mending[4], step}),
                    &separados, app::CalculaMD5Registro),
                6);
    }
  }

  // Each sale's open and received receivables, cash and cheques, its own.
  EXPECT_EQ(amounts(), QStringLiteral("100|0|0|100|0\n"  // two payments of the sale
                                      "102|0|0|0|360\n"  // blank cheques are the sale's
                                      "104|0|0|60|0\n"   // a split payment
                                      "106|0|0|10|20\n"  // the copy's cash aside; named
                                      "108|0|0|0|60\n"   // cheques of other numbers; named
                                      "110|0|0|0|10\n"   // one cheque twice, aside
                                      "180|0|0|10|0\n"   // each sale ...
                                      "181|0|0|15|0"));  // ... with its own cash
  EXPECT_EQ(rowsOf(QStringLiteral("select ID, IDPEDIDO from CAIXA_MOV where ID between 10000 "
                                  "and 19999 order by ID")),
            QStringLiteral("10001|100\n10002|100\n10401|104\n10402|104\n10601|106\n18001|180\n"
                           "18101|181"));
  EXPECT_EQ(rowsOf(QStringLiteral("select ID, ID_PEDIDO from CHEQUES where ID between 10000 "
                                  "and 19999 order by ID")),
            QStringLiteral("10201|102\n10202|102\n10203|102\n10204|102\n10611|106\n10711|106\n"
                           "10811|108\n10911|108\n11011|110"));
  // The Reducao Z read once; a reading the shop corrected kept, its digest stamped again.
  EXPECT_EQ(readings(), QStringLiteral("950|01T1800|60.00\n951|F1|40.00"));
  for (const int id : {950, 951}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(scalar(QStringLiteral("select MD5REGISTRO from REGISTRO60A where ID = %1").arg(id))
                  .toStdString(),
              digestOf(id));
  }

  // What this step set aside or names, each once.
  std::vector<std::string> named = {
      "CAIXA_MOV 10701: movimento de caixa do pedido 106 repetido de uma cópia: fica o "
      "movimento 10601",
      "PEDIDO 106: pedido 106 de 10,00 com 10,00 em dinheiro e 20,00 em cheques: confira",
      "PEDIDO 108: pedido 108 de 30,00 com 60,00 em cheques: confira",
  };
  if (history != MoneyHistory::MadeBeforeStep451) {
    named.emplace_back(
        "REGISTRO60A 960: totalizador 01T1800 da Redução Z 95 repetido com o mesmo valor: fica "
        "o totalizador 950");
    named.emplace_back(
        "REGISTRO60A 950: totalizador 01T1800 da Redução Z 95 mudado depois da importação: fica "
        "com 60,00, o valor que tinha, e não com 0,00 (sem as cópias outra vez); confira com a "
        "Redução Z do ECF");
  }
  for (const std::string& name : named)
    EXPECT_THAT(separados, ::testing::Contains(QString::fromStdString(name)));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from REGISTRO_SEPARADO where PASSO = 520")),
            QString::number(named.size()));
  // The one cheque recorded twice stays aside as the copy's, recoverable whole.
  EXPECT_EQ(rowsOf(QStringLiteral("select TABELA, ID_REGISTRO, ID_MANTIDO from "
                                  "REGISTRO_SEPARADO where TABELA in ('CAIXA_MOV', 'CHEQUES') "
                                  "and CONTEUDO is not null order by ID_REGISTRO")),
            QStringLiteral("CAIXA_MOV|10701|10601\nCHEQUES|11111|11011"));

  // A second start changes nothing; nor does the step run again.
  const QString after = everything();
  EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir(), nullptr, app::CalculaMD5Registro),
            0);
  EXPECT_EQ(everything(), after);
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 520"));
  testsupport::TempDir again;
  std::filesystem::copy_file(app::defaultSchemaDir() / step, again / step);
  EXPECT_EQ(app::applySchema(database(), again.path(), nullptr, app::CalculaMD5Registro), 1);
  EXPECT_EQ(everything(), after);
}

INSTANTIATE_TEST_SUITE_P(History, SaleMoneyTest,
                         ::testing::Values(MoneyHistory::MadeBeforeStep451, MoneyHistory::AtStep452,
                                           MoneyHistory::AtStep514),
                         [](const ::testing::TestParamInfo<MoneyHistory>& history) {
                           switch (history.param) {
                             case MoneyHistory::MadeBeforeStep451:
                               return "MadeBeforeStep451";
                             case MoneyHistory::AtStep452:
                               return "AtStep452";
                             case MoneyHistory::AtStep514:
                               return "AtStep514";
                           }
                           return "";
                         });

// What an order holds counts what it sold on credit (its receivables as made with it): a
// repetition of its cash does not stay live because part of the sale was on credit, an order
// brought back with a note of its own gets what it lacks and no more, an order that holds more
// than its value with its credit is named, and the money that repeated a payment of an order the
// shop deleted after the copies were mended stays aside. Upgraded from before the key step in
// one run; or from the last step before the mending, the shop deleting an order first, 520 and
// the mending step in one run; or with 520 run by an earlier upgrade, whose faults are shown.
enum class CreditHistory { MadeBeforeStep451, AtStep514, AtStep520 };

class SaleMoneyOnCreditTest : public SaleMoneyFixture,
                              public ::testing::WithParamInterface<CreditHistory> {
 protected:
  QString everything() {
    return rowsOf(QStringLiteral("select * from CAIXA_MOV order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from CHEQUES order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from CONTAS order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO, "
                                 "CONTEUDO from REGISTRO_SEPARADO order by ID"));
  }
  QString cash() {
    return rowsOf(
        QStringLiteral("select ID, IDPEDIDO from CAIXA_MOV where ID between 10000 and "
                       "19999 order by ID"));
  }
};

TEST_P(SaleMoneyOnCreditTest, CountsWhatEachOrderSoldOnCredit) {
  const CreditHistory history = GetParam();
  undoKeySteps();
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 625"));
  // Each sale imported twice by two terminals: the first order is kept, the second its copy.
  pedidoImportado(120, "0000000711", 100);  // 40 in cash and 60 on credit
  pedidoImportado(121, "0000000711", 100);
  pedidoImportado(130, "0000000712", 50);  // 50 in cash; the shop deletes it after 490
  pedidoImportado(131, "0000000712", 50);
  pedidoImportado(140, "0000000713", 30);  // each copy paid by a cheque of its own number
  pedidoImportado(141, "0000000713", 30);
  pedidoImportado(150, "0000000714", 30);  // 10 in cash and 20 on credit, each copy its own
  pedidoImportado(151, "0000000714", 30);
  // Two sales of one DAV number, each with its own note: 30 (10 in cash at till 1, 20 on credit)
  // and 15 (in cash at till 2).
  pedidoImportado(182, "0000000715", 30);
  pedidoImportado(183, "0000000715", 15);
  // Two sales of one DAV number, each with its own note, the first also imported twice: 10 (in
  // cash at till 1, its copy's cash of the same moment with its own history) and 15 (5 in cash
  // at till 2, 10 on credit).
  pedidoImportado(184, "0000000716", 10);
  pedidoImportado(185, "0000000716", 15);
  pedidoImportado(186, "0000000716", 10);
  // The same, the copy's cash of another moment: whose it is cannot be told.
  pedidoImportado(187, "0000000717", 10);
  pedidoImportado(188, "0000000717", 15);
  pedidoImportado(189, "0000000717", 10);
  for (const int id : {182, 183, 184, 185, 187, 188})
    autoriza(id);
  for (const char* sql : {
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(12001, 1, 1, 120, 'C', 40, '2024-03-14 10:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(12101, 1, 1, 121, 'C', 40, '2024-03-14 10:00')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, TIPO, NUMCONTA, SERIE, "
           "VALOR_CONTA, STATUS) values (12011, 1, 1, 120, 0, '0000000120', 1, 60, 0)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, TIPO, NUMCONTA, SERIE, "
           "VALOR_CONTA, STATUS) values (12111, 1, 1, 121, 0, '0000000121', 1, 60, 0)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(13001, 1, 1, 130, 'C', 50, '2024-03-14 16:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(13101, 1, 1, 131, 'C', 50, '2024-03-14 16:00')",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (14011, 140, '001', '1234', '5678', '000050', 30)",
           "insert into CHEQUES (ID, ID_PEDIDO, COD_BANCO, AGENCIA, NUM_CONTA, NUM_CHEQUE, VALOR) "
           "values (14111, 141, '001', '1234', '5678', '000051', 30)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (15001, 1, 1, 150, 'C', 10, '2024-03-14 17:00', 'PEDIDO:150')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (15101, 1, 1, 151, 'C', 10, '2024-03-14 17:05', 'PEDIDO:151')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, TIPO, NUMCONTA, SERIE, "
           "VALOR_CONTA, STATUS) values (15011, 1, 1, 150, 0, '0000000150', 1, 20, 0)",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, TIPO, NUMCONTA, SERIE, "
           "VALOR_CONTA, STATUS) values (15111, 1, 1, 151, 0, '0000000151', 1, 20, 0)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(18201, 1, 1, 182, 'C', 10, '2024-03-14 14:00')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, TIPO, NUMCONTA, SERIE, "
           "VALOR_CONTA, STATUS) values (18211, 1, 1, 182, 0, '0000000182', 1, 20, 0)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(18301, 2, 1, 183, 'C', 15, '2024-03-14 14:10')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (18401, 1, 1, 184, 'C', 10, '2024-03-14 15:00', 'PEDIDO:184')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(18501, 2, 1, 185, 'C', 5, '2024-03-14 15:10')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, TIPO, NUMCONTA, SERIE, "
           "VALOR_CONTA, STATUS) values (18511, 1, 1, 185, 0, '0000000185', 1, 10, 0)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (18601, 1, 1, 186, 'C', 10, '2024-03-14 15:00', 'PEDIDO:186')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (18701, 1, 1, 187, 'C', 10, '2024-03-14 15:30', 'PEDIDO:187')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(18801, 2, 1, 188, 'C', 5, '2024-03-14 15:40')",
           "insert into CONTAS (ID, IDCONTATO, IDEMPRESA, IDPEDIDO, TIPO, NUMCONTA, SERIE, "
           "VALOR_CONTA, STATUS) values (18811, 1, 1, 188, 0, '0000000188', 1, 10, 0)",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (18901, 1, 1, 189, 'C', 10, '2024-03-14 15:32', 'PEDIDO:189')",
       }) {
    SCOPED_TRACE(sql);
    database().execute(QString::fromUtf8(sql));
  }

  const char* const mending[] = {
      "490_copias_dinheiro_uma_vez.sql",           "510_pedido_numero_repetido.sql",
      "511_chaves_importacao_numero_repetido.sql", "512_notas_proprias_repetidas.sql",
      "513_pedido_repetido_emissao_nfe.sql",       "520_dinheiro_de_cada_pedido.sql"};
  const char* const step = "625_dinheiro_a_prazo_de_cada_pedido.sql";
  std::vector<QString> separados;
  const bool deleted = history != CreditHistory::MadeBeforeStep451;
  if (!deleted) {
    EXPECT_EQ(app::applySchema(
                  database(),
                  stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql", mending[0],
                            mending[1], mending[2], mending[3], mending[4], mending[5], step}),
                  &separados, app::CalculaMD5Registro),
              9);
  } else {
    ASSERT_EQ(
        app::applySchema(database(),
                         stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql",
                                   mending[0], mending[1], mending[2], mending[3], mending[4]}),
                         nullptr, app::CalculaMD5Registro),
        7);
    // The shop deletes order 130, whose copy's cash 490 set aside as repeating its own.
    EXPECT_EQ(cash().contains(QStringLiteral("13101")), false);
    database().execute(QStringLiteral("delete from PEDIDO where ID = 130"));
    if (history == CreditHistory::AtStep520) {
      EXPECT_EQ(
          app::applySchema(database(), stepsDir({mending[5]}), nullptr, app::CalculaMD5Registro),
          1);
      // What 520 left, counting cash and cheques only: a repetition of 120's cash live beside
      // its credit, 182's surplus with its credit not given to 183, which lacks it, 184's and
      // 187's copies' cash given to 185 and 188 beyond what they lacked, 150, 185 and 188 not
      // named; the deleted order's repetition live again.
      EXPECT_EQ(amounts(), QStringLiteral("120|60|0|80|0\n"
                                          "140|0|0|0|60\n"
                                          "150|20|0|20|0\n"
                                          "182|20|0|25|0\n"
                                          "183|0|0|0|0\n"
                                          "184|0|0|10|0\n"
                                          "185|10|0|15|0\n"
                                          "187|0|0|10|0\n"
                                          "188|10|0|15|0"));
      EXPECT_EQ(cash(), QStringLiteral("12001|120\n12101|120\n13001|130\n13101|130\n15001|150\n"
                                       "15101|150\n18201|182\n18301|182\n18401|184\n18501|185\n"
                                       "18601|185\n18701|187\n18801|188\n18901|188"));
      EXPECT_EQ(app::applySchema(database(), stepsDir({step}), &separados, app::CalculaMD5Registro),
                1);
    } else {
      EXPECT_EQ(app::applySchema(database(), stepsDir({mending[5], step}), &separados,
                                 app::CalculaMD5Registro),
                2);
    }
  }

  // Each sale's open and received receivables, cash and cheques, its own.
  EXPECT_EQ(amounts(), QStringLiteral("120|60|0|40|0\n") +  // the copy's cash aside
                           (deleted ? QString() : QStringLiteral("130|0|0|50|0\n")) +
                           QStringLiteral("140|0|0|0|60\n"    // named by 520, as it was
                                          "150|20|0|20|0\n"   // named with its credit
                                          "182|20|0|10|0\n"   // each sale ...
                                          "183|0|0|15|0\n"    // ... its own
                                          "184|0|0|10|0\n"    // the copy's repetition aside
                                          "185|10|0|5|0\n"    // what it lacked, no more
                                          "187|0|0|10|0\n"    // whose is the rest of ...
                                          "188|10|0|15|0"));  // ... 188 cannot be told: named
  EXPECT_EQ(cash(), QStringLiteral("12001|120\n13001|130\n15001|150\n15101|150\n18201|182\n"
                                   "18301|183\n18401|184\n18501|185\n18701|187\n18801|188\n"
                                   "18901|188"));
  EXPECT_EQ(rowsOf(QStringLiteral("select TABELA, ID_REGISTRO, ID_MANTIDO from "
                                  "REGISTRO_SEPARADO where TABELA in ('CAIXA_MOV', 'CHEQUES') "
                                  "and CONTEUDO is not null order by ID_REGISTRO")),
            QStringLiteral("CAIXA_MOV|12101|12001\nCAIXA_MOV|13101|13001\n"
                           "CAIXA_MOV|18601|18401"));

  // What this step set aside or names, each once; 520's naming of an order it judged right
  // stays.
  std::vector<std::string> named = {
      "CAIXA_MOV 12101: movimento de caixa do pedido 120 repetido de uma cópia: fica o "
      "movimento 12001",
      "CAIXA_MOV 18601: movimento de caixa do pedido 184 repetido de uma cópia: fica o "
      "movimento 18401",
      "PEDIDO 150: pedido 150 de 30,00 com 20,00 em dinheiro e 20,00 a prazo: confira",
      "PEDIDO 188: pedido 188 de 15,00 com 15,00 em dinheiro e 10,00 a prazo: confira",
  };
  if (deleted) {
    named.emplace_back(
        "CAIXA_MOV 13101: movimento de caixa do pedido 130, que foi excluído, repetido de uma "
        "cópia: fica o movimento 13001");
  }
  for (const std::string& name : named)
    EXPECT_THAT(separados, ::testing::Contains(QString::fromStdString(name)));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from REGISTRO_SEPARADO where PASSO = 625")),
            QString::number(named.size()));
  EXPECT_EQ(rowsOf(QStringLiteral("select ID_REGISTRO, MOTIVO from REGISTRO_SEPARADO where "
                                  "TABELA = 'PEDIDO' and CONTEUDO is null order by ID_REGISTRO")),
            QStringLiteral("140|pedido 140 de 30,00 com 60,00 em cheques: confira\n"
                           "150|pedido 150 de 30,00 com 20,00 em dinheiro e 20,00 a prazo: "
                           "confira\n"
                           "188|pedido 188 de 15,00 com 15,00 em dinheiro e 10,00 a prazo: "
                           "confira"));

  // A second start changes nothing; nor does the step run again.
  const QString after = everything();
  EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir(), nullptr, app::CalculaMD5Registro),
            0);
  EXPECT_EQ(everything(), after);
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 625"));
  testsupport::TempDir again;
  std::filesystem::copy_file(app::defaultSchemaDir() / step, again / step);
  EXPECT_EQ(app::applySchema(database(), again.path(), nullptr, app::CalculaMD5Registro), 1);
  EXPECT_EQ(everything(), after);
}

INSTANTIATE_TEST_SUITE_P(History, SaleMoneyOnCreditTest,
                         ::testing::Values(CreditHistory::MadeBeforeStep451,
                                           CreditHistory::AtStep514, CreditHistory::AtStep520),
                         [](const ::testing::TestParamInfo<CreditHistory>& history) {
                           switch (history.param) {
                             case CreditHistory::MadeBeforeStep451:
                               return "MadeBeforeStep451";
                             case CreditHistory::AtStep514:
                               return "AtStep514";
                             case CreditHistory::AtStep520:
                               return "AtStep520";
                           }
                           return "";
                         });

// One rule of a repeated payment (the same kind, amount and moment; the same cheque by its
// details) everywhere the money of the copies is mended: an order without its value keeps aside
// what 490 set aside as the copy's and is named, never given it back; what the shop's deleted
// order was paid at another till at another moment is a payment of its own; an order brought back
// with a note of its own gets what it lacks by an exact match of smaller rows. Upgraded from the
// last step before 520 (the shop deleting an order first) in one run, or with 520 and 625 run by
// an earlier upgrade, whose faults are shown.
enum class RuleHistory { AtStep514, AtStep625 };

class SaleMoneyByOneRuleTest : public SaleMoneyFixture,
                               public ::testing::WithParamInterface<RuleHistory> {
 protected:
  QString everything() {
    return rowsOf(QStringLiteral("select * from CAIXA_MOV order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select * from CHEQUES order by ID")) + u'\n' +
           rowsOf(QStringLiteral("select ID, PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO, "
                                 "CONTEUDO from REGISTRO_SEPARADO order by ID"));
  }
  QString cash() {
    return rowsOf(
        QStringLiteral("select ID, IDPEDIDO from CAIXA_MOV where ID between 10000 and "
                       "19999 order by ID"));
  }
};

TEST_P(SaleMoneyByOneRuleTest, KeepsWhatTheRuleCallsTwoPayments) {
  const RuleHistory history = GetParam();
  undoKeySteps();
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO in (520, 625, 640)"));
  const QVariant semValor{QMetaType(QMetaType::Double)};
  // Each sale imported twice by two terminals: the first order is kept, the second its copy.
  // Without a value: 40 in cash, the copy's the same in every column.
  pedidoImportado(160, "0000000721", 0);
  pedidoImportado(161, "0000000721", 0);
  // Without a value: 25 in cash at till 1, the copy's 25 at till 2 a few minutes later.
  pedidoImportado(162, "0000000722", 0);
  pedidoImportado(163, "0000000722", 0);
  // 100, paid 50 at till 1 and 50 at till 3 the next day; the shop deletes it after 490.
  pedidoImportado(132, "0000000723", 100);
  pedidoImportado(133, "0000000723", 100);
  // Two sales of one DAV number, each with its own note: 6 (in cash at till 1) and 10 (5 and 5 at
  // till 2).
  pedidoImportado(190, "0000000724", 6);
  pedidoImportado(191, "0000000724", 10);
  for (const int id : {160, 161, 162, 163})
    database().execute(QStringLiteral("update PEDIDO set VALOR_TOTAL = ? where ID = ?"),
                       {semValor, id});
  for (const int id : {190, 191})
    autoriza(id);
  for (const char* sql : {
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (16001, 1, 1, 160, 'C', 40, '2024-03-14 10:00', 'PEDIDO:160')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (16101, 1, 1, 161, 'C', 40, '2024-03-14 10:00', 'PEDIDO:160')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(16201, 1, 1, 162, 'C', 25, '2024-03-14 11:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(16301, 2, 1, 163, 'C', 25, '2024-03-14 11:07')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(13201, 1, 1, 132, 'C', 50, '2024-03-14 16:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(13202, 3, 1, 132, 'C', 50, '2024-03-15 09:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
           "(19001, 1, 1, 190, 'C', 6, '2024-03-14 14:00')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (19101, 2, 1, 191, 'C', 5, '2024-03-14 14:10', 'PEDIDO:191')",
           "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV, "
           "HISTORICO) values (19102, 2, 1, 191, 'C', 5, '2024-03-14 14:11', 'PEDIDO:191')",
       }) {
    SCOPED_TRACE(sql);
    database().execute(QString::fromUtf8(sql));
  }

  const char* const money[] = {"520_dinheiro_de_cada_pedido.sql",
                               "625_dinheiro_a_prazo_de_cada_pedido.sql"};
  const char* const step = "640_pagamento_repetido.sql";
  ASSERT_EQ(
      app::applySchema(
          database(),
          stepsDir({"451_chaves_importacao.sql", "452_copias_importacao.sql",
                    "490_copias_dinheiro_uma_vez.sql", "510_pedido_numero_repetido.sql",
                    "511_chaves_importacao_numero_repetido.sql", "512_notas_proprias_repetidas.sql",
                    "513_pedido_repetido_emissao_nfe.sql"}),
          nullptr, app::CalculaMD5Registro),
      7);
  database().execute(QStringLiteral("delete from PEDIDO where ID = 132"));
  std::vector<QString> separados;
  if (history == RuleHistory::AtStep625) {
    EXPECT_EQ(app::applySchema(database(), stepsDir({money[0], money[1]}), nullptr,
                               app::CalculaMD5Registro),
              2);
    // What 520 and 625 left: the copies' cash back on the orders without a value, the deleted
    // order's second payment aside, 191 without the 5 + 5 it lacks.
    EXPECT_EQ(amounts(), QStringLiteral("160|0|0|80|0\n"
                                        "162|0|0|50|0\n"
                                        "190|0|0|16|0\n"
                                        "191|0|0|0|0"));
    EXPECT_EQ(cash(), QStringLiteral("13201|132\n16001|160\n16101|160\n16201|162\n16301|162\n"
                                     "19001|190\n19101|190\n19102|190"));
    EXPECT_EQ(app::applySchema(database(), stepsDir({step}), &separados, app::CalculaMD5Registro),
              1);
  } else {
    EXPECT_EQ(app::applySchema(database(), stepsDir({money[0], money[1], step}), &separados,
                               app::CalculaMD5Registro),
              3);
  }

  EXPECT_EQ(amounts(), QStringLiteral("160|0|0|40|0\n"   // the copy's repetition aside
                                      "162|0|0|25|0\n"   // aside as 490 left it; named
                                      "190|0|0|6|0\n"    // each sale ...
                                      "191|0|0|10|0"));  // ... its own: 5 + 5
  EXPECT_EQ(cash(), QStringLiteral("13201|132\n13202|132\n16001|160\n16201|162\n19001|190\n"
                                   "19101|191\n19102|191"));
  const std::vector<std::string> named = {
      "CAIXA_MOV 16101: movimento de caixa do pedido 160 repetido de uma cópia: fica o "
      "movimento 16001",
      "CAIXA_MOV 16301: movimento de caixa do pedido 162, que não tem valor total, do mesmo tipo "
      "e valor que o movimento 16201, de outro caixa: se é um pagamento do pedido e não de uma "
      "cópia, devolva-o",
      "PEDIDO 160: pedido 160 sem valor total com 40,00 em dinheiro: confira",
      "PEDIDO 162: pedido 162 sem valor total com 25,00 em dinheiro: confira",
  };
  for (const std::string& name : named)
    EXPECT_THAT(separados, ::testing::Contains(QString::fromStdString(name)));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from REGISTRO_SEPARADO where PASSO = 640")),
            QString::number(named.size()));
  // Nothing is left naming 190 as holding more than its value.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from REGISTRO_SEPARADO where TABELA = "
                                  "'PEDIDO' and ID_REGISTRO = 190")),
            QStringLiteral("0"));

  // A second start changes nothing; nor does the step run again.
  const QString after = everything();
  EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir(), nullptr, app::CalculaMD5Registro),
            0);
  EXPECT_EQ(everything(), after);
  database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 640"));
  testsupport::TempDir again;
  std::filesystem::copy_file(app::defaultSchemaDir() / step, again / step);
  EXPECT_EQ(app::applySchema(database(), again.path(), nullptr, app::CalculaMD5Registro), 1);
  EXPECT_EQ(everything(), after);
}

INSTANTIATE_TEST_SUITE_P(History, SaleMoneyByOneRuleTest,
                         ::testing::Values(RuleHistory::AtStep514, RuleHistory::AtStep625),
                         [](const ::testing::TestParamInfo<RuleHistory>& history) {
                           return history.param == RuleHistory::AtStep514 ? "AtStep514"
                                                                          : "AtStep625";
                         });

// emissor-criabanco upgrades a program folder's database through the copy steps, names each row
// left set aside and stamps the digest of a totalizer again; a repetition of another value is
// not added into it.
TEST_F(CopyStepFixture, TheDatabaseToolNamesEachRowSetAside) {
  undoKeySteps();
  for (const char* sql : {
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV) "
           "values (20, 1, 1, 1, 1, '0000000201')",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
           "CHAVE_NFE, STATUS_NFE) values (21, 1, 1, 1, 1, '0000000201', "
           "'35240311222333000181550010000002011000002017', '100')",
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO) values (10, 1, "
           "'SERIE01', 15)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (100, 10, "
           "'1800', 300.1)",
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (101, 10, "
           "'1800', 200.05)",
       }) {
    database().execute(QString::fromUtf8(sql));
  }
  database().execute(QStringLiteral("update REGISTRO60A set MD5REGISTRO = ? where ID = 100"),
                     {QString::fromStdString(digestOf(100))});
  testsupport::TempDir folder;
  testsupport::writeFile(folder / "config.ini",
                         "[DADOS]\nPATH=" + settings().path.toStdString() + "\n");
  const auto run =
      runTool({EMISSOR_CREATE_DATABASE_TOOL, "--pasta", folder.path().string(), "--demonstracao"},
              testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  for (const char* line :
       {"Registro posto de lado: REGISTRO60A 101: totalizador 1800 da Redução Z 10 repetido com "
        "outro valor (200,05 contra 300,10 do totalizador 100): não somado, confira com a "
        "Redução Z do ECF\n",
        "Registro posto de lado: PEDIDO 20: DAV 0000000201 da empresa 1 repetido: fica o pedido "
        "21, que tem a NF-e autorizada\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }
  EXPECT_EQ(scalar(QStringLiteral("select list(ID) from PEDIDO where NUMDAV = '0000000201'")),
            QStringLiteral("21"));
  EXPECT_EQ(scalar(QStringLiteral("select cast(TOTALIZADOR as numeric(18, 2)) || '' from "
                                  "REGISTRO60A where ID = 100")),
            QStringLiteral("300.10"));
  EXPECT_EQ(
      scalar(QStringLiteral("select MD5REGISTRO from REGISTRO60A where ID = 100")).toStdString(),
      digestOf(100));
}

// A start cut short once the copy steps are committed, before it named the rows they set aside:
// the next start (which puts back the copy the cut start took and runs the steps again) names
// them, and the one after it names nothing again.
TEST_F(CopyStepFixture, RowsSetAsideByACutStartAreNamedByTheNext) {
  undoKeySteps();
  for (const char* sql : {
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV) "
           "values (20, 1, 1, 1, 1, '0000000201')",
           "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV) "
           "values (21, 1, 1, 1, 1, '0000000201')",
       }) {
    database().execute(QString::fromUtf8(sql));
  }
  const std::string path = settings().path.toStdString();
  const auto cut = runTool({EMISSOR_SCHEMA_UPGRADE_TOOL, "--esquema",
                            app::defaultSchemaDir().string(), "--parar", "513:gravado", path},
                           testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(cut.exitCode, 128) << cut.output << cut.errors;  // killed
  // 513, the last of them to run: 520 runs with 512.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from SCHEMA_PASSO where NUMERO in (513, 520)")),
            QStringLiteral("2"));
  const auto next =
      runTool({EMISSOR_SCHEMA_UPGRADE_TOOL, "--esquema", app::defaultSchemaDir().string(), path},
              testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(next.exitCode, 0) << next.errors;
  // The cut start left its copy: the next puts it back, runs the steps again and names the rows.
  EXPECT_THAT(next.output,
              ::testing::HasSubstr("aviso=A atualização anterior do banco de dados " + path +
                                   " não terminou: ele foi posto de volta como estava antes dela"));
  EXPECT_THAT(next.output, ::testing::EndsWith("\npassos=8\nseparado=PEDIDO 21: DAV 0000000201 "
                                               "da empresa 1 repetido: fica o pedido 20\n"));
  const auto after =
      runTool({EMISSOR_SCHEMA_UPGRADE_TOOL, "--esquema", app::defaultSchemaDir().string(), path},
              testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(after.exitCode, 0) << after.errors;
  EXPECT_EQ(after.output, "passos=0\n");
}

// A database whose steps were recorded before the runner kept whether their rows were named
// (they were named when they ran) gets the mark, and names only what later steps set aside.
TEST_F(SchemaTest, StepsRecordedBeforeTheNamingMarkAreNotNamedAgain) {
  database().execute(QStringLiteral("alter table SCHEMA_PASSO drop NOMEADO"));
  database().execute(QStringLiteral(
      "insert into REGISTRO_SEPARADO (ID, PASSO, TABELA, ID_REGISTRO, MOTIVO) values "
      "(next value for REGISTRO_SEPARADO_ID, 451, 'PEDIDO', 99, 'nomeado quando o passo rodou')"));
  testsupport::TempDir steps;
  testsupport::writeFile(steps / "900_teste.sql",
                         "INSERT INTO REGISTRO_SEPARADO (ID, PASSO, TABELA, ID_REGISTRO, MOTIVO) "
                         "VALUES (NEXT VALUE FOR REGISTRO_SEPARADO_ID, 900, 'PEDIDO', 98, "
                         "'posto de lado agora');\n");
  std::vector<QString> names;
  EXPECT_EQ(app::applySchema(database(), steps.path(), &names), 1);
  EXPECT_THAT(names, ::testing::ElementsAre(QStringLiteral("PEDIDO 98: posto de lado agora")));
  app::markSetAsideNamed(database());
  names.clear();
  EXPECT_EQ(app::applySchema(database(), steps.path(), &names), 0);
  EXPECT_THAT(names, ::testing::IsEmpty());
}

TEST_F(SchemaTest, AFailingStepIsRolledBackAndNamed) {
  testsupport::TempDir steps;
  testsupport::writeFile(
      steps / "900_teste.sql",
      "CREATE TABLE TESTE_A (ID INTEGER);\nCREATE TABLE TESTE_A (ID INTEGER);\n");
  try {
    app::applySchema(database(), steps.path());
    FAIL() << "no error";
  } catch (const app::EDatabaseError& error) {
    EXPECT_TRUE(error.text().startsWith(QStringLiteral("Passo 900_teste.sql: "))) << error.what();
  }
  EXPECT_EQ(scalar(QStringLiteral(
                "select count(*) from rdb$relations where rdb$relation_name = 'TESTE_A'")),
            QStringLiteral("0"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from SCHEMA_PASSO where NUMERO = 900")),
            QStringLiteral("0"));
}

TEST(CreateDatabaseTool, CreatesAnEmbeddedDatabaseFromTheSteps) {
  testsupport::TempDir folder;
  const std::string path = (folder / "Dados" / "DADOS.GDB").string();
  const auto created =
      testsupport::runCommand({EMISSOR_CREATE_DATABASE_TOOL, "--dados-iniciais", "--criar", path},
                              {}, testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(created.exitCode, 0) << created.errors;
  const auto refused = testsupport::runCommand({EMISSOR_CREATE_DATABASE_TOOL, "--criar", path}, {},
                                               testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(refused.exitCode, 1);  // never overwrites a database
  EXPECT_EQ(refused.errors.rfind("Erro: ", 0), 0u) << refused.errors;

  // What a first order and note need: the seller, the classification and the payment methods
  // named as the defaults, and the security libraries that read the certificate store.
  const auto rows = testsupport::runCommand(
      {"isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA", path},
      "set list on;\nselect RAZAO_SOCIAL, (select count(*) from SCHEMA_PASSO) as PASSOS, "
      "(select list(DESCRICAO || '=' || FORMA_PAGTO || '/' || QUANT_PAGTOS || '#' || "
      "TIPO_DOCUMENTO, ';') from "
      "FORMA_PAGTO) as FORMAS, (select DESCRICAO || ' ' || CFOP from CLASSIFICACAO) as CLASSE, "
      "(select NOME from FUNCIONARIO) as VENDEDOR, (select VENDEDOR_PADRAO || CLASSIFICA_PADRAO "
      "|| FORMAPAG_PADRAO || '-' || SSLLIB || CRYPTLIB || HTTPLIB || XMLSIGNLIB || "
      "EXIBEERROSCHEMA || NFE_WS_AMBIENTE from CONFIG) as CONFIGURACAO from EMPRESA;\n",
      testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(rows.exitCode, 0) << rows.errors;
  for (const char* esperado :
       {"EMPRESA DE DEMONSTRAÇÃO", "\nDINHEIRO=0/1#0;A PRAZO=30/60/90/3#4",
        "CLASSE                          VENDA DE MERCADORIAS 5102",
        "VENDEDOR                        VENDEDOR", "CONFIGURACAO                    111-4324S1"}) {
    EXPECT_NE(rows.output.find(esperado), std::string::npos) << esperado << "\n" << rows.output;
  }
  int steps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(app::defaultSchemaDir())) {
    if (entry.path().extension() == ".sql") ++steps;
  }
  EXPECT_NE(rows.output.find("PASSOS                          " + std::to_string(steps)),
            std::string::npos)
      << rows.output;
}

// --primeiro-inicio acts only in a program folder without "config.ini": it writes the defaults
// and creates the default database unless one is there.
TEST(CreateDatabaseTool, FirstStartOnlyWhereThereIsNoConfigIni) {
  const struct {
    const char* name;
    const char* config;  // nullptr: none
    bool databaseThere;
    bool created;
  } cases[] = {
      {"empty folder", nullptr, false, true},
      {"database kept after config.ini was removed", nullptr, true, false},
      {"config.ini naming another database", "[DADOS]\r\nPATH=Outro/BANCO.FDB\r\n", false, false},
      {"config.ini without the DADOS section", "[SPED]\r\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    const auto database = folder / "Dados" / "DADOS.GDB";
    if (c.config != nullptr) testsupport::writeFile(folder / "config.ini", c.config);
    if (c.databaseThere) testsupport::writeFile(database, "not touched");
    const auto run = testsupport::runCommand(
        {EMISSOR_CREATE_DATABASE_TOOL, "--primeiro-inicio", folder.path().string()}, {},
        testsupport::kToolTimeOutSeconds);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(folder / "config.ini"));
    if (c.config != nullptr) {
      EXPECT_EQ(testsupport::readFile(folder / "config.ini"), c.config);
    }
    EXPECT_EQ(std::filesystem::exists(database), c.created || c.databaseThere);
    if (c.databaseThere) {
      EXPECT_EQ(testsupport::readFile(database), "not touched");
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "Outro"));
    // The folder it sets up lets the window and the tools open the database together.
    if (c.config == nullptr) {
      EXPECT_EQ(testsupport::readFile(folder / "firebird.conf"),
                testsupport::readFile(testsupport::sourceDir() / "app" / "data" / "firebird.conf"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder / "firebird.conf"));
    }
  }
}

// The very first start writes "config.ini" last and whole: a start that stops on its way (here at
// a schema step that cannot run, as a power cut would stop it) leaves none, so the next start does
// it all again. The file holds the database beside the program and the settings of the month's
// fiscal files, naming the layouts the writers make.
TEST(CreateDatabaseTool, AFirstStartCutShortLeavesNoConfigIniAndTheNextOneCompletesIt) {
  testsupport::TempDir folder;
  testsupport::TempDir broken;
  testsupport::writeFile(broken / "001_quebrado.sql", "CREATE TABLE QUEBRADA (;\n");
  const auto cut = testsupport::runCommand({EMISSOR_CREATE_DATABASE_TOOL, "--dados-iniciais",
                                            "--esquema", broken.path().string(),
                                            "--primeiro-inicio", folder.path().string()});
  EXPECT_NE(cut.exitCode, 0) << cut.output;
  EXPECT_FALSE(std::filesystem::exists(folder / "config.ini"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Dados" / "DADOS.GDB"));

  const auto run = testsupport::runCommand({EMISSOR_CREATE_DATABASE_TOOL, "--dados-iniciais",
                                            "--primeiro-inicio", folder.path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ASSERT_TRUE(std::filesystem::exists(folder / "Dados" / "DADOS.GDB"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Dados" / "DADOS.GDB.criando"));
  const fiscal::IniStore config = fiscal::IniStore::fromFile(folder / "config.ini");
  EXPECT_EQ(config.readString("DADOS", "PATH", ""),
            (std::filesystem::path(folder.path()) / "Dados" / "DADOS.GDB").string());
  EXPECT_EQ(fiscal::sped::CodigoVersaoLeiaute(config.readInteger("SPED", "COD_VER", 0)),
            fiscal::sped::TFiscalSPEDFiscal::kVersaoLeiaute);
  EXPECT_EQ(fiscal::sped::CodigoVersaoLeiaute(config.readInteger("SPEDPC", "COD_VERPC", 0)),
            fiscal::sped::TFiscalSPEDPisCofins::kVersaoLeiaute);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } settings[] = {
      {"SPED", "COD_FIN", "0"},
      {"SPED", "PERFIL", "0"},
      {"SPED", "INDICADOR", "1"},
      {"SPED", "CLAS_ESTAB_IND", ""},
      {"SPED", "BUF_NOTA", "1000"},
      {"SPED", "NOTA", "10"},
      {"SPED", "CODREC", ""},
      {"SPED", "TRUNCADO", "0"},
      {"SPEDPC", "SITESPECIAL", "5"},
      {"SPEDPC", "INDICADORPC", "2"},
      {"REGIME_APURACAO", "APROPRIACRED", "0"},
      {"REGIME_APURACAO", "CONTROLEAPUR", "0"},
      {"REGIME_APURACAO", "ESCRITURAAPUR", "2"},
  };
  for (const auto& setting : settings) {
    SCOPED_TRACE(std::string(setting.section) + " " + setting.key);
    EXPECT_TRUE(config.valueExists(setting.section, setting.key));
    EXPECT_EQ(config.readString(setting.section, setting.key, "?"), setting.value);
  }
  // The incidence of PIS and COFINS is the company's, given where it is registered: a default
  // would pass for the operator's choice.
  EXPECT_FALSE(config.valueExists("REGIME_APURACAO", "INCIDENCIA"));
}

// --pasta works on the database the folder's "config.ini" names, read as the program reads it: a
// file the program refuses is refused, and nothing is written into the default database.
TEST(CreateDatabaseTool, AFolderWhoseConfigIniTheProgramRefusesIsRefused) {
  const struct {
    const char* name;
    const char* config;
    const char* message;
  } cases[] = {
      {"no PATH", "[DADOS]\r\nUSUARIO=SYSDBA\r\n", "config.ini não tem a chave PATH"},
      {"empty PATH", "[DADOS]\r\nPATH=\r\n", "O PATH do banco de dados está vazio"},
      {"a database that is not there", "[DADOS]\r\nPATH=Outro/BANCO.FDB\r\n",
       "Banco de dados não encontrado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir folder;
    const auto created = testsupport::runCommand({EMISSOR_CREATE_DATABASE_TOOL, "--dados-iniciais",
                                                  "--primeiro-inicio", folder.path().string()},
                                                 {}, testsupport::kToolTimeOutSeconds);
    ASSERT_EQ(created.exitCode, 0) << created.errors;
    testsupport::writeFile(folder / "config.ini", c.config);
    const auto run = testsupport::runCommand(
        {EMISSOR_CREATE_DATABASE_TOOL, "--pasta", folder.path().string(), "--demonstracao"}, {},
        testsupport::kToolTimeOutSeconds);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("Dados da demonstração gravados"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "Outro"));
  }
}

}  // namespace
}  // namespace apptest
