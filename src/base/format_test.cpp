/*
 * Compares formatter results with fixed texts: first verbs, widths, float forms and the "%!"
 * notes, then the spacing rules of Sprint and Sprintln.
 */
#include "base/format.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// Here format holds the finished output of a Sprintf call, not the format string, because the
// calls run while the array is being built.
struct FormatCase {
  std::string format;
  std::string expected;
};

TEST(Sprintf, VerbsAndDiagnostics) {
  // The last case checks that a percent sign inside an argument is copied and not expanded again.
  const FormatCase cases[] = {
      {Sprintf("%s and %s", {"a", std::string("b")}), "a and b"},
      {Sprintf("%d%%", {42}), "42%"},
      {Sprintf("%v%% of %s", {40, "15m"}), "40% of 15m"},
      {Sprintf("%v", {true}), "true"},
      {Sprintf("%v", {Error("boom")}), "boom"},
      {Sprintf("%s", {}), "%!s(MISSING)"},
      {Sprintf("%d", {"x"}), "%!d(string=x)"},
      {Sprintf("%s", {5}), "%!s(int=5)"},
      {Sprintf("x", {5}), "x%!(EXTRA int=5)"},
      {Sprintf("%.1fh", {1.25}), "1.2h"},
      {Sprintf("%.0fs", {59.6}), "60s"},
      {Sprintf("%d.%d.%d", {1, 2, 3}), "1.2.3"},
      {Sprintf("%-5s|", {"ab"}), "ab   |"},
      {Sprintf("%5s|", {"ab"}), "   ab|"},
      {Sprintf("100%"), "100%!(NOVERB)"},
      {Sprintf("%v", {0.5}), "0.5"},
      {Sprintf("%v", {100.0 / 3}), "33.333333333333336"},
      {Sprintf("%v", {1e21}), "1e+21"},
      {Sprintf("%v", {1e20}), "100000000000000000000"},
      {Sprintf("%v", {0.00001}), "1e-05"},
      {Sprintf("%x", {255}), "ff"},
      {Sprintf("%s", {"%d {{.X}} \\"}), "%d {{.X}} \\"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.format, c.expected);
}

TEST(Sprint, SpacesOnlyBetweenNonTexts) {
  EXPECT_EQ(Sprint({"a", "b"}), "ab");
  EXPECT_EQ(Sprint({1, 2}), "1 2");
  // Only the neighbours 1 and 2 are both non-texts, so the single space falls between them.
  EXPECT_EQ(Sprint({"a", 1, 2, "b"}), "a1 2b");
  EXPECT_EQ(Sprintln({"a", 1, "b"}), "a 1 b\n");
}

}  // namespace
}  // namespace base
