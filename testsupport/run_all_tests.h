#pragma once
// The end of every test main: the locale taken from the environment (a locale that is not
// generated here leaves the classic one), the C libraries set up for the whole run, then
// GoogleTest's own arguments read and every test run. Answers RUN_ALL_TESTS().

namespace testsupport {

int runAllTests(int argc, char** argv);

}  // namespace testsupport
