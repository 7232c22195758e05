#include "base/duration.h"

namespace base {

std::string Duration::String() const { return std::to_string(ns_) + "ns"; }

Result<Duration> ParseDuration(std::string_view text) {
  return fail("time: invalid duration " + std::string(text));
}

}  // namespace base
