#pragma once
// The deployment list's answer read into summaries, in the order of its
// members; a repeated key keeps its first place and takes the last value.

#include <string>
#include <vector>

#include "base/error.h"
#include "model/deployment.h"

namespace commands {

enum class Reading {
  Fastest,    // the fast reading where it applies, else the Go-compatible one
  Reference,  // the Go-compatible reading alone, whose results the other must equal
};

// Fails as the Go-compatible decoder fails. The body's spare capacity lets
// the fast reading parse it in place.
base::Result<std::vector<model::DeploySummary>> readSummaries(const std::string& body, Reading reading);

}  // namespace commands
