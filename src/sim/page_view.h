#pragma once
// What the web page shows of the deployments: the records, with each
// phase's progress and the time left reckoned in simulated time, in the
// words the plugin prints for them.

#include <string>
#include <vector>

#include "sim/engine.h"

namespace sim {

// The page's JSON: the time scale and, per space, its deployments.
std::string pageData(const std::vector<LiveSpace>& spaces, double timeScale);

}  // namespace sim
