/*
 * Checks parsing, formatting and arithmetic of Time. Recorded vectors cover the parser's results
 * and exact error texts, and tables written here pin known instants, the output for various
 * offsets, and the carrying and clamping at the limits. The formatting tests mostly parse first
 * and then write, so a parser failure shows up there too.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "base/test_vectors.h"

namespace base {
namespace {

using testing::readTsv;
using testing::Row;

// The instant in UTC with all nine fraction digits, as the vectors write it.
std::string utcWithNanos(const Time& t) {
  // Offset 0 is set before the calendar reading, so that the fixed "Z" in the format is true for a
  // time parsed with another offset.
  const CivilTime c = civil(t.withOffset(0));
  char buf[64];
  // int64_t is not long long on every platform, so the year is cast to match %lld.
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%09dZ",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second,
                static_cast<int>(c.nanosecond));
  return buf;
}

TEST(ParseRFC3339, FollowsRecordedGoBehaviour) {
  for (const Row& row : readTsv("rfc3339.tsv")) {
    // The parser knows one layout, so rows recorded under another name are passed over.
    if (row.at("layout") != "RFC3339Nano") continue;
    const std::string& input = row.at("input");
    SCOPED_TRACE("[" + input + "]");
    const Result<Time> got = ParseRFC3339(input);
    if (row.at("go1.4_ok") == "true") {
      // ASSERT rather than EXPECT, because the lines below dereference got, which is undefined
      // when it holds an error.
      ASSERT_TRUE(got.has_value()) << got.error().text();
      EXPECT_EQ(utcWithNanos(*got), row.at("go1.4_utc"));
      EXPECT_EQ(got->offsetSeconds(), std::stoi(row.at("go1.4_offset_s")));
    } else {
      // The streamed message is evaluated just when the assertion fails, and then got does hold a
      // value.
      ASSERT_FALSE(got.has_value()) << utcWithNanos(*got);
      EXPECT_EQ(got.error().text(), row.at("go1.4_error"));
    }
  }
}

TEST(ParseRFC3339, LandsOnKnownInstants) {
  struct Case {
    std::string text;
    int64_t unixSeconds;
    int32_t nanos;
  };
  // The second and third rows share their seconds, as 16:03:55 at +02:00 is 14:03:55 in UTC. The
  // row before the epoch expects second -1 with a positive fraction. The years 2000 and 2100 test
  // both sides of the century rule: the first has a February 29, the second does not.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0},
      {"2016-04-07T14:03:55Z", 1460037835, 0},
      {"2016-04-07T16:03:55.25+02:00", 1460037835, 250000000},
      {"1969-12-31T23:59:59.999999999Z", -1, 999999999},
      {"2000-02-29T00:00:00Z", 951782400, 0},
      {"2100-03-01T00:00:00Z", 4107542400, 0},
      {"0001-01-01T00:00:00Z", Time::kZeroUnixSeconds, 0},
  };
  for (const Case& c : cases) {
    const Result<Time> t = ParseRFC3339(c.text);
    ASSERT_TRUE(t.has_value()) << c.text << ": " << t.error().text();
    EXPECT_EQ(t->unixSeconds(), c.unixSeconds) << c.text;
    EXPECT_EQ(t->nanosecond(), c.nanos) << c.text;
  }
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z")->isZero());
  EXPECT_TRUE(Time().isZero());
}

TEST(FormatRFC3339, WritesTheOwnOffset) {
  struct Case {
    std::string input;
    std::string seconds;
    std::string nano;
  };
  // The columns are the input, its whole-second form and its form with a fraction. "-00:00" comes
  // back as Z because an offset of 0 holds no sign. The 9999 row shows that the fraction is cut,
  // not rounded, which would carry into the next year.
  const Case cases[] = {
      {"2016-04-07T14:03:55Z", "2016-04-07T14:03:55Z", "2016-04-07T14:03:55Z"},
      {"2016-04-07T14:03:55.120+02:00", "2016-04-07T14:03:55+02:00",
       "2016-04-07T14:03:55.12+02:00"},
      {"2016-04-07T14:03:55.000000001-08:30", "2016-04-07T14:03:55-08:30",
       "2016-04-07T14:03:55.000000001-08:30"},
      {"2016-04-07T14:03:55-00:00", "2016-04-07T14:03:55Z", "2016-04-07T14:03:55Z"},
      {"0000-03-01T00:00:00Z", "0000-03-01T00:00:00Z", "0000-03-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.999999999Z"},
  };
  for (const Case& c : cases) {
    const Result<Time> t = ParseRFC3339(c.input);
    ASSERT_TRUE(t.has_value()) << c.input;
    EXPECT_EQ(formatRFC3339(*t), c.seconds);
    EXPECT_EQ(formatRFC3339Nano(*t), c.nano);
  }
}

// Offsets that are not whole minutes: the seconds are dropped, and the sign
// is that of the whole minutes left.
TEST(FormatRFC3339, ZoneFromTheWholeMinutesOfTheOffset) {
  // The clock moves by the full offset even where the zone text drops its seconds: at -59 the time
  // reads 11:59:01 beside "+00:00", and at -61 it reads 11:58:59 beside "-00:01".
  const std::pair<int32_t, std::string> cases[] = {
      {-59, "2016-04-07T11:59:01+00:00"},  {-1, "2016-04-07T11:59:59+00:00"},
      {1, "2016-04-07T12:00:01+00:00"},    {59, "2016-04-07T12:00:59+00:00"},
      {-60, "2016-04-07T11:59:00-00:01"},  {-61, "2016-04-07T11:58:59-00:01"},
      {-3599, "2016-04-07T11:00:01-00:59"}, {-3601, "2016-04-07T10:59:59-01:00"},
      {3601, "2016-04-07T13:00:01+01:00"},
  };
  const int64_t noonUtc = 1460030400;  // 2016-04-07T12:00:00Z
  for (const auto& [offset, text] : cases) {
    const Time t = Time::fromUnix(noonUtc, 0, offset);
    EXPECT_EQ(formatRFC3339(t), text) << offset;
    // The same text is expected because a zero fraction is left out entirely.
    EXPECT_EQ(formatRFC3339Nano(t), text) << offset;
  }
}

TEST(Time, ArithmeticCarriesAndClamps) {
  // 10.9 seconds, so adding 0.2 s must carry into the seconds and give 11.1 s.
  const Time t = Time::fromUnix(10, 900000000);
  EXPECT_EQ(t.add(Duration(200000000)), Time::fromUnix(11, 100000000));
  EXPECT_EQ(t.add(Duration(-1000000000)), Time::fromUnix(9, 900000000));
  EXPECT_EQ(Time::fromUnix(0, -1), Time::fromUnix(-1, 999999999));
  EXPECT_EQ(Time::fromUnixNano(-1500000000).unixSeconds(), -2);
  EXPECT_EQ(Time::fromUnixNano(-1500000000).nanosecond(), 500000000);
  EXPECT_EQ(t.sub(Time::fromUnix(12, 0)).nanoseconds(), -1100000000);
  EXPECT_EQ(t.unixNano(), 10900000000);

  // About 6.4e10 seconds lie between the zero value and 2016, or 6.4e19 ns, while int64_t ends
  // near 9.2e18; both directions of sub must therefore clamp.
  const Time zero;
  const Time later = Time::fromUnix(1460037835);
  EXPECT_EQ(later.sub(zero).nanoseconds(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(zero.sub(later).nanoseconds(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(zero.unixNano(), std::numeric_limits<int64_t>::min());

  // equal and before look at the instant alone, while == also compares the offset.
  EXPECT_TRUE(Time::fromUnix(5).equal(Time::fromUnix(5).withOffset(3600)));
  EXPECT_FALSE(Time::fromUnix(5) == Time::fromUnix(5).withOffset(3600));
  EXPECT_TRUE(Time::fromUnix(5).before(Time::fromUnix(5, 1)));
}

TEST(Time, NowIsTheSystemClock) {
  // Whole seconds read before and after the call bracket the result, so the test needs no
  // tolerance but does assume that the clock is not set back meanwhile.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const Time t = now();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(t.unixSeconds(), before);
  EXPECT_LE(t.unixSeconds(), after);
  EXPECT_EQ(t.offsetSeconds(), 0);
}

}  // namespace
}  // namespace base
