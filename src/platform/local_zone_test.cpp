// The local time zone's offset, from the TZ rules of a POSIX system.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/rfc3339.h"
#include "platform/platform.h"

namespace platform {
namespace {

using base::Time;

std::string inLocalTime(const Time& t) {
  const auto offset = localUtcOffset(t.unixSeconds());
  return base::formatRFC3339(offset ? t.withOffset(*offset) : t);
}

// Sets TZ for one test and restores it afterwards.
class LocalZone : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  void useZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_ =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST_F(LocalZone, FormatsInTheProcessZone) {
  struct Case {
    const char* tz;
    std::string expected;
  };
  // 2016-04-07T12:03:55.9Z; fractions are dropped, not rounded.
  const Time instant = Time::fromUnix(1460030635, 900000000);
  const Case cases[] = {
      {"UTC0", "2016-04-07T12:03:55Z"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "2016-04-07T14:03:55+02:00"},  // summer time
      {"IST-5:30", "2016-04-07T17:33:55+05:30"},
      {"<-03>3", "2016-04-07T09:03:55-03:00"},
      {"<-0930>9:30", "2016-04-07T02:33:55-09:30"},
  };
  for (const Case& c : cases) {
    useZone(c.tz);
    EXPECT_EQ(inLocalTime(instant), c.expected) << c.tz;
  }
  useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(inLocalTime(Time::fromUnix(1451649600)), "2016-01-01T13:00:00+01:00");  // winter
}

}  // namespace
}  // namespace platform
