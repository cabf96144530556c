#pragma once
// A Firebird 3 server of the test's own (the Debian package's SuperServer daemon), listening on
// 127.0.0.1 only on a free port, with its configuration, security database, lock and temporary
// folders in a private folder. It never uses the machine's own server, its port 3050,
// /etc/firebird or /tmp/firebird. Destroying the object stops the server and removes the folder.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testsupport/test_paths.h"

namespace apptest {

class FirebirdTestServer {
 public:
  static constexpr const char* kUser = "SYSDBA";
  static constexpr const char* kPassword = "masterkey";

  FirebirdTestServer() = default;
  ~FirebirdTestServer();
  FirebirdTestServer(const FirebirdTestServer&) = delete;
  FirebirdTestServer& operator=(const FirebirdTestServer&) = delete;

  // Why the server cannot run on this machine (the daemon or a tool of the package missing, or
  // the daemon ending as soon as it starts); nullopt when it can be tried.
  static std::optional<std::string> unavailableReason();

  struct Start {
    bool started = false;
    bool cannotRun = false;  // the daemon ended on its own at once: this machine cannot run it
    std::string failure;     // what went wrong, the server log included
  };
  // Sets the folder up and starts the server, which is started once a SYSDBA login over TCP
  // works. Waits at most 15 s for each of up to three ports.
  Start start();
  // Stops the server: SIGTERM, then SIGKILL after 5 s; waits at most 5 s more for its end.
  void stop();

  int port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  // "127.0.0.1/<port>:<folder>/<name>", a database of the server.
  std::string databasePath(const std::string& name) const;

 private:
  bool running() const;
  Start tryStart(int port);

  testsupport::TempDir folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace apptest
