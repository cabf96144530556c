#include "app/data/statement_cache.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/data/client_calls.h"

// The client library's statement calls that the driver makes, taken on their way to the library
// the same way as the transaction start (database.cpp): the definitions below are exported by
// every program that links app_core (exported_symbols.list) and reach the library's own through
// the dynamic linker.
extern "C" {

FbStatus isc_dsql_allocate_statement(FbStatus* status, FbHandle* database, FbHandle* statement);
FbStatus isc_dsql_prepare(FbStatus* status, FbHandle* transaction, FbHandle* statement,
                          unsigned short length, const char* sql, unsigned short dialect,
                          void* sqlda);
FbStatus isc_dsql_free_statement(FbStatus* status, FbHandle* statement, unsigned short option);
FbStatus isc_detach_database(FbStatus* status, FbHandle* database);
FbStatus isc_dsql_describe(FbStatus* status, FbHandle* statement, unsigned short dialect,
                           void* sqlda);
FbStatus isc_dsql_describe_bind(FbStatus* status, FbHandle* statement, unsigned short dialect,
                                void* sqlda);
FbStatus isc_dsql_sql_info(FbStatus* status, FbHandle* statement, short itemsLength,
                           const char* items, short bufferLength, char* buffer);
// Weak: a test program's own hook on these calls (its statement log) takes their place and
// tells statementExecuted() itself.
__attribute__((weak)) FbStatus isc_dsql_execute(FbStatus* status, FbHandle* transaction,
                                                FbHandle* statement, unsigned short dialect,
                                                const void* sqlda);
__attribute__((weak)) FbStatus isc_dsql_execute2(FbStatus* status, FbHandle* transaction,
                                                 FbHandle* statement, unsigned short dialect,
                                                 const void* in, const void* out);
}

namespace app {

namespace {

constexpr unsigned short kDsqlClose = 1;
constexpr unsigned short kDsqlDrop = 2;
constexpr unsigned short kDsqlUnprepare = 4;
constexpr FbStatus kCursorClosed = 335544577;  // isc_dsql_cursor_close_err: no cursor open
constexpr char kInfoStatementType = 21;        // isc_info_sql_stmt_type

// Statement types (isc_info_sql_stmt_*) kept prepared: those that read or write rows.
bool keptType(int type) {
  switch (type) {
    case 1:   // select
    case 2:   // insert
    case 3:   // update
    case 4:   // delete
    case 8:   // execute procedure
    case 12:  // select for update
      return true;
    default:
      return false;
  }
}
constexpr int kDdl = 5;

using client::kSqldaVersion1;
using client::SqlDa;
using client::SqlVar;

// What the library described of a statement's columns or parameters, for one dialect: the
// descriptions without the caller's buffers.
struct Description {
  unsigned short dialect = 0;
  std::vector<SqlVar> vars;
};

// The description `sqlda` holds after the library filled it; none when it holds only a part.
std::optional<Description> described(unsigned short dialect, const void* sqlda) {
  const auto* da = static_cast<const SqlDa*>(sqlda);
  if (da == nullptr || da->version != kSqldaVersion1 || da->sqld < 0 || da->sqld > da->sqln)
    return std::nullopt;
  Description description{dialect, std::vector<SqlVar>(da->sqlvar, da->sqlvar + da->sqld)};
  for (SqlVar& var : description.vars) {
    var.sqldata = nullptr;
    var.sqlind = nullptr;
  }
  return description;
}

// Fills `sqlda` as the library would: the count, and the descriptions it has room for, its
// buffers left as they are.
bool describeFrom(const Description& description, unsigned short dialect, void* sqlda) {
  auto* da = static_cast<SqlDa*>(sqlda);
  if (da == nullptr || da->version != kSqldaVersion1 || description.dialect != dialect)
    return false;
  da->sqld = static_cast<short>(description.vars.size());
  const std::size_t room =
      std::min(description.vars.size(), static_cast<std::size_t>(std::max<short>(da->sqln, 0)));
  for (std::size_t i = 0; i < room; ++i) {
    SqlVar& var = da->sqlvar[i];
    char* const data = var.sqldata;
    short* const indicator = var.sqlind;
    var = description.vars[i];
    var.sqldata = data;
    var.sqlind = indicator;
  }
  return true;
}

// Statement types whose execution opens a cursor.
bool opensCursor(int type) {
  return type == 1 || type == 12;
}

void succeed(FbStatus* status) {
  status[0] = 1;
  status[1] = 0;
  status[2] = 0;
}

using client::failed;
using client::library;
using client::outOfReach;

using Allocate = FbStatus (*)(FbStatus*, FbHandle*, FbHandle*);
using Prepare = FbStatus (*)(FbStatus*, FbHandle*, FbHandle*, unsigned short, const char*,
                             unsigned short, void*);
using Free = FbStatus (*)(FbStatus*, FbHandle*, unsigned short);
using Detach = FbStatus (*)(FbStatus*, FbHandle*);
using Describe = FbStatus (*)(FbStatus*, FbHandle*, unsigned short, void*);
using Execute = FbStatus (*)(FbStatus*, FbHandle*, FbHandle*, unsigned short, const void*);
using Execute2 = FbStatus (*)(FbStatus*, FbHandle*, FbHandle*, unsigned short, const void*,
                              const void*);

const Free libraryFree = library<Free>("isc_dsql_free_statement");

void drop(FbHandle statement) {
  if (libraryFree == nullptr) return;
  FbStatus status[20] = {};
  libraryFree(status, &statement, kDsqlDrop);
}

int statementType(FbHandle statement) {
  FbStatus status[20] = {};
  const char items[] = {kInfoStatementType};
  char buffer[16] = {};
  isc_dsql_sql_info(status, &statement, sizeof items, items, sizeof buffer, buffer);
  if (failed(status) || buffer[0] != kInfoStatementType) return 0;
  const int length =
      static_cast<unsigned char>(buffer[1]) | (static_cast<unsigned char>(buffer[2]) << 8);
  int type = 0;
  for (int i = 0; i < length && i < 4; ++i)
    type |= static_cast<unsigned char>(buffer[3 + i]) << (8 * i);
  return type;
}

// What is known of each statement the driver allocated, and the statements kept prepared.
class Statements {
 public:
  void allocated(FbHandle statement, FbHandle attachment) {
    const std::lock_guard guard(lock_);
    attachmentOf_[statement] = attachment;
    cursorMayBeOpen_.erase(statement);
  }

  // The statement ran: a select's cursor is open now. Of a statement not kept the type is not
  // known, so its cursor is taken as open.
  void executed(FbHandle statement) {
    const std::lock_guard guard(lock_);
    const auto found = kept_.find(statement);
    if (found == kept_.end() || opensCursor(found->second.type)) cursorMayBeOpen_.insert(statement);
  }

  // Whether closing the statement's cursor needs the library: false only for a statement this
  // process allocated whose cursor it knows to be closed (never opened, or closed since).
  bool cursorToClose(FbHandle statement) {
    const std::lock_guard guard(lock_);
    return attachmentOf_.count(statement) == 0 || cursorMayBeOpen_.count(statement) > 0;
  }

  void cursorClosed(FbHandle statement) {
    const std::lock_guard guard(lock_);
    cursorMayBeOpen_.erase(statement);
  }

  // A kept statement's columns (`parameters` false) or parameters, as the library described
  // them: filled into `sqlda` from what was kept, false when nothing was.
  bool describeKept(FbHandle statement, bool parameters, unsigned short dialect, void* sqlda) {
    const std::lock_guard guard(lock_);
    const auto found = kept_.find(statement);
    if (found == kept_.end()) return false;
    const std::optional<Description>& kept =
        parameters ? found->second.parameters : found->second.columns;
    return kept && describeFrom(*kept, dialect, sqlda);
  }

  void keepDescription(FbHandle statement, bool parameters, unsigned short dialect,
                       const void* sqlda) {
    const std::lock_guard guard(lock_);
    const auto found = kept_.find(statement);
    if (found == kept_.end()) return;
    std::optional<Description>& kept =
        parameters ? found->second.parameters : found->second.columns;
    if (!kept) kept = described(dialect, sqlda);
  }

  FbHandle attachmentOf(FbHandle statement) {
    const std::lock_guard guard(lock_);
    const auto found = attachmentOf_.find(statement);
    return found == attachmentOf_.end() ? 0 : found->second;
  }

  // A kept statement of `text` on `attachment`, now in use; none when there is no idle one.
  std::optional<FbHandle> take(FbHandle attachment, const std::string& text) {
    const std::lock_guard guard(lock_);
    const auto idle = idleByText_.find({attachment, text});
    if (idle == idleByText_.end() || idle->second.empty()) return std::nullopt;
    const FbHandle statement = idle->second.back();
    idle->second.pop_back();
    Kept& kept = kept_.at(statement);
    idleOrder_.erase(kept.idleAt);
    kept.inUse = true;
    --idleCount_[attachment];
    return statement;
  }

  // A statement just prepared for `text`, in use and kept when it is let go.
  void keep(FbHandle statement, FbHandle attachment, std::string text, int type) {
    const std::lock_guard guard(lock_);
    kept_[statement] = Kept{attachment, std::move(text), type, true, false, {}, {}, {}};
  }

  std::string textOf(FbHandle statement) {
    const std::lock_guard guard(lock_);
    const auto found = kept_.find(statement);
    return found == kept_.end() ? std::string() : found->second.text.substr(1);
  }

  bool isKept(FbHandle statement) {
    const std::lock_guard guard(lock_);
    return kept_.count(statement) > 0;
  }

  // A kept statement in use becomes an ordinary one (prepared again with another text).
  void release(FbHandle statement) {
    const std::lock_guard guard(lock_);
    kept_.erase(statement);
  }

  enum class Dropped { kept, dropIt };
  // The driver drops `statement`: kept idle (its cursor already closed), or to be dropped for
  // real (not kept, or stale); the statements that made room are added to `drops`.
  Dropped dropped(FbHandle statement, std::vector<FbHandle>& drops) {
    const std::lock_guard guard(lock_);
    const auto found = kept_.find(statement);
    if (found == kept_.end() || found->second.stale) {
      if (found != kept_.end()) kept_.erase(found);
      attachmentOf_.erase(statement);
      cursorMayBeOpen_.erase(statement);
      return Dropped::dropIt;
    }
    Kept& kept = found->second;
    kept.inUse = false;
    kept.idleAt = idleOrder_.insert(idleOrder_.end(), statement);
    idleByText_[{kept.attachment, kept.text}].push_back(statement);
    if (++idleCount_[kept.attachment] > kKeptStatementsPerConnection)
      evictOldest(kept.attachment, drops);
    return Dropped::kept;
  }

  // The idle statements of `attachment`, to be dropped; those in use are dropped when let go,
  // or simply forgotten when the connection ends (they end with it).
  std::vector<FbHandle> forget(FbHandle attachment, bool detaching) {
    const std::lock_guard guard(lock_);
    std::vector<FbHandle> drops;
    for (auto it = kept_.begin(); it != kept_.end();) {
      Kept& kept = it->second;
      if (kept.attachment != attachment) {
        ++it;
        continue;
      }
      if (kept.inUse && !detaching) {
        kept.stale = true;
        ++it;
        continue;
      }
      if (!kept.inUse) {
        idleOrder_.erase(kept.idleAt);
        drops.push_back(it->first);
      }
      attachmentOf_.erase(it->first);
      cursorMayBeOpen_.erase(it->first);
      it = kept_.erase(it);
    }
    for (auto it = idleByText_.begin(); it != idleByText_.end();) {
      it = it->first.first == attachment ? idleByText_.erase(it) : std::next(it);
    }
    idleCount_.erase(attachment);
    if (detaching) {
      for (auto it = attachmentOf_.begin(); it != attachmentOf_.end();) {
        if (it->second != attachment) {
          ++it;
          continue;
        }
        cursorMayBeOpen_.erase(it->first);
        it = attachmentOf_.erase(it);
      }
    }
    return drops;
  }

 private:
  struct Kept {
    FbHandle attachment;
    std::string text;
    int type;  // isc_info_sql_stmt_*
    bool inUse;
    bool stale;  // the schema changed while it was in use: dropped when let go
    std::list<FbHandle>::iterator idleAt;
    // As the library described them the first time it was asked, with room for them all.
    std::optional<Description> columns;
    std::optional<Description> parameters;
  };
  struct KeyHash {
    std::size_t operator()(const std::pair<FbHandle, std::string>& key) const {
      return std::hash<std::string>()(key.second) ^ (std::hash<FbHandle>()(key.first) << 1);
    }
  };

  void evictOldest(FbHandle attachment, std::vector<FbHandle>& drops) {
    for (auto it = idleOrder_.begin(); it != idleOrder_.end(); ++it) {
      const auto found = kept_.find(*it);
      if (found->second.attachment != attachment) continue;
      auto& idle = idleByText_[{attachment, found->second.text}];
      idle.erase(std::find(idle.begin(), idle.end(), *it));
      drops.push_back(*it);
      attachmentOf_.erase(*it);
      cursorMayBeOpen_.erase(*it);
      kept_.erase(found);
      idleOrder_.erase(it);
      --idleCount_[attachment];
      return;
    }
  }

  std::mutex lock_;
  std::unordered_map<FbHandle, FbHandle> attachmentOf_;
  // The statements whose cursor may be open: executed since their cursor was last closed.
  std::unordered_set<FbHandle> cursorMayBeOpen_;
  std::unordered_map<FbHandle, Kept> kept_;
  std::unordered_map<std::pair<FbHandle, std::string>, std::vector<FbHandle>, KeyHash> idleByText_;
  std::unordered_map<FbHandle, std::size_t> idleCount_;
  std::list<FbHandle> idleOrder_;  // the idle statements, least recently used first
};

Statements& statements() {
  static Statements kept;
  return kept;
}

// A describe call (of the columns, or of the `parameters`) answered from what was kept of the
// statement, or by the library's `describe`, whose answer is then kept.
FbStatus describeThrough(Describe describe, bool parameters, FbStatus* status, FbHandle* statement,
                         unsigned short dialect, void* sqlda) {
  if (describe == nullptr) return outOfReach(status);
  Statements& known = statements();
  if (known.describeKept(*statement, parameters, dialect, sqlda)) {
    succeed(status);
    return 0;
  }
  const FbStatus result = describe(status, statement, dialect, sqlda);
  if (!failed(status)) known.keepDescription(*statement, parameters, dialect, sqlda);
  return result;
}

std::atomic<unsigned long> preparedStatements{0};
std::atomic<unsigned long> reusedStatements{0};

// The dialect, then the text: the key of a kept statement.
std::string textKey(unsigned short dialect, std::string_view sql) {
  std::string key(1, static_cast<char>('0' + dialect));
  key += sql;
  return key;
}

void dropAll(const std::vector<FbHandle>& handles) {
  for (const FbHandle handle : handles)
    drop(handle);
}

}  // namespace

StatementCount statementCount() {
  return {preparedStatements.load(std::memory_order_relaxed),
          reusedStatements.load(std::memory_order_relaxed)};
}

std::string keptStatementText(unsigned int statement) {
  return statements().textOf(statement);
}

void forgetStatements(unsigned int attachment) {
  dropAll(statements().forget(attachment, false));
}

void statementExecuted(unsigned int statement) {
  // Even a failed run may have left a cursor open: its close goes to the library.
  statements().executed(statement);
}

}  // namespace app

extern "C" {

FbStatus isc_dsql_allocate_statement(FbStatus* status, FbHandle* database, FbHandle* statement) {
  static const auto allocate = app::library<app::Allocate>("isc_dsql_allocate_statement");
  if (allocate == nullptr) return app::outOfReach(status);
  const FbStatus result = allocate(status, database, statement);
  if (!app::failed(status)) app::statements().allocated(*statement, *database);
  return result;
}

FbStatus isc_dsql_prepare(FbStatus* status, FbHandle* transaction, FbHandle* statement,
                          unsigned short length, const char* sql, unsigned short dialect,
                          void* sqlda) {
  static const auto prepare = app::library<app::Prepare>("isc_dsql_prepare");
  if (prepare == nullptr) return app::outOfReach(status);
  app::Statements& known = app::statements();
  const FbHandle attachment = known.attachmentOf(*statement);
  // A kept statement prepared again with another text is kept no more.
  if (attachment == 0 || known.isKept(*statement)) {
    known.release(*statement);
    return prepare(status, transaction, statement, length, sql, dialect, sqlda);
  }
  std::string text =
      app::textKey(dialect, length == 0 ? std::string_view(sql) : std::string_view(sql, length));
  if (const std::optional<FbHandle> kept = known.take(attachment, text)) {
    FbHandle handle = *kept;
    FbStatus local[20] = {};
    isc_dsql_describe(local, &handle, dialect, sqlda);
    if (!app::failed(local)) {
      std::vector<FbHandle> drops;
      known.dropped(*statement, drops);  // the fresh statement, never prepared
      app::drop(*statement);
      *statement = handle;
      app::succeed(status);
      app::reusedStatements.fetch_add(1, std::memory_order_relaxed);
      return 0;
    }
    known.release(handle);
    app::drop(handle);
  }
  const FbStatus result = prepare(status, transaction, statement, length, sql, dialect, sqlda);
  if (app::failed(status)) return result;
  app::preparedStatements.fetch_add(1, std::memory_order_relaxed);
  const int type = app::statementType(*statement);
  if (app::keptType(type)) {
    known.keep(*statement, attachment, std::move(text), type);
  } else if (type == app::kDdl) {
    // What was kept may read the schema as it was.
    app::forgetStatements(attachment);
  }
  return result;
}

FbStatus isc_dsql_free_statement(FbStatus* status, FbHandle* statement, unsigned short option) {
  if (app::libraryFree == nullptr) return app::outOfReach(status);
  app::Statements& known = app::statements();
  if (option == app::kDsqlClose) {
    // The driver closes a statement's cursor before running it again and when letting it go,
    // and takes "no cursor open" as no failure, but only after the library raised and caught
    // it and had its text looked up in the message file. A statement known to have no cursor
    // open (not run since it was prepared or its cursor closed, or no select) is answered
    // here; the others go to the library, "no cursor open" answered as the success it is.
    if (!known.cursorToClose(*statement)) {
      app::succeed(status);
      return 0;
    }
    const FbStatus result = app::libraryFree(status, statement, option);
    if (!app::failed(status)) {
      known.cursorClosed(*statement);
      return result;
    }
    if (status[1] != app::kCursorClosed) return result;
    known.cursorClosed(*statement);
    app::succeed(status);
    return 0;
  }
  if (option != app::kDsqlDrop) {
    if (option == app::kDsqlUnprepare) known.release(*statement);
    return app::libraryFree(status, statement, option);
  }
  if (known.isKept(*statement) && known.cursorToClose(*statement)) {
    // Its cursor closed (none open is no failure), then idle for the next query of its text.
    FbStatus local[20] = {};
    app::libraryFree(local, statement, app::kDsqlClose);
    if (app::failed(local) && local[1] != app::kCursorClosed) {
      known.release(*statement);
    } else {
      known.cursorClosed(*statement);
    }
  }
  std::vector<FbHandle> drops;
  const bool kept = known.dropped(*statement, drops) == app::Statements::Dropped::kept;
  app::dropAll(drops);
  if (!kept) return app::libraryFree(status, statement, option);
  *statement = 0;
  app::succeed(status);
  return 0;
}

// A kept statement's columns and parameters are the same every time it is handed back: the
// driver asks for them after every prepare, and the library would convert them again.
FbStatus isc_dsql_describe(FbStatus* status, FbHandle* statement, unsigned short dialect,
                           void* sqlda) {
  static const auto describe = app::library<app::Describe>("isc_dsql_describe");
  return app::describeThrough(describe, false, status, statement, dialect, sqlda);
}

FbStatus isc_dsql_describe_bind(FbStatus* status, FbHandle* statement, unsigned short dialect,
                                void* sqlda) {
  static const auto describe = app::library<app::Describe>("isc_dsql_describe_bind");
  return app::describeThrough(describe, true, status, statement, dialect, sqlda);
}

FbStatus isc_dsql_execute(FbStatus* status, FbHandle* transaction, FbHandle* statement,
                          unsigned short dialect, const void* sqlda) {
  static const auto execute = app::library<app::Execute>("isc_dsql_execute");
  if (execute == nullptr) return app::outOfReach(status);
  const FbHandle handle = *statement;
  const FbStatus result = execute(status, transaction, statement, dialect, sqlda);
  app::statementExecuted(handle);
  return result;
}

FbStatus isc_dsql_execute2(FbStatus* status, FbHandle* transaction, FbHandle* statement,
                           unsigned short dialect, const void* in, const void* out) {
  static const auto execute = app::library<app::Execute2>("isc_dsql_execute2");
  if (execute == nullptr) return app::outOfReach(status);
  const FbHandle handle = *statement;
  const FbStatus result = execute(status, transaction, statement, dialect, in, out);
  app::statementExecuted(handle);
  return result;
}

FbStatus isc_detach_database(FbStatus* status, FbHandle* database) {
  static const auto detach = app::library<app::Detach>("isc_detach_database");
  if (detach == nullptr) return app::outOfReach(status);
  app::dropAll(app::statements().forget(*database, true));
  return detach(status, database);
}
}
