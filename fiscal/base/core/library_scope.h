#pragma once
// Process-wide set-up and tear-down of the C libraries of the fiscal core (libxml2, OpenSSL,
// libcurl). Exactly one instance lives in main() and in the test main, for the whole run.

namespace fiscal {

class LibraryScope {
 public:
  LibraryScope();
  ~LibraryScope();
  LibraryScope(const LibraryScope&) = delete;
  LibraryScope& operator=(const LibraryScope&) = delete;
};

}  // namespace fiscal
