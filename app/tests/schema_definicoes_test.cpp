#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/data/schema.h"
#include "app/data/schema_definicoes.h"
#include "app/tests/database_fixture.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

using SchemaDefinitionsTest = DatabaseTest;

// Each procedure, function, trigger and view of `database` by name, with its source and what
// else makes it (parameters, table, kind and state of a trigger).
std::map<QString, QString> objectsOf(const app::Database& database) {
  std::map<QString, QString> objects;
  QSqlQuery rows = database.execute(QStringLiteral(
      "select trim(rdb$procedure_name), 'PROCEDURE ' || coalesce(rdb$procedure_inputs, 0) || ' ' "
      "|| coalesce(rdb$procedure_outputs, 0), rdb$procedure_source from rdb$procedures "
      "where coalesce(rdb$system_flag, 0) = 0 "
      "union all select trim(rdb$function_name), 'FUNCTION', rdb$function_source "
      "from rdb$functions where coalesce(rdb$system_flag, 0) = 0 "
      "union all select trim(rdb$trigger_name), 'TRIGGER ' || trim(coalesce(rdb$relation_name, "
      "'')) || ' ' || rdb$trigger_type || ' ' || coalesce(rdb$trigger_inactive, 0) || ' ' || "
      "coalesce(rdb$trigger_sequence, 0), rdb$trigger_source from rdb$triggers "
      "where coalesce(rdb$system_flag, 0) = 0 and rdb$trigger_name not starting with 'CHECK_' "
      "union all select trim(rdb$relation_name), 'VIEW', rdb$view_source from rdb$relations "
      "where rdb$view_blr is not null and coalesce(rdb$system_flag, 0) = 0"));
  while (rows.next()) {
    objects[rows.value(0).toString()] = rows.value(1).toString() + u'\n' + rows.value(2).toString();
  }
  return objects;
}

// The definition file of `name` in `schemaDir`.
fs::path definitionFile(const fs::path& schemaDir, const char* name) {
  return schemaDir / "definicoes" / (std::string(name) + ".sql");
}

// A copy of db/ in `dir`, steps and definitions.
fs::path copyOfSchema(const fs::path& dir) {
  const fs::path copy = dir / "esquema";
  fs::copy(app::defaultSchemaDir(), copy, fs::copy_options::recursive);
  return copy;
}

// A database made in one go (the test database) and one upgraded from the oldest step in
// another start hold the same procedures, functions, triggers and views, with the same sources,
// and each of them is a definition.
TEST_F(SchemaDefinitionsTest, NewAndUpgradedDatabasesHoldTheSameObjects) {
  const std::map<QString, QString> made = objectsOf(database());
  testsupport::TempDir dir;
  const fs::path oldest = dir / "oldest";
  fs::create_directory(oldest);
  fs::copy_file(app::defaultSchemaDir() / "010_cadastros.sql", oldest / "010_cadastros.sql");
  app::ConnectionSettings settings;
  settings.path = QString::fromStdString((dir / "antigo.fdb").string());
  app::createDatabaseFile(settings, false);
  app::Database upgraded(QStringLiteral("definicoes-antigo"));
  upgraded.open(settings);
  EXPECT_EQ(app::applySchema(upgraded, oldest), 1);
  app::applySchema(upgraded, app::defaultSchemaDir());
  const std::map<QString, QString> after = objectsOf(upgraded);
  upgraded.close();

  QStringList differing;
  for (const auto& [name, source] : made) {
    const auto found = after.find(name);
    if (found == after.end() || found->second != source) differing << name;
  }
  for (const auto& [name, source] : after) {
    if (made.count(name) == 0) differing << name;
  }
  EXPECT_EQ(differing.join(u' '), QString());

  std::set<QString> defined;
  for (const app::SchemaDefinition& definition : app::definitionsIn(app::defaultSchemaDir()))
    defined.insert(definition.name);
  std::set<QString> objects;
  for (const auto& [name, source] : made)
    objects.insert(name);
  EXPECT_EQ(QStringList(objects.begin(), objects.end()),
            QStringList(defined.begin(), defined.end()));
}

// The last step of a program at least as new as any database here.
constexpr int kNewest = 999;

// How many definitions a start applies on the test database with the schema of `schemaDir`.
int definitionsAppliedBy(app::Database& database, const fs::path& schemaDir) {
  int applied = 0;
  app::applySchema(database, schemaDir, nullptr, {}, [&](const app::SchemaStage& stage) {
    if (stage.step == app::kDefinitionsStep && stage.point == app::SchemaStage::AfterStatement)
      ++applied;
  });
  return applied;
}

// A definition changed is applied by the next start, once; so is one whose object a step
// dropped.
TEST_F(SchemaDefinitionsTest, ADefinitionChangedIsAppliedOnceByTheNextStart) {
  testsupport::TempDir dir;
  const fs::path schema = copyOfSchema(dir.path());
  EXPECT_EQ(definitionsAppliedBy(database(), schema), 0);
  EXPECT_FALSE(app::definitionsDue(database(), schema, kNewest));

  // Changed, with the definitions' number raised (without it: below).
  const fs::path file = definitionFile(schema, "SINTEGRA_DIGITOS");
  std::string text = testsupport::readFile(file);
  const std::size_t begin = text.find("BEGIN");
  ASSERT_NE(begin, std::string::npos);
  text.insert(begin + 5, "\n  /* somente os digitos */");
  testsupport::writeFile(file, text);
  raiseDefinitionsVersion(schema);
  EXPECT_TRUE(app::definitionsDue(database(), schema, kNewest));
  EXPECT_EQ(definitionsAppliedBy(database(), schema), 1);
  EXPECT_THAT(scalar(QStringLiteral("select rdb$function_source from rdb$functions where "
                                    "rdb$function_name = 'SINTEGRA_DIGITOS'"))
                  .toStdString(),
              HasSubstr("/* somente os digitos */"));
  EXPECT_EQ(definitionsAppliedBy(database(), schema), 0);

  testsupport::writeFile(schema / "999_sem_clonar.sql", "DROP PROCEDURE PROC_CLONAR_PRODUTO;\n");
  EXPECT_EQ(definitionsAppliedBy(database(), schema), 1);
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from rdb$procedures where "
                                  "rdb$procedure_name = 'PROC_CLONAR_PRODUTO'")),
            QStringLiteral("1"));
  EXPECT_EQ(definitionsAppliedBy(database(), schema), 0);

  // A program older than the database (without the step it ran) leaves the definitions be, even
  // with a higher number.
  fs::remove(schema / "999_sem_clonar.sql");
  testsupport::writeFile(
      file, testsupport::readFile(definitionFile(app::defaultSchemaDir(), "SINTEGRA_DIGITOS")));
  raiseDefinitionsVersion(schema);
  EXPECT_EQ(definitionsAppliedBy(database(), schema), 0);
  EXPECT_THAT(scalar(QStringLiteral("select rdb$function_source from rdb$functions where "
                                    "rdb$function_name = 'SINTEGRA_DIGITOS'"))
                  .toStdString(),
              HasSubstr("/* somente os digitos */"));
}

// Two program versions with the same steps and different definitions: each definition carries
// the version that applied it, so the older program refuses to upgrade the database (naming the
// version to install, nothing changed and no copy left) instead of putting its texts back at each
// start in turn with the newer one; a newer program still replaces an older one's.
TEST_F(SchemaDefinitionsTest, AProgramNeverReplacesTheDefinitionsOfANewerOne) {
  testsupport::TempDir dir;
  const fs::path newer = copyOfSchema(dir.path());
  const fs::path file = definitionFile(newer, "SINTEGRA_DIGITOS");
  std::string text = testsupport::readFile(file);
  text.insert(text.find("BEGIN") + 5, "\n  /* da versao nova */");
  testsupport::writeFile(file, text);
  raiseDefinitionsVersion(newer);
  const auto source = [&] {
    return scalar(QStringLiteral("select rdb$function_source from rdb$functions where "
                                 "rdb$function_name = 'SINTEGRA_DIGITOS'"))
        .toStdString();
  };
  const struct Restore {
    ~Restore() { app::setProgramVersionForTests(std::nullopt); }
  } restore;

  app::setProgramVersionForTests(QStringLiteral("4.1.0.0"));
  EXPECT_EQ(definitionsAppliedBy(database(), newer), 1);
  EXPECT_EQ(scalar(QStringLiteral("select trim(VERSAO_PROGRAMA) from SCHEMA_DEFINICAO where "
                                  "NOME = 'SINTEGRA_DIGITOS'")),
            QStringLiteral("4.1.0.0"));

  app::setProgramVersionForTests(QStringLiteral("4.0.9.0"));
  EXPECT_THAT([&] { definitionsAppliedBy(database(), app::defaultSchemaDir()); },
              testing::ThrowsMessage<app::ESchemaCopyRefused>(HasSubstr(
                  "foi atualizado pela versão 4.1.0.0 do programa, mais nova que esta (4.0.9.0): "
                  "esta versão não o atualiza, para não desfazer o que aquela gravou. Instale a "
                  "versão 4.1.0.0 (ou uma mais nova) nesta estação e abra o programa de novo.")));
  EXPECT_THAT(source(), HasSubstr("/* da versao nova */"));
  EXPECT_FALSE(fs::exists(settings().path.toStdString() + ".antes-da-atualizacao"));

  app::setProgramVersionForTests(QStringLiteral("4.1.0.0"));
  EXPECT_EQ(definitionsAppliedBy(database(), newer), 0);
  app::setProgramVersionForTests(QStringLiteral("4.10.0.0"));
  testsupport::TempDir newestDir;
  const fs::path newest = copyOfSchema(newestDir.path());
  raiseDefinitionsVersion(newest);
  raiseDefinitionsVersion(newest);
  EXPECT_EQ(definitionsAppliedBy(database(), newest), 1);
  EXPECT_THAT(source(), testing::Not(HasSubstr("/* da versao nova */")));
}

// db/definicoes/VERSAO stands for the definitions as they are: a change of any file there
// without a new number would never reach a database that holds the former texts under the same
// number. scripts/versao-definicoes.sh writes it as the program reads it.
TEST(SchemaDefinitionsVersion, TheNumberIsRaisedWithEveryChangeOfTheDefinitions) {
  const app::DefinitionsVersion file = app::definitionsVersionFile(app::defaultSchemaDir());
  EXPECT_GT(file.number, 0);
  EXPECT_EQ(file.digest, app::definitionsDigest(app::definitionsIn(app::defaultSchemaDir())))
      << "The definitions of db/definicoes/ changed since db/definicoes/VERSAO was written: raise "
         "its number (versao) and write their new digest (digesto), or run "
         "scripts/versao-definicoes.sh --gravar, which does both. Without it, databases that "
         "hold the former definitions under this number keep them.";

  testsupport::TempDir dir;
  const fs::path schema = copyOfSchema(dir.path());
  const fs::path script =
      app::defaultSchemaDir().parent_path() / "scripts" / "versao-definicoes.sh";
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), script.string());
    arguments.push_back((schema / "definicoes").string());
    const auto result = testsupport::runCommand(arguments, {}, testsupport::kToolTimeOutSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return result.output;
  };
  const auto versao = [](int number, const QString& digest) {
    return "versao=" + std::to_string(number) + "\ndigesto=" + digest.toStdString() + "\n";
  };
  EXPECT_EQ(run({}), versao(file.number, file.digest));
  const fs::path changed = definitionFile(schema, "SINTEGRA_DIGITOS");
  std::string text = testsupport::readFile(changed);
  text.insert(text.find("BEGIN") + 5, "\n  /* mudada */");
  testsupport::writeFile(changed, text);
  const QString digest = app::definitionsDigest(app::definitionsIn(schema));
  EXPECT_NE(digest, file.digest);
  EXPECT_EQ(run({}), versao(file.number + 1, digest));
  run({"--gravar"});
  const app::DefinitionsVersion written = app::definitionsVersionFile(schema);
  EXPECT_EQ(written.number, file.number + 1);
  EXPECT_EQ(written.digest, digest);
  EXPECT_EQ(run({}), versao(file.number + 1, digest));

  // The number is read as the program reads it, in decimal ("08" is 8, not bash's octal), and a
  // number that is not one is refused without being evaluated.
  testsupport::writeFile(schema / "definicoes" / "VERSAO", "versao=08\ndigesto=0\n");
  EXPECT_EQ(app::definitionsVersionFile(schema).number, 8);
  EXPECT_EQ(run({}), versao(9, digest));
  const fs::path evaluated = dir / "avaliado";
  testsupport::writeFile(schema / "definicoes" / "VERSAO",
                         "versao=PATH[$(touch " + evaluated.string() + ")]\ndigesto=0\n");
  const auto refused = testsupport::runCommand({script.string(), (schema / "definicoes").string()},
                                               {}, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.errors, HasSubstr("não é um número"));
  EXPECT_FALSE(fs::exists(evaluated));

  // A file without its number is refused, naming it.
  testsupport::writeFile(schema / "definicoes" / "VERSAO", "digesto=" + digest.toStdString());
  EXPECT_THAT([&] { app::definitionsVersionFile(schema); },
              testing::ThrowsMessage<app::EDatabaseError>(
                  HasSubstr("Versão das definições sem o número (\"versao=N\", N de 1 em "
                            "diante): " +
                            (schema / "definicoes" / "VERSAO").string())));
  // The script gives such a file a number, even with its digest unchanged.
  EXPECT_EQ(run({}), versao(1, digest));
}

// The script and the program take the same texts of VERSAO and refuse the same: the number as 1
// to 9 digits alone on its line, once, and neither a byte-order mark nor CR LF (the program took
// "+5", " 7 ", "7\r", two lines and 10 digits that the script refused; a byte-order mark made the
// script renumber 5 as 1). Past 999999999 the script refuses instead of writing a number it would
// refuse on its next run.
TEST(SchemaDefinitionsVersion, TheScriptAndTheProgramReadTheSameTexts) {
  testsupport::TempDir dir;
  const fs::path schema = copyOfSchema(dir.path());
  const std::string digest = app::definitionsDigest(app::definitionsIn(schema)).toStdString();
  const fs::path script =
      app::defaultSchemaDir().parent_path() / "scripts" / "versao-definicoes.sh";
  const std::string d = "digesto=" + digest + "\n";
  const struct {
    const char* nome;
    std::string texto;
    int numero;  // 0: refused by both
  } casos[] = {
      {"plain", "versao=5\n" + d, 5},
      {"leading zero", "versao=05\n" + d, 5},
      {"a comment, no last line end", "# definições\nversao=5\n" + d.substr(0, d.size() - 1), 5},
      {"the largest", "versao=999999999\n" + d, 999999999},
      {"a sign", "versao=+5\n" + d, 0},
      {"spaces", "versao= 7 \n" + d, 0},
      {"CR LF", "versao=7\r\n" + d.substr(0, d.size() - 1) + "\r\n", 0},
      {"two numbers", "versao=5\nversao=6\n" + d, 0},
      {"ten digits", "versao=1234567890\n" + d, 0},
      {"byte-order mark", "\xEF\xBB\xBFversao=5\n" + d, 0},
      {"two digests", "versao=5\n" + d + "digesto=0\n", 0},
      // The number's line spelt otherwise: the script renumbered such a file from 1.
      {"a space before the key", " versao=5\n" + d, 0},
      {"the key in capitals", "VERSAO=5\n" + d, 0},
      {"a space before the sign", "versao =5\n" + d, 0},
      {"beside the right line", "versao=5\n\tVersao=6\n" + d, 0},
      {"another key that starts alike", "versao_anterior=4\nversao=5\n" + d, 5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::writeFile(schema / "definicoes" / "VERSAO", c.texto);
    const auto run = testsupport::runCommand({script.string(), (schema / "definicoes").string()},
                                             {}, testsupport::kToolTimeOutSeconds);
    if (c.numero == 0) {
      EXPECT_THROW(app::definitionsVersionFile(schema), app::EDatabaseError);
      EXPECT_EQ(run.exitCode, 1) << run.output;
      continue;
    }
    EXPECT_EQ(app::definitionsVersionFile(schema).number, c.numero);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "versao=" + std::to_string(c.numero) + "\n" + d);
  }
  // The definitions changed at the largest number: no number above it is written.
  testsupport::writeFile(schema / "definicoes" / "VERSAO", "versao=999999999\ndigesto=0\n");
  const auto full =
      testsupport::runCommand({script.string(), "--gravar", (schema / "definicoes").string()}, {},
                              testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_THAT(full.errors, HasSubstr("999999999"));
  EXPECT_EQ(testsupport::readFile(schema / "definicoes" / "VERSAO"),
            "versao=999999999\ndigesto=0\n");
}

// The test database holds each definition with the number and digest of db/definicoes/. Two
// builds with other definitions never undo each other: one of the same number with other texts
// (a tree not committed) keeps the database's and says so, none applied and no copy taken; one of
// a higher number applies its own, once, and an older one then keeps them and says so.
TEST_F(SchemaDefinitionsTest, TwoBuildsOfOtherDefinitionsNeverUndoEachOther) {
  const app::DefinitionsVersion ours = app::definitionsVersionFile(app::defaultSchemaDir());
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from SCHEMA_DEFINICAO where VERSAO_DEFINICOES "
                                  "is distinct from %1 or DIGESTO_DEFINICOES is distinct from '%2'")
                       .arg(ours.number)
                       .arg(ours.digest)),
            QStringLiteral("0"));
  const auto source = [&] {
    return scalar(QStringLiteral("select rdb$function_source from rdb$functions where "
                                 "rdb$function_name = 'SINTEGRA_DIGITOS'"))
        .toStdString();
  };
  const auto noticesOf = [&](const fs::path& schema) {
    std::vector<std::string> said;
    app::applySchema(database(), schema, nullptr, {}, {}, std::chrono::seconds(10),
                     [&](const QString& aviso) { said.push_back(aviso.toStdString()); });
    return said;
  };
  const std::string what = "As definições do banco de dados " + settings().path.toStdString() +
                           " (procedimentos, funções, gatilhos e visões) ";
  const std::string copy = settings().path.toStdString() + ".antes-da-atualizacao";

  testsupport::TempDir dir;
  const fs::path other = copyOfSchema(dir.path());
  const fs::path file = definitionFile(other, "SINTEGRA_DIGITOS");
  std::string text = testsupport::readFile(file);
  text.insert(text.find("BEGIN") + 5, "\n  /* de outra compilacao */");
  testsupport::writeFile(file, text);
  const QString theirs = app::definitionsDigest(app::definitionsIn(other));
  EXPECT_EQ(app::definitionsVersionFile(other).number, ours.number);

  EXPECT_FALSE(app::definitionsDue(database(), other, kNewest));
  EXPECT_EQ(
      noticesOf(other),
      std::vector<std::string>{
          what + "foram gravadas por outra compilação do programa com a mesma versão delas (" +
          std::to_string(ours.number) + "), mas com outro texto (digesto " +
          ours.digest.left(12).toStdString() + "; o das desta é " + theirs.left(12).toStdString() +
          "): elas foram mantidas, e esta não grava as suas por cima, para que as duas não "
          "desfaçam uma a outra a cada início. Instale a mesma compilação do programa em "
          "todas as estações, ou uma mais nova."});
  EXPECT_THAT(source(), testing::Not(HasSubstr("/* de outra compilacao */")));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(definitionsAppliedBy(database(), app::defaultSchemaDir()), 0);

  // The same texts under a higher number: applied once, by every start of that build after.
  raiseDefinitionsVersion(other);
  EXPECT_TRUE(app::definitionsDue(database(), other, kNewest));
  EXPECT_EQ(definitionsAppliedBy(database(), other), 1);
  EXPECT_THAT(source(), HasSubstr("/* de outra compilacao */"));
  EXPECT_EQ(noticesOf(other), std::vector<std::string>{});
  EXPECT_EQ(definitionsAppliedBy(database(), other), 0);

  // The former build meets a higher number: it keeps them, says so, and takes no copy.
  EXPECT_FALSE(app::definitionsDue(database(), app::defaultSchemaDir(), kNewest));
  EXPECT_EQ(
      noticesOf(app::defaultSchemaDir()),
      std::vector<std::string>{
          what + "são da versão " + std::to_string(ours.number + 1) +
          " delas, mais nova que a desta compilação do programa (" + std::to_string(ours.number) +
          "): elas foram mantidas, e esta não grava as suas por cima, para não desfazer o "
          "que a mais nova gravou. Instale nesta estação a compilação do programa que as "
          "gravou, ou uma mais nova."});
  EXPECT_THAT(source(), HasSubstr("/* de outra compilacao */"));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(definitionsAppliedBy(database(), other), 0);
}

// The definitions go in the order their uses ask (a view over a procedure that calls another),
// whatever their names; a folder whose definitions use one another in turn, or a file that is
// not the statement of the object it is named after, is refused naming them.
TEST_F(SchemaDefinitionsTest, DefinitionsFollowTheirUsesAndBadOnesAreRefused) {
  const char* used = "CREATE OR ALTER PROCEDURE B_USADA RETURNS (X INTEGER) AS BEGIN X = 7; END";
  const char* user =
      "-- Uses B_USADA.\nCREATE OR ALTER PROCEDURE A_USA RETURNS (X INTEGER) AS BEGIN "
      "EXECUTE PROCEDURE B_USADA RETURNING_VALUES :X; SUSPEND; END";
  const char* view = "CREATE OR ALTER VIEW AA_VISTA (X) AS SELECT X FROM A_USA";
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    const char* order;  // or the refusal
  } cases[] = {
      {"a view over a procedure calling another",
       {{"B_USADA", used}, {"A_USA", user}, {"AA_VISTA", view}},
       "B_USADA A_USA AA_VISTA"},
      {"two that call each other",
       {{"B_USADA", "CREATE OR ALTER PROCEDURE B_USADA AS BEGIN EXECUTE PROCEDURE A_USA; END"},
        {"A_USA", user},
        {"AA_VISTA", view}},
       "Definições que dependem umas das outras em círculo: AA_VISTA, A_USA, B_USADA"},
      {"a file named after another object",
       {{"B_USADA", used}, {"A_USA", view}},
       "Definição A_USA.sql: o arquivo deve conter um só comando"},
      {"a step in a definition's file",
       {{"B_USADA", "ALTER TABLE X ADD Y INTEGER"}},
       "Definição B_USADA.sql: o arquivo deve conter um só comando"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const fs::path schema = dir / "esquema";
    fs::create_directories(schema / "definicoes");
    fs::copy_file(app::defaultSchemaDir() / "650_definicoes.sql", schema / "650_definicoes.sql");
    for (const auto& [name, text] : c.files)
      testsupport::writeFile(schema / "definicoes" / (name + ".sql"), text + "\n");
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString((dir / "novo.fdb").string());
    app::createDatabaseFile(settings, false);
    app::Database fresh(QStringLiteral("definicoes-ordem"));
    fresh.open(settings);
    try {
      QStringList order;
      for (const app::SchemaDefinition& definition : app::definitionsIn(schema))
        order << definition.name;
      EXPECT_EQ(order.join(u' ').toStdString(), c.order);
      EXPECT_EQ(app::applySchema(fresh, schema), 1);
      QSqlQuery rows = fresh.execute(QStringLiteral("select X from AA_VISTA"));
      ASSERT_TRUE(rows.next());
      EXPECT_EQ(rows.value(0).toInt(), 7);
    } catch (const app::EDatabaseError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.order));
    }
  }
}

// Whether a numbered step's text creates or alters a procedure, function, trigger or view: the
// local ones of an EXECUTE BLOCK and the comments do not count.
bool stepDefinesObjects(const QString& text) {
  static const QRegularExpression comment(QStringLiteral(R"(--[^\n]*|/\*.*?\*/)"),
                                          QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression defines(
      QStringLiteral(R"(\b(CREATE|ALTER|RECREATE)\s+(OR\s+(ALTER|REPLACE)\s+)?)"
                     R"((PROCEDURE|FUNCTION|TRIGGER|VIEW)\b)"),
      QRegularExpression::CaseInsensitiveOption);
  return QString(text).remove(comment).contains(defines);
}

// From the step that moved them to the definitions on, a numbered step never creates or alters
// a procedure, function, trigger or view: its definition file is changed instead.
TEST(SchemaSteps, NoStepAfterTheDefinitionsDefinesAnObject) {
  const struct {
    const char* text;
    bool defines;
  } cases[] = {
      {"create or alter procedure P as begin end", true},
      {"ALTER TRIGGER NFE_XML_BD INACTIVE;", true},
      {"recreate view V as select 1 from rdb$database;", true},
      {"create function F returns int as begin return 1; end", true},
      {"EXECUTE BLOCK AS\n  DECLARE PROCEDURE LOCAL_P AS BEGIN END\nBEGIN END", false},
      {"-- create or alter procedure P, as it was\nALTER TABLE T ADD C INTEGER;", false},
      {"/* create trigger T */ UPDATE T SET C = 1;", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(stepDefinesObjects(QString::fromUtf8(c.text)), c.defines);
  }
  static const QRegularExpression step(QStringLiteral(R"(^(\d{3})_[a-z0-9_]+\.sql$)"));
  for (const auto& entry : fs::directory_iterator(app::defaultSchemaDir())) {
    const auto match = step.match(QString::fromStdString(entry.path().filename().string()));
    if (!match.hasMatch() || match.captured(1).toInt() <= 650) continue;
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_FALSE(stepDefinesObjects(QString::fromStdString(testsupport::readFile(entry.path()))));
  }
}

}  // namespace
}  // namespace apptest
