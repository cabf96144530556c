#pragma once
// What the benchmark programs share: their main (the C libraries set up for the whole run, an
// argument Google Benchmark does not know ends the program with 1), the registration of a
// comparison of one note's work with its raw floor, the options of their own and the folder of
// their databases.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "fiscal/base/core/library_scope.h"

namespace bench {

inline int runWithLibraries(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// For ->Apply(): a note of 5 items and one of 990 (the argument "items"), manual time (see
// compareWithFloor) in microseconds, five repetitions reported as aggregates only.
inline void notesOf5And990Items(benchmark::internal::Benchmark* registration) {
  registration->Arg(5)
      ->Arg(990)
      ->ArgName("items")
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(5)
      ->DisplayAggregatesOnly(true);
}

// Takes "--name=value" out of the arguments (before Google Benchmark reads them): the value, or
// `fallback` when it is not there.
inline std::string takeOption(int& argc, char** argv, const char* name,
                              const std::string& fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) != 0) continue;
    std::string value = argv[i] + prefix.size();
    for (int j = i; j + 1 < argc; ++j)
      argv[j] = argv[j + 1];
    --argc;
    return value;
  }
  return fallback;
}

// The folder a benchmark keeps its databases in: the one given (kept for later runs), or, when
// none is, a new one under /tmp named from `prefix`, removed with this object.
class WorkFolder {
 public:
  WorkFolder(const std::string& given, const std::string& prefix) : path_(given) {
    if (path_.empty()) {
      std::string pattern = "/tmp/" + prefix + "-XXXXXX";
      path_ = ::mkdtemp(pattern.data());
      temporary_ = true;
    }
    std::filesystem::create_directories(path_);
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (temporary_) std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool temporary_ = false;
};

}  // namespace bench
