/*
 * Picks the file to run for a program name; one environment variable, read again on each call,
 * switches paths and separators between the two builds.
 */
#include "product.h"

#include <algorithm>

#include "platform/platform.h"

namespace testing_support {
namespace {

std::string windowsBin() { return platform::getEnv("SORVANE_TEST_WINDOWS_BIN"); }

}  // namespace

bool testingWindowsBuild() { return !windowsBin().empty(); }

std::string productPath(std::string_view name) {
  // The ".exe" ending is also what makes runProcess choose Wine, so it must stay.
  if (testingWindowsBuild()) return windowsBin() + "/" + std::string(name) + ".exe";
  return std::string(SORVANE_BIN_DIR) + "/" + std::string(name);
}

std::string testProgramPath(std::string_view name) {
  if (testingWindowsBuild()) return windowsBin() + "/../tests/" + std::string(name) + ".exe";
  return std::string(SORVANE_TEST_BIN_DIR) + "/" + std::string(name);
}

std::string asProductWritesIt(std::string path) {
  if (testingWindowsBuild()) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

}  // namespace testing_support
