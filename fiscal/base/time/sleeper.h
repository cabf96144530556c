#pragma once
// Waiting a number of milliseconds, behind an interface so that code which polls can be run by
// tests without sleeping.

#include <chrono>
#include <thread>

namespace fiscal {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep(std::chrono::milliseconds duration) const = 0;
};

// Blocks the calling thread.
class ThreadSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds duration) const override {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
  }
};

}  // namespace fiscal
