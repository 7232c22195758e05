#pragma once
// Test helper: sets or removes an environment variable for the life of the
// guard, then puts the earlier value back.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (platform::hasEnv(name_)) old_ = platform::getEnv(name_);
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) const {
    if (value) platform::setEnv(name_, *value);
    else platform::unsetEnv(name_);
  }

  std::string name_;
  std::optional<std::string> old_;
};

// Makes `dir` the home directory platform::userHomeDir() reports: HOME on
// POSIX systems; USERPROFILE on Windows, where HOMEDRIVE and HOMEPATH,
// which come first, are removed.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& dir) {
#ifdef _WIN32
    set("HOMEDRIVE", std::nullopt);
    set("HOMEPATH", std::nullopt);
    set("USERPROFILE", dir);
#else
    set("HOME", dir);
#endif
  }

 private:
  void set(std::string name, std::optional<std::string> value) {
    kept_.push_back(std::make_unique<ScopedEnv>(std::move(name), std::move(value)));
  }
  std::vector<std::unique_ptr<ScopedEnv>> kept_;
};

}  // namespace testing_support
