// emissor-criabanco: creates a database from the schema steps of db/, embedded file or
// "host:path", optionally with the data the start-up needs (company 1 and its configuration).
// With --config the database, user and password are those of that "config.ini" (written with
// the defaults when missing, as the program does at its first start).
//
//   emissor-criabanco [--dados-iniciais] [--se-ausente] [--esquema PASTA] [--usuario U]
//                     [--senha S] (CAMINHO | --config ARQUIVO)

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
      "uso: emissor-criabanco [--dados-iniciais] [--se-ausente] [--esquema PASTA] "
      "[--usuario U] [--senha S] (CAMINHO | --config ARQUIVO)\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  app::ConnectionSettings settings;
  std::filesystem::path schemaDir = app::defaultSchemaDir();
  bool withStartupData = false;
  bool onlyWhenMissing = false;
  std::filesystem::path configFile;
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == QStringLiteral("--dados-iniciais")) {
      withStartupData = true;
    } else if (argument == QStringLiteral("--se-ausente")) {
      onlyWhenMissing = true;
    } else if (argument == QStringLiteral("--esquema") && hasValue) {
      schemaDir = arguments[++i].toStdString();
    } else if (argument == QStringLiteral("--usuario") && hasValue) {
      settings.user = arguments[++i];
    } else if (argument == QStringLiteral("--senha") && hasValue) {
      settings.password = arguments[++i];
    } else if (argument == QStringLiteral("--config") && hasValue) {
      configFile = arguments[++i].toStdString();
    } else if (!argument.startsWith(QStringLiteral("--")) && settings.path.isEmpty()) {
      settings.path = argument;
    } else {
      return usage();
    }
  }
  try {
    if (!configFile.empty()) {
      if (!settings.path.isEmpty()) return usage();
      const std::filesystem::path folder = std::filesystem::absolute(configFile).parent_path();
      const app::ConfigDados config = app::readConfigIni(folder);
      settings = app::ConnectionSettings{app::resolveDatabasePath(config.path, folder),
                                         config.usuario, config.senha};
    }
    if (settings.path.isEmpty()) return usage();
    const bool local = !app::isServerPath(settings.path);
    // A server's files are not visible from here: only an explicit request creates one.
    if (onlyWhenMissing && (!local || std::filesystem::exists(settings.path.toStdString()))) {
      return 0;
    }
    if (local) {
      app::prepareEmbeddedEngine(app::defaultEngineStateDir());
      const auto folder = std::filesystem::path(settings.path.toStdString()).parent_path();
      if (!folder.empty()) std::filesystem::create_directories(folder);
    }
    app::createDatabase(settings, schemaDir, {withStartupData, true});
  } catch (const app::EDatabaseError& error) {
    std::fprintf(stderr, "Erro: %s\n", error.what());
    return 1;
  } catch (const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "Erro: %s\n", error.what());
    return 1;
  }
  std::printf("Banco de dados criado: %s\n", settings.path.toUtf8().constData());
  return 0;
}
