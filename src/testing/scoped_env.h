#pragma once
// Test helper: sets or removes an environment variable for the life of the
// guard, then puts the earlier value back.

#include <optional>
#include <string>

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

}  // namespace testing_support
