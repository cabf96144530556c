#include "app/modules/dm_conexao.h"

#include <cerrno>
#include <system_error>

#include "app/data/schema.h"
#include "app/data/schema_copia.h"
#include "app/routines/erro_do_sistema.h"
#include "app/routines/library.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscal/sped/efd_icms_ipi.h"
#include "fiscal/sped/efd_icms_ipi_tipos.h"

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

// The host a failed network request named ('... to host "servidor". ...'), else the host part
// of "host[/port]:path".
QString hostOf(const QString& path, const QString& clientText) {
  static const QString marker = QStringLiteral("to host \"");
  const qsizetype start = clientText.indexOf(marker);
  if (start >= 0) {
    const qsizetype from = start + marker.size();
    const qsizetype end = clientText.indexOf(u'"', from);
    if (end > from) return clientText.mid(from, end - from);
  }
  return path.left(path.indexOf(u':')).section(u'/', 0, 0);
}

// The ordinal of 0000 COD_VER (and COD_VERPC) that names a layout: "020" is 19.
int ordinalDoLeiaute(std::string_view versao) {
  int ordinal = 0;
  while (ordinal < 998 && fiscal::sped::CodigoVersaoLeiaute(ordinal) != versao)
    ++ordinal;
  return ordinal;
}

}  // namespace

bool databaseHeldByAnotherProgram(const QString& clientText) {
  return clientText.contains(QStringLiteral("already opened with engine instance")) ||
         clientText.contains(QStringLiteral("\"lock\" operation"));
}

QString connectionFailureMessage(const QString& path, const QString& clientText) {
  // The operating system's error the client quotes in its own words, told in the program's.
  QString causa;
  for (const int erro : {EAGAIN, EACCES, EPERM, ENOENT, EBUSY, ENOSPC, EROFS, EIO, EISDIR, ENOTDIR,
                         EMFILE, ENFILE, ECONNREFUSED, ETIMEDOUT}) {
    const std::error_code codigo(erro, std::generic_category());
    if (clientText.contains(QString::fromStdString(codigo.message()), Qt::CaseInsensitive)) {
      causa = CausaDoErroDoSistema(codigo);
      break;
    }
  }
  const QString detalhe =
      causa.isEmpty() ? QString() : u'\n' + causa.left(1).toUpper() + causa.mid(1) + u'.';
  QString message;
  if (clientText.contains(QStringLiteral("is not a valid database"))) {
    message =
        QStringLiteral("O arquivo não é um banco de dados: %1. Verifique o PATH em config.ini.")
            .arg(path);
  } else if (databaseHeldByAnotherProgram(clientText)) {
    message = QStringLiteral("O banco de dados já está aberto por outro programa: %1.").arg(path);
  } else if (clientText.contains(QStringLiteral("Unable to complete network request"))) {
    message = QStringLiteral(
                  "Não foi possível conectar ao servidor de banco de dados %1 (%2). "
                  "Verifique o PATH em config.ini e se o servidor está ligado.")
                  .arg(hostOf(path, clientText), path);
  } else if (clientText.contains(QStringLiteral("user name and password are not defined"))) {
    message = QStringLiteral(
                  "Usuário ou senha do banco de dados recusados: %1. Verifique USUARIO e "
                  "SENHA em config.ini.")
                  .arg(path);
  } else {
    message = QStringLiteral("Não foi possível abrir o banco de dados: %1. Verifique config.ini.")
                  .arg(path);
    // A failure the program cannot name keeps the client's own text.
    if (causa.isEmpty()) return message + u'\n' + clientText;
  }
  return message + detalhe;
}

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

fiscal::IniStore configPadrao(const std::filesystem::path& executableDir) {
  const QString folder = folderText(executableDir);
  fiscal::IniStore defaults;
  defaults.writeString(kSection, "PATH", utf8(folder + QStringLiteral("Dados/DADOS.GDB")));
  defaults.writeString(kSection, "PATHV15", utf8(folder + QStringLiteral("Dados/BASE.GDB")));
  defaults.writeString(kSection, "USUARIO", "SYSDBA");
  defaults.writeString(kSection, "SENHA", "plumbroot");

  // The EFD ICMS/IPI: the original file of profile A of a company that is no industry (so no
  // record 0002 and no classification of an industrial establishment).
  defaults.writeInteger("SPED", "COD_VER",
                        ordinalDoLeiaute(fiscal::sped::TFiscalSPEDFiscal::kVersaoLeiaute));
  defaults.writeInteger("SPED", "COD_FIN", 0);
  defaults.writeInteger("SPED", "PERFIL", 0);
  defaults.writeInteger("SPED", "INDICADOR", 1);
  defaults.writeString("SPED", "CLAS_ESTAB_IND", "");
  defaults.writeString("SPED", "BUF_LINHA", "1000");
  defaults.writeString("SPED", "BUF_NOTA", "1000");
  defaults.writeString("SPED", "NOTA", "10");
  defaults.writeString("SPED", "PATH", utf8(folder));
  // The state's revenue code of the ICMS due (E116): each shop names its own; the EFD is refused,
  // naming the key, while ICMS is due and none is named.
  defaults.writeString("SPED", "CODREC", "");
  defaults.writeBool("SPED", "TRUNCADO", false);
  defaults.writeBool("SPED", "EXIBE_EFD", true);
  defaults.writeBool("SPED", "EXIBE_CONT", true);
  // The EFD-Contribuições: no special situation; direct appropriation of credits at the basic
  // rates, the notes themselves in block C. No incidence (INCIDENCIA): it is the company's, given
  // with the company (incidencia_pis_cofins.h), and a default would pass for a choice.
  defaults.writeInteger("SPEDPC", "COD_VERPC",
                        ordinalDoLeiaute(fiscal::sped::TFiscalSPEDPisCofins::kVersaoLeiaute));
  defaults.writeInteger("SPEDPC", "SITESPECIAL", 5);
  defaults.writeInteger("SPEDPC", "INDICADORPC", 2);  // commerce, as INDICADOR 1 above
  defaults.writeInteger("SPEDPC", "TPESCRITURACAO", 0);
  defaults.writeInteger("SPEDPC", "ESCRITURACAO", 0);
  defaults.writeInteger("SPEDPC", "NATUREZA", 0);
  defaults.writeInteger("REGIME_APURACAO", "APROPRIACRED", 0);
  defaults.writeInteger("REGIME_APURACAO", "CONTROLEAPUR", 0);
  defaults.writeInteger("REGIME_APURACAO", "ESCRITURAAPUR", 2);
  return defaults;
}

ConfigDados readConfigIni(const std::filesystem::path& executableDir) {
  const std::filesystem::path file = executableDir / "config.ini";
  const fiscal::IniStore defaults = configPadrao(executableDir);
  if (!std::filesystem::exists(file)) defaults.saveFile(file);  // GravaConfigPadrao
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(file);
  const auto read = [&](const char* key) {
    return QString::fromStdString(
        ini.readString(kSection, key, defaults.readString(kSection, key, "")));
  };
  return ConfigDados{read("PATH"), read("PATHV15"), read("USUARIO"), read("SENHA"),
                     ini.valueExists(kSection, "PATH")};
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
  temPath_ = config.temPath;
}

bool TDmConexao::DataModuleCreate(bool countsAsAStart, const UpgradeNotice& notice) {
  const std::filesystem::path configFile = executableDir_ / "config.ini";
  const QString configText = QString::fromStdString(configFile.string());
  try {
    LeConfig();
  } catch (const std::filesystem::filesystem_error& error) {
    QString causa = CausaDoErroDoSistema(error.code());
    causa[0] = causa[0].toUpper();
    return falha(
        QStringLiteral("Não foi possível ler config.ini: %1.\n%2.").arg(configText, causa));
  }
  // A file without the key (damaged, or not an INI file at all) never silently opens the
  // default database.
  if (!temPath_) {
    return falha(QStringLiteral("config.ini não tem a chave PATH na seção [DADOS]: %1. Verifique "
                                "o arquivo.")
                     .arg(configText));
  }
  if (sPath.trimmed().isEmpty()) {
    return falha(
        QStringLiteral("O PATH do banco de dados está vazio em config.ini: %1.").arg(configText));
  }
  const QString path = resolveDatabasePath(sPath, executableDir_);
  const auto notFound = [&] {
    return falha(
        QStringLiteral("Banco de dados não encontrado: %1. Verifique o PATH em config.ini.")
            .arg(path));
  };
  try {
    if (!isServerPath(path)) {
      // The embedded engine is never asked to open a file that is not there: the program opens
      // databases, it does not create them. A file missing with the copy of an upgrade that did
      // not finish beside it gets the copy back at the start below.
      if (databaseMissing(ConnectionSettings{path, sUser, sPass})) return notFound();
      prepareEmbeddedEngine(defaultEngineStateDir(), executableDir_);
    }
    ConexaoDBX.close();
    // An upgrade a start cut short left is finished first; the database is opened only whole.
    openAtProgramStart(
        ConexaoDBX, ConnectionSettings{path, sUser, sPass}, defaultSchemaDir(), CalculaMD5Registro,
        notice ? notice
               : UpgradeNotice([this](const QString& text) { dialogs_.showMessage(text); }),
        countsAsAStart);
  } catch (const ESchemaBusy& error) {
    return falha(error.text());
  } catch (const ESchemaCopyRefused& error) {
    return falha(error.text());
  } catch (const EUpgradeUnfinished& error) {
    return falha(error.text());
  } catch (const EDatabaseMissing&) {
    return notFound();
  } catch (const EDatabaseError& error) {
    return falha(connectionFailureMessage(path, error.text()));
  } catch (const std::filesystem::filesystem_error& error) {
    return falha(QStringLiteral("Não foi possível preparar o banco de dados: %1.")
                     .arg(ErroDoSistema(error)));
  }
  gConexao = &ConexaoDBX;
  return true;
}

bool TDmConexao::falha(const QString& message) {
  dialogs_.warning(QStringLiteral("Erro: ") + message);
  failed_ = true;
  return false;
}

bool TDmConexao::ConectaBancoKORDEL() {
  ConexaoKORDEL.close();
  const QString path = resolveDatabasePath(sPathV15, executableDir_);
  try {
    ConexaoKORDEL.open(ConnectionSettings{path, sUser, sPass});
  } catch (const EDatabaseError& error) {
    // Told as the first database's failure is, in the program's words.
    dialogs_.showMessage(connectionFailureMessage(path, error.text()));
    return false;
  }
  return ConexaoKORDEL.isOpen();
}

}  // namespace app
