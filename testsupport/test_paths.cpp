/*
 * Resolves the folders the tests read from, moves whole files in and out of strings, and gives a
 * test a temporary folder of its own. The schema, fixture and shared-reference lookups build on
 * sourceDir, so one environment variable can redirect them together.
 */
#include "testsupport/test_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::filesystem::path sourceDir() {
  // A variable set to an empty text counts as unset.
  if (const char* dir = std::getenv("EMISSOR_SOURCE_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return EMISSOR_SOURCE_DIR_DEFAULT;
}

std::filesystem::path schemasDir() {
  return sourceDir() / "Schemas";
}

std::filesystem::path testDataDir() {
  return sourceDir() / "tests" / "data";
}

std::optional<std::filesystem::path> sharedReferenceDir() {
  std::error_code error;
  if (const char* shared = std::getenv("EMISSOR_SHARED_DIR"); shared != nullptr && *shared) {
    const auto dir = std::filesystem::path(shared) / "reference";
    // The error_code overload answers false for a folder that is missing or cannot be examined, so
    // the search goes on instead of throwing.
    if (std::filesystem::is_directory(dir, error)) return dir;
  }
  for (auto dir = std::filesystem::absolute(sourceDir(), error); !dir.empty();
       dir = dir.parent_path()) {
    const auto candidate = dir / "shared" / "reference";
    if (std::filesystem::is_directory(candidate, error)) return candidate;
    // The root is its own parent, so without this test the climb would never end there.
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate =
        base / ("emissor-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    // Answers false when the name is taken, and another number is drawn; other errors throw at
    // once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  // Removal errors are dropped because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
