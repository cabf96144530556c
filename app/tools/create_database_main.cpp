// emissor-criabanco: creates a database from the schema steps of db/, embedded file or
// "host:path", optionally with the data the start-up needs (company 1 and its configuration).
// A database is created only when asked for by name (--criar), or at the program's very first
// start (--primeiro-inicio): then the program's folder has no "config.ini" yet, the file is
// written with the defaults and the default database beside the program is created unless it is
// already there. A folder that has a "config.ini" is left alone whatever the file says, so a
// damaged file never leads to a new, empty database.
//
//   emissor-criabanco [--dados-iniciais] [--esquema PASTA] [--usuario U] [--senha S]
//                     (--criar CAMINHO | --primeiro-inicio PASTA_DO_PROGRAMA)

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <filesystem>

#include "app/data/database.h"
#include "app/data/schema.h"
#include "app/modules/dm_conexao.h"

namespace {

int usage() {
  std::fputs(
      "uso: emissor-criabanco [--dados-iniciais] [--esquema PASTA] [--usuario U] [--senha S]\n"
      "                       (--criar CAMINHO | --primeiro-inicio PASTA_DO_PROGRAMA)\n",
      stderr);
  return 2;
}

void create(const app::ConnectionSettings& settings, const std::filesystem::path& schemaDir,
            bool withStartupData) {
  if (!app::isServerPath(settings.path)) {
    app::prepareEmbeddedEngine(app::defaultEngineStateDir());
    const auto folder = std::filesystem::path(settings.path.toStdString()).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
  }
  app::createDatabase(settings, schemaDir, {withStartupData, true});
  std::printf("Banco de dados criado: %s\n", settings.path.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  app::ConnectionSettings settings;
  std::filesystem::path schemaDir = app::defaultSchemaDir();
  bool withStartupData = false;
  std::filesystem::path programDir;
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == QStringLiteral("--dados-iniciais")) {
      withStartupData = true;
    } else if (argument == QStringLiteral("--esquema") && hasValue) {
      schemaDir = arguments[++i].toStdString();
    } else if (argument == QStringLiteral("--usuario") && hasValue) {
      settings.user = arguments[++i];
    } else if (argument == QStringLiteral("--senha") && hasValue) {
      settings.password = arguments[++i];
    } else if (argument == QStringLiteral("--primeiro-inicio") && hasValue) {
      programDir = arguments[++i].toStdString();
    } else if (argument == QStringLiteral("--criar") && hasValue && settings.path.isEmpty()) {
      settings.path = arguments[++i];
    } else if (!argument.startsWith(QStringLiteral("--")) && settings.path.isEmpty()) {
      settings.path = argument;  // the same as --criar
    } else {
      return usage();
    }
  }
  if (settings.path.isEmpty() == programDir.empty()) return usage();
  try {
    if (!programDir.empty()) {
      const std::filesystem::path folder = std::filesystem::absolute(programDir);
      if (std::filesystem::exists(folder / "config.ini")) return 0;
      const app::ConfigDados config = app::readConfigIni(folder);  // writes the defaults
      std::printf("Configuração criada: %s\n", (folder / "config.ini").c_str());
      const QString path = app::resolveDatabasePath(config.path, folder);
      if (std::filesystem::exists(path.toStdString())) return 0;
      create(app::ConnectionSettings{path, config.usuario, config.senha}, schemaDir,
             withStartupData);
      return 0;
    }
    create(settings, schemaDir, withStartupData);
  } catch (const app::EDatabaseError& error) {
    std::fprintf(stderr, "Erro: %s\n", error.what());
    return 1;
  } catch (const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "Erro: %s\n", error.what());
    return 1;
  }
  return 0;
}
