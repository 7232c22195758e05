#include "model/phase.h"

#include "model/lifecycle.h"

namespace model {

std::string Phase::String() const {
  if (IsNamed()) return PhaseNames()[static_cast<size_t>(value)];
  // The service may send a number the table has no name for.
  return "Phase(" + std::to_string(value) + ")";
}

}  // namespace model
