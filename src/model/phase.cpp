#include "model/phase.h"

namespace model {

std::string Phase::String() const { return "Phase(" + std::to_string(value) + ")"; }

}  // namespace model
