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
