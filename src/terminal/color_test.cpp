/*
 * Checks the colour decision, the colour scheme and the removal of sequences. Tests of the
 * decision write the module's globals directly and ask ColorsEnabled, or go through
 * ApplyColorDecision or InitColorSupport where the coloured text or the console facts matter. The
 * fixture ColorState, used under two alias names, saves the globals before a test and puts them
 * back afterwards, so a test may overwrite them freely.
 */
#include "terminal/color.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include "terminal/color_test_support.h"

namespace terminal {
namespace {

using ColorDecision = ColorState;

struct DecisionCase {
  // No value stands for an unset host setting. The loop turns it into an empty string, so it
  // decides just like ""; the difference shows only in the trace text.
  std::optional<std::string> env;
  std::string user;
  bool terminal;
  bool os;
  bool expected;
};

TEST_F(ColorDecision, FollowsHostUserAndConsole) {
  const DecisionCase cases[] = {
      {std::nullopt, "", false, true, false},
      {std::nullopt, "", true, true, true},
      {std::nullopt, "", true, false, false},  // a console without colour sequences
      {"", "", true, true, true},
      {"true", "", false, false, true},
      {"false", "", true, true, false},
      {"True", "", true, true, true},  // neither value: the console decides
      {"True", "", false, true, false},
      {"TRUE", "", false, false, false},
      {"1", "", false, true, false},
      {std::nullopt, "true", false, false, true},
      {std::nullopt, "false", true, true, false},
      {std::nullopt, "True", true, true, true},
      {"true", "false", false, false, true},
      {"false", "true", true, true, false},
      {"True", "false", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("env=" + c.env.value_or("<unset>") + " user=" + c.user +
                 " terminal=" + std::to_string(c.terminal) + " os=" + std::to_string(c.os));
    HostAskedForColors = c.env.value_or("");
    UserAskedForColors = c.user;
    TerminalSupportsColors = c.terminal;
    OsSupportsColors = c.os;
    // ColorsEnabled reads the globals at the call, so ApplyColorDecision is not needed between
    // cases.
    EXPECT_EQ(ColorsEnabled(), c.expected);
  }
}

TEST_F(ColorDecision, IsTakenOnceUntilAppliedAgain) {
  useColors(true);
  HostAskedForColors = "false";
  // The host's setting already says "false", but the function installed by useColors(true) stays
  // in place until the next ApplyColorDecision.
  EXPECT_EQ(SuccessColor("OK"), "\x1B[1;32mOK\x1B[0m");
  ApplyColorDecision();
  EXPECT_EQ(SuccessColor("OK"), "OK");
}

TEST_F(ColorDecision, ConsoleWithoutColourSupportAndNoPreferenceLeavesTextPlain) {
  HostAskedForColors = "";
  UserAskedForColors = "";
  TerminalSupportsColors = true;
  OsSupportsColors = false;
  ApplyColorDecision();
  EXPECT_EQ(SuccessColor("OK"), "OK");
  // [1m without an ESC byte in front is ordinary text.
  EXPECT_EQ(Decolorize("plain [1m text"), "plain [1m text");
}

TEST_F(ColorDecision, InitReadsTheConsoleFacts) {
  // Starting from false, a true after the call outside Windows can only have come from
  // InitColorSupport.
  OsSupportsColors = false;
  TerminalSupportsColors = true;
  InitColorSupport("false");
  EXPECT_EQ(HostAskedForColors, "false");
  EXPECT_EQ(OsSupportsColors, platform::osSupportsColors());
#ifdef _WIN32
  EXPECT_FALSE(OsSupportsColors);  // the Windows console is not asked
#else
  EXPECT_TRUE(OsSupportsColors);
#endif
  EXPECT_EQ(TerminalSupportsColors, platform::isTerminal(1));
}

using ColorScheme = ColorState;

struct SchemeCase {
  std::string (*color)(std::string_view);
  // Written out as text and not taken from Color, so a changed enumerator makes the test fail.
  std::string code;
};

TEST_F(ColorScheme, EachFunctionColoursBoldInItsColour) {
  const SchemeCase cases[] = {
      {HeaderColor, "38"},     {CommandColor, "33"},    {FailureColor, "31"},
      {SuccessColor, "32"},    {EntityNameColor, "36"}, {PromptColor, "36"},
      {TableContentHeaderColor, "36"}, {WarningColor, "35"},
  };
  for (const auto& c : cases) {
    // Needed in each round, since the round before ended with colours off.
    useColors(true);
    EXPECT_EQ(c.color("word"), "\x1B[1;" + c.code + "mword\x1B[0m");
    EXPECT_EQ(Decolorize(c.color("word")), "word");
    useColors(false);
    EXPECT_EQ(c.color("word"), "word");
  }
}

TEST_F(ColorScheme, ColorizeBoldTakesAnyCode) {
  useColors(true);
  // 94 is no enumerator, but the enum's fixed underlying type can hold it, and colorize writes the
  // number as it is.
  EXPECT_EQ(ColorizeBold("x", static_cast<Color>(94)), "\x1B[1;94mx\x1B[0m");
  EXPECT_EQ(FailureColor("FAILED"), "\x1B[1;31mFAILED\x1B[0m");
  EXPECT_EQ(Decolorize(FailureColor("FAILED")), "FAILED");
}

TEST(Decolorize, RemovesOnlyTheShortSgrSequences) {
  // Pairs with equal sides are near misses that have to stay whole: three parameters, three
  // digits, a missing number or a sequence cut off by the end of the text.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1B[mX", "X"},
      {"a\x1B[1mb", "ab"},
      {"\x1B[1;32mOK\x1B[0m", "OK"},
      {"x\x1B[Ky", "xy"},
      {"\x1B[1;32|z", "z"},
      {"\x1B[12;34mA\x1B[0m and \x1B[1mB", "A and B"},
      {"\x1B[1;2;3m", "\x1B[1;2;3m"},
      {"\x1B[100m", "\x1B[100m"},
      {"\x1B[0K\x1B[1;2K\x1B[1|.", "."},
      {"\x1B[;1m", "\x1B[;1m"},
      {"\x1B[1;m", "\x1B[1;m"},
      {"\x1B[1;234m", "\x1B[1;234m"},
      {"\x1B\x1B[mX", "\x1BX"},
      {"cut \x1B[12", "cut \x1B[12"},
      {"[1mno escape", "[1mno escape"},
      {"100% plain", "100% plain"},
      {"", ""},
      {"h\xC3\xA9\x1B[0m!", "h\xC3\xA9!"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Decolorize(in), out) << in;
}

}  // namespace
}  // namespace terminal
