// Money texts are written for every value of every note: measure the XML text and its parse.
#include <benchmark/benchmark.h>

#include "fiscal/base/numbers/money.h"

namespace {

void moneyToXml(benchmark::State& state) {
  std::int64_t units = 123456789;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fiscal::Money::fromUnits(units++).toXml(2));
  }
}
BENCHMARK(moneyToXml);

void moneyFromDouble(benchmark::State& state) {
  double value = 1234.5678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fiscal::Money::fromDouble(value));
    value += 0.0001;
  }
}
BENCHMARK(moneyFromDouble);

}  // namespace
