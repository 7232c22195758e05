#include "base/duration.h"

#include <array>
#include <cstdint>
#include <optional>

namespace base {
namespace {

// ---- Parsing -------------------------------------------------------------

constexpr uint64_t kNegativeLimit = uint64_t{1} << 63;  // magnitude of the most negative value

struct Unit {
  std::string_view name;
  uint64_t nanoseconds;
};

constexpr std::array<Unit, 8> kUnits = {{
    {"ns", 1},
    {"us", 1000},
    {"\u00b5s", 1000},  // MICRO SIGN
    {"\u03bcs", 1000},  // GREEK SMALL LETTER MU
    {"ms", 1000 * 1000},
    {"s", 1000 * 1000 * 1000},
    {"m", 60ull * 1000 * 1000 * 1000},
    {"h", 3600ull * 1000 * 1000 * 1000},
}};

std::optional<uint64_t> unitNanoseconds(std::string_view name) {
  for (const Unit& u : kUnits) {
    if (u.name == name) return u.nanoseconds;
  }
  return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t countDigits(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && isDigit(s[n])) ++n;
  return n;
}

// The integer part of one element; nothing when it does not fit in the
// magnitude of a duration.
std::optional<uint64_t> readInteger(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    if (value > kNegativeLimit / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > kNegativeLimit) return std::nullopt;
  }
  return value;
}

// The fraction digits of one element as value / scale. Digits that would
// overflow are ignored: they are far below a nanosecond.
struct Fraction {
  uint64_t value = 0;
  double scale = 1;
};

Fraction readFraction(std::string_view digits) {
  Fraction f;
  for (char c : digits) {
    if (f.value > (kNegativeLimit - 1) / 10) break;
    const uint64_t next = f.value * 10 + static_cast<uint64_t>(c - '0');
    if (next > kNegativeLimit) break;
    f.value = next;
    f.scale *= 10;
  }
  return f;
}

size_t unitLength(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] != '.' && !isDigit(s[n])) ++n;
  return n;
}

class DurationParser {
 public:
  explicit DurationParser(std::string_view text) : original_(text), rest_(text) {}

  Result<Duration> parse() {
    bool negative = false;
    if (!rest_.empty() && (rest_[0] == '-' || rest_[0] == '+')) {
      negative = rest_[0] == '-';
      rest_.remove_prefix(1);
    }
    if (rest_ == "0") return Duration(0);
    if (rest_.empty()) return invalid();
    uint64_t total = 0;
    while (!rest_.empty()) {
      Result<uint64_t> element = parseElement();
      if (!element) return std::unexpected(element.error());
      if (*element > kNegativeLimit - total) return invalid();
      total += *element;
    }
    if (negative) return Duration(static_cast<int64_t>(0 - total));
    if (total > kNegativeLimit - 1) return invalid();
    return Duration(static_cast<int64_t>(total));
  }

 private:
  // One "[0-9]*(\.[0-9]*)?unit" element, in nanoseconds (at most 2^63).
  Result<uint64_t> parseElement() {
    if (rest_[0] != '.' && !isDigit(rest_[0])) return invalid();
    const size_t intDigits = countDigits(rest_);
    const std::optional<uint64_t> whole = readInteger(rest_.substr(0, intDigits));
    if (!whole) return invalid();
    rest_.remove_prefix(intDigits);

    Fraction fraction;
    size_t fracDigits = 0;
    if (!rest_.empty() && rest_[0] == '.') {
      rest_.remove_prefix(1);
      fracDigits = countDigits(rest_);
      fraction = readFraction(rest_.substr(0, fracDigits));
      rest_.remove_prefix(fracDigits);
    }
    if (intDigits == 0 && fracDigits == 0) return invalid();

    const size_t unitLen = unitLength(rest_);
    if (unitLen == 0) return fail("time: missing unit in duration " + std::string(original_));
    const std::string_view unitName = rest_.substr(0, unitLen);
    rest_.remove_prefix(unitLen);
    const std::optional<uint64_t> unit = unitNanoseconds(unitName);
    if (!unit) {
      return fail("time: unknown unit " + std::string(unitName) + " in duration " +
                  std::string(original_));
    }
    return scale(*whole, fraction, *unit);
  }

  Result<uint64_t> scale(uint64_t whole, Fraction fraction, uint64_t unit) {
    if (whole > kNegativeLimit / unit) return invalid();
    uint64_t v = whole * unit;
    if (fraction.value > 0) {
      // A double keeps the fraction of an hour exact to the nanosecond; the
      // part below a nanosecond is cut off.
      v += static_cast<uint64_t>(static_cast<double>(fraction.value) *
                                 (static_cast<double>(unit) / fraction.scale));
      if (v > kNegativeLimit) return invalid();
    }
    return v;
  }

  std::unexpected<Error> invalid() const {
    return fail("time: invalid duration " + std::string(original_));
  }

  std::string_view original_;
  std::string_view rest_;
};

// ---- Formatting ------------------------------------------------------------

// Writes value / 10^digits's fractional digits in front of `out`'s tail,
// without trailing zeros and without the point when they are all zero.
// Returns value / 10^digits.
uint64_t prependFraction(std::string& out, uint64_t value, int digits) {
  std::string frac;
  bool significant = false;
  for (int i = 0; i < digits; ++i) {
    const uint64_t digit = value % 10;
    significant = significant || digit != 0;
    if (significant) frac.insert(frac.begin(), static_cast<char>('0' + digit));
    value /= 10;
  }
  if (significant) out.insert(0, "." + frac);
  return value;
}

std::string belowOneSecond(uint64_t ns) {
  std::string out;
  if (ns < 1000) {
    out = "ns";
  } else if (ns < 1000 * 1000) {
    out = "\u00b5s";
    ns = prependFraction(out, ns, 3);
  } else {
    out = "ms";
    ns = prependFraction(out, ns, 6);
  }
  return std::to_string(ns) + out;
}

std::string fromOneSecond(uint64_t ns) {
  std::string out = "s";
  uint64_t seconds = prependFraction(out, ns, 9);
  out.insert(0, std::to_string(seconds % 60));
  const uint64_t minutes = seconds / 60;
  if (minutes == 0) return out;
  out.insert(0, std::to_string(minutes % 60) + "m");
  const uint64_t hours = minutes / 60;
  if (hours == 0) return out;
  return std::to_string(hours) + "h" + out;
}

}  // namespace

std::string Duration::String() const {
  if (ns_ == 0) return "0";
  const bool negative = ns_ < 0;
  // Two's complement negation in unsigned arithmetic also covers the most
  // negative value.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ns_) : static_cast<uint64_t>(ns_);
  std::string text = magnitude < static_cast<uint64_t>(Second) ? belowOneSecond(magnitude)
                                                               : fromOneSecond(magnitude);
  return negative ? "-" + text : text;
}

Result<Duration> ParseDuration(std::string_view text) { return DurationParser(text).parse(); }

}  // namespace base
