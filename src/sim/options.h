#pragma once
// The command line of sorvane-sim.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "sim/engine.h"
#include "sim/server.h"

namespace sim {

struct Options {
  EngineSettings engine;
  ServerSettings server;
  // Where to write the port once bound; empty writes nowhere.
  std::string portFile;
  // A JSON file of fault rules to start with.
  std::string faultsFile;
  // Deployments created in seedSpace before serving.
  int32_t seedCount = 0;
  std::string seedSpace;
  bool quiet = false;
  bool help = false;
};

// Flags of the form --name=value (or --name value); see usage().
base::Result<Options> parseOptions(const std::vector<std::string>& args);
std::string usage();

}  // namespace sim
