#pragma once
// Compiled XML schemas kept for the life of the process: each schema file is read and compiled
// once, keyed by its canonical path, and then shared read-only by every validation, each of
// which uses its own validation context. Safe to use from several threads.

#include <libxml/xmlschemas.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace fiscal {

class SchemaCache {
 public:
  struct Loaded {
    std::shared_ptr<xmlSchema> schema;  // compiled, never changed; null when it failed
    std::string error;                  // why it failed, as the validation reports it
  };

  // The compiled schema of the file at `path` (its includes and imports read relative to it).
  // A file that fails to compile is not kept, so a later call reads it again.
  Loaded load(std::string_view path);
  // How many times a schema file was read and compiled by this cache.
  std::size_t compilations() const { return compilations_.load(); }

  // The cache shared by every validation of the process.
  static SchemaCache& process();

 private:
  struct Entry {
    std::mutex lock;  // held while the file is compiled, so it is compiled once
    std::shared_ptr<xmlSchema> schema;
  };
  std::shared_ptr<Entry> entryFor(std::string_view path);

  std::mutex lock_;
  std::map<std::string, std::string, std::less<>> canonicalPaths_;
  std::map<std::string, std::shared_ptr<Entry>, std::less<>> entries_;
  std::atomic<std::size_t> compilations_{0};
};

}  // namespace fiscal
