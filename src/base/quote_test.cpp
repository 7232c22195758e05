#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

#include "base/test_vectors.h"

namespace base {
namespace {

using testing::bytesFromHex;
using testing::readTsv;
using testing::Row;

TEST(Quote, FollowsRecordedGoBehaviour) {
  for (const Row& row : readTsv("quote.tsv")) {
    SCOPED_TRACE(row.at("input_readable"));
    if (row.at("input_hex") == "f0 9f a4 a3") {
      continue;  // U+1F923 is newer than go1.4's Unicode 7.0; printable with today's tables.
    }
    EXPECT_EQ(Quote(bytesFromHex(row.at("input_hex"))), row.at("go1.4"));
  }
}

TEST(Quote, EscapesWhatIsNotPrintable) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"\xc0\xaf", R"("\xc0\xaf")"},            // overlong "/"
      {"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},    // overlong, three bytes
      {"\xe2\x82", R"("\xe2\x82")"},            // truncated at the end
      {"\xe2\x82x", R"("\xe2\x82x")"},          // truncated before ASCII
      {"\xef\xbf\xbe", R"("\ufffe")"},          // noncharacter
      {"\xe1\xa0\x8e", R"("\u180e")"},          // MONGOLIAN VOWEL SEPARATOR (format)
      {"\xd8\x9c", R"("\u061c")"},              // ARABIC LETTER MARK (format)
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},  // supplementary private use
      {"\xe2\x80\x89", R"("\u2009")"},          // THIN SPACE
      {"\xc2\x9f", R"("\u009f")"},              // C1 control
      {"\xe2\x82\xac \xce\xa9 \xf0\x90\x80\x80",
       "\"\xe2\x82\xac \xce\xa9 \xf0\x90\x80\x80\""},  // € Ω U+10000
      {"\x7f\x1f", R"("\u007f\x1f")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quote(c.input), c.expected) << c.expected;
}

TEST(TerminalSafe, EscapesWhatWouldDriveTheTerminal) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"web-v2", "web-v2"},
      {"tab\tand\nline feed stay", "tab\tand\nline feed stay"},
      {"back\\slash \"quoted\"", "back\\slash \"quoted\""},
      {"Déploiement café ünïcödé 部署 🚀", "Déploiement café ünïcödé 部署 🚀"},
      {"\x1b]52;c;SGVsbG8=\x07", R"(\x1b]52;c;SGVsbG8=\a)"},                 // clipboard write
      {"\x1b]8;;http://x\x1b\\link", R"(\x1b]8;;http://x\x1b\link)"},       // hyperlink
      {"\x1b[2J", R"(\x1b[2J)"},                                               // clear screen
      {"done\r\x1b[2KOK", R"(done\r\x1b[2KOK)"},                               // overprinted line
      {std::string("\x00\x08\x0b\x0c\x7f", 5), R"(\x00\b\v\f\x7f)"},
      {"\xc2\x9b" "31m", R"(\u009b31m)"},                                       // C1 CSI
      {"\xc2\x85\xc2\x9f\xc2\xa0", "\\u0085\\u009f\xc2\xa0"},            // NEL, APC; NBSP is text
      {"abc\xe2\x80\xae" "cba", R"(abc\u202ecba)"},                              // right-to-left override
      {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8f",
       "\\u202a\\u2066\\u2069\xe2\x80\x8f"},                                 // RLM is not a control here
      {"latin1 caf\xe9 \x9b", R"(latin1 caf\xe9 \x9b)"},                       // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quote(c.input));
    EXPECT_EQ(terminalSafe(c.input), c.expected);
  }
}

// Inside a line, a service's text may not start a line of its own nor
// shift a table's columns; everything terminalSafe escapes stays escaped.
TEST(LineSafe, EscapesLineFeedsAndTabsBesideWhatDrivesTheTerminal) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"web-v2 café 部署", "web-v2 café 部署"},
      {R"(back\slash\n)", R"(back\slash\n)"},  // a backslash and an n as sent
      {"label\nFORGED final row", R"(label\nFORGED final row)"},
      {"one\ntwo\tcolumn\r\n", R"(one\ntwo\tcolumn\r\n)"},
      {"\n\n", R"(\n\n)"},
      {"\x1b[2J\nOK", R"(\x1b[2J\nOK)"},
      {"abc\xe2\x80\xae\tcba", R"(abc\u202e\tcba)"},
      {"caf\xe9\n", R"(caf\xe9\n)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Quote(c.input));
    EXPECT_EQ(lineSafe(c.input), c.expected);
    EXPECT_EQ(isLineSafe(c.input), c.input == c.expected);
    // What is safe inside a line is safe on a terminal.
    EXPECT_EQ(terminalSafe(lineSafe(c.input)), lineSafe(c.input));
  }
}

TEST(ParseBool, FollowsRecordedGoBehaviour) {
  for (const Row& row : readTsv("parsebool.tsv")) {
    const std::string& input = row.at("input");
    SCOPED_TRACE("[" + input + "]");
    const Result<bool> got = ParseBool(input);
    if (row.at("go1.4_error").empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().text();
      EXPECT_EQ(*got, row.at("go1.4_value") == "true");
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().text(), row.at("go1.4_error"));
    }
  }
}

}  // namespace
}  // namespace base
