// emissor-criabanco: creates a database from the schema steps of db/, embedded file or
// "host:path", optionally with the data the start-up needs (company 1 and its configuration) and
// what a first note needs (seller, order classification, payment methods). A database is created
// only when asked for by name (--criar), or at the program's very first start (--primeiro-inicio):
// then the program's folder has no "config.ini" yet; the folder gets the engine's "firebird.conf"
// of the shared server mode unless it has one, the default database beside the program is
// created unless it is already there, and "config.ini" is written last with the defaults (the
// database, and the settings of the month's fiscal files). A folder that has a "config.ini" is
// left alone whatever the file says, so a damaged file never leads to a new, empty database.
//
// On the database of a program folder (the one its "config.ini" names, read and refused as the
// program reads and refuses it), after the schema steps it lacks (each row a step sets aside is
// named; the copy of the database taken before them, and one put back after an upgrade cut short,
// said in a line of their own): --empresa writes company 1 (or --id-empresa N: another
// establishment, such as a branch) and its NF-e configuration from an INI file (every field
// checked first, nothing written on an error); --aliquotas-internas loads the states' general
// internal rates of section [ALIQUOTAS_INTERNAS] ("UF=rate;dd/mm/aaaa") of a file (every line
// checked first, nothing written on an error) and --lista-aliquotas-internas lists the table as it
// stands, a line of "uf=", "aliquota=", "fundo=", "vigencia=" and "fonte=" per row; --demonstracao
// adds the demonstration's customer and products; --confirma-regime records the regime of company 1
// (or of
// --id-empresa N) as the company file's CRT gives it (1 Simples Nacional, 2 Simples Nacional over
// the sub-limit, 3 normal regime), which an upgrade may have left to be confirmed, and prints
// "empresa=N" and "crt=CRT" (exit 0 done, 1 refused, 2 failed). --id-empresa without
// --confirma-regime or --empresa is refused, with nothing done. --marca-demonstracao marks the
// folder as the demonstration's, the only kind the authority simulator serves (no database
// opened).
//
//   emissor-criabanco [--dados-iniciais [--sem-cadastros]] [--esquema PASTA] [--usuario U]
//                     [--senha S] (--criar CAMINHO | --primeiro-inicio PASTA_DO_PROGRAMA)
//   emissor-criabanco --pasta PASTA_DO_PROGRAMA (--empresa ARQUIVO.ini [--id-empresa N] |
//                     --demonstracao)
//   emissor-criabanco --pasta PASTA_DO_PROGRAMA --confirma-regime CRT [--id-empresa N]
//   emissor-criabanco --pasta PASTA_DO_PROGRAMA (--aliquotas-internas ARQUIVO.ini |
//                     --lista-aliquotas-internas)
//   emissor-criabanco --pasta PASTA_DO_PROGRAMA --marca-demonstracao

#include <QCoreApplication>
#include <QDate>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "app/data/database.h"
#include "app/data/schema.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_conexao.h"
#include "app/routines/aliquota_do_destino.h"
#include "app/routines/declaracao_importacao.h"
#include "app/routines/library.h"
#include "app/routines/record_digest.h"
#include "app/routines/regime_da_empresa.h"
#include "app/startup/dados_demonstracao.h"
#include "app/startup/empresa_ini.h"
#include "app/tools/dialogos_linha_de_comando.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/pasta_do_simulador.h"

namespace {

constexpr int kRecusado = 1;
constexpr int kFalhou = 2;

int usage() {
  std::fputs(
      "uso: emissor-criabanco [--dados-iniciais [--sem-cadastros]] [--esquema PASTA]\n"
      "                       [--usuario U] [--senha S]\n"
      "                       (--criar CAMINHO | --primeiro-inicio PASTA_DO_PROGRAMA)\n"
      "     emissor-criabanco --pasta PASTA_DO_PROGRAMA (--empresa ARQUIVO.ini [--id-empresa N] | "
      "--demonstracao)\n"
      "     emissor-criabanco --pasta PASTA_DO_PROGRAMA --confirma-regime CRT [--id-empresa N]\n"
      "     emissor-criabanco --pasta PASTA_DO_PROGRAMA (--aliquotas-internas ARQUIVO.ini |\n"
      "                       --lista-aliquotas-internas)\n"
      "     emissor-criabanco --pasta PASTA_DO_PROGRAMA --marca-demonstracao\n",
      stderr);
  return kFalhou;
}

void create(const app::ConnectionSettings& settings, const std::filesystem::path& schemaDir,
            app::CreateOptions options, const std::filesystem::path& programFolder = {}) {
  if (!app::isServerPath(settings.path)) {
    app::prepareEmbeddedEngine(app::defaultEngineStateDir(), programFolder);
    const auto folder = std::filesystem::path(settings.path.toStdString()).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
  }
  app::createDatabase(settings, schemaDir, options);
}

// Holds the lock of a folder (its own descriptor, flock) from construction to destruction, and
// by the system until the process ends, whatever ends it.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : descriptor_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (descriptor_ < 0 || ::flock(descriptor_, LOCK_EX) != 0) {
      throw std::filesystem::filesystem_error("flock", folder,
                                              std::error_code(errno, std::generic_category()));
    }
  }
  ~FolderLock() { ::close(descriptor_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int descriptor_;
};

// The folder's entries as they are reach the storage (a rename in it survives a power cut).
void syncFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = descriptor >= 0 && ::fsync(descriptor) == 0;
  const int error = errno;
  if (descriptor >= 0) ::close(descriptor);
  if (!synced)
    throw std::filesystem::filesystem_error("fsync", folder,
                                            std::error_code(error, std::generic_category()));
}

// The user the README names, ADMIN with the password 123, who also releases discounts, added to
// a database without users as the window adds it when it opens: the command-line tools work on a
// new folder before the window was ever opened.
void addDefaultUser(const app::ConnectionSettings& settings) {
  app::Database database(QStringLiteral("PrimeiroInicio"));
  database.open(settings);
  // The register's new keys come from the process's main connection, as in the program.
  app::gConexao = &database;
  const struct Desliga {
    ~Desliga() { app::gConexao = nullptr; }
  } desliga;
  app::DialogosDaLinhaDeComando dialogs(std::cerr);
  app::TDmClientes clientes(database, dialogs, QStringLiteral(",0.00"));
  if (clientes.Dados_Usuarios()) return;
  if (!clientes.Adciona_UsuarioPadrao()) {
    throw app::EDatabaseError(QStringLiteral("Não foi possível gravar o usuário ADMIN."));
  }
}

// The program's very first start in `folder`: "firebird.conf" unless the folder has one, the
// default database with the user ADMIN unless it is there (made whole beside its place, then
// renamed into it), and "config.ini" last, written whole in one step. A start cut short at any
// point (a power cut, a failure) leaves no "config.ini", so the next start does it again and keeps
// what it finds done; a folder with "config.ini" is left alone. Two first starts of one folder run
// one after the other.
void firstStart(const std::filesystem::path& folder, const std::filesystem::path& schemaDir,
                app::CreateOptions options) {
  namespace fs = std::filesystem;
  const fs::path configFile = folder / "config.ini";
  if (fs::exists(configFile)) return;
  fs::create_directories(folder);
  const FolderLock lock(folder);
  if (fs::exists(configFile)) return;  // made meanwhile by another start
  const fiscal::IniStore config = app::configPadrao(folder);
  // The window and the tools open the folder's database together.
  app::gravaFirebirdConf(folder);
  const QString path = app::resolveDatabasePath(
      QString::fromStdString(config.readString("DADOS", "PATH", "")), folder);
  const fs::path database = path.toStdString();
  if (!fs::exists(database)) {
    fs::path partial = database;
    partial += ".criando";
    fs::remove(partial);  // left by a start cut short
    create(
        app::ConnectionSettings{QString::fromStdString(partial.string()),
                                QString::fromStdString(config.readString("DADOS", "USUARIO", "")),
                                QString::fromStdString(config.readString("DADOS", "SENHA", ""))},
        schemaDir, options, folder);
    addDefaultUser(
        app::ConnectionSettings{QString::fromStdString(partial.string()),
                                QString::fromStdString(config.readString("DADOS", "USUARIO", "")),
                                QString::fromStdString(config.readString("DADOS", "SENHA", ""))});
    fs::rename(partial, database);
    syncFolder(database.parent_path());
    std::printf("Banco de dados criado: %s\n", database.c_str());
  }
  config.saveFile(configFile);
  std::printf("Configuração criada: %s\n", configFile.c_str());
}

// What the upgrade tells the operator about its copy of the database: where it is, and that it
// was put back.
void printNotice(const QString& text) {
  std::printf("%s\n", text.toUtf8().constData());
  std::fflush(stdout);
}

// The database of the program folder, opened as the program opens it (the same reading of
// "config.ini" and the same refusals, printed), with the schema steps it still lacks. False after
// a refusal.
bool openProgramDatabase(app::TDmConexao& conexao, const std::filesystem::path& folder,
                         const std::filesystem::path& schemaDir) {
  if (!std::filesystem::exists(folder / "config.ini")) {
    std::fprintf(stderr, "Erro: config.ini não encontrado em %s\n", folder.c_str());
    return false;
  }
  if (!conexao.DataModuleCreate(false, printNotice)) return false;
  std::vector<QString> setAside;
  app::applySchema(conexao.ConexaoDBX, schemaDir, &setAside, app::CalculaMD5Registro, {},
                   std::chrono::minutes(10), printNotice);
  for (const QString& name : setAside)
    std::printf("Registro posto de lado: %s\n", name.toUtf8().constData());
  std::fflush(stdout);
  app::markSetAsideNamed(conexao.ConexaoDBX);
  // The import declarations of the entries stored before their note's XML was.
  app::guardaDeclaracoesNaPartida(conexao.ConexaoDBX, printNotice);
  return true;
}

// --confirma-regime: the regime of company `company` as the company file's CRT `regime` gives it.
int confirmRegime(const std::filesystem::path& folder, const std::filesystem::path& schemaDir,
                  const QString& regime, const QString& company) {
  bool regimeOk = false;
  bool companyOk = false;
  const int crt = regime.toInt(&regimeOk);
  const int id = company.toInt(&companyOk);
  if (!companyOk) {
    std::printf("Empresa inválida: \"%s\".\n", company.toUtf8().constData());
    return kRecusado;
  }
  if (!regimeOk || !app::crtDaEmpresaPelaNota(crt)) {
    std::printf(
        "CRT inválido: \"%s\" (1 Simples Nacional, 2 Simples Nacional com excesso de "
        "sublimite, 3 regime normal).\n",
        regime.toUtf8().constData());
    return kRecusado;
  }
  try {
    app::DialogosDaLinhaDeComando dialogs(std::cerr);
    app::TDmConexao conexao(folder, dialogs);
    if (!openProgramDatabase(conexao, folder, schemaDir)) return kRecusado;
    app::confirmaRegime(conexao.ConexaoDBX, id, crt);
  } catch (const app::ERegimeRecusado& error) {
    std::printf("%s\n", error.what());
    return kRecusado;
  } catch (const app::ESchemaBusy& error) {
    std::printf("%s\n", error.what());
    return kRecusado;
  } catch (const app::ESchemaCopyRefused& error) {
    std::printf("%s\n", error.what());
    return kRecusado;
  } catch (const app::EDatabaseError& error) {
    std::fprintf(stderr, "Erro: %s\n", error.what());
    return kFalhou;
  }
  std::printf("empresa=%d\ncrt=%d\n", id, crt);
  return 0;
}

// --aliquotas-internas: the states' general rates of `file` into the database of `folder`, the day
// of the load being today; --lista-aliquotas-internas (`file` empty): the table as it stands.
int statesRates(const std::filesystem::path& folder, const std::filesystem::path& schemaDir,
                const std::filesystem::path& file) {
  const QDate today = QDate::currentDate();
  std::vector<app::AliquotaInternaLida> rates;
  if (!file.empty()) {
    try {
      rates = app::leAliquotasInternas(file, today);
    } catch (const app::EAliquotasInternas& error) {
      std::printf("%s Nenhuma alíquota foi gravada.\n", error.what());
      return kRecusado;
    }
    if (rates.empty()) {
      std::printf(
          "O arquivo %s não tem a seção [ALIQUOTAS_INTERNAS] com alguma linha "
          "\"UF=alíquota;dd/mm/aaaa\"; nenhuma alíquota foi gravada.\n",
          file.c_str());
      return kRecusado;
    }
  }
  app::DialogosDaLinhaDeComando dialogs(std::cerr);
  app::TDmConexao conexao(folder, dialogs);
  if (!openProgramDatabase(conexao, folder, schemaDir)) return kRecusado;
  app::Database& database = conexao.ConexaoDBX;
  if (!file.empty()) {
    const int written = app::gravaAliquotasInternas(
        database, rates, QString::fromStdString(file.filename().string()), today);
    std::printf("aliquotas_lidas=%zu\naliquotas_gravadas=%d\n", rates.size(), written);
    return 0;
  }
  const auto percent = [](double value) {
    return QString::number(value, 'f', 2).replace(u'.', u',').toStdString();
  };
  for (const app::AliquotaInternaDaTabela& row : app::tabelaDasAliquotasInternas(database)) {
    const std::string day = row.vigencia.isNull()
                                ? std::string()
                                : row.vigencia.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
    std::printf("uf=%s aliquota=%s fundo=%s vigencia=%s fonte=%s\n", row.uf.toUtf8().constData(),
                percent(row.aliquota).c_str(), percent(row.fundo).c_str(), day.c_str(),
                row.fonte.toUtf8().constData());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  app::ConnectionSettings settings;
  std::filesystem::path schemaDir = app::defaultSchemaDir();
  app::CreateOptions options{false, true, true};
  bool semCadastros = false;
  std::filesystem::path programDir, folder, companyFile;
  bool demonstration = false;
  bool markDemonstration = false;
  std::filesystem::path ratesFile;
  bool listRates = false;
  QString regime, regimeCompany;
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == QStringLiteral("--dados-iniciais")) {
      options.withStartupData = true;
    } else if (argument == QStringLiteral("--sem-cadastros")) {
      semCadastros = true;
    } else if (argument == QStringLiteral("--esquema") && hasValue) {
      schemaDir = arguments[++i].toStdString();
    } else if (argument == QStringLiteral("--usuario") && hasValue) {
      settings.user = arguments[++i];
    } else if (argument == QStringLiteral("--senha") && hasValue) {
      settings.password = arguments[++i];
    } else if (argument == QStringLiteral("--primeiro-inicio") && hasValue) {
      programDir = arguments[++i].toStdString();
    } else if (argument == QStringLiteral("--pasta") && hasValue) {
      folder = arguments[++i].toStdString();
    } else if (argument == QStringLiteral("--empresa") && hasValue) {
      companyFile = arguments[++i].toStdString();
    } else if (argument == QStringLiteral("--demonstracao")) {
      demonstration = true;
    } else if (argument == QStringLiteral("--aliquotas-internas") && hasValue) {
      ratesFile = arguments[++i].toStdString();
    } else if (argument == QStringLiteral("--lista-aliquotas-internas")) {
      listRates = true;
    } else if (argument == QStringLiteral("--marca-demonstracao")) {
      markDemonstration = true;
    } else if (argument == QStringLiteral("--confirma-regime") && hasValue) {
      regime = arguments[++i];
    } else if (argument == QStringLiteral("--id-empresa") && hasValue) {
      regimeCompany = arguments[++i];
    } else if (argument == QStringLiteral("--criar") && hasValue && settings.path.isEmpty()) {
      settings.path = arguments[++i];
    } else if (!argument.startsWith(QStringLiteral("--")) && settings.path.isEmpty()) {
      settings.path = argument;  // the same as --criar
    } else {
      return usage();
    }
  }
  options.withFirstNoteRecords = !semCadastros;
  // --id-empresa names the company whose regime --confirma-regime records or that --empresa
  // writes, and nothing else: a command with it alone would do something else than it says.
  if (!regimeCompany.isEmpty() && regime.isEmpty() && companyFile.empty()) {
    std::printf(
        "A opção --id-empresa %s só vale com --confirma-regime CRT (1 Simples Nacional, 2 "
        "Simples Nacional com excesso de sublimite, 3 regime normal) ou com --empresa "
        "ARQUIVO.ini; nada foi feito.\n",
        regimeCompany.toUtf8().constData());
    return kRecusado;
  }
  bool numero = true;
  const int companyId = regimeCompany.isEmpty() ? 1 : regimeCompany.toInt(&numero);
  if (!numero || companyId < 1) {
    std::printf("A opção --id-empresa %s não é um número de empresa (1, 2, ...); nada foi feito.\n",
                regimeCompany.toUtf8().constData());
    return kRecusado;
  }
  try {
    if (!folder.empty()) {
      const int tasks = (companyFile.empty() ? 0 : 1) + (demonstration ? 1 : 0) +
                        (regime.isEmpty() ? 0 : 1) + (markDemonstration ? 1 : 0) +
                        (ratesFile.empty() ? 0 : 1) + (listRates ? 1 : 0);
      if (tasks != 1 || !settings.path.isEmpty() || !programDir.empty()) return usage();
      if (markDemonstration) {
        fiscal::MarcaPastaDaDemonstracao(std::filesystem::absolute(folder));
        std::printf("Pasta da demonstração marcada: %s\n", folder.c_str());
        return 0;
      }
      if (!regime.isEmpty()) {
        return confirmRegime(std::filesystem::absolute(folder), schemaDir, regime,
                             regimeCompany.isEmpty() ? QStringLiteral("1") : regimeCompany);
      }
      folder = std::filesystem::absolute(folder);
      if (!ratesFile.empty() || listRates) {
        return statesRates(folder, schemaDir,
                           ratesFile.empty() ? ratesFile : std::filesystem::absolute(ratesFile));
      }
      app::DialogosDaLinhaDeComando dialogs(std::cerr);
      app::TDmConexao conexao(folder, dialogs);
      if (!openProgramDatabase(conexao, folder, schemaDir)) return kRecusado;
      app::Database& database = conexao.ConexaoDBX;
      if (demonstration) {
        app::InsereDadosDemonstracao(database);
        // The demonstration company is in São Paulo: its EFD gets that state's revenue code of
        // the ICMS of the periodic assessment, kept under São Paulo's key so that a company of
        // another state the folder later holds never takes it, unless the folder names one.
        const std::filesystem::path configFile = folder / "config.ini";
        fiscal::IniStore config = fiscal::IniStore::fromFile(configFile);
        if (config.readString("SPED", "CODREC_SP", "").empty()) {
          config.writeString("SPED", "CODREC_SP", "046-2");
          config.saveFile(configFile);
        }
        std::printf("Dados da demonstração gravados.\n");
      } else {
        app::GravaEmpresaIni(database, folder, std::filesystem::absolute(companyFile), companyId);
        std::printf("Empresa %d gravada de %s\n", companyId, companyFile.c_str());
      }
      return 0;
    }
    if (settings.path.isEmpty() == programDir.empty() || !companyFile.empty() || demonstration ||
        markDemonstration || !regime.isEmpty() || !ratesFile.empty() || listRates) {
      return usage();
    }
    if (!programDir.empty()) {
      firstStart(std::filesystem::absolute(programDir), schemaDir, options);
      return 0;
    }
    create(settings, schemaDir, options);
    std::printf("Banco de dados criado: %s\n", settings.path.toUtf8().constData());
  } catch (const app::EEmpresaIni& error) {
    std::printf("%s\n", error.what());
    return kRecusado;
  } catch (const app::ESchemaCopyRefused& error) {
    std::printf("%s\n", error.what());
    return kRecusado;
  } catch (const app::EDatabaseError& error) {
    std::fprintf(stderr, "Erro: %s\n", error.what());
    return kRecusado;
  } catch (const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "Erro: %s\n", error.what());
    return kRecusado;
  }
  return 0;
}
