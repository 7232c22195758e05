#pragma once
// Puts the colour decision in a known state for a test and restores the
// module state afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "terminal/color.h"

namespace terminal {

class ColorState : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* e = std::getenv("CORVALA_COLOR")) savedEnv_ = e;
    savedOs_ = OsSupportsColors;
    savedTerminal_ = TerminalSupportsColors;
    savedUser_ = UserAskedForColors;
  }
  void TearDown() override {
    setColorEnv(savedEnv_);
    OsSupportsColors = savedOs_;
    TerminalSupportsColors = savedTerminal_;
    UserAskedForColors = savedUser_;
    ApplyColorDecision();
  }

  static void setColorEnv(const std::optional<std::string>& value) {
    if (value) ::setenv("CORVALA_COLOR", value->c_str(), 1);
    else ::unsetenv("CORVALA_COLOR");
  }
  // Decides through the environment, as a user would.
  static void useColors(bool on) {
    setColorEnv(on ? "true" : "false");
    InitColorSupport();
  }

 private:
  std::optional<std::string> savedEnv_;
  bool savedOs_ = false;
  bool savedTerminal_ = false;
  std::string savedUser_;
};

}  // namespace terminal
