/*
 * Compares a writer's output with a stored file, or rewrites that file when the environment asks
 * for it. XML passes through the external xmllint: indented when stored, canonicalised on both
 * sides when compared, so indentation does not decide the result. Problems are reported as
 * GoogleTest failures, so the calls belong inside a running test.
 */
#include "testsupport/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace testsupport {

bool updatingGoldens() {
  const char* update = std::getenv("EMISSOR_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

std::string canonicalXml(const std::string& xml) {
  const auto result = runCommand({"xmllint", "--noblanks", "--c14n", "-"}, xml);
  // Not fatal: the test is marked failed, but the caller goes on with whatever xmllint wrote.
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  return result.output;
}

std::string formattedXml(const std::string& xml) {
  const auto result = runCommand({"xmllint", "--format", "-"}, xml);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  return result.output;
}

bool requireProgram(const std::string& program) {
  if (haveProgram(program)) return true;
  ADD_FAILURE() << program << " is not installed (./test.sh installs it)";
  return false;
}

void expectGolden(const std::filesystem::path& golden, const std::string& actual, GoldenMode mode) {
  if (updatingGoldens()) {
    writeFile(golden, mode == GoldenMode::CanonicalXml ? formattedXml(actual) : actual);
    GTEST_SKIP() << "golden file rewritten: " << golden;
  }
  if (mode == GoldenMode::CanonicalXml) {
    EXPECT_EQ(canonicalXml(actual), canonicalXml(readFile(golden))) << "golden " << golden;
  } else {
    EXPECT_EQ(actual, readFile(golden)) << "golden " << golden;
  }
}

}  // namespace testsupport
