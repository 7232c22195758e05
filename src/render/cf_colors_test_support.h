#pragma once
// Puts the Cloud Foundry colour switch in a known state for a test and
// decides again from the real environment afterwards.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "render/cf_colors.h"
#include "testing/scoped_env.h"

namespace render::cf {

class CfColorState : public ::testing::Test {
 protected:
  void TearDown() override {
    env_.reset();
    InitColors();
  }

  // Decides with CF_COLOR set to `value`, or unset.
  void decideWith(std::optional<std::string> value) {
    env_.reset();
    env_.emplace("CF_COLOR", std::move(value));
    InitColors();
  }
  void useColors(bool on) { decideWith(on ? "true" : "false"); }

  static std::string bold(int code, std::string_view text) {
    return "\x1B[1;" + std::to_string(code) + "m" + std::string(text) + "\x1B[0m";
  }
  static std::string red(std::string_view text) { return bold(31, text); }
  static std::string green(std::string_view text) { return bold(32, text); }
  static std::string magenta(std::string_view text) { return bold(35, text); }
  static std::string cyan(std::string_view text) { return bold(36, text); }

 private:
  std::optional<testing_support::ScopedEnv> env_;
};

}  // namespace render::cf
