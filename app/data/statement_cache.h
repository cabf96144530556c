#pragma once
// Prepared statements kept per connection. Firebird compiles a statement when it is prepared,
// and that compilation costs more than running it; the driver prepares a statement for every
// query and drops it with the query. Below the driver, this process keeps a dropped statement
// (select, insert, update, delete, procedure call) prepared on its connection, its cursor closed,
// and hands it back when the same text is prepared again on that connection, with its columns
// and parameters as the library described them the first time (the driver asks again after
// every prepare). A statement is handed to one query at a time: two queries of one text alive at
// once (a nested use) each have their own. A schema change on the connection (a DDL statement
// prepared, or Database::forgetColumns) and the end of the connection drop what was kept.

#include <cstddef>
#include <string>

namespace app {

struct StatementCount {
  unsigned long prepared = 0;  // compiled by the engine
  unsigned long reused = 0;    // handed back prepared
};
// For this process, every connection; tests count a routine's statements with it.
StatementCount statementCount();

// The text a statement kept prepared on its connection was prepared with; empty for one that is
// not kept. Only the tests' statement log asks, from its own hook on the client library's calls.
std::string keptStatementText(unsigned int statement);

// Drops the statements kept for the connection with this client handle; those in use are
// dropped when their queries let them go.
void forgetStatements(unsigned int attachment);

// A statement was run (isc_dsql_execute or isc_dsql_execute2): a select's cursor may be open, so
// the driver's next close of it goes to the library. A close of a statement not run since it
// was prepared or closed is answered without the library, which would raise and catch "no cursor
// open" inside. The program's own hook on those two calls tells it; a test program whose hook
// takes their place (its statement log) must tell it too.
void statementExecuted(unsigned int statement);

// How many statements are kept, not in use, for one connection at most (the least recently
// used go first).
constexpr std::size_t kKeptStatementsPerConnection = 64;

}  // namespace app
