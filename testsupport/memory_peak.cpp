#include "testsupport/memory_peak.h"

#include <fstream>
#include <string>

namespace testsupport {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A "Vm...: <n> kB" line of /proc/self/status, in bytes; 0 when absent.
std::size_t statusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

}  // namespace

MemoryPeak::MemoryPeak() {
  if (kSanitized) return;
  // "5" sets the high-water mark back to the resident memory of now.
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5";
  reset.close();
  start_ = statusBytes("VmRSS");
  measurable_ =
      reset.good() && start_ > 0 && statusBytes("VmHWM") < start_ + std::size_t{4} * 1024 * 1024;
}

std::size_t MemoryPeak::riseBytes() const {
  if (!measurable_) return 0;
  const std::size_t peak = statusBytes("VmHWM");
  return peak > start_ ? peak - start_ : 0;
}

}  // namespace testsupport
