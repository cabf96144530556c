#pragma once
// The peak of this process's resident memory, for tests that bound what an operation takes: the
// kernel's high-water mark (VmHWM of /proc/self/status) set back to the memory in use when the
// measure starts.

#include <cstddef>

namespace testsupport {

class MemoryPeak {
 public:
  // Starts the measure: the high-water mark is set back to the memory in use now.
  MemoryPeak();
  // Whether the peak can be measured here: a Linux kernel that sets the mark back, and a build
  // without AddressSanitizer (whose shadow memory and quarantine are no measure of the program).
  bool measurable() const { return measurable_; }
  // How far the peak rose above the memory in use at the start, in bytes (0 when not measurable).
  std::size_t riseBytes() const;

 private:
  bool measurable_ = false;
  std::size_t start_ = 0;
};

}  // namespace testsupport
