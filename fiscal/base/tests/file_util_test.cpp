/*
 * Exercises the file helpers on real files in temporary folders: path delimiters, whole-file
 * writing and replacing, listing and deleting by mask, copying, logging, library loading and INI
 * input. The write tests check the file's content and also the folder's, so that neither a damaged
 * target nor a leftover temporary file goes unnoticed. Failures are provoked with a process-wide
 * file-size limit, which has to be lifted again before the test goes on. The listing tests share a
 * fixture that builds the same folder anew for each test.
 */
#include "fiscal/base/files/file_util.h"

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Directory iteration has no defined order, so the names are sorted to make them comparable. The
// sort is by byte value, which puts upper case before lower case.
std::vector<std::string> folderContent(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileUtil, FolderDelimiters) {
  // Despite the function's name the delimiter added is a slash, and one already there is not
  // doubled. Blank input stays empty; adding a slash would turn it into the root folder.
  EXPECT_EQ(WithTrailingBackslash("  /var/NFe  "), "/var/NFe/");
  EXPECT_EQ(WithTrailingBackslash("/var/NFe/"), "/var/NFe/");
  EXPECT_EQ(WithTrailingBackslash("   "), "");
  // Both kinds of slash are removed from the end in any mixture, while the one inside the path
  // stays.
  EXPECT_EQ(WithoutTrailingDelimiters(" C:\\x\\/\\ "), "C:\\x");
  EXPECT_EQ(WithoutTrailingDelimiters("/var/x//"), "/var/x");
  EXPECT_EQ(WithoutTrailingDelimiters(""), "");
}

TEST(FileUtil, ExeFolderIsTheTestProgramsFolder) {
  const std::string folder = ExeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // The program name is fixed here and must change along with the name of the test executable.
  EXPECT_TRUE(fs::exists(fs::path(folder) / "fiscal_base_tests"));
}

TEST(FileUtil, WriteTextFileIsByteExact) {
  // Empty data is special: an existing file keeps its content even when it would be replaced, and
  // no line break is added. A missing file is still created. The binary case gives its length
  // explicitly because a zero byte would otherwise end the literal.
  const struct {
    const char* name;
    const char* before;  // nullptr: no file yet
    std::string data;
    bool append;
    bool lineBreak;
    std::string after;
  } cases[] = {
      {"new file", nullptr, "<a>ção</a>", false, false, "<a>ção</a>"},
      {"replaces", "old content", "new", false, false, "new"},
      {"line break", nullptr, "x", false, true, "x\r\n"},
      {"appends", "one\r\n", "two", true, true, "one\r\ntwo\r\n"},
      {"append creates a missing file", nullptr, "x", true, false, "x"},
      {"empty data keeps an existing file", "kept", "", false, true, "kept"},
      {"empty data on append keeps it too", "kept", "", true, true, "kept"},
      {"empty data creates an empty file", nullptr, "", false, false, ""},
      {"empty data with line break", nullptr, "", false, true, "\r\n"},
      {"binary bytes", nullptr, std::string("\0\xFF\xEF\xBB\xBF", 5), false, false,
       std::string("\0\xFF\xEF\xBB\xBF", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so the check of the folder's content sees just the files of
    // that case.
    TempDir dir;
    const fs::path file = dir / "nota.xml";
    if (c.before != nullptr) writeFile(file, c.before);
    WriteTextFile(file.string(), c.data, c.append, c.lineBreak, false);
    EXPECT_EQ(readFile(file), c.after);
    EXPECT_THAT(folderContent(dir.path()), ElementsAre("nota.xml"));  // no temporary left
  }
}

TEST(FileUtil, WriteTextFileCreatesFoldersOnlyWhenAsked) {
  TempDir dir;
  const std::string file = (dir / "a/b/c/nota.xml").string();
  // The last argument asks for missing folders to be created. Without it the write throws; with it
  // all three levels appear.
  EXPECT_THROW(WriteTextFile(file, "x", false, false, false), fs::filesystem_error);
  WriteTextFile(file, "x", false, false, true);
  EXPECT_EQ(readFile(file), "x");
  // An empty file name is ignored without an exception.
  WriteTextFileSimple("", "nothing happens");
}

TEST(FileUtil, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const fs::path file = dir / "nota.xml";
  const std::string old(4096, 'o');
  writeFile(file, old);

  // A file-size limit makes the write fail part-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // Only the soft limit is lowered, because a lowered hard limit could not be raised again without
  // privileges. With SIGXFSZ ignored, passing 1024 bytes makes the write fail with an error
  // instead of ending the process.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // EXPECT is used because a failed ASSERT would leave the test here, with the limit still in
  // force for later tests.
  EXPECT_THROW(WriteTextFile(file.string(), std::string(8192, 'n'), false, false, false),
               fs::filesystem_error);
  // The limit must go back before more files are written, since it applies to the whole process.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);

  // All 4096 old bytes survive, which they could not if the target were truncated before the new
  // content was complete.
  EXPECT_EQ(readFile(file), old);
  EXPECT_THAT(folderContent(dir.path()), ElementsAre("nota.xml"));
}

// Both ways of replacing a file leave the new content alone under its name, and a write that
// fails part-way leaves the old content; only the durable one counts as a durable write.
TEST(FileUtil, ReplacingAFileDurablyOrNot) {
  // The two functions share one signature, so a table of pointers runs both through the same
  // steps; only the expected number of durable writes differs.
  const struct {
    const char* name;
    void (*replace)(const fs::path&, std::string_view);
    unsigned long durableWrites;
  } ways[] = {{"durable", replaceFileContent, 1}, {"unsynced", replaceFileContentUnsynced, 0}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const fs::path file = dir / "nota.xml";
    writeFile(file, "old");
    // Earlier writes in the same process may already be counted, so the test compares the
    // difference.
    const unsigned long before = durableWriteCount();
    way.replace(file, "new");
    EXPECT_EQ(durableWriteCount() - before, way.durableWrites);
    EXPECT_EQ(readFile(file), "new");

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(way.replace(file, std::string(8192, 'n')), fs::filesystem_error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    // The content to survive is now that of the successful replacement above, no longer the first
    // one.
    EXPECT_EQ(readFile(file), "new");
    EXPECT_THAT(folderContent(dir.path()), ElementsAre("nota.xml"));
  }
}

// Builds a folder whose entries differ in letter case, extension and time, with one subfolder
// named like a file. GoogleTest creates a new fixture object for each test, so deletions in one
// test do not reach the others.
class FileListing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The minutes are offsets from a moment one day ago. By time the order is d.txt, sub.xml,
    // A.xml, ab.xml, and then b.xml and c.XML together, the tie that the date sort must break by
    // name.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    const struct {
      const char* name;
      int minutes;
    } files[] = {{"b.xml", 30}, {"A.xml", 10}, {"c.XML", 30}, {"d.txt", 0}, {"ab.xml", 20}};
    for (const auto& f : files) {
      writeFile(dir_ / f.name, f.name);
      // The time is set after writing, because writing stamps the file with the current time.
      fs::last_write_time(dir_ / f.name, base + std::chrono::minutes(f.minutes));
    }
    fs::create_directory(dir_ / "sub.xml");
    fs::last_write_time(dir_ / "sub.xml", base + std::chrono::minutes(5));
  }
  std::string mask(const std::string& pattern) const { return (dir_ / pattern).string(); }

  TempDir dir_;
};

TEST_F(FileListing, ListsByMaskInTheRequestedOrder) {
  // Masks ignore letter case, so *.xml finds c.XML and D.TXT finds d.txt, and folders are listed
  // like files. Descending order reverses the tie as well: c.XML comes before b.xml although their
  // times are equal.
  const struct {
    const char* name;
    const char* pattern;
    FileListSort sort;
    FileListOrder order;
    std::vector<std::string> expected;
  } cases[] = {
      {"by name, case ignored",
       "*.xml",
       FileListSort::ByName,
       FileListOrder::Ascending,
       {"A.xml", "ab.xml", "b.xml", "c.XML", "sub.xml"}},
      {"by name descending",
       "*.xml",
       FileListSort::ByName,
       FileListOrder::Descending,
       {"sub.xml", "c.XML", "b.xml", "ab.xml", "A.xml"}},
      {"by date, same time by name",
       "*.xml",
       FileListSort::ByDate,
       FileListOrder::Ascending,
       {"sub.xml", "A.xml", "ab.xml", "b.xml", "c.XML"}},
      {"newest first",
       "*.xml",
       FileListSort::ByDate,
       FileListOrder::Descending,
       {"c.XML", "b.xml", "ab.xml", "A.xml", "sub.xml"}},
      {"question mark is one character",
       "?.xml",
       FileListSort::ByName,
       FileListOrder::Ascending,
       {"A.xml", "b.xml", "c.XML"}},
      {"star dot star is everything",
       "*.*",
       FileListSort::ByName,
       FileListOrder::Ascending,
       {"A.xml", "ab.xml", "b.xml", "c.XML", "d.txt", "sub.xml"}},
      {"exact name", "D.TXT", FileListSort::ByName, FileListOrder::Ascending, {"d.txt"}},
      {"no match", "*.pdf", FileListSort::ByName, FileListOrder::Ascending, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With false as the second argument the names come back without their folder.
    EXPECT_EQ(ListFilesByMask(mask(c.pattern), false, c.sort, c.order), c.expected);
  }
}

TEST_F(FileListing, UnsortedListAndFolderPrefix) {
  std::vector<std::string> unsorted =
      ListFilesByMask(mask("a*"), false, FileListSort::None, FileListOrder::Ascending);
  // No order is requested from the function, so the test sorts the result itself.
  std::sort(unsorted.begin(), unsorted.end());
  EXPECT_THAT(unsorted, ElementsAre("A.xml", "ab.xml"));
  // True puts the folder in front of each name, which makes the result equal to the full path that
  // mask builds.
  EXPECT_THAT(ListFilesByMask(mask("d*"), true), ElementsAre(mask("d.txt")));
  // A missing folder gives an empty list, not an exception.
  EXPECT_TRUE(ListFilesByMask((dir_ / "missing/*").string()).empty());
  EXPECT_TRUE(AnyFileMatches(mask("*.TXT")));
  EXPECT_TRUE(AnyFileMatches(mask("sub.*")));  // folders count
  EXPECT_FALSE(AnyFileMatches(mask("*.pdf")));
}

TEST_F(FileListing, DeletesMatchingFiles) {
  // The question mark stands for exactly one character, so A.xml, b.xml and c.XML go while ab.xml
  // and sub.xml stay.
  DeleteMatchingFiles(mask("?.xml"), true);
  EXPECT_THAT(folderContent(dir_.path()), ElementsAre("ab.xml", "d.txt", "sub.xml"));

  // With false, an entry that cannot be deleted does not stop the call: ab.xml is gone afterwards
  // and the folder remains.
  DeleteMatchingFiles(mask("*.xml"), false);  // the folder fails silently
  EXPECT_THAT(folderContent(dir_.path()), ElementsAre("d.txt", "sub.xml"));

  // With true the same failure is raised as an exception, and its message must match in full,
  // including the path.
  EXPECT_THAT([&] { DeleteMatchingFiles(mask("s*"), true); },
              ::testing::ThrowsMessage<EFiscalDFeException>(
                  ::testing::StrEq("Erro ao apagar: " + mask("sub.xml"))));
}

TEST(FileUtil, CopySingleFileHonoursFailIfExists) {
  TempDir dir;
  writeFile(dir / "a", "source");
  writeFile(dir / "b", "target");
  const std::string a = (dir / "a").string();
  const std::string b = (dir / "b").string();
  // With the last argument true an existing target makes the copy return false and keeps its
  // content; with false it is overwritten.
  EXPECT_FALSE(CopySingleFile(a, b, true));
  EXPECT_EQ(readFile(dir / "b"), "target");
  EXPECT_TRUE(CopySingleFile(a, b, false));
  EXPECT_EQ(readFile(dir / "b"), "source");
  // A missing source is reported by the return value as well, not by an exception.
  EXPECT_FALSE(CopySingleFile((dir / "missing").string(), b, false));
}

TEST(FileUtil, ReadableControlChars) {
  // Control characters with a common name are shown by it and others by their decimal code, as are
  // bytes above 127, while blanks and printable ASCII pass through. The conversion works byte by
  // byte, so ç appears as its two UTF-8 bytes 195 and 167. The first literal is split so that A is
  // not read as part of the hex escape.
  const struct {
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"\x02"
       "A\x03",
       "[STX]A[ETX]"},
      {std::string("\0\x04\x7F\xC8~ ", 6), "[NUL][4][127][200]~ "},
      {"\r\n\t\x1B\x1D", "[CR][LF][TAB][ESC][GS]"},
      {"ç", "[195][167]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ReadableControlChars(c.bytes), c.expected);
  }
}

TEST(FileUtil, AppendLogLineAppendsAndSwallowsErrors) {
  TempDir dir;
  const std::string log = (dir / "log.txt").string();
  AppendLogLine(log, "first", false);
  // True passes the line through the readable form of control characters. Each line ends with CR
  // LF in either case.
  AppendLogLine(log, "\x02ok\x03", true);
  EXPECT_EQ(readFile(log), "first\r\n[STX]ok[ETX]\r\n");
  // The line is lost without an exception, and the missing folder is not created for it.
  AppendLogLine((dir / "missing/log.txt").string(), "lost", false);
  AppendLogLine("", "nothing", false);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(FileUtil, PlatformStandIns) {
  TempDir dir;
  // An existing folder is enough for success; a missing one returns false.
  EXPECT_TRUE(FlushVolume(dir.path().string()));
  EXPECT_FALSE(FlushVolume((dir / "missing").string()));

  // The pointer starts out non-null so that the later check for null proves that a failed lookup
  // clears it.
  void* function = &dir;
  EXPECT_TRUE(LoadLibraryFunction("libz.so.1", "zlibVersion", function));
  EXPECT_NE(function, nullptr);
  EXPECT_FALSE(LoadLibraryFunction("libz.so.1", "noSuchFunction", function));
  EXPECT_EQ(function, nullptr);
  EXPECT_FALSE(LoadLibraryFunction("libnothing-here.so", "f", function));
  // Unloading reports success even for a library that was never loaded, and for an empty name.
  EXPECT_TRUE(UnloadLibrary("libnothing-here.so"));
  EXPECT_TRUE(UnloadLibrary(""));
  EXPECT_EQ(LoadBlockInput(), nullptr);
}

TEST(FileUtil, LoadIniFromTextOrFile) {
  TempDir dir;
  const std::string file = (dir / "nota.ini").string();
  writeFile(file, "[Identificacao]\r\nnatOp=Venda\\x3Dx\r\n");  // a file is not unescaped
  // The argument is opened as a file only if it names an existing regular file, without wildcard
  // or line feed; otherwise it is itself the INI text. A path read as text holds no section.
  // Escapes are decoded in text only: \x3D becomes = and \x41 becomes A, giving a=bA.
  const struct {
    const char* name;
    std::string argument;
    const char* section;  // the first section, "" for none
    const char* value;    // its natOp
  } cases[] = {
      {"an existing file", file, "Identificacao", "Venda\\x3Dx"},
      {"a missing file is one line of text", (dir / "outra.ini").string(), "", ""},
      {"a wildcard is no file name", (dir / "*.ini").string(), "", ""},
      {"a folder is no file", dir.path().string(), "", ""},
      {"text with a line feed", "[Emitente]\nnatOp=a\\x3Db\\x41\n", "Emitente", "a=bA"},
      {"a file name after a line feed is text", "\n" + file, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The store starts with a section of its own to show that loading replaces the content, even
    // when the new text has no section.
    IniStore ini = IniStore::fromText("[Old]\nx=1\n");
    LoadIniFromTextOrFile(c.argument, ini);
    const std::vector<std::string> sections = ini.sections();
    EXPECT_EQ(sections.empty() ? "" : sections.front(), c.section);
    // The key is asked for in capitals although it is written natOp, so the lookup has to ignore
    // letter case. Without a section the empty default comes back.
    EXPECT_EQ(ini.readString(c.section, "NATOP", ""), c.value);
    EXPECT_FALSE(ini.sectionExists("Old"));
  }
}

}  // namespace
}  // namespace fiscal
