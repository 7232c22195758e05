#pragma once
// Points in time as the service writes them (RFC 3339 with an optional
// fraction of up to nine digits and a zone offset), and the current time.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"

namespace base {

// An instant (seconds and nanoseconds since 1970-01-01T00:00:00Z) together
// with the zone offset it was written in or is to be shown in. Seconds rather
// than one nanosecond count, so that years 0 to 9999 all fit.
class Time {
 public:
  // Seconds from 0001-01-01T00:00:00Z, the zero value, to the epoch.
  static constexpr int64_t kZeroUnixSeconds = -62135596800;

  // The zero value: 0001-01-01T00:00:00Z, what an unreadable time counts as.
  constexpr Time() = default;

  // Nanoseconds outside [0, 1e9) carry into the seconds.
  static Time fromUnix(int64_t seconds, int64_t nanoseconds = 0, int32_t offsetSeconds = 0);
  static Time fromUnixNano(int64_t nanoseconds, int32_t offsetSeconds = 0);

  int64_t unixSeconds() const { return seconds_; }
  int32_t nanosecond() const { return nanos_; }
  // Seconds east of UTC.
  int32_t offsetSeconds() const { return offset_; }
  // Nanoseconds since the epoch, clamped to the int64 range (years 1678 to 2262).
  int64_t unixNano() const;
  bool isZero() const { return seconds_ == kZeroUnixSeconds && nanos_ == 0; }

  // The same instant shown in another zone offset.
  Time withOffset(int32_t offsetSeconds) const;
  Time add(Duration d) const;
  // This instant minus `earlier`, clamped to the range of a Duration.
  Duration sub(const Time& earlier) const;
  // Whether both denote the same instant, whatever their offsets.
  bool equal(const Time& other) const {
    return seconds_ == other.seconds_ && nanos_ == other.nanos_;
  }
  bool before(const Time& other) const {
    return seconds_ < other.seconds_ || (seconds_ == other.seconds_ && nanos_ < other.nanos_);
  }

  // Same instant and same offset.
  bool operator==(const Time&) const = default;

 private:
  int64_t seconds_ = kZeroUnixSeconds;
  int32_t nanos_ = 0;
  int32_t offset_ = 0;
};

// The calendar reading of a time in its own zone offset.
struct CivilTime {
  int64_t year = 1;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int32_t nanosecond = 0;
};
CivilTime civil(const Time& t);

// Reads "2006-01-02T15:04:05.999999999Z07:00": a four-character year, a
// one- or two-digit hour, an optional fraction of one to nine digits, and Z or
// a signed hh:mm offset. A day from 00 to 31 is accepted and carries into the
// neighbouring month (April 31 is May 1). Errors, for example:
// parsing time "X" as "2006-01-02T15:04:05.999999999Z07:00": cannot parse "REST" as "Z07:00",
// parsing time "X": month out of range, parsing time "X": extra text: REST.
Result<Time> ParseRFC3339(std::string_view text);

// "2006-01-02T15:04:05Z07:00" in the time's own offset, whole seconds, Z for offset 0.
std::string formatRFC3339(const Time& t);
// As formatRFC3339 with the fraction of the second, trailing zeros removed.
std::string formatRFC3339Nano(const Time& t);

// The current instant, offset 0.
Time now();

}  // namespace base
