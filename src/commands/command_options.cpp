/*
 * Registers each command's options on a flag set and returns the record that parsing will write
 * into. The define functions allocate a record, bind a long and a short name to each field through
 * the both helpers, and hand the record back to the caller. Help texts used by more than one
 * option are kept as constants above them, while the phase help is fetched from phaseHelp() at the
 * time of the call.
 */
#include "commands/command_options.h"

#include <type_traits>

#include "commands/options.h"

namespace commands {
namespace {

constexpr std::string_view kShorthand = " (shorthand)";

// Binds two names to one target, so whichever is given last on the command line decides the value.
// Both get the same default, which keeps the result independent of the order of registration.
template <class T, class D>
void both(base::FlagSet& flags, T* target, std::string_view longName, std::string_view shortName, D value,
          const std::string& usage, const std::string& shortUsage) {
  // The choice has to be made at compile time: with a plain if, the string calls would also be
  // compiled for a bool target and would not build.
  if constexpr (std::is_same_v<T, bool>) {
    flags.BoolVar(target, longName, value, usage);
    flags.BoolVar(target, shortName, value, shortUsage);
  } else {
    flags.StringVar(target, longName, std::string(value), usage);
    flags.StringVar(target, shortName, std::string(value), shortUsage);
  }
}

// The usual pair: the short name's help is the long one's plus " (shorthand)".
template <class T, class D>
void both(base::FlagSet& flags, T* target, std::string_view longName, std::string_view shortName, D value,
          const std::string& usage) {
  both(flags, target, longName, shortName, value, usage, usage + std::string(kShorthand));
}

// The help constants are matched character for character by the listings in the tests, including
// double spaces and line breaks.
const std::string kQuietHelp = "On success, return limited information, e.g. the new deployment's uuid";
const std::string kWaitHelp = "Wait for up to TIME for phase to be reached.  Can be specified using 's', 'm', or 'h'.";
const std::string kForceShortHelp = "Force regardless of deployment state." + std::string(kShorthand);
const std::string kTimeFashion =
    "Time can also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 hours and 30 "
    "minutes, 100s for 100 seconds.";

// The shorthand suffix is added at the very end, so in the listing for -a it follows the closing
// "(If not specified, rb will be used.)" line.
const std::string kAlgorithmHelp =
    "Specifies how the origin/destination apps or container groups are scaled during the rampup phase.\n"
    " Possible values are:\n"
    "  rb:   red/black. You need the resources for 2*n instances. Since original version and new version run all "
    "instances at the same time.\n"
    "  rorb: resource optimized red/black. You need the resources for n+1 instances. Whenever an instance of the new "
    "version is started, an instance of the original version is removed.\n"
    " (If not specified, rb will be used.)";

}  // namespace

// The flag set keeps pointers into the record, so the caller has to hold on to the returned
// pointer until parsing is done and the values have been read. Phase lengths stay text here;
// create converts and checks them later.
std::unique_ptr<CreateOptions> defineCreateOptions(base::FlagSet& flags) {
  auto o = std::make_unique<CreateOptions>();
  both(flags, &o->rampup, "rampup", "u", "300s", "The duration of the rampup phase of SUCCESSOR.");
  both(flags, &o->test, "test", "t", "900s",
       "The duration, in seconds, of the test phase of SUCCESSOR. " + kTimeFashion);
  // The short name is w, which the two check commands use for wait; short names only have to be
  // unique within one flag set.
  both(flags, &o->rampdown, "rampdown", "w", "300s",
       "The duration, in seconds, of the rampdown phase of SUCCESSOR. " + kTimeFashion);
  both(flags, &o->label, "label", "l", "", "A label to refer to the deployment in subsequent commands.");
  // The leading space is part of the text and appears as a second space after the colon in the
  // listing.
  both(flags, &o->description, "description", "d", "", " Freeform text describing the deployment.");
  both(flags, &o->manual, "manual", "m", false,
       "Wait for `cf sorvane-advance` to transition to the next phase.  Turn off auto-transition.");
  both(flags, &o->quiet, "quiet", "q", false, kQuietHelp);
  both(flags, &o->algorithm, "algorithm", "a", "rb", kAlgorithmHelp);
  return o;
}

std::unique_ptr<ForceOptions> defineAdvanceOptions(base::FlagSet& flags) {
  auto o = std::make_unique<ForceOptions>();
  // Passes its own short help, because the text for -f is not the long text plus the suffix.
  both(flags, &o->force, "force", "f", false,
       "Will force a step even if autotransition is true (fast-forward behavior)", kForceShortHelp);
  return o;
}

std::unique_ptr<ForceOptions> defineDeleteOptions(base::FlagSet& flags) {
  auto o = std::make_unique<ForceOptions>();
  both(flags, &o->force, "force", "f", false, "Allow deletion of deployments that have not yet finished.",
       kForceShortHelp);
  return o;
}

std::unique_ptr<ListOptions> defineListOptions(base::FlagSet& flags) {
  auto o = std::make_unique<ListOptions>();
  both(flags, &o->quiet, "quiet", "q", false, kQuietHelp);
  // On by default, so leaving out completed deployments takes an explicit -all=false.
  both(flags, &o->all, "all", "a", true, "Show all deployments, including the completed ones.");
  return o;
}

std::unique_ptr<CheckPhaseOptions> defineCheckPhaseOptions(base::FlagSet& flags) {
  auto o = std::make_unique<CheckPhaseOptions>();
  both(flags, &o->phase, "phase", "p", "rampup", phaseHelp());
  // Defaults to one minute here, whereas check-status leaves wait and status empty when they are
  // not given.
  both(flags, &o->wait, "wait", "w", "1m", kWaitHelp);
  both(flags, &o->quiet, "quiet", "q", false, kQuietHelp);
  return o;
}

std::unique_ptr<CheckStatusOptions> defineCheckStatusOptions(base::FlagSet& flags) {
  auto o = std::make_unique<CheckStatusOptions>();
  both(flags, &o->status, "status", "s", "", "a deployment status such as in_progress, or rolled_back");
  both(flags, &o->wait, "wait", "w", "", kWaitHelp);
  both(flags, &o->quiet, "quiet", "q", false, kQuietHelp);
  return o;
}

}  // namespace commands
