#include "app/data/schema_copia.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCopySuffix = ".antes-da-atualizacao";
constexpr const char* kPartialSuffix = ".parcial";
constexpr const char* kMarkSuffix = ".inicios";

// Counts the program's starts on the database (recordProgramStart): a copy knows the count at
// which it was taken, and one put back over a database the program was started on since would
// undo that work.
constexpr const char* kStartsCounter = "INICIOS_DO_PROGRAMA";

// The database's own identity: a number drawn when it is made or first upgraded, kept as the
// value of a sequence nothing moves. The copy's mark carries it, and a copy goes back only over
// the database it was taken of (another shop's database put in its place holds another).
constexpr const char* kIdentity = "IDENTIDADE_DO_BANCO";

// The name a copy that is not put back is kept under, beside the database ("<copy>.posta-de-lado",
// then ".posta-de-lado-2"...): never removed by the program.
constexpr const char* kAsideSuffix = ".posta-de-lado";

// The name the database file is kept under when its copy, newer, goes back in its place
// ("<file>.posto-de-lado", then ".posto-de-lado-2"...): never removed by the program.
constexpr const char* kOlderAsideSuffix = ".posto-de-lado";

// How long a start tries for the database to itself (another start reading it before it waits for
// the upgrade, a program closing) before it says who holds it.
constexpr std::chrono::seconds kTimeForTheFile(5);

// "host:path" (or "host/port:path"): the database of a server; a path of this machine otherwise
// (the rule of ConnectionSettings::path).
bool onAServer(const QString& path) {
  const qsizetype colon = path.indexOf(u':');
  return colon > 1 && !path.startsWith(u'/');
}

fs::path partialOf(const fs::path& copy) {
  fs::path partial = copy;
  partial += kPartialSuffix;
  return partial;
}

// Beside the copy: the count of the program's starts on the database when the copy was taken.
fs::path markOf(const fs::path& copy) {
  fs::path mark = copy;
  mark += kMarkSuffix;
  return mark;
}

std::optional<std::uintmax_t>& freeSpaceForTests() {
  static std::optional<std::uintmax_t> bytes;
  return bytes;
}

// The bytes free for this user on the disk of `folder`.
std::uintmax_t freeSpace(const fs::path& folder) {
  if (freeSpaceForTests()) return *freeSpaceForTests();
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return UINTMAX_MAX;  // unknown: the copy tells
  return static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
}

QString megabytes(std::uintmax_t bytes) {
  const std::uintmax_t mb = (bytes + (std::uintmax_t{1} << 20) - 1) >> 20;
  return QStringLiteral("%1 MB").arg(mb);
}

QString pathText(const fs::path& path) {
  return QString::fromStdString(path.string());
}

// What the steps may write into the database beside the copy: a quarter of its size (the steps
// that rebuild a table's rows or indexes write at most that much of a shop's database), 32 MB at
// least.
std::uintmax_t upgradeMargin(std::uintmax_t size) {
  return std::max<std::uintmax_t>(size / 4, std::uintmax_t{32} << 20);
}

// The room needed and the room free, in MB with as many decimals as it takes for the need,
// rounded up, to stand above the free room, rounded down ("37,86 MB" and "37,79 MB", never "38 MB"
// twice).
std::pair<QString, QString> neededAndFree(std::uintmax_t needed, std::uintmax_t free) {
  const auto text = [](std::uintmax_t units, int decimals) {
    QString digits = QString::number(static_cast<qulonglong>(units));
    if (decimals > 0) {
      digits = digits.rightJustified(decimals + 1, u'0');
      digits.insert(digits.size() - decimals, u',');
    }
    return digits + QStringLiteral(" MB");
  };
  constexpr std::uintmax_t kMegabyte = std::uintmax_t{1} << 20;
  // bytes * scale / 1 MB, rounded up or down (whole megabytes and the rest apart: no overflow).
  const auto units = [&](std::uintmax_t bytes, std::uintmax_t scale, bool up) {
    const std::uintmax_t rest = (bytes % kMegabyte) * scale;
    return bytes / kMegabyte * scale + rest / kMegabyte + (up && rest % kMegabyte != 0 ? 1 : 0);
  };
  std::uintmax_t scale = 1;
  for (int decimals = 0;; ++decimals, scale *= 10) {
    const std::uintmax_t need = units(needed, scale, true);
    const std::uintmax_t have = units(free, scale, false);
    if (need > have || decimals >= 7) return {text(need, decimals), text(have, decimals)};
  }
}

ESchemaCopyRefused noRoom(std::uintmax_t needed, const fs::path& copy, std::uintmax_t free) {
  const auto [need, have] = neededAndFree(needed, free);
  return ESchemaCopyRefused(
      QStringLiteral("Não há espaço em disco para a cópia do banco de dados que a atualização faz "
                     "antes de começar e para o que ela grava: são necessários %1 livres em %2 e "
                     "há %3. Libere espaço e abra o programa de novo.")
          .arg(need, pathText(copy.parent_path()), have));
}

// Whether `error` (an engine's or the system's text) says the disk is full.
bool saysDiskFull(const QString& error) {
  return error.contains(QString::fromStdString(std::generic_category().message(ENOSPC)),
                        Qt::CaseInsensitive) ||
         error.contains(QStringLiteral("disk full"), Qt::CaseInsensitive);
}

ESchemaCopyRefused folderNotWritable(const fs::path& folder) {
  return ESchemaCopyRefused(
      QStringLiteral("A atualização do banco de dados grava uma cópia dele na pasta %1 antes de "
                     "começar, e esta pasta não permite: dê ao usuário que abre o programa "
                     "permissão de gravação (escrita e acesso, rwx) nela e abra o programa de "
                     "novo. Nada foi mudado no banco de dados.")
          .arg(pathText(folder)));
}

ESchemaCopyRefused heldByAnother(const QString& path) {
  return ESchemaCopyRefused(
      QStringLiteral("O banco de dados %1 está aberto em outro programa, e a atualização precisa "
                     "dele só para si para copiá-lo antes de começar. Feche o programa nas outras "
                     "estações e abra-o de novo.")
          .arg(path));
}

// Refuses, naming the space, when the disk of `copy` cannot hold `needed` bytes.
void checkRoom(std::uintmax_t needed, const fs::path& copy) {
  const std::uintmax_t free = freeSpace(copy.parent_path());
  if (free < needed) throw noRoom(needed, copy, free);
}

// The first value of `sql` (one row, one column) on `database`.
QVariant valueOf(const Database& database, const QString& sql) {
  QSqlQuery query = database.execute(sql);
  return query.next() ? query.value(0) : QVariant();
}

bool startsCounted(const Database& database) {
  return valueOf(database, QStringLiteral("select count(*) from rdb$generators where "
                                          "rdb$generator_name = '%1'")
                               .arg(QLatin1String(kStartsCounter)))
             .toInt() != 0;
}

// The program's starts on `database` so far (0 where none was ever counted).
qint64 startsOf(const Database& database) {
  if (!startsCounted(database)) return 0;
  return valueOf(database, QStringLiteral("select gen_id(%1, 0) from rdb$database")
                               .arg(QLatin1String(kStartsCounter)))
      .toLongLong();
}

bool identified(const Database& database) {
  return valueOf(database, QStringLiteral("select count(*) from rdb$generators where "
                                          "rdb$generator_name = '%1'")
                               .arg(QLatin1String(kIdentity)))
             .toInt() != 0;
}

// The identity of `database` (nullopt where it has none yet).
std::optional<QString> identityOf(const Database& database) {
  if (!identified(database)) return std::nullopt;
  return valueOf(
             database,
             QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(QLatin1String(kIdentity)))
      .toString();
}

// The number of the file at `path` on its disk (nullopt for none: missing, or not a file here).
std::optional<std::uint64_t> fileNumberOf(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_ino);
}

// What the mark beside a copy holds: the count of the program's starts on the database when it
// was taken, the database's identity and the number of its file (none for a server's). A mark of
// an earlier version holds the count alone.
struct CopyMark {
  std::optional<qint64> starts;
  std::optional<QString> identity;
  std::optional<std::uint64_t> file;
};

CopyMark markIn(const fs::path& copy) {
  CopyMark mark;
  QFile file(QString::fromStdString(markOf(copy).string()));
  if (!file.open(QIODevice::ReadOnly)) return mark;
  const QString text = QString::fromLatin1(file.readAll()).trimmed();
  bool ok = false;
  if (const qint64 starts = text.toLongLong(&ok); ok) {
    mark.starts = starts;
    return mark;
  }
  for (const QString& line : text.split(u'\n')) {
    const QString key = line.section(u'=', 0, 0).trimmed();
    const QString value = line.section(u'=', 1).trimmed();
    if (key == QStringLiteral("inicios")) {
      if (const qint64 starts = value.toLongLong(&ok); ok) mark.starts = starts;
    } else if (key == QStringLiteral("banco") && !value.isEmpty()) {
      mark.identity = value;
    } else if (key == QStringLiteral("arquivo")) {
      if (const qulonglong number = value.toULongLong(&ok); ok) mark.file = number;
    }
  }
  return mark;
}

QByteArray markText(const CopyMark& mark) {
  QByteArray text;
  if (mark.starts) text += "inicios=" + QByteArray::number(*mark.starts) + "\n";
  if (mark.identity) text += "banco=" + mark.identity->toLatin1() + "\n";
  if (mark.file)
    text += "arquivo=" + QByteArray::number(static_cast<qulonglong>(*mark.file)) + "\n";
  return text;
}

// The folder's entries as they are reach the disk (a rename in it survives a power cut).
void syncFolder(const fs::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

// Writes `mark` beside `copy` (on the disk when `sync`); a disk that fills is told as the room
// refusal naming `needed`.
void writeMark(const fs::path& copy, const CopyMark& mark, bool sync, std::uintmax_t needed) {
  const QByteArray text = markText(mark);
  const fs::path path = markOf(copy);
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
      !file.flush() || (sync && ::fsync(file.handle()) != 0)) {
    const QString error = file.errorString();
    if (saysDiskFull(error) || errno == ENOSPC)
      throw noRoom(needed, copy, freeSpace(copy.parent_path()));
    throw EDatabaseError(QStringLiteral("Não foi possível gravar %1 antes da atualização: %2.")
                             .arg(QString::fromStdString(path.string()), error));
  }
  file.close();
  // The mark's name on the disk before the copy's: a copy is never there without its mark.
  if (sync) syncFolder(copy.parent_path());
}

// Counts the starts on `database` from now on and gives it its identity, if it had none, and
// answers what the copy about to be taken is of: the count, the identity and the number of the
// database's file.
CopyMark markFor(Database& database) {
  countProgramStarts(database);
  CopyMark mark;
  mark.starts = startsOf(database);
  mark.identity = identityOf(database);
  if (!onAServer(database.settings().path))
    mark.file = fileNumberOf(database.settings().path.toStdString());
  return mark;
}

std::function<void(CopyMoment)>& copyMomentHook() {
  static std::function<void(CopyMoment)> hook;
  return hook;
}

void copyMoment(CopyMoment moment) {
  if (copyMomentHook()) copyMomentHook()(moment);
}

class Descriptor {
 public:
  explicit Descriptor(int value = -1) : value_(value) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return value_; }
  void reset(int value = -1) {
    if (value_ >= 0) ::close(value_);
    value_ = value;
  }
  int release() { return std::exchange(value_, -1); }

 private:
  int value_;
};

std::system_error systemError(const char* what, const fs::path& path) {
  return std::system_error(errno, std::generic_category(), std::string(what) + " " + path.string());
}

// The file `path` opened and locked for this process alone, or -1 when another holds its lock
// (or it cannot be opened).
int lockedAlone(const fs::path& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0 || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return -1;
  return file.release();
}

// Whether the copy at `copy` was left by a start that did not finish: there, and locked by none
// (a start that runs holds its copy locked until it removes it).
bool leftBehind(const fs::path& copy) {
  const Descriptor held(lockedAlone(copy));
  return held.get() >= 0;
}

// Whether a start that runs holds the copy at `copy`.
bool heldByARunningStart(const fs::path& copy) {
  std::error_code ignored;
  return fs::exists(copy, ignored) && !leftBehind(copy);
}

fs::path folderOf(const fs::path& file) {
  return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

// Removes the mark beside `copy` when the copy is not there: only under the lock of the database
// file `file`, which a start holds from before its partial copy's first byte until the copy, its
// mark written, has its name. A mark found so is no start's fresh mark but one of no copy (a cut
// between the copy's removal and its mark's, or before the copy had its name). Left for a later
// start while another holds the file.
void removeMarkOfNoCopy(const fs::path& file, const fs::path& copy) {
  std::error_code ignored;
  if (!fs::exists(markOf(copy), ignored) || fs::exists(copy, ignored)) return;
  copyMoment(CopyMoment::MarkWithoutCopySeen);
  const Descriptor held(lockedAlone(file));
  if (held.get() < 0 || fs::exists(copy, ignored)) return;
  fs::remove(markOf(copy), ignored);
  syncFolder(folderOf(file));
}

// The copy of a start that did not finish, with its mark, removed without being put back.
void discardCopy(const fs::path& copy) {
  std::error_code ignored;
  fs::remove(copy, ignored);
  // The copy's removal on the disk before its mark's: a copy left without its mark would go back.
  syncFolder(copy.parent_path());
  fs::remove(markOf(copy), ignored);
  syncFolder(copy.parent_path());
}

// Waits while a start that runs holds the copy at `copy`, until `until`; answers whether it let
// the copy go (ended, or was cut short).
bool waitWhileHeld(const fs::path& copy, std::chrono::steady_clock::time_point until) {
  for (;;) {
    if (!heldByARunningStart(copy)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// Whether the file system of `folder` is mounted read-only.
bool readOnlyFileSystem(const fs::path& folder, int error) {
  if (error == EROFS) return true;
  struct statvfs disk {};
  return ::statvfs(folder.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0;
}

ESchemaCopyRefused readOnlyFolder(const fs::path& folder) {
  return ESchemaCopyRefused(
      QStringLiteral("A atualização do banco de dados grava uma cópia dele na pasta %1 antes de "
                     "começar, e o sistema de arquivos dessa pasta está montado somente para "
                     "leitura (nenhuma permissão de pasta permite gravar nele): monte-o para "
                     "leitura e gravação, ou leve o banco de dados para um disco gravável e "
                     "aponte para ele o PATH de config.ini, e abra o programa de novo. Nada foi "
                     "mudado no banco de dados.")
          .arg(pathText(folder)));
}

// Refuses, before anything is written, a folder where the copy and its mark cannot be made: a
// read-only file system is named as such (no permission helps there).
void checkWritable(const fs::path& folder) {
  const fs::path checked = folder.empty() ? fs::path(".") : folder;
  if (::access(checked.c_str(), W_OK | X_OK) != 0) {
    if (readOnlyFileSystem(checked, errno)) throw readOnlyFolder(checked);
    throw folderNotWritable(checked);
  }
}

// Copies the database file open at `in` (held by this process alone) into `out`, made anew, on
// the disk when `sync`. The writes go through pwrite64, as the engine's do (the tests count them).
void copyFileAtRest(int in, const fs::path& from, int out, const fs::path& to, bool sync) {
  std::error_code ignored;
  const fs::perms mode = fs::status(from, ignored).permissions();
  // The database's own permissions, whatever the umask: put back, the copy is the database.
  if (::fchmod(out, static_cast<mode_t>(mode) & 0666) != 0) throw systemError("chmod", to);
  std::vector<char> buffer(std::size_t{1} << 20);
  off64_t offset = 0;
  for (;;) {
    const ssize_t read = ::pread64(in, buffer.data(), buffer.size(), offset);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) throw systemError("read", from);
    if (read == 0) break;
    for (ssize_t done = 0; done < read;) {
      const ssize_t written = ::pwrite64(out, buffer.data() + done,
                                         static_cast<std::size_t>(read - done), offset + done);
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw systemError("write", to);
      done += written;
    }
    offset += read;
  }
  if (sync && ::fsync(out) != 0) throw systemError("fsync", to);
}

// Copies the database file held at `file` into `copy` (through its partial name, renamed when
// whole, its mark `mark` written between), on the disk when `sync`; answers the copy's file,
// locked for this start from before its first byte (the lock goes with the file through the
// rename: no other start ever takes it for one left behind). The caller holds `file` alone
// throughout: no other start takes the mark, until the copy has its name, for one of no copy.
// Throws ESchemaCopyRefused naming `needed` when the disk fills up.
int copyDatabaseFile(int file, const fs::path& path, const fs::path& copy, const CopyMark& mark,
                     bool sync, std::uintmax_t needed) {
  const fs::path partial = partialOf(copy);
  std::error_code ignored;
  // Nothing of a copy not taken stays: the file is held, no other start writes them meanwhile.
  const auto undo = [&] {
    fs::remove(partial, ignored);
    fs::remove(markOf(copy), ignored);
  };
  try {
    Descriptor out(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (out.get() < 0) throw systemError("open", partial);
    if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0) throw systemError("flock", partial);
    copyFileAtRest(file, path, out.get(), partial, sync);
    // The copy whole on the disk (above) before its mark, the mark before the copy's name, its
    // name before the first step: a copy is never there without its mark.
    writeMark(copy, mark, sync, needed);
    fs::rename(partial, copy);
    if (sync) syncFolder(copy.parent_path());
    return out.release();
  } catch (const std::system_error& error) {
    undo();
    if (error.code() == std::errc::no_space_on_device)
      throw noRoom(needed, copy, freeSpace(copy.parent_path()));
    throw EDatabaseError(
        QStringLiteral("Não foi possível copiar o banco de dados antes da atualização: %1")
            .arg(QString::fromLocal8Bit(error.what())));
  } catch (const EDatabaseError&) {
    undo();
    throw;
  }
}

// Puts the copy back over the database file of this machine, which the caller holds alone:
// renamed over it in one step (with what a backup under way would have left beside it), the
// file put back (the copy, which the caller holds at `copyHeld`) then held for the caller in
// place of the one replaced. The copy's mark stays: it is the count of the database put back.
void putBackFile(const fs::path& file, const fs::path& copy, Descriptor& held,
                 Descriptor& copyHeld) {
  std::error_code error;
  fs::rename(copy, file, error);
  if (error) {
    throw EDatabaseError(
        QStringLiteral("A cópia do banco de dados de antes da atualização (%1) não pôde ser posta "
                       "de volta: %2.")
            .arg(pathText(copy), QString::fromLocal8Bit(error.message().c_str())));
  }
  held.reset(copyHeld.release());
  fs::path delta = file;
  delta += ".delta";
  std::error_code ignored;
  fs::remove(delta, ignored);
  syncFolder(file.parent_path());
}

// gbak, run with the user and password of `settings` in its environment (never on its command
// line); answers its output when it fails, nullopt when it did its work.
std::optional<QString> gbak(const ConnectionSettings& settings, const QStringList& arguments) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("gbak"));
  if (program.isEmpty()) {
    return QStringLiteral("o programa gbak não foi encontrado (pacote firebird3.0-utils)");
  }
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!settings.user.isEmpty()) environment.insert(QStringLiteral("ISC_USER"), settings.user);
  if (!settings.password.isEmpty())
    environment.insert(QStringLiteral("ISC_PASSWORD"), settings.password);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    const QString output = QString::fromLocal8Bit(process.readAll()).simplified();
    return output.isEmpty() ? process.errorString() : output;
  }
  return std::nullopt;
}

// Puts the copy of a server's database back over it ("gbak -rep", which the server refuses while
// anyone is attached); the copy, used up, is removed.
void putBackOnServer(const ConnectionSettings& settings, const fs::path& copy) {
  // A connection just ended (a start cut short) may be still on the server for a moment.
  std::optional<QString> failure;
  for (const auto deadline = std::chrono::steady_clock::now() + kTimeForTheFile;;) {
    failure = gbak(settings,
                   {QStringLiteral("-rep"), QString::fromStdString(copy.string()), settings.path});
    if (!failure || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (failure) {
    throw ESchemaCopyRefused(
        QStringLiteral("A atualização anterior do banco de dados %1 não terminou, e a cópia de "
                       "antes dela (%2) não pôde ser posta de volta: %3. Feche o programa nas "
                       "outras estações e abra-o de novo.")
            .arg(settings.path, pathText(copy), *failure));
  }
  discardCopy(copy);
}

// The copy of a server's database: a gbak backup pulled to this machine.
void copyFromServer(const ConnectionSettings& settings, const fs::path& copy, std::uintmax_t size) {
  const fs::path partial = partialOf(copy);
  std::error_code ignored;
  if (const auto failure =
          gbak(settings, {QStringLiteral("-b"), QStringLiteral("-g"), settings.path,
                          QString::fromStdString(partial.string())})) {
    fs::remove(partial, ignored);
    const std::uintmax_t free = freeSpace(copy.parent_path());
    if (free < size) throw noRoom(size, copy, free);
    throw EDatabaseError(
        QStringLiteral("Não foi possível copiar o banco de dados antes da atualização: %1")
            .arg(*failure));
  }
  // The backup whole on the disk before its name.
  if (const Descriptor written(::open(partial.c_str(), O_RDONLY | O_CLOEXEC)); written.get() >= 0) {
    ::fsync(written.get());
  }
  std::error_code error;
  fs::rename(partial, copy, error);
  if (error) {
    fs::remove(partial, ignored);
    throw EDatabaseError(
        QStringLiteral("Não foi possível copiar o banco de dados antes da atualização: %1")
            .arg(QString::fromLocal8Bit(error.message().c_str())));
  }
  syncFolder(copy.parent_path());
}

QString takenAt(const fs::path& copy) {
  const QDateTime when = QFileInfo(QString::fromStdString(copy.string())).lastModified();
  return when.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm"));
}

QString putBackNotice(const QString& database, const QString& when) {
  return QStringLiteral(
             "A atualização anterior do banco de dados %1 não terminou: ele foi posto de "
             "volta como estava antes dela, pela cópia de %2, e a atualização é feita "
             "de novo.")
      .arg(database, when);
}

QString putInPlaceNotice(const QString& database, const QString& when) {
  return QStringLiteral(
             "O banco de dados %1 não estava na pasta, e ao lado dele estava a cópia de %2, de "
             "antes de uma atualização que não terminou: ela foi posta no lugar dele, e a "
             "atualização é feita de novo.")
      .arg(database, when);
}

QString keptNotice(const QString& database, const QString& when) {
  return QStringLiteral(
             "A atualização anterior do banco de dados %1 não terminou, mas o programa foi "
             "aberto nele depois dela: ele foi mantido como está, com o que foi feito desde "
             "então, a cópia de %2 foi apagada, e a atualização continua dele.")
      .arg(database, when);
}

// What a start does with a copy a start that did not finish left: puts it back over the database
// it was taken of; puts it back over an older state of that database (a backup written into its
// file: fewer starts than the mark's), keeping that file aside; keeps the database the program was
// started on since (the copy removed); or keeps the copy aside, not put back, when the file in
// its place is not the one it was taken of.
enum class CopyVerdict { PutBack, PutBackOverOlder, KeepDatabase, SetAside };
struct CopyFound {
  CopyVerdict verdict;
  QString why;  // SetAside: what was found, as the operator is told it
};

bool looksLikeADatabase(const fs::path& path);

// The moment the engine made the database at `path`, as its header page holds it (8 bytes after
// the page's counters): a copy of the file keeps it, a database made apart (another shop's, or
// one a backup tool rebuilt) has its own. nullopt when the file cannot be read as a database.
std::optional<QByteArray> creationStampOf(const fs::path& path) {
  if (!looksLikeADatabase(path)) return std::nullopt;
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly) || !file.seek(44)) return std::nullopt;
  const QByteArray stamp = file.read(8);
  if (stamp.size() != 8) return std::nullopt;
  return stamp;
}

// The verdict on `copy` over `database`, which opens.
CopyFound judgeOver(const Database& database, const fs::path& copy) {
  const CopyMark mark = markIn(copy);
  const QString path = database.settings().path;
  if (!mark.identity && mark.starts && startsCounted(database) && !identified(database)) {
    // A mark of an earlier version (the count alone), written by a program that gave databases no
    // identity, over a database that has none yet. It names no file: the database in place is the
    // copy's own only when the engine made both at once (a file of this machine), and the count
    // then decides, as for a mark of this version.
    if (!onAServer(path)) {
      const auto stamp = creationStampOf(path.toStdString());
      if (!stamp || stamp != creationStampOf(copy)) {
        return {CopyVerdict::SetAside,
                QStringLiteral("ela foi tirada de outro banco de dados, não do que está no lugar")};
      }
    }
    const qint64 starts = startsOf(database);
    if (starts > *mark.starts) return {CopyVerdict::KeepDatabase, {}};
    if (starts < *mark.starts) return {CopyVerdict::PutBackOverOlder, {}};
    return {CopyVerdict::PutBack, {}};
  }
  if (!mark.identity) {
    return {CopyVerdict::SetAside,
            QStringLiteral("ela não traz a marca que diz de que banco de dados foi tirada, e o "
                           "banco de dados que está no lugar abre")};
  }
  if (identityOf(database) != mark.identity) {
    return {CopyVerdict::SetAside,
            QStringLiteral("ela foi tirada de outro banco de dados, não do que está no lugar")};
  }
  if (mark.file && !onAServer(path) && fileNumberOf(path.toStdString()) != mark.file) {
    return {CopyVerdict::SetAside,
            QStringLiteral("o arquivo que está no lugar não é o de que ela foi tirada (é outra "
                           "cópia ou um backup deste banco de dados)")};
  }
  if (!mark.starts) return {CopyVerdict::PutBack, {}};
  // The copy is removed only for a database shown to hold all it held: this one, opened since.
  // Fewer starts than the copy's: an older state of it (a backup put in its file), and the copy
  // is the newest there is.
  const qint64 starts = startsOf(database);
  if (starts > *mark.starts) return {CopyVerdict::KeepDatabase, {}};
  if (starts < *mark.starts) return {CopyVerdict::PutBackOverOlder, {}};
  return {CopyVerdict::PutBack, {}};
}

// Whether the first bytes of the file at `path` are the header page of a Firebird database.
bool looksLikeADatabase(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(20);
  if (head.size() < 20) return false;
  const auto at = [&](int offset) {
    return static_cast<unsigned>(static_cast<unsigned char>(head[offset])) |
           static_cast<unsigned>(static_cast<unsigned char>(head[offset + 1])) << 8;
  };
  const unsigned pageSize = at(16);
  // The header page (type 1), a page size the engine takes, and the ODS of Firebird.
  return head[0] == 1 && pageSize >= 1024 && pageSize <= 65536 &&
         (pageSize & (pageSize - 1)) == 0 && (at(18) & 0x8000U) != 0;
}

// Another database in the folder of `file`, besides `copy` and what goes with it.
std::optional<fs::path> otherDatabaseBeside(const fs::path& file, const fs::path& copy) {
  std::error_code error;
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const fs::path path = entry.path();
    if (path == copy || path == partialOf(copy) || path == markOf(copy) || path == file) continue;
    std::error_code ignored;
    if (entry.is_regular_file(ignored) && looksLikeADatabase(path)) return path;
  }
  return std::nullopt;
}

// The verdict on the copy `copy` that a start that did not finish left beside the database of
// `settings`. A missing file gets it back only when its folder holds no other database; one that
// does not open, only when it is the file the copy was taken of (where the system numbers files).
CopyFound judgeLeftCopy(const ConnectionSettings& settings, const fs::path& copy) {
  std::error_code ignored;
  const bool local = !onAServer(settings.path);
  const fs::path file = settings.path.toStdString();
  if (local && !fs::exists(file, ignored)) {
    if (const auto other = otherDatabaseBeside(file, copy)) {
      return {CopyVerdict::SetAside,
              QStringLiteral("o banco de dados não está na pasta, e nela há outro banco de "
                             "dados, %1")
                  .arg(pathText(*other))};
    }
    return {CopyVerdict::PutBack, {}};
  }
  try {
    Database database(QStringLiteral("emissor-copia-consulta"));
    database.open(settings);
    return judgeOver(database, copy);
  } catch (const EDatabaseError&) {
    // A database that does not open: the copy's file, damaged, or another.
    const CopyMark mark = markIn(copy);
    if (local && mark.file && fileNumberOf(file) != mark.file) {
      return {CopyVerdict::SetAside,
              QStringLiteral("o arquivo que está no lugar não abre e não é o de que ela foi "
                             "tirada")};
    }
    return {CopyVerdict::PutBack, {}};
  }
}

// Keeps the copy at `copy` (and its mark) aside under a name of its own that no start takes for a
// copy to put back; answers that name. The copy's rename reaches the disk before the mark's.
fs::path setCopyAside(const fs::path& copy) {
  std::error_code ignored;
  fs::path aside = copy;
  aside += kAsideSuffix;
  for (int n = 2; fs::exists(aside, ignored) || fs::exists(markOf(aside), ignored); ++n) {
    aside = copy;
    aside += std::string(kAsideSuffix) + "-" + std::to_string(n);
  }
  std::error_code error;
  fs::rename(copy, aside, error);
  if (error) {
    throw ESchemaCopyRefused(
        QStringLiteral("A cópia de antes de uma atualização que não terminou, %1, não é do banco "
                       "de dados que está no lugar e não pôde ser guardada à parte (%2): ela não "
                       "foi posta de volta. Dê ao usuário que abre o programa permissão de "
                       "gravação na pasta %3 e abra o programa de novo.")
            .arg(pathText(copy), QString::fromLocal8Bit(error.message().c_str()),
                 pathText(copy.parent_path())));
  }
  syncFolder(copy.parent_path());
  fs::rename(markOf(copy), markOf(aside), ignored);
  syncFolder(copy.parent_path());
  return aside;
}

// Keeps the database file at `file`, older than the copy about to go back over it, under a name
// of its own beside it (a second name of the same file: the copy's rename over `file` then leaves
// it there alone); answers that name. On the disk before the copy goes back: a cut between leaves
// the copy and its mark, judged again by the next start.
fs::path setOlderDatabaseAside(const fs::path& file) {
  std::error_code ignored;
  fs::path aside = file;
  aside += kOlderAsideSuffix;
  for (int n = 2; fs::exists(aside, ignored); ++n) {
    aside = file;
    aside += std::string(kOlderAsideSuffix) + "-" + std::to_string(n);
  }
  std::error_code error;
  fs::create_hard_link(file, aside, error);
  if (error) {
    // A file system without a second name for a file: a copy of it.
    error.clear();
    fs::copy_file(file, aside, error);
    if (!error) {
      if (const Descriptor written(::open(aside.c_str(), O_RDONLY | O_CLOEXEC));
          written.get() >= 0) {
        ::fsync(written.get());
      }
    }
  }
  if (error) {
    fs::remove(aside, ignored);
    throw ESchemaCopyRefused(
        QStringLiteral("A cópia de antes de uma atualização que não terminou, %1, é mais nova que "
                       "o banco de dados que está no lugar, e ele não pôde ser guardado à parte "
                       "antes de ela voltar (%2): nada foi mudado. Dê ao usuário que abre o "
                       "programa permissão de gravação na pasta %3 e abra o programa de novo.")
            .arg(pathText(file.string() + kCopySuffix),
                 QString::fromLocal8Bit(error.message().c_str()), pathText(file.parent_path())));
  }
  syncFolder(file.parent_path());
  return aside;
}

QString putBackOverOlderNotice(const QString& database, const QString& when,
                               const fs::path& aside) {
  return QStringLiteral(
             "A atualização anterior do banco de dados %1 não terminou, e o arquivo que estava "
             "no lugar dele é mais antigo que a cópia de %2, de antes dela (o programa foi aberto "
             "nele menos vezes que nela: é um backup posto no lugar): a cópia, que tem o que foi "
             "feito depois dele, foi posta de volta como %1, e a atualização é feita de novo; o "
             "arquivo que estava no lugar foi guardado como %3 e pode ser apagado se não for "
             "preciso.")
      .arg(database, when, pathText(aside));
}

QString setAsideNotice(const QString& database, const QString& when, const QString& why,
                       const fs::path& aside, bool missing) {
  return QStringLiteral(
             "Ao lado do banco de dados %1 estava a cópia de %2, de antes de uma atualização que "
             "não terminou, mas %3: ela não foi posta de volta e foi guardada como %4%5. Se é "
             "ela que deve voltar, feche o programa, %6renomeie-a para %1 e abra o programa de "
             "novo; se não, ela pode ser apagada.")
      .arg(database, when, why, pathText(aside),
           missing ? QString() : QStringLiteral(", e o banco de dados ficou como está"),
           missing ? QString()
                   : QStringLiteral("guarde em outra pasta o banco de dados que está no lugar, "));
}

// Opens `database` again after the copy, tried for a while: another start may hold the file for
// a moment.
void openAgain(Database& database, const ConnectionSettings& settings) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeForTheFile;
  for (;;) {
    try {
      database.open(settings);
      return;
    } catch (const EDatabaseError&) {
      if (std::chrono::steady_clock::now() >= deadline) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

}  // namespace

void countProgramStarts(Database& database) {
  // Made before the copy's mark, where no lock of the upgrade is held: two starts at once may both
  // find one missing, and the one that makes it second fails, once the first's is committed. The
  // first's is as good (an identity is drawn once, whichever start draws it).
  const auto makeOnce = [&](const std::function<bool(const Database&)>& made,
                            const QString& statement) {
    if (made(database)) return;
    try {
      Transaction transaction(database);
      database.execute(statement);
      transaction.commit();
    } catch (const EDatabaseError&) {
      if (!made(database)) throw;
    }
  };
  makeOnce(startsCounted, QStringLiteral("create sequence %1").arg(QLatin1String(kStartsCounter)));
  // A positive number of 62 bits: two databases made anywhere do not draw the same.
  makeOnce(identified, QStringLiteral("create sequence %1 start with %2")
                           .arg(QLatin1String(kIdentity))
                           .arg((QRandomGenerator::system()->generate64() >> 2) + 1));
}

fs::path upgradeCopyPath(const ConnectionSettings& settings) {
  if (!onAServer(settings.path)) return settings.path.toStdString() + kCopySuffix;
  // One file per server and database: the path's separators and the host's colon made "_".
  QString name = settings.path;
  for (const QChar c : {u'/', u':', u'\\', u' '})
    name.replace(c, u'_');
  return defaultEngineStateDir().parent_path() / "copias" /
         (name.toStdString() + kCopySuffix + ".fbk");
}

void setFreeSpaceForTests(std::optional<std::uintmax_t> bytes) {
  freeSpaceForTests() = bytes;
}

void setCopyMomentHookForTests(std::function<void(CopyMoment)> hook) {
  copyMomentHook() = std::move(hook);
}

LeftCopy putBackLeftCopy(const ConnectionSettings& settings, const UpgradeNotice& notice) {
  const fs::path copy = upgradeCopyPath(settings);
  std::error_code ignored;
  if (!fs::exists(copy, ignored)) return LeftCopy::None;
  // Held from here on: no other start puts it back or takes it for one that runs.
  Descriptor copyHeld(lockedAlone(copy));
  if (copyHeld.get() < 0) return LeftCopy::None;
  const QString when = takenAt(copy);
  const fs::path file = settings.path.toStdString();
  const bool missing = !onAServer(settings.path) && !fs::exists(file, ignored);
  const CopyFound found = judgeLeftCopy(settings, copy);
  if (found.verdict == CopyVerdict::KeepDatabase) {
    discardCopy(copy);
    if (notice) notice(keptNotice(settings.path, when));
    return LeftCopy::Kept;
  }
  if (found.verdict == CopyVerdict::SetAside) {
    const fs::path aside = setCopyAside(copy);
    if (notice) notice(setAsideNotice(settings.path, when, found.why, aside, missing));
    return LeftCopy::SetAside;
  }
  std::optional<fs::path> older;  // the file in place, older than the copy, kept aside
  if (onAServer(settings.path)) {
    putBackOnServer(settings, copy);
  } else {
    Descriptor held(lockedAlone(file));
    // The engine may hold the file a moment after the look above; another program holds it
    // longer: the copy stays, and the caller says so.
    for (const auto deadline = std::chrono::steady_clock::now() + kTimeForTheFile;
         held.get() < 0 && fs::exists(file, ignored) &&
         std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      held.reset(lockedAlone(file));
    }
    if (held.get() < 0 && fs::exists(file, ignored)) return LeftCopy::None;
    if (found.verdict == CopyVerdict::PutBackOverOlder) older = setOlderDatabaseAside(file);
    putBackFile(file, copy, held, copyHeld);
    fs::remove(markOf(copy), ignored);
  }
  if (notice) {
    notice(older     ? putBackOverOlderNotice(settings.path, when, *older)
           : missing ? putInPlaceNotice(settings.path, when)
                     : putBackNotice(settings.path, when));
  }
  return LeftCopy::PutBack;
}

void tellWhatLiesBeside(const ConnectionSettings& settings, const UpgradeNotice& notice) {
  if (onAServer(settings.path)) return;
  const fs::path file = settings.path.toStdString();
  const fs::path copy = upgradeCopyPath(settings);
  const fs::path folder = folderOf(file);
  std::error_code ignored;
  removeMarkOfNoCopy(file, copy);
  if (!notice) return;
  const std::string own = file.filename().string();
  const std::string copyName = copy.filename().string();
  const std::string copyAside = copyName + kAsideSuffix;
  const std::string olderAside = own + kOlderAsideSuffix;
  std::vector<fs::path> copiesAside, databasesAside, copiesOfOthers;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= 8 && name.compare(name.size() - 8, 8, kMarkSuffix) == 0) continue;
    if (name.rfind(copyAside, 0) == 0) {
      copiesAside.push_back(entry.path());
    } else if (name.rfind(olderAside, 0) == 0) {
      databasesAside.push_back(entry.path());
    } else if (const std::string suffix = kCopySuffix;
               name != copyName && name.size() > suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      // The copy of a database of this folder that is no longer there: renamed or moved since.
      const fs::path of = folder / name.substr(0, name.size() - suffix.size());
      if (!fs::exists(of, ignored)) copiesOfOthers.push_back(entry.path());
    }
  }
  for (std::vector<fs::path>* found : {&copiesAside, &databasesAside, &copiesOfOthers})
    std::sort(found->begin(), found->end());
  for (const fs::path& aside : copiesAside) {
    notice(QStringLiteral("Ao lado do banco de dados %1 está guardada a cópia %2, de antes de uma "
                          "atualização que não terminou, que não foi posta de volta por não ser do "
                          "banco de dados que está no lugar. Se é ela que deve voltar, feche o "
                          "programa, guarde em outra pasta o banco de dados que está no lugar, "
                          "renomeie-a para %1 e abra o programa de novo; se não, apague-a.")
               .arg(settings.path, pathText(aside)));
  }
  for (const fs::path& aside : databasesAside) {
    notice(QStringLiteral("Ao lado do banco de dados %1 está guardado o arquivo %2, que estava no "
                          "lugar dele quando a cópia de antes de uma atualização, mais nova que "
                          "ele, foi posta de volta. Se não precisar dele, apague-o.")
               .arg(settings.path, pathText(aside)));
  }
  for (const fs::path& other : copiesOfOthers) {
    const std::string name = other.filename().string();
    const fs::path of = folder / name.substr(0, name.size() - std::string(kCopySuffix).size());
    notice(QStringLiteral("Na pasta do banco de dados %1 está a cópia %2, de antes de uma "
                          "atualização que não terminou do banco de dados %3, que não está mais "
                          "na pasta. Se %1 é esse banco de dados com outro nome, feche o "
                          "programa, dê a ele de novo o nome %3, aponte para ele o PATH de "
                          "config.ini e abra o programa: a cópia é posta de volta e a atualização "
                          "é feita de novo. Se não, a cópia (e %4, se houver) pode ser apagada.")
               .arg(settings.path, pathText(other), pathText(of), pathText(markOf(other))));
  }
}

bool databaseMissing(const ConnectionSettings& settings) {
  std::error_code ignored;
  return !onAServer(settings.path) && !fs::is_regular_file(settings.path.toStdString(), ignored) &&
         !fs::exists(upgradeCopyPath(settings), ignored);
}

UpgradeCopyState upgradeCopyState(const ConnectionSettings& settings) {
  const fs::path copy = upgradeCopyPath(settings);
  std::error_code ignored;
  // A start making its copy holds the partial one.
  if (heldByARunningStart(partialOf(copy))) return UpgradeCopyState::Running;
  if (!fs::exists(copy, ignored)) return UpgradeCopyState::None;
  return leftBehind(copy) ? UpgradeCopyState::LeftBehind : UpgradeCopyState::Running;
}

namespace {

QString waitedText(std::chrono::seconds wait) {
  if (wait.count() % 60 == 0) {
    return wait.count() == 60 ? QStringLiteral("1 minuto")
                              : QStringLiteral("%1 minutos").arg(wait.count() / 60);
  }
  return wait.count() == 1 ? QStringLiteral("1 segundo")
                           : QStringLiteral("%1 segundos").arg(wait.count());
}

}  // namespace

ESchemaBusy anotherUpgradeRunning(const QString& path, std::chrono::seconds waited) {
  return ESchemaBusy(
      QStringLiteral("Outro início do programa está atualizando este banco de dados (%1) e não "
                     "terminou enquanto este esperou, %2. Aguarde que ele termine e abra o "
                     "programa de novo.")
          .arg(path, waitedText(waited)));
}

bool waitForRunningUpgrade(const ConnectionSettings& settings,
                           std::chrono::steady_clock::time_point until) {
  const fs::path copy = upgradeCopyPath(settings);
  return waitWhileHeld(partialOf(copy), until) && waitWhileHeld(copy, until);
}

ESchemaCopyRefused diskFullDuringUpgrade(const ConnectionSettings& settings) {
  const fs::path copy = upgradeCopyPath(settings);
  std::error_code ignored;
  const std::uintmax_t size = onAServer(settings.path)
                                  ? fs::file_size(copy, ignored)
                                  : fs::file_size(settings.path.toStdString(), ignored);
  const fs::path folder = onAServer(settings.path)
                              ? copy.parent_path()
                              : fs::path(settings.path.toStdString()).parent_path();
  return ESchemaCopyRefused(
      QStringLiteral("O disco encheu durante a atualização do banco de dados %1, em %2: ela "
                     "parou, e a cópia de antes dela ficou em %3. Libere pelo menos %4 em %2 e "
                     "abra o programa de novo: ele põe a cópia de volta e refaz a atualização.")
          .arg(settings.path, pathText(folder), pathText(copy),
               megabytes(upgradeMargin(size == static_cast<std::uintmax_t>(-1) ? 0 : size))));
}

bool isDiskFull(const QString& error) {
  return saysDiskFull(error);
}

UpgradeCopy::UpgradeCopy(const ConnectionSettings& settings, UpgradeNotice notice)
    : settings_(settings), notice_(std::move(notice)), path_(upgradeCopyPath(settings)) {}

UpgradeCopy::~UpgradeCopy() {
  // A start that ends before remove(), on an error, leaves its copy for the next start to put
  // back: the error may have left pages of the database that nothing names (a full disk, a
  // commit the engine did not finish).
  if (held_ >= 0) ::close(held_);
}

bool UpgradeCopy::prepare(Database& database, std::chrono::steady_clock::time_point waitUntil) {
  database_ = &database;
  const auto began = std::chrono::steady_clock::now();
  std::error_code ignored;
  // A database no step was recorded in is being made: a copy would hold nothing.
  if (valueOf(database, QStringLiteral("select count(*) from rdb$relations where "
                                       "rdb$relation_name = 'SCHEMA_PASSO'"))
              .toInt() == 0 ||
      !database.execute(QStringLiteral("select first 1 1 from SCHEMA_PASSO")).next()) {
    return true;
  }
  if (onAServer(settings_.path)) fs::create_directories(path_.parent_path(), ignored);
  checkWritable(path_.parent_path());
  bool overOlder = false;  // the copy goes back over an older state of the database
  if (fs::exists(path_, ignored)) {
    // A copy a start that did not finish left, held while it is looked at: kept over a database
    // the program was started on since, set aside when it is not of this database.
    if (const Descriptor copyHeld(lockedAlone(path_)); copyHeld.get() >= 0) {
      const QString when = takenAt(path_);
      const CopyFound found = judgeOver(database, path_);
      if (found.verdict == CopyVerdict::KeepDatabase) {
        discardCopy(path_);
        if (notice_) notice_(keptNotice(settings_.path, when));
      } else if (found.verdict == CopyVerdict::SetAside) {
        const fs::path aside = setCopyAside(path_);
        if (notice_) notice_(setAsideNotice(settings_.path, when, found.why, aside, false));
      }
      overOlder = found.verdict == CopyVerdict::PutBackOverOlder;
    }
  }
  if (onAServer(settings_.path)) {
    if (fs::exists(path_, ignored) && leftBehind(path_)) {
      const QString when = takenAt(path_);
      database.close();
      putBackOnServer(settings_, path_);
      database.open(settings_);
      if (notice_) notice_(putBackNotice(settings_.path, when));
    }
    if (!fs::exists(path_, ignored)) {
      fs::remove(partialOf(path_), ignored);
      // gbak's backup holds the records without the indexes: less than the database's pages.
      const std::uintmax_t size =
          valueOf(
              database,
              QStringLiteral("select cast(MON$PAGES as bigint) * MON$PAGE_SIZE from MON$DATABASE"))
              .toULongLong();
      checkRoom(size, path_);
      writeMark(path_, markFor(database), true, size);
      copyFromServer(settings_, path_, size);
      held_ = lockedAlone(path_);
      ours_ = true;
    }
  } else {
    const fs::path file = settings_.path.toStdString();
    sync_ =
        valueOf(database, QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE")).toInt() !=
        0;
    // The count the copy holds: the one of the database put back, if a copy is, or of this one,
    // read while it is open; written beside the copy with the file held (copyDatabaseFile).
    std::optional<CopyMark> mark;
    if (!fs::exists(path_, ignored)) {
      const std::uintmax_t size = fs::file_size(file, ignored);
      checkRoom(size + upgradeMargin(size), path_);
      mark = markFor(database);
    }
    database.close();
    copyMoment(CopyMoment::FileLetGo);
    // Another start's copy, held while it runs: it is waited for, then the caller looks again.
    const auto waitForIt = [&](Descriptor& held) {
      held.reset();
      const bool ended =
          waitWhileHeld(partialOf(path_), waitUntil) && waitWhileHeld(path_, waitUntil);
      openAgain(database, settings_);
      if (!ended) {
        throw anotherUpgradeRunning(settings_.path, std::chrono::ceil<std::chrono::seconds>(
                                                        std::chrono::steady_clock::now() - began));
      }
      return false;
    };
    Descriptor held;
    for (const auto deadline = std::chrono::steady_clock::now() + kTimeForTheFile;;) {
      held.reset(lockedAlone(file));
      if (held.get() >= 0) break;
      // Its copy, or the copy it is making (locked from its first byte).
      if (heldByARunningStart(path_) || heldByARunningStart(partialOf(path_)))
        return waitForIt(held);
      if (std::chrono::steady_clock::now() >= deadline) {
        openAgain(database, settings_);
        throw heldByAnother(settings_.path);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::optional<QString> when;
    std::optional<fs::path> older;  // the file in place, older than the copy, kept aside
    const auto putBackSaid = [&] {
      return older ? putBackOverOlderNotice(settings_.path, *when, *older)
                   : putBackNotice(settings_.path, *when);
    };
    if (fs::exists(path_, ignored)) {
      Descriptor copyHeld(lockedAlone(path_));
      if (copyHeld.get() < 0) return waitForIt(held);
      when = takenAt(path_);
      if (overOlder) older = setOlderDatabaseAside(file);
      putBackFile(file, path_, held, copyHeld);
      mark = markIn(path_);
      if (!mark->identity) {
        // An earlier version's mark: the database put back has no identity yet. Its mark goes,
        // and the caller looks again, as at a database without a copy beside it: the next copy's
        // mark is written whole, the identity made first.
        fs::remove(markOf(path_), ignored);
        syncFolder(path_.parent_path());
        held.reset();
        openAgain(database, settings_);
        if (notice_) notice_(putBackSaid());
        return false;
      }
      // The database is the copy's file now: the mark names it for the copy taken next. A cut
      // before that copy is whole leaves a mark without a copy, which the next start removes.
      mark->file = fileNumberOf(file);
    } else if (!mark) {
      // The copy looked at with the database open went meanwhile (another start removed it):
      // the caller looks at the database again.
      held.reset();
      openAgain(database, settings_);
      return false;
    }
    fs::remove(partialOf(path_), ignored);
    try {
      const std::uintmax_t size = fs::file_size(file, ignored);
      const std::uintmax_t needed = size + upgradeMargin(size);
      checkRoom(needed, path_);
      held_ = copyDatabaseFile(held.get(), file, path_, *mark, sync_, needed);
      ours_ = true;
    } catch (const EDatabaseError&) {
      held.reset();
      openAgain(database, settings_);
      if (when && notice_) notice_(putBackSaid());
      throw;
    }
    held.reset();
    openAgain(database, settings_);
    if (when && notice_) notice_(putBackSaid());
  }
  if (ours_ && notice_) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    notice_(QStringLiteral("Cópia do banco de dados antes da atualização: %1 (%2, feita em %3 s; "
                           "apagada quando a atualização terminar).")
                .arg(pathText(path_), megabytes(fs::file_size(path_, ignored)),
                     QString::number(seconds, 'f', 1).replace(u'.', u',')));
  }
  return true;
}

void recordProgramStart(Database& database) {
  try {
    // Only on a database whose upgrade is complete: a copy beside it is of an upgrade that runs
    // or did not finish, and this start's work would keep that copy from going back.
    if (upgradeCopyState(database.settings()) != UpgradeCopyState::None) return;
    if (startsCounted(database)) {
      // The value is made when the row is fetched.
      database
          .execute(QStringLiteral("select gen_id(%1, 1) from rdb$database")
                       .arg(QLatin1String(kStartsCounter)))
          .next();
    }
  } catch (const EDatabaseError&) {
    // A database the program cannot count on opens all the same: only a copy's put-back asks.
  }
}

bool UpgradeCopy::leftBehindHere() const {
  std::error_code ignored;
  return fs::exists(path_, ignored) && leftBehind(path_);
}

void UpgradeCopy::remove(Database& database) {
  if (!ours_) return;
  // Only once the engine has written every page: it does when its last connection to the file
  // ends (a commit may leave pages in its cache that a cut then loses, as after 510's).
  if (!onAServer(settings_.path)) {
    database.close();
    openAgain(database, settings_);
  }
  remove();
}

void UpgradeCopy::remove() {
  std::error_code ignored;
  fs::remove(partialOf(path_), ignored);
  fs::remove(path_, ignored);
  // The copy's removal on the disk before its mark's: a copy left without its mark would go
  // back over the work of every start since.
  syncFolder(path_.parent_path());
  fs::remove(markOf(path_), ignored);
  syncFolder(path_.parent_path());
  if (held_ >= 0) ::close(held_);
  held_ = -1;
  ours_ = false;
}

}  // namespace app
