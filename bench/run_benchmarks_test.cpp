// The end of a benchmark program: a run in which a benchmark stopped with an error ends with 1,
// in the short run and in an ordinary one, even when the benchmark's aggregates stand for the
// repetition that stopped.

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include "bench/run_benchmarks.h"

namespace {

struct Caso {
  const char* name;
  int repetitions;
  int stopsAt;  // the repetition that stops with an error; -1: none, -2: every one
  bool shortRun;
  int exitCode;
};

TEST(RunSpecified, EndsWithOneWhenABenchmarkStoppedWithAnError) {
  const Caso casos[] = {
      {"every run to the end", 3, -1, false, 0},
      {"a single run stops", 1, 0, false, 1},
      {"one of three repetitions stops", 3, 1, false, 1},
      {"every repetition stops", 3, -2, false, 1},
      {"the short run stops", 1, 0, true, 1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.name);
    if (caso.shortRun) {
      ::setenv("EMISSOR_BENCH_CURTO", "1", 1);
    } else {
      ::unsetenv("EMISSOR_BENCH_CURTO");
    }
    benchmark::ClearRegisteredBenchmarks();
    int repetition = 0;
    benchmark::RegisterBenchmark("works", [](benchmark::State& state) {
      for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
    })->Iterations(1);
    benchmark::RegisterBenchmark("stops",
                                 [&](benchmark::State& state) {
                                   const int esta = repetition++;
                                   for (auto _ : state) {
                                     if (caso.stopsAt == -2 || esta == caso.stopsAt) {
                                       state.SkipWithError("the work failed");
                                       break;
                                     }
                                   }
                                 })
        ->Iterations(1)
        ->Repetitions(caso.repetitions);
    EXPECT_EQ(bench::runSpecified(), caso.exitCode);
  }
  ::unsetenv("EMISSOR_BENCH_CURTO");
  benchmark::ClearRegisteredBenchmarks();
}

}  // namespace
