#pragma once
// Puts the colour decision in a known state for a test and restores the
// module state afterwards.

#include <gtest/gtest.h>

#include <string>

#include "terminal/color.h"

namespace terminal {

class ColorState : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHost_ = HostAskedForColors;
    savedOs_ = OsSupportsColors;
    savedTerminal_ = TerminalSupportsColors;
    savedUser_ = UserAskedForColors;
  }
  void TearDown() override {
    HostAskedForColors = savedHost_;
    OsSupportsColors = savedOs_;
    TerminalSupportsColors = savedTerminal_;
    UserAskedForColors = savedUser_;
    ApplyColorDecision();
  }

  // Decides through the host's setting, as a user would.
  static void useColors(bool on) { InitColorSupport(on ? "true" : "false"); }

 private:
  std::string savedHost_;
  bool savedOs_ = false;
  bool savedTerminal_ = false;
  std::string savedUser_;
};

}  // namespace terminal
