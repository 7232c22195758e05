#include "base/duration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "base/test_vectors.h"

namespace base {
namespace {

using testing::readTsv;
using testing::Row;

// Rows where go1.4 answers with float64 artefacts; the parser works in exact
// integers instead, so these follow the column named here.
const std::map<std::string, std::string, std::less<>> kExactArithmeticColumn = {
    // Overflow is an invalid duration, not go1.4's "time: overflow parsing duration".
    {"3000000h", "go1.5-1.7"},
    {"2562048h", "go1.5-1.7"},
    {"9223372037s", "go1.5-1.7"},
    {"-9223372037s", "go1.5-1.7"},
    // No float64 rounding above 2^53 ns.
    {"9007199254740993ns", "go1.5-1.7"},
    {"922337203685477580ns", "go1.5-1.7"},
    // 19-digit integers up to the int64 limit are read.
    {"9223372036854775807ns", "go1.5-1.7"},
    {"-9223372036854775807ns", "go1.5-1.7"},
    {"9223372036854775807", "go1.5-1.7"},
    // A total of 2^63 is an overflow, not go1.4's wrap to the most negative value.
    {"9223372036854775.807us", "go1.5-1.7"},
    {"9223372036s854ms775us807ns", "go1.5-1.7"},
    {"9223372036854775.808us", "go1.5-1.7"},
    {"9223372036854ms775us808ns", "go1.5-1.7"},
    {"9223372036854776us", "go1.5-1.7"},
    // The most negative duration is reachable, as its text form shows.
    {"-9223372036854775808ns", "new"},
    // Fraction digits beyond int64 precision are ignored rather than rejected.
    {"0.100000000000000000000h", "new"},
    {"0.830103483285477580700h", "new"},
    {"0.12345678912345678912h", "new"},
};

std::string expectedColumn(const std::string& input) {
  auto it = kExactArithmeticColumn.find(input);
  return it == kExactArithmeticColumn.end() ? "go1.4" : it->second;
}

TEST(ParseDuration, FollowsRecordedGoBehaviour) {
  for (const Row& row : readTsv("durations_parse.tsv")) {
    const std::string& input = row.at("input");
    const std::string column = expectedColumn(input);
    SCOPED_TRACE("input [" + input + "] against " + column);
    const Result<Duration> got = ParseDuration(input);
    if (row.at(column + "_ok") == "true") {
      ASSERT_TRUE(got.has_value()) << got.error().text();
      EXPECT_EQ(got->nanoseconds(), std::stoll(row.at(column + "_ns")));
    } else {
      ASSERT_FALSE(got.has_value()) << got->nanoseconds();
      EXPECT_EQ(got.error().text(), row.at(column + "_error"));
    }
  }
}

TEST(ParseDuration, SumsThatOverflowAreInvalid) {
  // Each element alone fits the magnitude 2^63; their sum does not.
  for (const std::string input : {"9223372036854775808ns9223372036854775808ns",
                                  "-9223372036854775808ns1ns", "2562047h1h", "-2562048h"}) {
    const Result<Duration> got = ParseDuration(input);
    ASSERT_FALSE(got.has_value()) << input << " gave " << got->nanoseconds();
    EXPECT_EQ(got.error().text(), "time: invalid duration " + input);
  }
}

TEST(DurationString, FollowsRecordedGoBehaviour) {
  for (const Row& row : readTsv("durations_string.tsv")) {
    SCOPED_TRACE(row.at("nanoseconds"));
    EXPECT_EQ(Duration(std::stoll(row.at("nanoseconds"))).String(), row.at("go1.4-1.6"));
  }
}

TEST(DurationString, ReadsBackToTheSameValue) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  for (int64_t ns :
       {int64_t{0}, int64_t{1}, int64_t{-999}, int64_t{1001}, int64_t{61} * Duration::Second,
        Duration::Hour + 1, int64_t{-90061} * Duration::Second - 5, kMin, kMax, kMin + 1}) {
    const std::string text = Duration(ns).String();
    const Result<Duration> back = ParseDuration(text);
    ASSERT_TRUE(back.has_value()) << text << ": " << back.error().text();
    EXPECT_EQ(back->nanoseconds(), ns) << text;
  }
}

}  // namespace
}  // namespace base
