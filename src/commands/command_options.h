#pragma once
// The options each command defines on its own flag set before handing it to
// parseFlagset. Every option has a long and a short name bound to the same
// value; the returned record holds the values, which Parse fills in.

#include <memory>
#include <string>

#include "base/flag.h"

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

struct ForceOptions {
  bool force = false;
};

struct ListOptions {
  bool quiet = false;
  bool all = true;
};

struct CheckPhaseOptions {
  std::string phase;
  std::string wait;
  bool quiet = false;
};

struct CheckStatusOptions {
  std::string status;
  std::string wait;
  bool quiet = false;
};

// The records must stay where they are while the flag set lives, hence
// the pointers.
std::unique_ptr<CreateOptions> defineCreateOptions(base::FlagSet& flags);
std::unique_ptr<ForceOptions> defineAdvanceOptions(base::FlagSet& flags);
std::unique_ptr<ForceOptions> defineDeleteOptions(base::FlagSet& flags);
std::unique_ptr<ListOptions> defineListOptions(base::FlagSet& flags);
// Needs initOptionTexts (commands/options.h) for the phase help.
std::unique_ptr<CheckPhaseOptions> defineCheckPhaseOptions(base::FlagSet& flags);
std::unique_ptr<CheckStatusOptions> defineCheckStatusOptions(base::FlagSet& flags);

}  // namespace commands
