#pragma once
// Durations as signed counts of nanoseconds, read and written the way users
// write them: "300s", "1.5h", "1h30m" in, "55s", "1m10s", "1h0m0s", "0" out.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

class Duration {
 public:
  static constexpr int64_t Nanosecond = 1;
  static constexpr int64_t Microsecond = 1000 * Nanosecond;
  static constexpr int64_t Millisecond = 1000 * Microsecond;
  static constexpr int64_t Second = 1000 * Millisecond;
  static constexpr int64_t Minute = 60 * Second;
  static constexpr int64_t Hour = 60 * Minute;

  constexpr Duration() = default;
  constexpr explicit Duration(int64_t nanoseconds) : ns_(nanoseconds) {}

  static constexpr Duration seconds(int64_t s) { return Duration(s * Second); }

  constexpr int64_t nanoseconds() const { return ns_; }
  double Seconds() const { return static_cast<double>(ns_) / 1e9; }

  // The text form: "0" for zero, "1.5ms", "4m5s", "1h0m0s", "-1.1µs".
  std::string String() const;

  constexpr auto operator<=>(const Duration&) const = default;
  constexpr Duration operator+(Duration o) const { return Duration(ns_ + o.ns_); }
  constexpr Duration operator-(Duration o) const { return Duration(ns_ - o.ns_); }

 private:
  int64_t ns_ = 0;
};

// Reads "[-+]?([0-9]*(\.[0-9]*)?[a-z]+)+" with the units ns, us, µs, μs, ms,
// s, m, h. Errors: "time: invalid duration X", "time: missing unit in duration X",
// "time: unknown unit U in duration X".
Result<Duration> ParseDuration(std::string_view text);

}  // namespace base
