#include "app/tests/statement_log.h"

#include <atomic>
#include <stdexcept>

#include "app/data/client_calls.h"
#include "app/data/statement_cache.h"

// The client library's calls the log watches, as the driver makes them: defined here, exported by
// the test program (statement_log.list) and passed on to the library's own. The two that run a
// statement take the place of the program's own hook on them (statement_cache.cpp), so they tell
// the statement cache as that hook does.
extern "C" {

FbStatus isc_dsql_execute(FbStatus* status, FbHandle* transaction, FbHandle* statement,
                          unsigned short dialect, const void* sqlda);
FbStatus isc_dsql_execute2(FbStatus* status, FbHandle* transaction, FbHandle* statement,
                           unsigned short dialect, const void* in, const void* out);
FbStatus isc_dsql_fetch(FbStatus* status, FbHandle* statement, unsigned short dialect,
                        const void* sqlda);
}

namespace apptest {

namespace {

std::atomic<StatementLog*> activeLog{nullptr};

using app::client::failed;
using app::client::library;
using app::client::outOfReach;

void logExecuted(FbHandle statement) {
  if (StatementLog* log = activeLog.load(std::memory_order_acquire)) log->executed(statement);
}

// The library's execute runs its execute2 through the exported name, so through the hook too: one
// run of a statement is logged once, by the outer call.
thread_local int executeDepth = 0;

struct ExecuteCall {
  ExecuteCall() { ++executeDepth; }
  ~ExecuteCall() { --executeDepth; }
  ExecuteCall(const ExecuteCall&) = delete;
  ExecuteCall& operator=(const ExecuteCall&) = delete;
  bool outer() const { return executeDepth == 1; }
};

}  // namespace

StatementLog::StatementLog() {
  StatementLog* none = nullptr;
  if (!activeLog.compare_exchange_strong(none, this))
    throw std::logic_error("StatementLog: another log is open");
}

StatementLog::~StatementLog() {
  activeLog.store(nullptr, std::memory_order_release);
}

std::vector<StatementLog::Statement> StatementLog::statements() const {
  const std::lock_guard guard(lock_);
  return statements_;
}

void StatementLog::executed(unsigned int statement) {
  std::string sql = app::keptStatementText(statement);
  const std::lock_guard guard(lock_);
  latest_[statement] = statements_.size();
  statements_.push_back({std::move(sql), 0});
}

void StatementLog::fetched(unsigned int statement) {
  const std::lock_guard guard(lock_);
  const auto found = latest_.find(statement);
  if (found != latest_.end()) ++statements_[found->second].rows;
}

}  // namespace apptest

extern "C" {

FbStatus isc_dsql_execute(FbStatus* status, FbHandle* transaction, FbHandle* statement,
                          unsigned short dialect, const void* sqlda) {
  using Execute = FbStatus (*)(FbStatus*, FbHandle*, FbHandle*, unsigned short, const void*);
  static const auto execute = apptest::library<Execute>("isc_dsql_execute");
  if (execute == nullptr) return apptest::outOfReach(status);
  const apptest::ExecuteCall call;
  const FbHandle handle = *statement;
  const FbStatus result = execute(status, transaction, statement, dialect, sqlda);
  app::statementExecuted(handle);
  if (call.outer() && !apptest::failed(status)) apptest::logExecuted(*statement);
  return result;
}

FbStatus isc_dsql_execute2(FbStatus* status, FbHandle* transaction, FbHandle* statement,
                           unsigned short dialect, const void* in, const void* out) {
  using Execute2 =
      FbStatus (*)(FbStatus*, FbHandle*, FbHandle*, unsigned short, const void*, const void*);
  static const auto execute = apptest::library<Execute2>("isc_dsql_execute2");
  if (execute == nullptr) return apptest::outOfReach(status);
  const apptest::ExecuteCall call;
  const FbHandle handle = *statement;
  const FbStatus result = execute(status, transaction, statement, dialect, in, out);
  app::statementExecuted(handle);
  if (call.outer() && !apptest::failed(status)) apptest::logExecuted(*statement);
  return result;
}

FbStatus isc_dsql_fetch(FbStatus* status, FbHandle* statement, unsigned short dialect,
                        const void* sqlda) {
  using Fetch = FbStatus (*)(FbStatus*, FbHandle*, unsigned short, const void*);
  static const auto fetch = apptest::library<Fetch>("isc_dsql_fetch");
  if (fetch == nullptr) return apptest::outOfReach(status);
  const FbStatus result = fetch(status, statement, dialect, sqlda);
  if (result == 0) {
    if (apptest::StatementLog* log = apptest::activeLog.load(std::memory_order_acquire))
      log->fetched(*statement);
  }
  return result;
}
}
