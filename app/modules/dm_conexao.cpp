#include "app/modules/dm_conexao.h"

#include "app/routines/library.h"
#include "fiscal/base/files/ini_store.h"

namespace app {

namespace {

constexpr const char* kSection = "DADOS";

QString folderText(const std::filesystem::path& folder) {
  QString text = QString::fromStdString(folder.string());
  if (!text.endsWith(u'/')) text += u'/';
  return text;
}

std::string utf8(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace

bool isServerPath(const QString& value) {
  const qsizetype colon = value.indexOf(u':');
  return colon > 1 && !value.startsWith(u'/');
}

QString resolveDatabasePath(const QString& value, const std::filesystem::path& executableDir) {
  if (isServerPath(value)) return value;
  QString path = value;
  path.replace(u'\\', u'/');
  if (path.startsWith(u'/')) return path;
  return folderText(executableDir) + path;
}

ConfigDados readConfigIni(const std::filesystem::path& executableDir) {
  const std::filesystem::path file = executableDir / "config.ini";
  const QString folder = folderText(executableDir);
  const QString defaultPath = folder + QStringLiteral("Dados/DADOS.GDB");
  const QString defaultPathV15 = folder + QStringLiteral("Dados/BASE.GDB");
  const QString defaultUser = QStringLiteral("SYSDBA");
  const QString defaultPassword = QStringLiteral("plumbroot");

  if (!std::filesystem::exists(file)) {  // GravaConfigPadrao
    fiscal::IniStore defaults;
    defaults.writeString(kSection, "PATH", utf8(defaultPath));
    defaults.writeString(kSection, "PATHV15", utf8(defaultPathV15));
    defaults.writeString(kSection, "USUARIO", utf8(defaultUser));
    defaults.writeString(kSection, "SENHA", utf8(defaultPassword));
    defaults.saveFile(file);
  }
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(file);
  const auto read = [&](const char* key, const QString& fallback) {
    return QString::fromStdString(ini.readString(kSection, key, utf8(fallback)));
  };
  return ConfigDados{read("PATH", defaultPath), read("PATHV15", defaultPathV15),
                     read("USUARIO", defaultUser), read("SENHA", defaultPassword)};
}

TDmConexao::TDmConexao(std::filesystem::path executableDir, DialogService& dialogs)
    : ConexaoDBX(QStringLiteral("ConexaoDBX")),
      ConexaoKORDEL(QStringLiteral("ConexaoKORDEL")),
      executableDir_(std::move(executableDir)),
      dialogs_(dialogs) {}

TDmConexao::~TDmConexao() {
  if (gConexao == &ConexaoDBX) gConexao = nullptr;
  ConexaoDBX.close();
}

void TDmConexao::LeConfig() {
  const ConfigDados config = readConfigIni(executableDir_);
  sPath = config.path;
  sPathV15 = config.pathV15;
  sUser = config.usuario;
  sPass = config.senha;
}

bool TDmConexao::DataModuleCreate() {
  try {
    LeConfig();
    const QString path = resolveDatabasePath(sPath, executableDir_);
    if (!isServerPath(path)) prepareEmbeddedEngine(defaultEngineStateDir());
    ConexaoDBX.close();
    ConexaoDBX.open(ConnectionSettings{path, sUser, sPass});
    gConexao = &ConexaoDBX;
    return true;
  } catch (const EDatabaseError& error) {
    dialogs_.warning(QStringLiteral("Erro: ") + error.text());
  } catch (const std::filesystem::filesystem_error& error) {
    dialogs_.warning(QStringLiteral("Erro: ") + QString::fromLocal8Bit(error.what()));
  }
  failed_ = true;
  return false;
}

bool TDmConexao::ConectaBancoKORDEL() {
  ConexaoKORDEL.close();
  const QString path = resolveDatabasePath(sPathV15, executableDir_);
  try {
    ConexaoKORDEL.open(ConnectionSettings{path, sUser, sPass});
  } catch (const EDatabaseError& error) {
    dialogs_.showMessage(error.text());
    return false;
  }
  return ConexaoKORDEL.isOpen();
}

}  // namespace app
