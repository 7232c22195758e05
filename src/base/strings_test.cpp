#include "base/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/test_vectors.h"

namespace base {
namespace {

using testing::readTsv;
using testing::Row;

TEST(Title, FollowsRecordedGoBehaviour) {
  for (const Row& row : readTsv("title.tsv")) {
    SCOPED_TRACE("[" + row.at("input") + "]");
    EXPECT_EQ(Title(row.at("input")), row.at("go1.4"));
  }
}

TEST(Title, WordStarts) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"rolling back", "Rolling Back"},
      {"x\xc2\x85y", "X\xc2\x85Y"},                  // NEXT LINE is white space
      {"x\xe1\x9a\x80y", "X\xe1\x9a\x80Y"},          // OGHAM SPACE MARK
      {"x\xe2\x80\x8by", "X\xe2\x80\x8by"},          // ZERO WIDTH SPACE is not white space
      {"\xc7\x84x \xc7\x87", "\xc7\x85x \xc7\x88"},  // DŽ -> Dž, LJ -> Lj
      {"\xc3\xa9t\xc3\xa9 \xd0\xb1\xd1\x83", "\xc3\x89t\xc3\xa9 \xd0\x91\xd1\x83"},  // été бу
      {"\xe1\x83\x90\xe1\x83\x91", "\xe1\x83\x90\xe1\x83\x91"},  // Georgian is its own title case
      {"9lives _x -y", "9lives _x -Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(Title(c.input), c.expected) << c.input;
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(toLower("RampUp_1 \xc3\x89"), "rampup_1 \xc3\x89");
  EXPECT_EQ(toUpper("in_progress \xc3\xa9"), "IN_PROGRESS \xc3\xa9");
  EXPECT_TRUE(equalFoldAscii("Locale", "lOCALE"));
  EXPECT_TRUE(equalFoldAscii("", ""));
  EXPECT_FALSE(equalFoldAscii("Locale", "Locales"));
  EXPECT_FALSE(
      equalFoldAscii("a[", "A{"));  // '[' and '{' differ by the case bit but are not letters
  EXPECT_FALSE(equalFoldAscii("\xc3\xa9", "\xc3\x89"));
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\xc2\xa0x\xe3\x80\x80", "x"},  // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"\xe2\x80\xa8x\xc2\x85", "x"},  // LINE SEPARATOR, NEXT LINE
      {"\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b"},  // ZERO WIDTH SPACE is kept
      {" \xff ", "\xff"},                                          // invalid bytes are not space
      {"x \xa0", "x \xa0"},  // a lone continuation byte is not U+00A0
      {"\xc3\xa9 ", "\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimSpace(c.input), c.expected) << "[" << c.input << "]";
}

TEST(Split, PiecesBetweenSeparators) {
  struct Case {
    std::string text;
    std::string separator;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"a,b,", ",", {"a", "b", ""}},
      {"", ",", {""}},
      {",", ",", {"", ""}},
      {"abc", ",", {"abc"}},
      {"a::b::::c", "::", {"a", "b", "", "c"}},
      {"1.10.2", ".", {"1", "10", "2"}},
      {"a\xc3\xa9\xff", "", {"a", "\xc3\xa9", "\xef\xbf\xbd"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split(c.text, c.separator), c.expected)
        << "[" << c.text << "] by [" << c.separator << "]";
  }
}

TEST(Join, PutsTheSeparatorBetween) {
  EXPECT_EQ(join(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(join(std::vector<std::string>{"a"}, ", "), "a");
  EXPECT_EQ(join(std::vector<std::string>{"Initial", "Rampup", "Test"}, ", "),
            "Initial, Rampup, Test");
  EXPECT_EQ(join(std::vector<std::string>{"", ""}, "/"), "/");
  const std::vector<std::string> parts = split("a,b,,c", ",");
  EXPECT_EQ(join(parts, ","), "a,b,,c");
}

}  // namespace
}  // namespace base
