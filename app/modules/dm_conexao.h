#pragma once
// The connection module: reads "config.ini" beside the executable (writing the defaults when the
// file is missing, never rewriting it), opens the main database and publishes it as gConexao.
// The second database is opened only when a product import asks for it.

#include <QString>

#include <filesystem>

#include "app/data/database.h"
#include "app/data/schema_copia.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/files/ini_store.h"

namespace app {

// Section DADOS of "config.ini".
struct ConfigDados {
  QString path;         // PATH: the main database
  QString pathV15;      // PATHV15: the second database
  QString usuario;      // USUARIO
  QString senha;        // SENHA, in plain text
  bool temPath = true;  // whether the file names PATH at all (a damaged file does not)
};

// The "config.ini" of a program folder's very first start: [DADOS] PATH, PATHV15, USUARIO, SENHA
// (the database beside the program), then the settings of the month's fiscal files for a shop
// that is no industry: [SPED] (COD_VER of the layout the EFD ICMS/IPI writer makes, INDICADOR 1,
// the reader's defaults for the rest), [SPEDPC] (COD_VERPC of the EFD-Contribuições writer's
// layout, no special situation) and [REGIME_APURACAO] (non-cumulative incidence, the documents of
// block C). [SENHA] is left out: the SPED settings' reader has its own default.
fiscal::IniStore configPadrao(const std::filesystem::path& executableDir);

// Reads "config.ini" in `executableDir`, first writing it whole with configPadrao when it is
// missing (replaced in one step: never half-written); a missing key gives its default. Throws
// std::filesystem::filesystem_error when the file cannot be read or written.
ConfigDados readConfigIni(const std::filesystem::path& executableDir);

// A database value as the client opens it: "host:path" as written; a local path with "/"
// ("\" taken as "/"), relative ones from the executable's folder.
QString resolveDatabasePath(const QString& value, const std::filesystem::path& executableDir);
bool isServerPath(const QString& value);

// What the operator reads when the database client refused `path`: a Portuguese sentence for
// the common failures (not a database, opened by another program, server unreachable with its
// host named, user or password refused), with the system's error the client quotes in the
// program's words (not the client's English); any other failure keeps the client's own text.
QString connectionFailureMessage(const QString& path, const QString& clientText);
// Whether the client refused the database because another program holds it open.
bool databaseHeldByAnotherProgram(const QString& clientText);

class TDmConexao {
 public:
  // `executableDir`: the running program's folder (QCoreApplication::applicationDirPath()).
  TDmConexao(std::filesystem::path executableDir, DialogService& dialogs);
  ~TDmConexao();  // DataModuleDestroy: closes the main connection
  TDmConexao(const TDmConexao&) = delete;
  TDmConexao& operator=(const TDmConexao&) = delete;

  // The start-up connection. On failure shows one warning "Erro: " + a Portuguese message naming
  // the database path or "config.ini" (and the client's text, when the client refused), leaves
  // gConexao unset and answers false: the program must end with exitStatus(). A local database
  // file that is not there is reported, never created. An upgrade a start cut short left
  // unfinished is finished first, or the start refused with what to do (openAtProgramStart),
  // its notices told to `notice` (to a message box when none). Counts the program's start on
  // the database (recordProgramStart) unless `countsAsAStart` is false: the database tool, whose
  // own start is the upgrade.
  bool DataModuleCreate(bool countsAsAStart = true, const UpgradeNotice& notice = {});
  int exitStatus() const { return failed_ ? 1 : 0; }

  // Reconnects the second database; its message alone in a box and false when it fails.
  bool ConectaBancoKORDEL();

  Database ConexaoDBX;
  Database ConexaoKORDEL;
  QString sPath;
  QString sPathV15;
  QString sUser;
  QString sPass;

 private:
  void LeConfig();
  bool falha(const QString& message);

  std::filesystem::path executableDir_;
  bool temPath_ = true;  // the file named PATH (read by LeConfig)
  DialogService& dialogs_;
  bool failed_ = false;
};

}  // namespace app
