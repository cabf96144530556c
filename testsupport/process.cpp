/*
 * Runs external programs for tests, either to the end with input and output captured or in the
 * background until stopped. `runCommand` feeds and drains three pipes in a single poll loop, so
 * neither side can stall the other on a full pipe, and it reaps the child before returning. A
 * `BackgroundProcess` owns one child: `pid_` is positive while the child has not been reaped and
 * -1 afterwards, and the destructor kills one that is left.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// The -1 marks the descriptor as closed; the poll loop relies on it to leave out finished pipes
// and to end.
void closeIfOpen(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// In the forked child: becomes the program of `arguments` (found on PATH), or ends with 127.
[[noreturn]] void execute(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // `_exit` skips the exit handlers and the stdio buffers inherited from the test process, which
  // would otherwise run or be flushed twice.
  _exit(127);
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& arguments, const std::string& input,
                         int timeoutSeconds) {
  if (arguments.empty()) throw std::invalid_argument("runCommand: no program");
  int toChild[2];
  int fromChild[2];
  int errFromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0 || pipe(errFromChild) != 0) {
    throw std::runtime_error("runCommand: pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("runCommand: fork failed");
  if (pid == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    dup2(errFromChild[1], STDERR_FILENO);
    // The originals must go: a child still holding the write end of its own input would never see
    // that input end.
    for (int fd :
         {toChild[0], toChild[1], fromChild[0], fromChild[1], errFromChild[0], errFromChild[1]}) {
      close(fd);
    }
    execute(arguments);
  }
  // The parent drops the child's ends, or its reads would never reach the end of the output.
  close(toChild[0]);
  close(fromChild[1]);
  close(errFromChild[1]);
  int inFd = toChild[1];
  int outFd = fromChild[0];
  int errFd = errFromChild[0];
  // A blocking write of a large input could wait for a child that is itself waiting for its output
  // to be read.
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (input.empty()) closeIfOpen(inFd);

  CommandResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool timedOut = false;
  char buffer[65536];
  // Ends when both outputs are closed, not when the child exits, so a grandchild that inherited
  // them keeps the loop going until the deadline.
  while (outFd >= 0 || errFd >= 0) {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    // An interrupted poll leaves every `revents` at 0, so the pass does nothing and the remaining
    // time is worked out anew.
    if (poll(fds, count, static_cast<int>(remaining.count())) < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        const ssize_t n = write(inFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // Closing after the last byte gives the child its end of input.
        if (n < 0 || written == input.size()) closeIfOpen(inFd);
        continue;
      }
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == outFd ? result.output : result.errors;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        closeIfOpen(fds[i].fd == outFd ? outFd : errFd);
      }
    }
  }
  closeIfOpen(inFd);
  closeIfOpen(outFd);
  closeIfOpen(errFd);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // 124 means timed out and 128 ended by a signal; 127 comes from `execute` when the program could
  // not be started, unless the program itself returns it.
  result.exitCode = timedOut ? 124 : (WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  return result;
}

bool haveProgram(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& arguments) {
  if (arguments.empty()) throw std::invalid_argument("BackgroundProcess: no program");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("BackgroundProcess: fork failed");
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(nothing, STDERR_FILENO);
    execute(arguments);
  }
  pid_ = pid;
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) killNow();
}

int BackgroundProcess::killNow() {
  // Once the child is reaped its number may belong to another process, so no signal is sent.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child that had already exited by itself keeps its exit status, so the answer is then -1 and
  // not SIGKILL.
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

std::optional<int> BackgroundProcess::stop(int signal, std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  kill(pid_, signal);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) break;
    // There is no child left to wait for, so its exit code cannot be known.
    if (ended < 0 && errno != EINTR) {
      pid_ = -1;
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // Also reaps the child and resets `pid_`.
      killNow();
      return std::nullopt;
    }
    usleep(20000);
  }
  pid_ = -1;
  // A program that dies of the signal gives nullopt; only one that handles it and exits gives a
  // code.
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::vector<std::string> completeLines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : output) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  // Text after the last newline is left out: "a\nb" gives only "a".
  return lines;
}

}  // namespace testsupport
