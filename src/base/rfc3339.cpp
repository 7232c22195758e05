/*
 * Converts between RFC 3339 text and instants, and does arithmetic on them. Parsing runs from
 * Rfc3339Parser through Fields to timeFromFields, which counts days and subtracts the zone offset;
 * formatting goes the other way, with civil adding the offset before it splits the seconds into a
 * date and a clock time. Both directions use floorDiv, so instants before 1970 work like later
 * ones. Time::fromUnix brings the nanoseconds into [0, 1e9), which the comparisons of Time rely
 * on.
 */
#include "base/rfc3339.h"

#include <chrono>
#include <ctime>
#include <limits>
#include <optional>

namespace base {
namespace {

constexpr int64_t kNanosPerSecond = 1000 * 1000 * 1000;
constexpr int64_t kSecondsPerDay = 86400;

// Rounds down where C++ division rounds towards zero. Second -1 must fall on day -1, but -1 /
// 86400 is 0; floorDiv gives -1. The divisor must not be zero.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1970-01-01 to the first of the month in the proleptic Gregorian
// calendar (H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t year, int month) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last, where it shifts no other month.
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = floorDiv(y, 400);
  const int64_t yearOfEra = y - era * 400;
  const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  // Gives the days before the month in a year that starts in March: April (1) gives 155 / 5 = 31
  // and May (2) gives 308 / 5 = 61.
  const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 is the day count from 0000-03-01 to
  // 1970-01-01. For January 1970, y is 1969, era 4 and dayOfEra 135080, so 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

struct Date {
  int64_t year;
  int month;
  int day;
};

// The inverse of daysFromCivil, with the same March-based years and 400-year eras; it also finds
// the day of the month.
Date civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = floorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; without the final term it would give 400.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Inverts the month formula: day 30 gives 152 / 153 = 0 (March) and day 31 gives 157 / 153 = 1
  // (April).
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// ---- Formatting ------------------------------------------------------------

std::string padded(int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<size_t>(width)) {
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  }
  return digits;
}

std::string yearText(int64_t year) { return year < 0 ? "-" + padded(-year, 4) : padded(year, 4); }

// Z for UTC, else ±hh:mm. Seconds of an offset are dropped before the sign
// is chosen, so -30 s is "+00:00".
std::string zoneText(int32_t offsetSeconds) {
  // Just an offset of exactly zero is written as Z; 30 seconds gives "+00:00".
  if (offsetSeconds == 0) return "Z";
  const int32_t minutes = offsetSeconds / 60;
  const int32_t absMinutes = minutes < 0 ? -minutes : minutes;
  return std::string(minutes < 0 ? "-" : "+") + padded(absMinutes / 60, 2) + ":" + padded(absMinutes % 60, 2);
}

// Pads before trimming so that the digits keep their place: 120000000 gives ".12" and 1 gives
// ".000000001". Zero returns early, so the trimming loop always meets a digit to stop at.
std::string fractionText(int32_t nanos) {
  if (nanos == 0) return "";
  std::string digits = padded(nanos, 9);
  while (digits.back() == '0') digits.pop_back();
  return "." + digits;
}

std::string dateTimeText(const CivilTime& c) {
  return yearText(c.year) + "-" + padded(c.month, 2) + "-" + padded(c.day, 2) + "T" +
         padded(c.hour, 2) + ":" + padded(c.minute, 2) + ":" + padded(c.second, 2);
}

// ---- Parsing ---------------------------------------------------------------

constexpr std::string_view kLayout = "2006-01-02T15:04:05.999999999Z07:00";

// Checks the bounds too, so the parser may probe past the end of the text.
bool isDigitAt(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Go's time.atoi: an optional sign, then only digits (none is zero).
std::optional<int> signedNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Callers pass at most four characters, so this cannot overflow.
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

struct Fields {
  int64_t year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int32_t nanos = 0;
  int32_t offset = 0;
};

// Walks the layout element by element, as Go's time.Parse does, so that
// errors name the same element and the same unread rest of the text.
class Rfc3339Parser {
 public:
  // Both views point into the caller's text, which must outlive the parser. text_ stays whole for
  // error messages, while rest_ shrinks from the front as elements are read.
  explicit Rfc3339Parser(std::string_view text) : text_(text), rest_(text) {}

  Result<Fields> parse() {
    Fields f;
    SORVANE_TRY(year(f.year));
    SORVANE_TRY(literal('-'));
    SORVANE_TRY(number(f.month, "01", true, 1, 12, "month"));
    SORVANE_TRY(literal('-'));
    // Day 00 and day 31 pass for any month, because timeFromFields carries them into the
    // neighbouring month.
    SORVANE_TRY(number(f.day, "02", true, 0, 31, "day"));
    SORVANE_TRY(literal('T'));
    SORVANE_TRY(number(f.hour, "15", false, 0, 23, "hour"));
    SORVANE_TRY(literal(':'));
    SORVANE_TRY(number(f.minute, "04", true, 0, 59, "minute"));
    SORVANE_TRY(literal(':'));
    SORVANE_TRY(number(f.second, "05", true, 0, 59, "second"));
    // Has no failure of its own: a malformed fraction stays in rest_ and makes zone fail.
    fraction(f.nanos);
    SORVANE_TRY(zone(f.offset));
    if (!rest_.empty()) {
      return fail("parsing time \"" + std::string(text_) + "\": extra text: " + std::string(rest_));
    }
    return f;
  }

 private:
  // Quotes rest_ as it is at the time of the call, so whether an element is removed before or
  // after its check changes the message.
  std::unexpected<Error> cannotParse(std::string_view element) const {
    return fail("parsing time \"" + std::string(text_) + "\" as \"" + std::string(kLayout) +
                "\": cannot parse \"" + std::string(rest_) + "\" as \"" + std::string(element) +
                "\"");
  }

  std::unexpected<Error> outOfRange(std::string_view what) const {
    return fail("parsing time \"" + std::string(text_) + "\": " + std::string(what) +
                " out of range");
  }

  Status literal(char c) {
    if (rest_.empty() || rest_[0] != c) return cannotParse(std::string_view(&c, 1));
    rest_.remove_prefix(1);
    return ok();
  }

  // Four characters, the first a digit; they are consumed even when the
  // others are not digits.
  Status year(int64_t& out) {
    if (rest_.size() < 4 || !isDigitAt(rest_, 0)) return cannotParse("2006");
    const std::optional<int> value = signedNumber(rest_.substr(0, 4));
    // Removed before the check, so the error for "20x6-04-07" shows "-04-07" as the unread rest.
    rest_.remove_prefix(4);
    if (!value) return cannotParse("2006");
    out = *value;
    return ok();
  }

  // One or two digits (exactly two when `fixed`). A value outside [min, max]
  // is reported before a syntax error, and a missing number reads as 0.
  Status number(int& out, std::string_view element, bool fixed, int min, int max,
                std::string_view what) {
    bool bad = false;
    out = 0;
    if (!isDigitAt(rest_, 0) || (fixed && !isDigitAt(rest_, 1))) {
      bad = true;
    } else {
      const size_t len = isDigitAt(rest_, 1) ? 2 : 1;
      for (size_t i = 0; i < len; ++i) out = out * 10 + (rest_[i] - '0');
      rest_.remove_prefix(len);
    }
    // With out still 0, a missing month is reported as out of range because its minimum is 1,
    // while a missing day, hour, minute or second passes this test and becomes a syntax error.
    if (out < min || out > max) return outOfRange(what);
    if (bad) return cannotParse(element);
    return ok();
  }

  // "." and one to nine digits; anything else leaves the text for the zone.
  void fraction(int32_t& nanos) {
    if (rest_.size() < 2 || rest_[0] != '.' || !isDigitAt(rest_, 1)) return;
    size_t digits = 0;
    int32_t value = 0;
    while (digits < 9 && isDigitAt(rest_, digits + 1)) {
      value = value * 10 + (rest_[digits + 1] - '0');
      ++digits;
    }
    // Scales to nanoseconds: ".25" reads 25 after two digits, and seven more factors of ten give
    // 250000000. Nine digits stay within int32_t; a tenth is left for zone to reject.
    for (size_t i = digits; i < 9; ++i) value *= 10;
    nanos = value;
    rest_.remove_prefix(1 + digits);
  }

  Status zone(int32_t& offset) {
    constexpr std::string_view element = "Z07:00";
    if (!rest_.empty() && rest_[0] == 'Z') {
      rest_.remove_prefix(1);
      offset = 0;
      return ok();
    }
    // The shape is a sign, two characters, a colon and two characters. The sign itself is checked
    // after the six are removed, so that error shows the text behind them.
    if (rest_.size() < 6 || rest_[3] != ':') return cannotParse(element);
    const char sign = rest_[0];
    const std::optional<int> hours = signedNumber(rest_.substr(1, 2));
    const std::optional<int> minutes = signedNumber(rest_.substr(4, 2));
    rest_.remove_prefix(6);
    if (!hours || !minutes || (sign != '+' && sign != '-')) return cannotParse(element);
    // For "-08:30" this is (8 * 60 + 30) * 60 = 30600, then negated.
    offset = (*hours * 60 + *minutes) * 60;
    if (sign == '-') offset = -offset;
    return ok();
  }

  std::string_view text_;
  std::string_view rest_;
};

Time timeFromFields(const Fields& f) {
  // The day is added outside the calendar formula, so April 31 becomes 30 days after April 1,
  // which is May 1, and day 00 is the last day of the month before.
  const int64_t days = daysFromCivil(f.year, f.month) + (f.day - 1);
  const int64_t local = days * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
  // Local time less the offset is UTC: 16:03:55+02:00 becomes 14:03:55Z.
  return Time::fromUnix(local - f.offset, f.nanos, f.offset);
}

}  // namespace

// ---- Time --------------------------------------------------------------------

Time Time::fromUnix(int64_t seconds, int64_t nanoseconds, int32_t offsetSeconds) {
  Time t;
  // Rounding down keeps the remainder non-negative: -1500000000 ns carries -2 seconds and leaves
  // 500000000 ns.
  t.seconds_ = seconds + floorDiv(nanoseconds, kNanosPerSecond);
  t.nanos_ =
      static_cast<int32_t>(nanoseconds - floorDiv(nanoseconds, kNanosPerSecond) * kNanosPerSecond);
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::fromUnixNano(int64_t nanoseconds, int32_t offsetSeconds) {
  return fromUnix(0, nanoseconds, offsetSeconds);
}

int64_t Time::unixNano() const {
  int64_t scaled = 0;
  int64_t result = 0;
  // Signed overflow is undefined in C++, so the checked builtins detect it and the sign of the
  // seconds picks the limit to return.
  if (__builtin_mul_overflow(seconds_, kNanosPerSecond, &scaled) ||
      __builtin_add_overflow(scaled, int64_t{nanos_}, &result)) {
    return seconds_ < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return result;
}

Time Time::withOffset(int32_t offsetSeconds) const {
  Time t = *this;
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::add(Duration d) const {
  const int64_t ns = d.nanoseconds();
  // Adds seconds and nanoseconds apart, so the instant need not fit in one nanosecond count. The
  // remainder has the sign of the duration, and fromUnix carries it: 10.9 s plus 0.2 s passes 10
  // and 1100000000, giving 11.1 s.
  return fromUnix(seconds_ + ns / kNanosPerSecond, nanos_ + ns % kNanosPerSecond, offset_);
}

Duration Time::sub(const Time& earlier) const {
  // Seconds differ by at most a few times 1e11 for any readable year, so only
  // the scaling to nanoseconds can overflow.
  const int64_t seconds = seconds_ - earlier.seconds_;
  // May be negative, which the final sum absorbs: 10.9 s minus 12 s is -2 s plus 900000000 ns, or
  // -1100000000 ns.
  const int64_t nanos = int64_t{nanos_} - earlier.nanos_;
  int64_t scaled = 0;
  int64_t result = 0;
  if (__builtin_mul_overflow(seconds, kNanosPerSecond, &scaled) ||
      __builtin_add_overflow(scaled, nanos, &result)) {
    return Duration(seconds < 0 ? std::numeric_limits<int64_t>::min()
                                : std::numeric_limits<int64_t>::max());
  }
  return Duration(result);
}

CivilTime civil(const Time& t) {
  // Shifting by the offset first lets the plain UTC arithmetic below yield the local date and
  // clock.
  const int64_t local = t.unixSeconds() + t.offsetSeconds();
  const int64_t days = floorDiv(local, kSecondsPerDay);
  const int64_t secondOfDay = local - days * kSecondsPerDay;
  const Date date = civilFromDays(days);
  CivilTime c;
  c.year = date.year;
  c.month = date.month;
  c.day = date.day;
  c.hour = static_cast<int>(secondOfDay / 3600);
  c.minute = static_cast<int>(secondOfDay % 3600 / 60);
  c.second = static_cast<int>(secondOfDay % 60);
  c.nanosecond = t.nanosecond();
  return c;
}

Result<Time> ParseRFC3339(std::string_view text) {
  Result<Fields> fields = Rfc3339Parser(text).parse();
  if (!fields) return std::unexpected(fields.error());
  return timeFromFields(*fields);
}

std::string formatRFC3339(const Time& t) {
  return dateTimeText(civil(t)) + zoneText(t.offsetSeconds());
}

std::string formatRFC3339Nano(const Time& t) {
  return dateTimeText(civil(t)) + fractionText(t.nanosecond()) + zoneText(t.offsetSeconds());
}

Time now() {
  // The clock's tick length depends on the library, hence the cast to nanoseconds.
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return Time::fromUnixNano(
      std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}

}  // namespace base
