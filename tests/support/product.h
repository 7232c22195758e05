#pragma once
// Test helper: the executables under test. They are the Linux build's, or,
// when SORVANE_TEST_WINDOWS_BIN names the bin directory of the Windows
// build, the Windows build's, which runProcess starts under Wine. The
// simulator and the test servers stay on Linux either way.

#include <string>
#include <string_view>

namespace testing_support {

// The path of a program of the build: "sorvane", "corvala".
std::string productPath(std::string_view name);
// The path of a program built for the tests: "dispatch-test-plugin".
std::string testProgramPath(std::string_view name);
// Whether the programs under test are the Windows build's.
bool testingWindowsBuild();
// A path as the program under test writes it: with "\" for Windows.
std::string asProductWritesIt(std::string path);

}  // namespace testing_support
