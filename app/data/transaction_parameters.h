#pragma once
// The parameters every transaction of the program starts with: read committed (record
// versions), read-write, waiting on a locked row at most kLockTimeoutSeconds.

#include <vector>

namespace app {

inline constexpr int kLockTimeoutSeconds = 15;

// The transaction parameter block in the Firebird client's encoding.
std::vector<char> transactionParameters();

// Told by the client library's calls that every transaction of the process goes through.
void transactionStarted();
void transactionCommitted();

}  // namespace app
