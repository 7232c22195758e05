/*
 * Checks the colour switch and the exact bytes of the coloured texts. The fixture sets CF_COLOR
 * and runs InitColors again for each case, because the switch is shared by the whole process and
 * would otherwise carry over between tests.
 */
#include "render/cf_colors.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "render/cf_colors_test_support.h"

namespace render::cf {
namespace {

using CfColors = CfColorState;

TEST_F(CfColors, OnColourEachRoleBold) {
  useColors(true);
  EXPECT_TRUE(ColorsEnabled());
  EXPECT_EQ(BoldRed("failed"), "\x1B[1;31mfailed\x1B[0m");
  EXPECT_EQ(BoldGreen("complete"), "\x1B[1;32mcomplete\x1B[0m");
  EXPECT_EQ(BoldMagenta("paused"), "\x1B[1;35mpaused\x1B[0m");
  EXPECT_EQ(BoldCyan("app"), "\x1B[1;36mapp\x1B[0m");
  EXPECT_EQ(BoldCyan(""), "\x1B[1;36m\x1B[0m");
}

TEST_F(CfColors, OffLeavesTextAlone) {
  useColors(false);
  EXPECT_FALSE(ColorsEnabled());
  EXPECT_EQ(BoldRed("failed"), "failed");
  EXPECT_EQ(BoldGreen("complete"), "complete");
  EXPECT_EQ(BoldMagenta("100%"), "100%");
  EXPECT_EQ(BoldCyan("app"), "app");
}

TEST_F(CfColors, OtherValuesFollowTheConsole) {
  // Computed with the same two calls as InitColors uses, so the test holds both in a terminal and
  // with output redirected.
  const bool console = platform::isTerminal(1) && platform::osSupportsColors();
  for (const char* value : {"", "TRUE", "False", "1", "yes"}) {
    decideWith(value);
    EXPECT_EQ(ColorsEnabled(), console) << value;
  }
  decideWith(std::nullopt);
  EXPECT_EQ(ColorsEnabled(), console);
}

TEST_F(CfColors, DecidedOnceUntilTheNextInit) {
  useColors(true);
  // Changes the variable without deciding again, so the colours must stay on until InitColors runs
  // below.
  platform::setEnv("CF_COLOR", "false");
  EXPECT_TRUE(ColorsEnabled());
  // green() builds the coloured form regardless of the switch, so equality proves that colour is
  // still on.
  EXPECT_EQ(BoldGreen("ok"), green("ok"));
  InitColors();
  EXPECT_FALSE(ColorsEnabled());
}

}  // namespace
}  // namespace render::cf
