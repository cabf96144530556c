#pragma once
// A comparison of the project's code with the raw floor of the same work, both measured in one
// benchmark: each iteration runs the two sides one after the other (alternating which goes
// first), so that a loaded machine slows both alike. Reported as counters next to the project's
// time: the median of each side, their ratio and the relative spread of each side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

inline double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[at];
}

// (90th - 10th percentile) / median.
inline double spread(const std::vector<double>& values) {
  const double median = percentile(values, 0.5);
  return median > 0 ? (percentile(values, 0.9) - percentile(values, 0.1)) / median : 0;
}

// Register with ->UseManualTime(): the benchmark's own time is the project's side. `extra`, when
// given, runs right after the floor in every iteration and is timed on its own: work the project
// must do that the floor leaves out. It adds `<name>_us` (its median), `<name>_floor_us` (the
// median of floor + extra per iteration) and `<name>_ratio` (project / that).
template <class Project, class Floor, class Extra>
void compareWithFloor(benchmark::State& state, Project&& project, Floor&& floor,
                      const char* extraName, Extra&& extra) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> projectTimes;
  std::vector<double> floorTimes;
  std::vector<double> extraTimes;
  std::vector<double> floorWithExtraTimes;
  bool projectFirst = true;
  for (auto _ : state) {
    const auto timed = [](auto& work) {
      const auto start = Clock::now();
      work();
      return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto floorSide = [&] {
      const double floorTime = timed(floor);
      floorTimes.push_back(floorTime);
      if (extraName != nullptr) {
        const double extraTime = timed(extra);
        extraTimes.push_back(extraTime);
        floorWithExtraTimes.push_back(floorTime + extraTime);
      }
    };
    double projectTime = 0;
    if (projectFirst) {
      projectTime = timed(project);
      floorSide();
    } else {
      floorSide();
      projectTime = timed(project);
    }
    projectTimes.push_back(projectTime);
    projectFirst = !projectFirst;
    state.SetIterationTime(projectTime);
  }
  const double projectMedian = percentile(projectTimes, 0.5);
  const double floorMedian = percentile(floorTimes, 0.5);
  state.counters["project_us"] = projectMedian * 1e6;
  state.counters["floor_us"] = floorMedian * 1e6;
  state.counters["ratio"] = floorMedian > 0 ? projectMedian / floorMedian : 0;
  state.counters["project_spread"] = spread(projectTimes);
  state.counters["floor_spread"] = spread(floorTimes);
  if (extraName != nullptr) {
    const std::string name(extraName);
    const double withExtra = percentile(floorWithExtraTimes, 0.5);
    state.counters[name + "_us"] = percentile(extraTimes, 0.5) * 1e6;
    state.counters[name + "_floor_us"] = withExtra * 1e6;
    state.counters[name + "_ratio"] = withExtra > 0 ? projectMedian / withExtra : 0;
  }
}

template <class Project, class Floor>
void compareWithFloor(benchmark::State& state, Project&& project, Floor&& floor) {
  compareWithFloor(state, project, floor, nullptr, [] {});
}

}  // namespace bench
