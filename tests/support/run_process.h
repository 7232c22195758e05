#pragma once
// Test helper: runs a real executable with a chosen environment and
// collects its standard output, standard error and exit status.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int status = -1;       // exit status; 128 + signal when a signal ended it
  bool timedOut = false;  // killed after the time allowed
  std::string out;
  std::string err;
  std::chrono::milliseconds elapsed{0};
};

struct ProcessOptions {
  // Variables set (a value) or removed (nullopt) on top of this process's
  // environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string input;  // written to the child's standard input, then closed
  // Descriptors the child starts with closed, e.g. 1 for no standard output.
  std::vector<int> closed;
  // Standard output goes to this file (e.g. /dev/full) instead of `out`.
  std::string outputFile;
  std::chrono::milliseconds limit{std::chrono::seconds(60)};
  // When this process runs as root, the child runs as the user nobody
  // (through setpriv); one that cannot give up root never runs.
  bool withoutRoot = false;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace testing_support
