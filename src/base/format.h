#pragma once
// printf-style expansion with the verbs and diagnostics of a Go-style
// formatter: %s %v %d %q %t %f %x %%, widths and precisions, "%!d(MISSING)"
// for a missing value and "%!(EXTRA ...)" for values left over.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/duration.h"
#include "base/error.h"

namespace base {

// One value handed to a format: a text, a whole number, a floating-point
// number, a bool, a duration or an error.
class FmtArg {
 public:
  enum class Kind { Text, Int, Uint, Float, Bool, Duration, Error };

  FmtArg(const char* s) : kind_(Kind::Text), text_(s ? s : "") {}
  FmtArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
  FmtArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
  FmtArg(bool b) : kind_(Kind::Bool), int_(b ? 1 : 0) {}
  FmtArg(double d) : kind_(Kind::Float), float_(d) {}
  FmtArg(Duration d) : kind_(Kind::Duration), int_(d.nanoseconds()) {}
  FmtArg(const Error& e) : kind_(Kind::Error), text_(e.text()) {}

  template <class I>
    requires(std::is_integral_v<I> && std::is_signed_v<I> && !std::is_same_v<I, bool> &&
             !std::is_same_v<I, char>)
  FmtArg(I i) : kind_(Kind::Int), int_(i) {}

  template <class U>
    requires(std::is_integral_v<U> && std::is_unsigned_v<U> && !std::is_same_v<U, bool>)
  FmtArg(U u) : kind_(Kind::Uint), uint_(u) {}

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int64_t integer() const { return int_; }
  uint64_t unsignedInteger() const { return uint_; }
  double floating() const { return float_; }

  // The value as %v shows it.
  std::string plain() const;
  // The Go type name used in diagnostics ("string", "int", "time.Duration", ...).
  std::string_view typeName() const;

 private:
  Kind kind_;
  std::string text_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double float_ = 0;
};

std::string Sprintf(std::string_view format, std::span<const FmtArg> args);
inline std::string Sprintf(std::string_view format, std::initializer_list<FmtArg> args = {}) {
  return Sprintf(format, std::span<const FmtArg>(args.begin(), args.size()));
}

// Print concatenates values, a space between two neighbours only when
// neither is a text; Println separates all by spaces and ends with a newline.
std::string Sprint(std::span<const FmtArg> args);
std::string Sprintln(std::span<const FmtArg> args);
inline std::string Sprint(std::initializer_list<FmtArg> args) {
  return Sprint(std::span<const FmtArg>(args.begin(), args.size()));
}
inline std::string Sprintln(std::initializer_list<FmtArg> args) {
  return Sprintln(std::span<const FmtArg>(args.begin(), args.size()));
}

// The shortest decimal text that reads back as the same double, in the
// style %v gives floats ("0.5", "33.333333333333336", "1e+21").
std::string formatFloatShortest(double value);

}  // namespace base
