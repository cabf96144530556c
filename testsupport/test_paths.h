#pragma once
// Where the tests find the project's data, and a temporary folder that cleans itself up.

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// The repository root (from EMISSOR_SOURCE_DIR, set by CTest; else the compiled-in path).
std::filesystem::path sourceDir();
// The published schema package shipped with the project ("Schemas").
std::filesystem::path schemasDir();
// Fixtures and golden files: tests/data under the repository root.
std::filesystem::path testDataDir();
// The project's shared public reference data, read in place: EMISSOR_SHARED_DIR/reference when
// that exists, else the first "shared/reference" found going up from the source folder (a
// worktree sits deeper than the main checkout); nullopt when there is none.
std::optional<std::filesystem::path> sharedReferenceDir();

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
