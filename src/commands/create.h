#pragma once
// create's own options, and phase lengths as users write them for it.

#include <string>
#include <string_view>

#include "base/error.h"
#include "model/deployment.h"

namespace commands {

struct CreateOptions {
  std::string rampup;
  std::string test;
  std::string rampdown;
  std::string label;
  std::string description;
  bool manual = false;
  bool quiet = false;
  std::string algorithm;
};

// Whole seconds of a duration with units ("300s", "1h30m", "2.5s" gives 2),
// or else of a plain decimal number ("90", "-5"). Fails with
// "Invalid duration <text>" when neither reading works or the seconds do
// not fit a PhaseDuration.
base::Result<model::PhaseDuration> StringToSeconds(std::string_view durString);

}  // namespace commands
