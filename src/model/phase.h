#pragma once
// The numbered phases a deployment moves through, upward from Initial to
// Final. On the wire a phase is a plain JSON integer, never its name.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace model {

struct Phase {
  int64_t value = 0;

  constexpr Phase() = default;
  constexpr explicit Phase(int64_t number) : value(number) {}

  static const Phase Initial;
  static const Phase Rampup;
  static const Phase Test;
  static const Phase Rampdown;
  static const Phase Final;

  // The phase's name ("Initial" ... "Final"); a number the table has no
  // name for reads "Phase(<number>)".
  std::string String() const;
  constexpr bool Before(Phase other) const { return value < other.value; }
  constexpr bool Equal(Phase other) const { return value == other.value; }
  // Whether the number is one of the five phases (0 Initial to 4 Final).
  constexpr bool IsNamed() const { return value >= 0 && value <= 4; }

  constexpr auto operator<=>(const Phase&) const = default;
};

inline constexpr Phase Phase::Initial{0};
inline constexpr Phase Phase::Rampup{1};
inline constexpr Phase Phase::Test{2};
inline constexpr Phase Phase::Rampdown{3};
inline constexpr Phase Phase::Final{4};

}  // namespace model

template <>
struct base::json::Codec<model::Phase> {
  static constexpr std::string_view goType = "model.Phase";
  using Wire = int64_t;
  static Wire toWire(const model::Phase& p) { return p.value; }
  static model::Phase fromWire(Wire w) { return model::Phase(w); }
};
