// Money texts are written for every value of every note: measure the XML text and its parse.
#include <benchmark/benchmark.h>

#include "bench/run_benchmarks.h"
#include "fiscal/base/numbers/money.h"

namespace {

void moneyToXml(benchmark::State& state) {
  std::int64_t units = 123456789;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fiscal::Money::fromUnits(units++).toXml(2));
  }
}
BENCHMARK(moneyToXml)->Apply(bench::onceInAShortRun);

void moneyFromDouble(benchmark::State& state) {
  double value = 1234.5678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fiscal::Money::fromDouble(value));
    value += 0.0001;
  }
}
BENCHMARK(moneyFromDouble)->Apply(bench::onceInAShortRun);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithLibraries(argc, argv);
}
