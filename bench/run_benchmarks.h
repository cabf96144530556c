#pragma once
// What the benchmark programs share: their main (the C libraries set up for the whole run, an
// argument Google Benchmark does not know ends the program with 1), the registration of a
// comparison of one note's work with its raw floor and the options of their own.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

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

}  // namespace bench
