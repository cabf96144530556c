#pragma once
// Golden files: the expected output of a writer kept under tests/data and compared with what the
// code writes now. With EMISSOR_UPDATE_GOLDEN=1 the golden is rewritten from the current output
// instead (review the diff before committing it). The oracle tools are installed by ./test.sh: a
// missing tool fails the test, it never skips it.

#include <filesystem>
#include <string>

namespace testsupport {

enum class GoldenMode {
  Exact,         // byte for byte
  CanonicalXml,  // both sides canonicalised by xmllint (--noblanks --c14n); written formatted
};

// True when EMISSOR_UPDATE_GOLDEN is "1".
bool updatingGoldens();

// Compares `actual` with the golden file `golden` in `mode`, or rewrites the golden when updating
// (then the test is skipped with the path, so a rewrite never passes silently as a check).
void expectGolden(const std::filesystem::path& golden, const std::string& actual,
                  GoldenMode mode = GoldenMode::Exact);

// The canonical form of `xml` (xmllint --noblanks --c14n); a failure of the tool fails the test.
std::string canonicalXml(const std::string& xml);
// `xml` indented by xmllint --format.
std::string formattedXml(const std::string& xml);

// Fails the current test when `program` is not on PATH; true when it is.
bool requireProgram(const std::string& program);

}  // namespace testsupport
