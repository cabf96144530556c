#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/data/database.h"
#include "app/tests/database_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace {

// The page cache of an embedded attachment to `database` made with the configuration root
// `root`, as the engine reports it; the engine runs in isql-fb, a process of its own, since it
// reads its configuration once.
std::string pageBuffers(const std::filesystem::path& root, const std::filesystem::path& database,
                        const std::filesystem::path& state) {
  const testsupport::CommandResult result = testsupport::runCommand(
      {"env", "FIREBIRD=" + root.string(), "FIREBIRD_LOCK=" + (state / "lock").string(),
       "FIREBIRD_TMP=" + (state / "tmp").string(), "isql-fb", "-q", "-user", "SYSDBA",
       database.string()},
      "set heading off;\nselect mon$page_buffers from mon$database;\n",
      testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  const std::size_t start = result.output.find_first_not_of(" \n");
  const std::size_t end = result.output.find_last_not_of(" \n");
  return start == std::string::npos ? std::string() : result.output.substr(start, end - start + 1);
}

// The bounded root keeps the folder's own settings (the window's shared server mode) and gives
// the engine the bounded page cache, whatever cache the folder's firebird.conf asks for.
TEST(BoundedEngineRoot, GivesTheBoundedCacheAndKeepsTheFolderSettings) {
  const struct {
    const char* name;
    const char* folderConf;  // nullptr: the folder has none, the engine's own settings apply
    const char* kept;
  } cases[] = {
      {"the program's", "", "ServerMode = SuperClassic"},
      {"names in another case",
       "servermode=SuperClassic\ndefaultdbcachepages=4096\n"
       "  TempCacheLimit = 1G\n",
       "servermode=SuperClassic"},
      {"none", nullptr, ""},
  };
  const app::EngineMemory memory{256, 16};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::TempDir folder;
    const testsupport::TempDir state;
    if (c.folderConf != nullptr) {
      testsupport::writeFile(folder / "firebird.conf",
                             *c.folderConf == '\0' ? std::string(app::firebirdConfDoPrograma())
                                                   : std::string(c.folderConf));
    }
    const std::filesystem::path root = app::boundedEngineRoot(state.path(), folder.path(), memory);
    EXPECT_NE(root, state / "raiz");  // the window's root is left to the window
    const std::string conf = testsupport::readFile(root / "firebird.conf");
    EXPECT_THAT(conf, testing::HasSubstr(c.kept));
    EXPECT_THAT(conf, testing::HasSubstr("TempCacheLimit = 16M\n"));
    EXPECT_THAT(conf, testing::Not(testing::HasSubstr("1G")));
    std::filesystem::copy_file(apptest::templateDatabase(), folder / "DADOS.FDB");
    EXPECT_EQ(pageBuffers(root, folder / "DADOS.FDB", state.path()), "256");
  }
}

// Two processes that bound the engine differently never write each other's configuration.
TEST(BoundedEngineRoot, IsOneForEachSettings) {
  const testsupport::TempDir folder;
  const testsupport::TempDir state;
  const auto root = [&](app::EngineMemory memory) {
    return app::boundedEngineRoot(state.path(), folder.path(), memory);
  };
  EXPECT_EQ(root({256, 16}), root({256, 16}));
  EXPECT_NE(root({256, 16}), root({512, 16}));
  EXPECT_NE(root({256, 16}), root({256, 32}));
  testsupport::writeFile(folder / "firebird.conf", std::string(app::firebirdConfDoPrograma()));
  EXPECT_NE(root({256, 16}), app::boundedEngineRoot(state.path(), state.path(), {256, 16}));
}

}  // namespace
