/*
 * Builds each shared help text on its first call and keeps it as a function-local static, so the
 * returned references stay valid.
 */
#include "commands/option_pairs.h"

namespace commands {

const std::string& quietHelp() {
  static const std::string text = "On success, return limited information, e.g. the new deployment's uuid";
  return text;
}

const std::string& waitHelp() {
  static const std::string text =
      "Wait for up to TIME for phase to be reached.  Can be specified using 's', 'm', or 'h'.";
  return text;
}

// Already carries the shorthand mark, so the `both` overload that appends it would double it.
const std::string& forceShortHelp() {
  static const std::string text = "Force regardless of deployment state." + std::string(kShorthand);
  return text;
}

const std::string& timeFashion() {
  static const std::string text =
      "Time can also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 hours and 30 "
      "minutes, 100s for 100 seconds.";
  return text;
}

}  // namespace commands
