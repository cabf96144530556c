#include "fiscal/base/files/file_util.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_replace.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/byte_util.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {
namespace fs = std::filesystem;
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Closes the descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the close's own failure (a delayed write error shows here).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

void writeAll(int fd, std::string_view data, const fs::path& path) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throwErrno("cannot write file", path);
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Splits a mask into its folder (with the trailing "/", empty for the working folder) and the
// pattern of its last part.
std::pair<std::string, std::string> splitMask(std::string_view mask) {
  const std::size_t slash = mask.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(mask)};
  return {std::string(mask.substr(0, slash + 1)), std::string(mask.substr(slash + 1))};
}

bool wildcardMatch(std::u32string_view pattern, std::u32string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starPattern = std::u32string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starPattern = p++;
      starName = n;
    } else if (starPattern != std::u32string_view::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*')
    ++p;
  return p == pattern.size();
}

struct MatchedEntry {
  std::string name;
  fs::path path;
};

std::vector<MatchedEntry> matchingEntries(std::string_view mask) {
  std::vector<MatchedEntry> entries;
  const auto [folder, pattern] = splitMask(mask);
  if (pattern.empty()) return entries;
  const std::u32string wanted =
      utf8::toCodePoints(upperCaseLatin(pattern == "*.*" ? std::string("*") : pattern));
  std::error_code error;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (wildcardMatch(wanted, utf8::toCodePoints(upperCaseLatin(name)))) {
      entries.push_back({std::move(name), it->path()});
    }
  }
  return entries;
}

std::chrono::seconds lastWriteSecond(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type time = fs::last_write_time(path, error);
  if (error) return std::chrono::seconds(0);
  return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch());
}

}  // namespace

std::string ExeFolder() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return WithTrailingBackslash(exe.parent_path().string());
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string result(trimmed(path));
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string WithoutTrailingDelimiters(std::string_view path) {
  std::string result(trimmed(path));
  while (!result.empty() && (result.back() == '\\' || result.back() == '/'))
    result.pop_back();
  return result;
}

std::vector<std::string> ListFilesByMask(std::string_view mask, bool withFolder, FileListSort sort,
                                         FileListOrder order) {
  std::vector<MatchedEntry> entries = matchingEntries(mask);
  const auto byName = [](const MatchedEntry& a, const MatchedEntry& b) {
    const int compared = compareIgnoringCase(a.name, b.name);
    return compared != 0 ? compared < 0 : a.name < b.name;
  };
  if (sort == FileListSort::ByDate) {
    std::vector<std::pair<std::chrono::seconds, MatchedEntry>> keyed;
    keyed.reserve(entries.size());
    for (MatchedEntry& entry : entries) {
      keyed.emplace_back(lastWriteSecond(entry.path), std::move(entry));
    }
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : byName(a.second, b.second);
    });
    entries.clear();
    for (auto& item : keyed)
      entries.push_back(std::move(item.second));
  } else if (sort == FileListSort::ByName) {
    std::sort(entries.begin(), entries.end(), byName);
  }
  if (order == FileListOrder::Descending) std::reverse(entries.begin(), entries.end());

  const std::string folder = splitMask(mask).first;
  std::vector<std::string> list;
  list.reserve(entries.size());
  for (const MatchedEntry& entry : entries)
    list.push_back(withFolder ? folder + entry.name : entry.name);
  return list;
}

bool AnyFileMatches(std::string_view mask) {
  return !matchingEntries(mask).empty();
}

void DeleteMatchingFiles(std::string_view mask, bool raiseOnError) {
  const std::string folder = splitMask(mask).first;
  for (const MatchedEntry& entry : matchingEntries(mask)) {
    std::error_code error;
    const bool deleted = !fs::is_directory(fs::symlink_status(entry.path, error)) &&
                         fs::remove(entry.path, error) && !error;
    if (!deleted && raiseOnError)
      throw EFiscalDFeException("Erro ao apagar: " + folder + entry.name);
  }
}

bool CopySingleFile(const std::string& source, const std::string& target, bool failIfExists) {
  std::error_code error;
  const fs::copy_options options =
      failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  return fs::copy_file(source, target, options, error) && !error;
}

std::string readFileContent(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throwErrno("cannot open file", path);
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throwErrno("cannot read file", path);
    }
    if (count == 0) break;
    content.append(buffer, static_cast<std::size_t>(count));
  }
  return content;
}

namespace {

std::atomic<unsigned long> durableWrites{0};

// The folder's entry of a renamed file reaches the storage: the rename survives a power cut.
// A file system that cannot flush a folder (EINVAL) keeps its own order of writes.
void syncFolder(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) throwErrno("cannot open folder", folder);
  if (::fsync(directory.get()) != 0 && errno != EINVAL) throwErrno("cannot write folder", folder);
}

void replaceThroughTemporary(
    const fs::path& path,
    const std::function<void(const std::function<void(std::string_view)>&)>& produz, bool durable) {
  std::error_code error;
  // Write through a symbolic link to the file it names, keeping the link.
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(path, error))) target = fs::weakly_canonical(path, error);
  if (error) target = path;

  static std::atomic<unsigned> counter{0};
  fs::path temporary = target;
  temporary += ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);

  FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.get() < 0) throwErrno("cannot create file", temporary);
  try {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) ::fchmod(file.get(), existing.st_mode & 07777);
    produz([&](std::string_view data) { writeAll(file.get(), data, temporary); });
    if (durable && ::fsync(file.get()) != 0) throwErrno("cannot write file", temporary);
    if (!file.close()) throwErrno("cannot write file", temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throwErrno("cannot replace file", target);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (!durable) return;
  syncFolder(target);
  durableWrites.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void replaceFileContent(const fs::path& path, std::string_view data) {
  replaceThroughTemporary(
      path, [data](const auto& escreve) { escreve(data); }, true);
}

void replaceFileContentWith(
    const fs::path& path,
    const std::function<void(const std::function<void(std::string_view)>&)>& produz) {
  replaceThroughTemporary(path, produz, true);
}

void replaceFileContentUnsynced(const fs::path& path, std::string_view data) {
  replaceThroughTemporary(
      path, [data](const auto& escreve) { escreve(data); }, false);
}

unsigned long durableWriteCount() {
  return durableWrites.load(std::memory_order_relaxed);
}

void WriteTextFile(const std::string& fileName, std::string_view data, bool append, bool lineBreak,
                   bool createFolders) {
  if (fileName.empty()) return;
  const fs::path path(fileName);
  std::error_code error;
  const bool exists = fs::exists(path, error);
  if (exists && data.empty()) return;
  if (!exists && createFolders && path.has_parent_path())
    fs::create_directories(path.parent_path());

  std::string content(data);
  if (lineBreak) content += "\r\n";
  if (!append) {
    replaceFileContent(path, content);
    return;
  }
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (file.get() < 0) throwErrno("cannot open file", path);
  writeAll(file.get(), content, path);
  if (!file.close()) throwErrno("cannot write file", path);
}

void WriteTextFileSimple(const std::string& fileName, std::string_view data) {
  WriteTextFile(fileName, data, false, false, false);
}

void AppendLogLine(const std::string& fileName, std::string_view data, bool readable) {
  if (fileName.empty()) return;
  try {
    WriteTextFile(fileName, readable ? ReadableControlChars(data) : std::string(data), true, true,
                  false);
  } catch (const std::exception&) {
    // A log line must never break the operation that writes it.
  }
}

std::string ReadableControlChars(std::string_view bytes) {
  static constexpr std::pair<unsigned char, const char*> kNames[] = {
      {0, "[NUL]"},  {1, "[SOH]"},  {2, "[STX]"}, {3, "[ETX]"}, {5, "[ENQ]"}, {6, "[ACK]"},
      {8, "[BS]"},   {9, "[TAB]"},  {10, "[LF]"}, {12, "[FF]"}, {13, "[CR]"}, {17, "[WAK]"},
      {21, "[NAK]"}, {27, "[ESC]"}, {28, "[FS]"}, {29, "[GS]"},
  };
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126) {
      out += c;
      continue;
    }
    const auto named = std::find_if(std::begin(kNames), std::end(kNames),
                                    [byte](const auto& entry) { return entry.first == byte; });
    if (named != std::end(kNames)) {
      out += named->second;
    } else {
      out += '[' + std::to_string(byte) + ']';
    }
  }
  return out;
}

bool FlushVolume(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  return ::syncfs(file.get()) == 0;
}

bool LoadLibraryFunction(const std::string& libraryName, const std::string& functionName,
                         void*& function) {
  function = nullptr;
  if (libraryName.empty() || functionName.empty()) return false;
  void* library = ::dlopen(libraryName.c_str(), RTLD_NOW);
  if (library == nullptr) return false;
  function = ::dlsym(library, functionName.c_str());
  return function != nullptr;
}

bool UnloadLibrary(const std::string& libraryName) {
  if (libraryName.empty()) return true;
  void* library = ::dlopen(libraryName.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return true;
  ::dlclose(library);  // the reference RTLD_NOLOAD just took
  return ::dlclose(library) == 0;
}

BlockInputFunction LoadBlockInput() {
  return nullptr;
}

void LoadIniFromTextOrFile(std::string_view textOrFile, IniStore& ini) {
  if (!textOrFile.empty() && textOrFile.find('\n') == std::string_view::npos) {
    std::error_code error;
    const fs::path path(textOrFile);
    if (fs::is_regular_file(path, error)) {
      ini.loadText(readFileContent(path));
      return;
    }
  }
  ini.loadText(UnescapeHexSequences(textOrFile));
}

}  // namespace fiscal
