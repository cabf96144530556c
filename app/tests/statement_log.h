#pragma once
// The statements the test program runs while a log lives, in order, each with its text and the
// rows the engine handed out through it. The log sits on the client library's execute and fetch
// calls, which only the test program defines and exports (statement_log.list): a production
// program leaves them alone, so the rows it reads pay for no hook.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace apptest {

class StatementLog {
 public:
  struct Statement {
    std::string sql;  // empty for a statement the connection does not keep prepared
    unsigned long rows = 0;
  };

  // One log at a time: a second one throws std::logic_error.
  StatementLog();
  ~StatementLog();
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;

  std::vector<Statement> statements() const;

  // Called by the hooks.
  void executed(unsigned int statement);
  void fetched(unsigned int statement);

 private:
  mutable std::mutex lock_;
  std::vector<Statement> statements_;
  std::unordered_map<unsigned int, std::size_t> latest_;  // a handle's last entry
};

}  // namespace apptest
