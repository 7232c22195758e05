/*
 * Checks how StringToSeconds reads phase lengths, with one table of texts and expected seconds and
 * one test for the error message. The table covers units, plain numbers, rounding, the 32-bit
 * limits and unreadable text.
 */
#include "commands/create.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace commands {
namespace {

TEST(StringToSeconds, ReadsDurationsThenPlainSeconds) {
  struct Case {
    std::string text;
    std::optional<model::PhaseDuration> seconds;  // nothing: invalid
  };
  // 596523h14m7s is 2147482800 + 840 + 7 = 2147483647 seconds, exactly the upper limit, so 8s in
  // its place must fail. The lower limit is written as -2147483647 - 1 because 2147483648 alone
  // does not fit a 32-bit int.
  const Case cases[] = {
      {"300s", 300},
      {"10m", 600},
      {"1h30m", 5400},
      {"1.5h", 5400},
      {"2.5s", 2},
      {"1.9s", 1},
      {"500ms", 0},
      {"-1.9s", -1},  // toward zero
      {"0", 0},
      {"90", 90},
      {"-5", -5},
      {"+7", 7},
      {"007", 7},
      {"-0s", 0},
      // The largest and smallest lengths the 32-bit field holds.
      {"2147483647", 2147483647},
      {"2147483647s", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"596523h14m7s", 2147483647},
      {"2147483647.999s", 2147483647},
      // One second more no longer fits and must not be sent wrapped around.
      {"2147483648", std::nullopt},
      {"2147483648s", std::nullopt},
      {"596523h14m8s", std::nullopt},
      {"-2147483649", std::nullopt},
      {"-2147483649s", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"5x", std::nullopt},
      {"1.5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    auto seconds = StringToSeconds(c.text);
    if (c.seconds) {
      // The streamed message is evaluated only when the assertion fails, so error() is not called
      // on a good result.
      ASSERT_TRUE(seconds) << c.text << ": " << seconds.error().text();
      EXPECT_EQ(*seconds, *c.seconds) << c.text;
    } else {
      ASSERT_FALSE(seconds) << c.text << " gave " << *seconds;
      EXPECT_EQ(seconds.error().text(), "Invalid duration " + c.text);
    }
  }
}

TEST(StringToSeconds, ErrorShowsTheTextAsTyped) {
  // The text contains a format directive and template braces; it must come back unchanged, which
  // works because it is passed as an argument and not as part of the format.
  auto seconds = StringToSeconds("5%d{{.x}}\\");
  ASSERT_FALSE(seconds);
  EXPECT_EQ(seconds.error().text(), "Invalid duration 5%d{{.x}}\\");
}

}  // namespace
}  // namespace commands
