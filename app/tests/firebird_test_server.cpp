/*
 * Runs a private Firebird daemon as a child process for tests that need real TCP connections. A
 * caller asks unavailableReason() first, since start() relies on what it checks. start() then
 * fills the folder, builds the security database with the embedded tools and hands one random port
 * after another to tryStart(), which forks the daemon and waits for a login. pid_ links the steps:
 * tryStart() sets it, running() polls it, and stop() ends that process and puts it back to -1.
 */
#include "app/tests/firebird_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "testsupport/process.h"

namespace apptest {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kDaemon = "/usr/sbin/firebird";
const fs::path kSecuritySql = "/usr/share/firebird/3.0/security.sql";

// The engine's folder of character sets (package firebird3.0-server-core).
std::optional<fs::path> intlFolder() {
  // With the error_code overload an unreadable /usr/lib gives an empty loop, so the result is
  // nullopt rather than an exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib", error)) {
    const fs::path candidate = entry.path() / "firebird" / "3.0" / "intl";
    if (fs::is_directory(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// Tells whether something accepts a connection on the loopback port. start() uses it to pick a
// port nobody listens on, and tryStart() to notice that the daemon has begun to listen. When no
// socket can be made the port counts as taken, so start() will not choose it.
bool portInUse(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return true;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool inUse = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return inUse;
}

// Waits up to `limit` for child `pid` to end; true when it has.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A negative result also ends the wait: with no such child left, for example because running()
    // already collected it, there is nothing more to wait for.
    if (done == pid || done < 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

FirebirdTestServer::~FirebirdTestServer() {
  // The body of a destructor runs before the members are destroyed, so the server is stopped
  // before folder_ goes and does not lose its files while running.
  stop();
}

std::optional<std::string> FirebirdTestServer::unavailableReason() {
  if (access(kDaemon.c_str(), X_OK) != 0) {
    return "the Firebird server daemon " + kDaemon.string() +
           " is missing (Debian package firebird3.0-server)";
  }
  if (!fs::exists(kSecuritySql)) {
    return kSecuritySql.string() + " is missing (Debian package firebird3.0-server)";
  }
  for (const char* tool : {"isql-fb", "gfix", "fbsvcmgr"}) {
    if (!testsupport::haveProgram(tool)) {
      return std::string(tool) + " is missing (Debian package firebird3.0-utils)";
    }
  }
  // start() dereferences intlFolder() without a test of its own, so this check has to pass before
  // start() is called.
  if (!intlFolder()) return "the Firebird character sets are missing (firebird3.0-server-core)";
  return std::nullopt;
}

std::string FirebirdTestServer::databasePath(const std::string& name) const {
  // port_ is 0 until tryStart() has forked a server, and a retry changes it, so build the path
  // only after start() has succeeded.
  return "127.0.0.1/" + std::to_string(port_) + ":" + (folder() / name).string();
}

FirebirdTestServer::Start FirebirdTestServer::start() {
  // Meant for one call per object: the symlink below cannot be created twice in the same folder,
  // and this overload throws when it fails.
  const fs::path dir = folder();
  fs::create_directories(dir / "lock");
  fs::create_directories(dir / "tmp");
  // The engine looks for its character sets under $FIREBIRD/intl.
  fs::create_directory_symlink(*intlFolder(), dir / "intl");
  // Put in front of each command, so that what runs is "env FIREBIRD=... isql-fb -q ...". The
  // variables reach only that tool, and the environment of the test process stays as it was.
  const std::vector<std::string> environment = {"env", "FIREBIRD=" + dir.string(),
                                                "FIREBIRD_LOCK=" + (dir / "lock").string(),
                                                "FIREBIRD_TMP=" + (dir / "tmp").string()};
  const auto embedded = [&](std::vector<std::string> command, const std::string& input = {}) {
    std::vector<std::string> full = environment;
    full.insert(full.end(), command.begin(), command.end());
    return testsupport::runCommand(full, input, testsupport::kToolTimeOutSeconds);
  };

  // The private security database, made with the embedded engine, with SYSDBA's password.
  testsupport::writeFile(dir / "firebird.conf",
                         "SecurityDatabase = " + (dir / "security3.fdb").string() + "\n");
  const std::string security = (dir / "security3.fdb").string();
  // The four commands run in the order written while the list is being built, before the loop
  // looks at any result. They create the database, switch it to asynchronous writes, load the
  // security script and add the user. A failure therefore does not keep the later commands from
  // running, but the loop reports the first one that failed.
  for (const auto& step : {
           embedded({"isql-fb", "-q"}, "create database '" + security + "';\n"),
           embedded({"gfix", "-user", kUser, "-write", "async", security}),
           embedded({"isql-fb", "-q", "-user", kUser, "-i", kSecuritySql.string(), security}),
           embedded({"isql-fb", "-q", "-user", kUser, security},
                    std::string("create user ") + kUser + " password '" + kPassword +
                        "' using plugin Srp;\ncommit;\n"),
       }) {
    if (step.exitCode != 0)
      return {false, false, "security database: " + step.output + step.errors};
  }
  testsupport::writeFile(dir / "databases.conf",
                         "security.db = " + security + "\n{\n\tRemoteAccess = false\n}\n");

  std::mt19937 random{std::random_device{}()};
  Start result;
  // A port found free can be taken before the daemon binds it, so a failed try is stopped and
  // repeated with a new port, three times at most. cannotRun returns at once, because a daemon
  // that ends by itself would do so on another port too.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int port = 0;
    for (int pick = 0; pick < 50 && port == 0; ++pick) {
      const int candidate = std::uniform_int_distribution<int>(20000, 59999)(random);
      if (!portInUse(candidate)) port = candidate;
    }
    if (port == 0) return {false, false, "no free port"};
    result = tryStart(port);
    if (result.started || result.cannotRun) return result;
    stop();
  }
  return result;
}

// Replaces the short firebird.conf that the embedded tools used, so SecurityDatabase has to be
// repeated here. pid_ and port_ are set as soon as the fork succeeds, which lets stop() end a
// server whose login never worked.
FirebirdTestServer::Start FirebirdTestServer::tryStart(int port) {
  const fs::path dir = folder();
  // The port only through the configuration: on the command line it would bind every address.
  testsupport::writeFile(dir / "firebird.conf",
                         "RemoteServicePort = " + std::to_string(port) +
                             "\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = " +
                             (dir / "security3.fdb").string() + "\nTempDirectories = " +
                             (dir / "tmp").string() + "\nServerMode = Super\nUdfAccess = None\n");
  const std::string log = (dir / "server.log").string();
  const pid_t pid = fork();
  if (pid < 0) return {false, false, "fork failed"};
  if (pid == 0) {
    setsid();  // out of the test's process group
    setenv("FIREBIRD", dir.c_str(), 1);
    setenv("FIREBIRD_LOCK", (dir / "lock").c_str(), 1);
    setenv("FIREBIRD_TMP", (dir / "tmp").c_str(), 1);
    // O_TRUNC empties the log on each try, so a failure message quotes the latest daemon only.
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execl(kDaemon.c_str(), kDaemon.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves without running the exit handlers or flushing
    // the buffers copied from the test process, and the parent sees a child that ended, reported
    // as cannotRun.
    _exit(127);
  }
  pid_ = pid;
  port_ = port;
  // A taken port does not end the server (it retries the bind), hence the deadline: a minute,
  // for a loaded machine (a login ends the wait).
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    if (!running()) {
      // running() has already collected the ended child, so its number may be reused by the
      // system; forgetting it keeps stop() from signalling a stranger.
      pid_ = -1;
      return {false, true, "the server ended at once: " + testsupport::readFile(log)};
    }
    // The cheap connection test comes first, so fbsvcmgr is not launched every 50 ms while nobody
    // listens. An open port alone proves little, hence the login with the server's own user and
    // password.
    if (portInUse(port)) {
      const auto login =
          testsupport::runCommand({"fbsvcmgr", "127.0.0.1/" + std::to_string(port) + ":service_mgr",
                                   "-user", kUser, "-password", kPassword, "-info_server_version"},
                                  {}, 30);
      if (login.exitCode == 0) return {true, false, {}};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {false, false, "no login within 60 s: " + testsupport::readFile(log)};
}

bool FirebirdTestServer::running() const {
  if (pid_ <= 0) return false;
  int status = 0;
  // waitpid gives 0 only while the child is alive. Once it has ended, this call also collects it,
  // and later calls get an error, which again reads as not running.
  return waitpid(pid_, &status, WNOHANG) == 0;
}

void FirebirdTestServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // The server now and then hangs in its shutdown after a burst of clients.
  if (!waitForExit(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitForExit(pid_, std::chrono::seconds(5));
  }
  // Makes a second call harmless, such as the destructor's after an explicit stop().
  pid_ = -1;
}

}  // namespace apptest
