#pragma once
// File and process helpers of the fiscal core: folder paths, listing and deleting by a mask,
// writing byte strings to files, log lines, and loading INI text given as text or as a file name.
// Paths are UTF-8 texts with "/" as the folder delimiter; data are written byte for byte.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

class IniStore;

// The running program's folder with a trailing "/".
std::string ExeFolder();

// Trimmed; "/" appended when the result is not empty and does not end with "/".
std::string WithTrailingBackslash(std::string_view path);
// Trimmed; then every trailing "\" and "/" removed.
std::string WithoutTrailingDelimiters(std::string_view path);

enum class FileListSort {
  None = 0,    // the order the file system lists them
  ByDate = 1,  // last-write time to the second, then name ignoring case
  ByName = 2,  // name ignoring case
};
enum class FileListOrder { Ascending = 1, Descending = 2 };

// Entries (files and folders) whose name matches the mask's last part ("*" any run of
// characters, "?" one character, case ignored; "*.*" matches every name), each as the mask's
// folder + name with `withFolder`, else the name alone. Never throws: no match gives an empty list.
std::vector<std::string> ListFilesByMask(std::string_view mask, bool withFolder = false,
                                         FileListSort sort = FileListSort::ByName,
                                         FileListOrder order = FileListOrder::Ascending);
bool AnyFileMatches(std::string_view mask);

// Deletes every matching entry. A failure (a folder counts as one) raises EFiscalDFeException
// "Erro ao apagar: " + path when `raiseOnError` is set, leaving earlier deletions done; without
// the flag failures are ignored.
void DeleteMatchingFiles(std::string_view mask, bool raiseOnError);

// Copies one file; with `failIfExists` an existing target makes it fail. Answers the success.
bool CopySingleFile(const std::string& source, const std::string& target, bool failIfExists);

// Writes `data` to the file, then CR LF with `lineBreak`. An empty file name does nothing; an
// existing file with empty data is left unchanged. With `createFolders` a missing folder is
// created with its parents. Without `append` the data go to a temporary file in the same folder
// that is renamed over the target, so a failed write leaves the old file whole; `append` writes
// in place (creating a missing file). Throws std::filesystem::filesystem_error on failure.
void WriteTextFile(const std::string& fileName, std::string_view data, bool append, bool lineBreak,
                   bool createFolders);
void WriteTextFileSimple(const std::string& fileName, std::string_view data);

// Replaces the file's whole content through a temporary file renamed over it (also with empty
// data), durably: the data reach the storage before the rename and the folder after it, so a
// power cut leaves the old file or the new one whole. Throws std::filesystem::filesystem_error on
// failure; the old file is then untouched, unless only the folder's flush failed.
void replaceFileContent(const std::filesystem::path& path, std::string_view data);
// The same without waiting for the storage, for copies nothing depends on (exchange logs): a
// crash may lose the new content, never leaves a part of it under the name.
void replaceFileContentUnsynced(const std::filesystem::path& path, std::string_view data);
// How many durable replacements (replaceFileContent) this process has made; tests count a
// routine's durable writes with it.
unsigned long durableWriteCount();
// The file's bytes. Throws std::filesystem::filesystem_error when it cannot be read.
std::string readFileContent(const std::filesystem::path& path);

// Appends `data` and CR LF to the file (made readable by ReadableControlChars when `readable` is
// set). Nothing for an empty file name; every error is swallowed.
void AppendLogLine(const std::string& fileName, std::string_view data, bool readable);

// Control bytes as names ("[STX]", "[LF]"...), 32..126 as they are, other bytes as "[" + decimal
// value + "]".
std::string ReadableControlChars(std::string_view bytes);

// Flushes the file system that holds `path` (a file, folder or device) to the storage. Answers
// whether it succeeded.
bool FlushVolume(const std::string& path);

// Loads the shared library (by name or path) and looks up the function; `function` is null and
// the answer false when either step fails. The library stays loaded.
bool LoadLibraryFunction(const std::string& libraryName, const std::string& functionName,
                         void*& function);
// Frees one load of the library when it is loaded and answers whether that succeeded; true when
// it is not loaded or the name is empty.
bool UnloadLibrary(const std::string& libraryName);

// The system's input-blocking function. This platform has none: always null.
using BlockInputFunction = int (*)(int block);
BlockInputFunction LoadBlockInput();

// Fills `ini`, replacing its content: from the file when `textOrFile` holds no LF and is the
// exact path of an existing regular file (no wildcards); otherwise from the text itself after
// UnescapeHexSequences ("\x3D" becomes "="). Throws filesystem_error when the file cannot be read.
void LoadIniFromTextOrFile(std::string_view textOrFile, IniStore& ini);

}  // namespace fiscal
