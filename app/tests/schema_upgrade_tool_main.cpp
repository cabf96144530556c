// A start that upgrades a database, for the tests that cut it short as a power cut would: applies
// the schema steps the database lacks and names the rows set aside, as the program's start does,
// and ends at once (SIGKILL) at the point given.
//
//   emissor-esquema-teste --esquema DIR [--parar PONTO] [--pausa N:k] [--sinal ARQUIVO]
//                         [--espera SEGUNDOS] [--pasta PASTA] [--senha S] [--contar]
//                         [--espaco-livre BYTES] DATABASE
//
// PONTO: "N:k" after statement k of step N; "N:gravando:w" inside the commit of step N, after
// the w-th page it writes; "N:gravado" once step N is committed; "escritas:w" at the start's w-th
// write of any thread, counted from its beginning (the engine's pages and the copy's blocks);
// "copia:f" right after the f-th fsync, rename or removal of the copy, of its mark or of their
// folder (the order the copy reaches the disk in), counted from the start's beginning.
// --disco-cheio w: from the start's w-th write on, every write fails as on a full disk.
// --contar also prints "copia=f:CALL" at each of the copy's file operations.
// --contar prints "estagio=N:PONTO:k:w" at each point of each step, w the writes so far (PONTO
// instrucao, gravando, gravado). --espaco-livre: the free space the copy's disk is taken to have.
// --senha: the password (the user is SYSDBA). --pausa: after statement k of step N it writes
// ARQUIVO.pausado and goes on once ARQUIVO is there (at most 300 seconds), the upgrade held
// meanwhile. A start that finds another upgrading writes ARQUIVO.aguardando when it begins to wait.
// --espera: how long it waits for another start's upgrade (10 minutes unless given). --pasta: the
// program folder whose engine settings (firebird.conf) the start uses, as the program's start does,
// its engine state kept in PASTA/estado. The database file is made when missing. Prints "aviso=..."
// for what the start tells of its copy of the database, as it happens, "passos=n", then
// "separado=TABLE id: reason" for each row named, and "espera=..." when it waited for another
// start; exit 0 done, 1 refused ("recusa=...": another start is upgrading, the copy has no room or
// another program holds the database), 2 failed ("erro=...").

#include <QCoreApplication>
#include <QStringList>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/data/schema.h"
#include "app/modules/dm_conexao.h"
#include "app/routines/record_digest.h"

namespace {

// Page writes of the thread that commits, counted once armed.
std::atomic<long> armedThread{0};
std::atomic<int> writesLeft{0};
// Page writes of the whole start, every thread's, counted from its beginning.
std::atomic<long> startWrites{0};
std::atomic<long> startWritesToKill{0};
// From this write on, every write fails as on a full disk.
std::atomic<long> diskFullFrom{0};
// The copy's fsyncs, renames and removals (its mark's and its folder's), counted from the start's
// beginning.
std::atomic<long> copyOperations{0};
std::atomic<long> copyOperationsToKill{0};
std::atomic<bool> countCopyOperations{false};

bool ofTheCopy(const char* path) {
  return path != nullptr && std::string(path).find(".antes-da-atualizacao") != std::string::npos;
}

// Whether `fd` is a folder or a file of the copy.
bool ofTheCopy(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) return true;
  char path[4096];
  const ssize_t size =
      ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  if (size <= 0) return false;
  path[size] = '\0';
  return ofTheCopy(path);
}

void copyOperationDone(const char* call) {
  const long done = copyOperations.fetch_add(1) + 1;
  if (countCopyOperations.load()) {
    std::printf("copia=%ld:%s\n", done, call);
    std::fflush(stdout);
  }
  if (copyOperationsToKill.load() == done) std::raise(SIGKILL);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto call = next<int (*)(int)>("fsync");
  const int result = call(fd);
  if (ofTheCopy(fd)) copyOperationDone("fsync");
  return result;
}

extern "C" int rename(const char* from, const char* to) {
  static const auto call = next<int (*)(const char*, const char*)>("rename");
  const int result = call(from, to);
  if (result == 0 && (ofTheCopy(from) || ofTheCopy(to))) copyOperationDone("rename");
  return result;
}

extern "C" int remove(const char* path) {
  static const auto call = next<int (*)(const char*)>("remove");
  const int result = call(path);
  if (result == 0 && ofTheCopy(path)) copyOperationDone("remove");
  return result;
}

extern "C" int unlink(const char* path) {
  static const auto call = next<int (*)(const char*)>("unlink");
  const int result = call(path);
  if (result == 0 && ofTheCopy(path)) copyOperationDone("unlink");
  return result;
}

// The engine writes its pages through this; a commit that is to be cut ends here.
extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  static const auto call = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  const long done = startWrites.fetch_add(1) + 1;
  if (diskFullFrom.load() != 0 && done >= diskFullFrom.load()) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = call(fd, buffer, size, offset);
  if (startWritesToKill.load() == done) std::raise(SIGKILL);
  if (armedThread.load() != 0 && armedThread.load() == syscall(SYS_gettid) &&
      writesLeft.fetch_sub(1) == 1) {
    std::raise(SIGKILL);
  }
  return written;
}

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  std::filesystem::path schemaDir = app::defaultSchemaDir();
  QString point;
  QString pause;
  std::filesystem::path signal;
  std::filesystem::path folder;
  std::chrono::seconds wait = std::chrono::minutes(10);
  bool count = false;
  app::ConnectionSettings settings;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == QStringLiteral("--esquema") && i + 1 < arguments.size()) {
      schemaDir = arguments[++i].toStdString();
    } else if (arguments[i] == QStringLiteral("--parar") && i + 1 < arguments.size()) {
      point = arguments[++i];
    } else if (arguments[i] == QStringLiteral("--pausa") && i + 1 < arguments.size()) {
      pause = arguments[++i];
    } else if (arguments[i] == QStringLiteral("--sinal") && i + 1 < arguments.size()) {
      signal = arguments[++i].toStdString();
    } else if (arguments[i] == QStringLiteral("--espera") && i + 1 < arguments.size()) {
      wait = std::chrono::seconds(arguments[++i].toInt());
    } else if (arguments[i] == QStringLiteral("--pasta") && i + 1 < arguments.size()) {
      folder = arguments[++i].toStdString();
    } else if (arguments[i] == QStringLiteral("--senha") && i + 1 < arguments.size()) {
      settings.password = arguments[++i];
    } else if (arguments[i] == QStringLiteral("--contar")) {
      count = true;
      countCopyOperations = true;
    } else if (arguments[i] == QStringLiteral("--disco-cheio") && i + 1 < arguments.size()) {
      diskFullFrom = arguments[++i].toLong();
    } else if (arguments[i] == QStringLiteral("--espaco-livre") && i + 1 < arguments.size()) {
      app::setFreeSpaceForTests(arguments[++i].toULongLong());
    } else {
      settings.path = arguments[i];
    }
  }
  const QStringList parts = point.split(u':');
  const int stopStep = parts.size() >= 2 && parts[0] != QStringLiteral("escritas") &&
                               parts[0] != QStringLiteral("copia")
                           ? parts[0].toInt()
                           : -1;
  if (parts.size() == 2 && parts[0] == QStringLiteral("escritas"))
    startWritesToKill = parts[1].toLong();
  if (parts.size() == 2 && parts[0] == QStringLiteral("copia"))
    copyOperationsToKill = parts[1].toLong();
  const QStringList pauseAt = pause.split(u':');
  bool waited = false;
  const auto stage = [&](const app::SchemaStage& at) {
    if (count) {
      static const char* const names[] = {"instrucao", "gravando", "gravado", "aguardando"};
      std::printf("estagio=%d:%s:%d:%ld\n", at.step, names[at.point], at.statement,
                  startWrites.load());
    }
    if (at.point == app::SchemaStage::WaitingForAnother) {
      waited = true;
      if (!signal.empty()) std::ofstream(signal.string() + ".aguardando") << "aguardando\n";
      return;
    }
    if (pauseAt.size() == 2 && at.step == pauseAt[0].toInt() &&
        at.point == app::SchemaStage::AfterStatement && at.statement == pauseAt[1].toInt()) {
      std::ofstream(signal.string() + ".pausado") << "pausado\n";
      for (int tenth = 0; tenth < 3000 && !std::filesystem::exists(signal); ++tenth)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (at.step != stopStep) return;
    if (at.point == app::SchemaStage::AfterStatement && parts[1].toInt() == at.statement) {
      std::raise(SIGKILL);
    }
    if (at.point == app::SchemaStage::Committing && parts[1] == QStringLiteral("gravando")) {
      writesLeft = parts.value(2).toInt();
      armedThread = syscall(SYS_gettid);
    }
    if (at.point == app::SchemaStage::Committed) {
      armedThread = 0;
      if (parts[1] == QStringLiteral("gravado")) std::raise(SIGKILL);
    }
  };
  if (!folder.empty()) {
    // The folder's engine, whatever one the caller's environment names.
    ::unsetenv("FIREBIRD");
    app::prepareEmbeddedEngine(folder / "estado", folder);
  }
  try {
    if (!app::isServerPath(settings.path) &&
        !std::filesystem::exists(settings.path.toStdString())) {
      app::createDatabaseFile(settings, true);
    }
    const auto notice = [](const QString& text) {
      std::printf("aviso=%s\n", text.toUtf8().constData());
      std::fflush(stdout);
    };
    app::putBackLeftCopy(settings, notice);
    app::Database database(QStringLiteral("emissor-esquema-teste"));
    database.open(settings);
    std::vector<QString> setAside;
    const int applied = app::applySchema(database, schemaDir, &setAside, app::CalculaMD5Registro,
                                         stage, wait, notice);
    std::printf("passos=%d\n", applied);
    if (waited) {
      std::printf("espera=%s\n",
                  applied == 0 ? "Outro início do programa atualizava este banco de dados: este "
                                 "esperou que ele terminasse e o encontrou atualizado."
                               : "Outro início do programa atualizava este banco de dados: este "
                                 "esperou que ele parasse e terminou a atualização.");
    }
    for (const QString& name : setAside)
      std::printf("separado=%s\n", name.toUtf8().constData());
    std::fflush(stdout);
    app::markSetAsideNamed(database);
    database.close();
  } catch (const app::ESchemaBusy& refusal) {
    std::printf("recusa=%s\n", QString::fromUtf8(refusal.what()).toUtf8().constData());
    return 1;
  } catch (const app::ESchemaCopyRefused& refusal) {
    std::printf("recusa=%s\n", QString::fromUtf8(refusal.what()).toUtf8().constData());
    return 1;
  } catch (const app::EDatabaseError& error) {
    std::printf("erro=%s\n", QString::fromUtf8(error.what()).simplified().toUtf8().constData());
    return 2;
  }
  return 0;
}
