#include "app/data/schema_definicoes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace app {

namespace {

const QString kTable = QStringLiteral("SCHEMA_DEFINICAO");

std::optional<QString>& versionForTests() {
  static std::optional<QString> version;
  return version;
}

// The version of this program, written beside each definition it applies.
QString programVersion() {
  return versionForTests() ? *versionForTests() : QStringLiteral(EMISSOR_VERSION_TEXT);
}

// Whether version `a` ("4.1.0.0") is newer than `b`, number by number.
bool newer(const QString& a, const QString& b) {
  const QStringList left = a.split(u'.');
  const QStringList right = b.split(u'.');
  for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
    const int x = left.value(i).toInt();
    const int y = right.value(i).toInt();
    if (x != y) return x > y;
  }
  return false;
}

// Whether SCHEMA_DEFINICAO has the column of the program's version (step 760).
bool versionColumn(const Database& database) {
  return database
      .execute(QStringLiteral("select 1 from rdb$relation_fields where rdb$relation_name = ? "
                              "and rdb$field_name = 'VERSAO_PROGRAMA'"),
               {kTable})
      .next();
}

// Whether SCHEMA_DEFINICAO has the columns of the definitions' version (step 800).
bool definitionsVersionColumns(const Database& database) {
  QSqlQuery rows = database.execute(
      QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = ? "
                     "and rdb$field_name in ('VERSAO_DEFINICOES', 'DIGESTO_DEFINICOES')"),
      {kTable});
  return rows.next() && rows.value(0).toInt() == 2;
}

// `text` without its comments ("--" to the end of the line and "/* ... */"), strings kept.
QString withoutComments(const QString& text) {
  QString kept;
  bool inQuote = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!inQuote && c == u'-' && text.mid(i, 2) == QStringLiteral("--")) {
      while (i < text.size() && text[i] != u'\n')
        ++i;
      kept += u'\n';
      continue;
    }
    if (!inQuote && c == u'/' && text.mid(i, 2) == QStringLiteral("/*")) {
      const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? text.size() : end + 1;
      kept += u' ';
      continue;
    }
    if (c == u'\'') inQuote = !inQuote;
    kept += c;
  }
  return kept;
}

SchemaDefinition readDefinition(const std::filesystem::path& file) {
  static const QRegularExpression header(
      QStringLiteral(R"(^\s*CREATE\s+OR\s+ALTER\s+(PROCEDURE|FUNCTION|TRIGGER|VIEW)\s+(\w+)\b)"),
      QRegularExpression::CaseInsensitiveOption);
  const QString fileName = QString::fromStdString(file.filename().string());
  QFile input(QString::fromStdString(file.string()));
  if (!input.open(QIODevice::ReadOnly)) {
    throw EDatabaseError(QStringLiteral("Definição %1 ilegível").arg(fileName));
  }
  const QByteArray bytes = input.readAll();
  SchemaDefinition definition;
  definition.name = QString::fromStdString(file.stem().string());
  definition.text = QString::fromUtf8(bytes).trimmed();
  definition.digest =
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  const auto match = header.match(withoutComments(definition.text));
  if (!match.hasMatch() || match.captured(2).toUpper() != definition.name) {
    throw EDatabaseError(
        QStringLiteral("Definição %1: o arquivo deve conter um só comando \"CREATE OR ALTER "
                       "PROCEDURE|FUNCTION|TRIGGER|VIEW %2\"")
            .arg(fileName, definition.name));
  }
  definition.kind = match.captured(1).toUpper();
  return definition;
}

// `definitions` each after those it uses; among those free to go, by name.
std::vector<SchemaDefinition> inOrderOfUse(std::vector<SchemaDefinition> definitions) {
  static const QRegularExpression word(QStringLiteral(R"([A-Za-z0-9_$]+)"));
  std::set<QString> names;
  for (const SchemaDefinition& definition : definitions)
    names.insert(definition.name);
  for (SchemaDefinition& definition : definitions) {
    std::set<QString> uses;
    for (const auto& match : word.globalMatch(withoutComments(definition.text))) {
      const QString name = match.captured(0).toUpper();
      if (name != definition.name && names.count(name) != 0) uses.insert(name);
    }
    definition.uses = QStringList(uses.begin(), uses.end());
  }
  std::sort(definitions.begin(), definitions.end(),
            [](const SchemaDefinition& a, const SchemaDefinition& b) { return a.name < b.name; });
  std::vector<SchemaDefinition> ordered;
  std::set<QString> placed;
  while (!definitions.empty()) {
    const auto next = std::find_if(definitions.begin(), definitions.end(), [&](const auto& d) {
      return std::all_of(d.uses.begin(), d.uses.end(),
                         [&](const QString& used) { return placed.count(used) != 0; });
    });
    if (next == definitions.end()) {
      QStringList left;
      for (const SchemaDefinition& definition : definitions)
        left << definition.name;
      throw EDatabaseError(QStringLiteral("Definições que dependem umas das outras em círculo: %1")
                               .arg(left.join(QStringLiteral(", "))));
    }
    placed.insert(next->name);
    ordered.push_back(std::move(*next));
    definitions.erase(next);
  }
  return ordered;
}

// What `database` holds of the definitions: the digest of each one applied, the objects there
// ("KIND NAME"), and its last step.
struct AppliedOn {
  std::map<QString, QString> digests;
  std::set<QString> objects;
  int lastStep = 0;

  bool due(const SchemaDefinition& definition, int programLastStep) const {
    if (lastStep > programLastStep) return false;
    const auto found = digests.find(definition.name);
    return found == digests.end() || found->second != definition.digest ||
           objects.count(definition.kind + u' ' + definition.name) == 0;
  }
};

// Nothing when the table of the definitions is not there yet.
std::optional<AppliedOn> appliedOn(const Database& database) {
  if (!database
           .execute(QStringLiteral("select 1 from rdb$relations where rdb$relation_name = ?"),
                    {kTable})
           .next()) {
    return std::nullopt;
  }
  AppliedOn applied;
  QSqlQuery rows =
      database.execute(QStringLiteral("select trim(NOME), trim(DIGESTO) from SCHEMA_DEFINICAO"));
  while (rows.next())
    applied.digests[rows.value(0).toString()] = rows.value(1).toString();
  QSqlQuery objects = database.execute(
      QStringLiteral("select 'PROCEDURE ' || trim(rdb$procedure_name) from rdb$procedures "
                     "where coalesce(rdb$system_flag, 0) = 0 "
                     "union all select 'FUNCTION ' || trim(rdb$function_name) from rdb$functions "
                     "where coalesce(rdb$system_flag, 0) = 0 "
                     "union all select 'TRIGGER ' || trim(rdb$trigger_name) from rdb$triggers "
                     "where coalesce(rdb$system_flag, 0) = 0 "
                     "union all select 'VIEW ' || trim(rdb$relation_name) from rdb$relations "
                     "where rdb$view_blr is not null and coalesce(rdb$system_flag, 0) = 0"));
  while (objects.next())
    applied.objects.insert(objects.value(0).toString());
  QSqlQuery steps =
      database.execute(QStringLiteral("select coalesce(max(NUMERO), 0) from SCHEMA_PASSO"));
  steps.next();
  applied.lastStep = steps.value(0).toInt();
  return applied;
}

// The version of the definitions `database` holds: the highest number recorded with one applied,
// with the digest recorded beside it; nothing when none was (rows from before step 800).
std::optional<DefinitionsVersion> databaseDefinitionsVersion(const Database& database) {
  if (!database
           .execute(QStringLiteral("select 1 from rdb$relations where rdb$relation_name = ?"),
                    {kTable})
           .next() ||
      !definitionsVersionColumns(database)) {
    return std::nullopt;
  }
  QSqlQuery rows = database.execute(QStringLiteral(
      "select first 1 VERSAO_DEFINICOES, trim(DIGESTO_DEFINICOES) from SCHEMA_DEFINICAO where "
      "VERSAO_DEFINICOES is not null order by VERSAO_DEFINICOES desc, DIGESTO_DEFINICOES"));
  if (!rows.next()) return std::nullopt;
  return DefinitionsVersion{rows.value(0).toInt(), rows.value(1).toString()};
}

// Why a start keeps the definitions of the database instead of applying its own as due.
enum class Kept {
  No,
  SameNumberOtherText,  // a build from a tree not committed, or a hand edit
  HigherNumber,         // a newer build's
};

struct Standing {
  Kept kept = Kept::No;
  DefinitionsVersion database;
  DefinitionsVersion ours;
};

Standing standingOf(const Database& database, const std::filesystem::path& schemaDir,
                    const std::vector<SchemaDefinition>& definitions) {
  Standing standing;
  standing.ours =
      DefinitionsVersion{definitionsVersionFile(schemaDir).number, definitionsDigest(definitions)};
  if (definitions.empty()) return standing;
  const std::optional<DefinitionsVersion> held = databaseDefinitionsVersion(database);
  if (!held) return standing;
  standing.database = *held;
  if (held->number > standing.ours.number) {
    standing.kept = Kept::HigherNumber;
  } else if (held->number == standing.ours.number && held->digest != standing.ours.digest) {
    standing.kept = Kept::SameNumberOtherText;
  }
  return standing;
}

// The first digits of a digest, enough to tell two apart in a sentence.
QString shortDigest(const QString& digest) {
  return digest.left(12);
}

}  // namespace

QString definitionsDigest(const std::vector<SchemaDefinition>& definitions) {
  std::vector<std::pair<QString, QString>> named;
  for (const SchemaDefinition& definition : definitions)
    named.emplace_back(definition.name, definition.digest);
  std::sort(named.begin(), named.end());
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const auto& [name, digest] : named)
    hash.addData(QStringLiteral("%1 %2\n").arg(name, digest).toUtf8());
  return QString::fromLatin1(hash.result().toHex());
}

DefinitionsVersion definitionsVersionFile(const std::filesystem::path& schemaDir) {
  const std::filesystem::path path = schemaDir / "definicoes" / "VERSAO";
  const QString name = QString::fromStdString(path.string());
  DefinitionsVersion version;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return version;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    throw EDatabaseError(QStringLiteral("Versão das definições ilegível: %1").arg(name));
  }
  // The rule scripts/versao-definicoes.sh reads the file by, byte for byte: lines ended by LF
  // alone, no byte-order mark, "versao=" once with 1 to 9 digits and nothing else (and no line
  // that is it spelt otherwise), "digesto=" at most once; empty lines, "#" comments and other
  // keys are passed over.
  const QByteArray bytes = file.readAll();
  const auto refused = [&](const QString& why) {
    return EDatabaseError(QStringLiteral("Versão das definições inválida (%1): %2. Corrija o "
                                         "arquivo ou rode scripts/versao-definicoes.sh --gravar.")
                              .arg(name, why));
  };
  if (bytes.startsWith("\xEF\xBB\xBF"))
    throw refused(QStringLiteral("começa com a marca de ordem de bytes (BOM)"));
  if (bytes.contains('\r')) throw refused(QStringLiteral("tem fim de linha CR LF"));
  int numbers = 0;
  int digests = 0;
  for (const QByteArray& line : bytes.split('\n')) {
    if (line.startsWith("versao=")) {
      ++numbers;
      const QByteArray value = line.mid(7);
      const bool digits =
          !value.isEmpty() && value.size() <= 9 &&
          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) {
        throw refused(QStringLiteral("versao=%1 não é um número de 1 a 9 dígitos")
                          .arg(QString::fromUtf8(value)));
      }
      version.number = value.toInt();
    } else if (line.startsWith("digesto=")) {
      ++digests;
      version.digest = QString::fromLatin1(line.mid(8));
    } else if (const QByteArray key = line.trimmed().toLower();
               key.startsWith("versao") && key.mid(6).trimmed().startsWith('=')) {
      // The number's line spelt otherwise (" versao=7", "VERSAO=7", "versao = 7"): never passed
      // over, which would leave the number to another line or to none.
      throw refused(
          QStringLiteral("a linha \"%1\" não está na forma versao=N").arg(QString::fromUtf8(line)));
    }
  }
  if (numbers > 1) throw refused(QStringLiteral("tem %1 linhas versao=").arg(numbers));
  if (digests > 1) throw refused(QStringLiteral("tem %1 linhas digesto=").arg(digests));
  if (numbers == 0 || version.number <= 0) {
    throw EDatabaseError(
        QStringLiteral("Versão das definições sem o número (\"versao=N\", N de 1 em diante): %1")
            .arg(name));
  }
  return version;
}

std::optional<QString> definitionsKeptNotice(const Database& database,
                                             const std::filesystem::path& schemaDir) {
  const Standing standing = standingOf(database, schemaDir, definitionsIn(schemaDir));
  const QString what = QStringLiteral(
                           "As definições do banco de dados %1 (procedimentos, funções, gatilhos e "
                           "visões) ")
                           .arg(database.settings().path);
  switch (standing.kept) {
    case Kept::No:
      return std::nullopt;
    case Kept::SameNumberOtherText:
      return what +
             QStringLiteral(
                 "foram gravadas por outra compilação do programa com a mesma versão delas (%1), "
                 "mas com outro texto (digesto %2; o das desta é %3): elas foram mantidas, e esta "
                 "não grava as suas por cima, para que as duas não desfaçam uma a outra a cada "
                 "início. Instale a mesma compilação do programa em todas as estações, ou uma "
                 "mais nova.")
                 .arg(QString::number(standing.ours.number), shortDigest(standing.database.digest),
                      shortDigest(standing.ours.digest));
    case Kept::HigherNumber:
      return what + QStringLiteral(
                        "são da versão %1 delas, mais nova que a desta compilação do programa "
                        "(%2): elas foram mantidas, e esta não grava as suas por cima, para não "
                        "desfazer o que a mais nova gravou. Instale nesta estação a compilação do "
                        "programa que as gravou, ou uma mais nova.")
                        .arg(QString::number(standing.database.number),
                             QString::number(standing.ours.number));
  }
  return std::nullopt;
}

void setProgramVersionForTests(std::optional<QString> version) {
  versionForTests() = std::move(version);
}

std::optional<QString> newerDefinitionsVersion(const Database& database) {
  if (!database
           .execute(QStringLiteral("select 1 from rdb$relations where rdb$relation_name = ?"),
                    {kTable})
           .next() ||
      !versionColumn(database)) {
    return std::nullopt;
  }
  std::optional<QString> newest;
  QSqlQuery rows = database.execute(QStringLiteral(
      "select distinct trim(VERSAO_PROGRAMA) from SCHEMA_DEFINICAO where VERSAO_PROGRAMA is not "
      "null"));
  while (rows.next()) {
    const QString version = rows.value(0).toString();
    if (newer(version, programVersion()) && (!newest || newer(version, *newest))) newest = version;
  }
  return newest;
}

void refuseNewerDefinitions(const Database& database) {
  if (const auto version = newerDefinitionsVersion(database)) {
    throw ESchemaCopyRefused(
        QStringLiteral("O banco de dados %1 foi atualizado pela versão %2 do programa, mais nova "
                       "que esta (%3): esta versão não o atualiza, para não desfazer o que aquela "
                       "gravou. Instale a versão %2 (ou uma mais nova) nesta estação e abra o "
                       "programa de novo.")
            .arg(database.settings().path, *version, programVersion()));
  }
}

std::vector<SchemaDefinition> definitionsIn(const std::filesystem::path& schemaDir) {
  const std::filesystem::path folder = schemaDir / "definicoes";
  std::vector<SchemaDefinition> definitions;
  std::error_code error;
  if (!std::filesystem::exists(folder, error)) return definitions;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".sql") definitions.push_back(readDefinition(entry.path()));
  }
  if (error) {
    throw EDatabaseError(QStringLiteral("Pasta das definições do esquema ilegível: %1")
                             .arg(QString::fromStdString(folder.string())));
  }
  return inOrderOfUse(std::move(definitions));
}

bool definitionsDue(const Database& database, const std::filesystem::path& schemaDir,
                    int lastStep) {
  const std::vector<SchemaDefinition> definitions = definitionsIn(schemaDir);
  if (definitions.empty()) return false;
  const auto applied = appliedOn(database);
  if (!applied) return true;
  // Those of a newer build, or of another build of the same version, are kept
  // (definitionsKeptNotice).
  if (standingOf(database, schemaDir, definitions).kept != Kept::No) return false;
  return std::any_of(definitions.begin(), definitions.end(),
                     [&](const SchemaDefinition& d) { return applied->due(d, lastStep); });
}

int applyDefinitions(Database& database, const std::filesystem::path& schemaDir, int lastStep,
                     const SchemaStageHook& stage) {
  const std::vector<SchemaDefinition> definitions = definitionsIn(schemaDir);
  if (definitions.empty()) return 0;
  const auto applied = appliedOn(database);
  if (!applied) {
    throw EDatabaseError(
        QStringLiteral(
            "As definições de %1 pedem a tabela %2, que os passos do esquema não criaram")
            .arg(QString::fromStdString(schemaDir.string()), kTable));
  }
  const auto report = [&](SchemaStage::Point point, int statement) {
    if (stage) stage(SchemaStage{kDefinitionsStep, point, statement});
  };
  // Never over the definitions of a newer program, nor over those of a newer build or of another
  // build of the same version.
  refuseNewerDefinitions(database);
  const Standing standing = standingOf(database, schemaDir, definitions);
  if (standing.kept != Kept::No) return 0;
  const bool withVersion = versionColumn(database);
  const bool withDefinitionsVersion = withVersion && definitionsVersionColumns(database);
  int count = 0;
  Transaction transaction(database);
  for (const SchemaDefinition& definition : definitions) {
    if (!applied->due(definition, lastStep)) continue;
    // Run as written, not prepared: ":name" in a body is a variable, not a parameter.
    QSqlQuery query = database.newQuery();
    if (!query.exec(definition.text)) {
      const QSqlError error = query.lastError();
      throw EDatabaseError(QStringLiteral("Definição %1: %2")
                               .arg(definition.name, error.databaseText().isEmpty()
                                                         ? error.text()
                                                         : error.databaseText()));
    }
    if (withDefinitionsVersion) {
      database.execute(
          QStringLiteral("update or insert into SCHEMA_DEFINICAO (NOME, DIGESTO, VERSAO_PROGRAMA, "
                         "VERSAO_DEFINICOES, DIGESTO_DEFINICOES) values (?, ?, ?, ?, ?) "
                         "matching (NOME)"),
          {definition.name, definition.digest, programVersion(), standing.ours.number,
           standing.ours.digest});
    } else if (withVersion) {
      database.execute(
          QStringLiteral("update or insert into SCHEMA_DEFINICAO (NOME, DIGESTO, VERSAO_PROGRAMA) "
                         "values (?, ?, ?) matching (NOME)"),
          {definition.name, definition.digest, programVersion()});
    } else {
      database.execute(QStringLiteral("update or insert into SCHEMA_DEFINICAO (NOME, DIGESTO) "
                                      "values (?, ?) matching (NOME)"),
                       {definition.name, definition.digest});
    }
    report(SchemaStage::AfterStatement, ++count);
  }
  if (count == 0) return 0;
  report(SchemaStage::Committing, 0);
  transaction.commit();
  report(SchemaStage::Committed, 0);
  database.forgetColumns();
  return count;
}

}  // namespace app
