#pragma once
// The first step of every command handler: the options every command shares,
// the positional arguments, the missing-value check, the locale, and the
// delivery of the command's time limit to the dispatcher.
//
//   base::FlagSet flags("create");
//   auto options = entry.defineOptions(flags);      // the command's own
//   FlagSetDescriptor descriptor{"create", 2, &flags};
//   auto session = task.parseFlagset(descriptor, true);
//
// A registry entry's run (commands/registry.h) does this for every command.

#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/flag.h"
#include "config/cf_config_json.h"

namespace commands {

struct FlagSetDescriptor {
  std::string name;  // the command word
  int numExpectedPositionalArgs = 0;
  base::FlagSet* flagSet = nullptr;  // the command's own options
};

// What the options every command shares are bound to while they are parsed.
struct OptionValues {
  bool verbose = false;
  std::string serviceEndpoint;
  base::Duration timeout;
  bool printDefaults = false;
};

// Start-up, after i18n::init(): the help texts and allowed words below,
// computed once in English whatever locale a command later chooses.
void initOptionTexts();
const std::string& phaseHelp();
const std::string& serviceEndpointHelp();
// rampup, test, rampdown, final.
const std::vector<std::string>& phaseValuesAllowed();
// in_progress, paused, completed, rolling_back, rolled_back, failed.
const std::vector<std::string>& statusValuesAllowed();

// Options whose value may be the empty text (or "-1").
bool mayBeEmpty(std::string_view optionName);

// One "Missing value for argument -NAME: USAGE" line (translated) for every
// option, in name order, whose value is empty or "-1" and may not be.
std::vector<std::string> checkArguments(const base::FlagSet& flagSet);

// For constant duration texts; the error is the message that ends the
// command when one does not parse.
base::Result<base::Duration> newDuration(std::string_view text);

}  // namespace commands
