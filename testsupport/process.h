#pragma once
// Runs an external tool (xmllint, gzip, openssl...) as an independent oracle in tests.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct CommandResult {
  int exitCode = -1;   // the tool's exit status; 124 when the time-out killed it
  std::string output;  // standard output
  std::string errors;  // standard error
};

// How long a test lets a tool or oracle run before it kills it (seconds): the time-out only ends
// one that hangs, so it is far beyond what a tool takes on a machine loaded by several test runs
// and builds at once (ten to twenty times its time on an idle one).
inline constexpr int kToolTimeOutSeconds = 300;

// Runs `arguments` (no shell) with `input` on standard input, killed after `timeoutSeconds`.
CommandResult runCommand(const std::vector<std::string>& arguments, const std::string& input = {},
                         int timeoutSeconds = kToolTimeOutSeconds);

// The lines of a tool's output that end with '\n', without it (a last line without one is left
// out).
std::vector<std::string> completeLines(const std::string& output);

// True when `program` is found on PATH.
bool haveProgram(const std::string& program);

// A program started without waiting for it, its output discarded. When it still runs at
// destruction it is killed (SIGKILL) and reaped.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& arguments);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Kills the process with SIGKILL and reaps it. Answers the signal that ended it, or -1 when it
  // had already ended by itself (its exit code is then lost).
  int killNow();
  // Its process number; -1 once it was reaped.
  int pid() const { return pid_; }
  // Sends `signal` and waits up to `timeout` for the process to end: its exit status, or nullopt
  // when a signal ended it or it did not end in time (it is then killed).
  std::optional<int> stop(int signal, std::chrono::milliseconds timeout);

 private:
  int pid_ = -1;
};

}  // namespace testsupport
