#pragma once
// The command line of sorvane-sim.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// One entry of usage(): the flags as written and what they do, a '\n'
// where the usage text breaks the line. The manual page is made from them.
struct FlagHelp {
  std::string_view flags;
  std::string_view text;
};
// In the order of usage(); -h and --help, which print it, are not listed.
std::span<const FlagHelp> flagHelp();
// The name of every flag parseOptions takes, "help" and "quiet" included.
std::vector<std::string> flagNames();

}  // namespace sim
