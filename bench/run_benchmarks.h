#pragma once
// What the benchmark programs share: their main (the C libraries set up for the whole run, an
// argument Google Benchmark does not know ends the program with 1, and so does a benchmark that
// stopped with an error), the short run CI makes of each, the registration of a comparison of one
// note's work with its raw floor, the options of their own and the folder of their databases.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fiscal/base/core/library_scope.h"

namespace bench {

// The short run: with EMISSOR_BENCH_CURTO set (to anything but "0") every benchmark runs once,
// without repetitions, on its smallest size, only to show that it still runs to the end (CI runs
// them so); its figures mean nothing.
inline bool shortRun() {
  const char* value = std::getenv("EMISSOR_BENCH_CURTO");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// `full` in an ordinary run, `small` in the short run: a size, a number of iterations.
template <class T>
T sized(T full, T small) {
  return shortRun() ? small : full;
}

// For ->Apply(), last in a registration: one iteration and no repetitions in the short run.
inline void onceInAShortRun(benchmark::internal::Benchmark* registration) {
  if (shortRun()) registration->Iterations(1)->Repetitions(1);
}

// The report of a run, shown by the reporter the options choose (--benchmark_format), that keeps
// the name and message of every run that stopped with an error. A repeated benchmark shows only
// its aggregates, as the others show their runs; its repetitions come here all the same, so one
// that stopped with an error among others that did not is kept too.
class ErrorKeepingReporter : public benchmark::BenchmarkReporter {
 public:
  ErrorKeepingReporter() : shown_(benchmark::CreateDefaultDisplayReporter()) {}

  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) failed_.push_back(run.benchmark_name() + ": " + run.error_message);
    const bool aggregates = !runs.empty() && runs.front().run_type == Run::RT_Aggregate;
    if (aggregates) {
      // They stand for the repetitions held.
      held_.clear();
      shown_->ReportRuns(runs);
      return;
    }
    showHeld();
    // Repetitions are held until it is known whether aggregates follow them.
    if (!runs.empty() && runs.front().repetitions > 1) {
      held_ = runs;
    } else {
      shown_->ReportRuns(runs);
    }
  }
  void Finalize() override {
    showHeld();
    shown_->Finalize();
  }

  const std::vector<std::string>& failed() const { return failed_; }

 private:
  void showHeld() {
    if (held_.empty()) return;
    shown_->ReportRuns(held_);
    held_.clear();
  }

  // The library's own, which it keeps for the whole process.
  benchmark::BenchmarkReporter* shown_;
  std::vector<Run> held_;
  std::vector<std::string> failed_;
};

// Runs the benchmarks registered (after benchmark::Initialize) and shuts the library down: 0, or
// 1 when a benchmark stopped with an error or none ran, each named on standard error. The short
// run and an ordinary one alike.
inline int runSpecified() {
  ErrorKeepingReporter reporter;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& failure : reporter.failed())
    std::fprintf(stderr, "failed: %s\n", failure.c_str());
  if (ran == 0) std::fprintf(stderr, "failed: no benchmark ran\n");
  return ran == 0 || !reporter.failed().empty() ? 1 : 0;
}

inline int runWithLibraries(int argc, char** argv) {
  const fiscal::LibraryScope libraries;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return runSpecified();
}

// For ->Apply(): a note of 5 items and one of 990 (the argument "items"; the short run only the
// first, once), manual time (see compareWithFloor) in microseconds, five repetitions (shown as
// their aggregates).
inline void notesOf5And990Items(benchmark::internal::Benchmark* registration) {
  registration->Arg(5);
  if (!shortRun()) registration->Arg(990);
  registration->ArgName("items")->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);
  onceInAShortRun(registration);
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
