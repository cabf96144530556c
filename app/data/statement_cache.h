#pragma once
// Prepared statements kept per connection. Firebird compiles a statement when it is prepared,
// and that compilation costs more than running it; the driver prepares a statement for every
// query and drops it with the query. Below the driver, this process keeps a dropped statement
// (select, insert, update, delete, procedure call) prepared on its connection, its cursor closed,
// and hands it back when the same text is prepared again on that connection. A statement is
// handed to one query at a time: two queries of one text alive at once (a nested use) each
// have their own. A schema change on the connection (a DDL statement prepared, or
// Database::forgetColumns) and the end of the connection drop what was kept.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace app {

struct StatementCount {
  unsigned long prepared = 0;  // compiled by the engine
  unsigned long reused = 0;    // handed back prepared
};
// For this process, every connection; tests count a routine's statements with it.
StatementCount statementCount();

// The statements this process prepares while the log lives (a query run, its statement handed
// back from those kept included), in order, each with its text and the rows the engine handed out
// through it. One log at a time (a second one throws std::logic_error); tests count what a routine
// reads with it.
class StatementLog {
 public:
  struct Statement {
    std::string sql;
    unsigned long rows = 0;
  };

  StatementLog();
  ~StatementLog();
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;

  std::vector<Statement> statements() const;

  // Called by the client-library hooks.
  void prepared(unsigned int statement, std::string sql);
  void fetched(unsigned int statement);

 private:
  mutable std::mutex lock_;
  std::vector<Statement> statements_;
  std::unordered_map<unsigned int, std::size_t> latest_;  // a handle's last entry
};

// Drops the statements kept for the connection with this client handle; those in use are
// dropped when their queries let them go.
void forgetStatements(unsigned int attachment);

// How many statements are kept, not in use, for one connection at most (the least recently
// used go first).
constexpr std::size_t kKeptStatementsPerConnection = 64;

}  // namespace app
