#pragma once
// Test helper: a fresh directory under the system's temporary directory,
// removed with everything in it when the guard is dropped.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    auto made = platform::makeTemporaryDirectory("sorvane-test-");
    if (!made) std::abort();
    path_ = *made;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Writes a file below the directory, creating its parents.
  std::string write(const std::string& relative, const std::string& content) const {
    auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
