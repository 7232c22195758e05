#include "commands/command_catalog.h"

#include <charconv>
#include <vector>

// The version comes from project() in the top-level CMakeLists.txt.
#if !defined(SORVANE_VERSION_MAJOR) || !defined(SORVANE_VERSION_MINOR) || !defined(SORVANE_BUILD_NUMBER)
#error "SORVANE_VERSION_MAJOR, SORVANE_VERSION_MINOR and SORVANE_BUILD_NUMBER must be defined"
#endif

namespace commands {
namespace {

using plugin::Flag;

constexpr std::string_view Build_Number = SORVANE_BUILD_NUMBER;

// Continuation lines of the multi-line option descriptions line up under
// the description column of the host's help.
const std::string kIndent(39, ' ');
const std::string kValueIndent(41, ' ');

const std::string kTimeLine =
    "Time can also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 hours and 30 "
    "minutes, 100s for 100 seconds.";

const Flag V{"-verbose, -v",
             "Show REST communication with service as it is performed. Defaults to value of CORVALA_TRACE "
             "environment variable.",
             false};
const Flag E{"-service-endpoint",
             "Override CV_SORVANE_ENDPOINT environment variable with scheme://hostname:port of the sorvane service.",
             false};
const Flag T{"-timeout, -to TIME",
             "The amount of time before command times out.  Can be specified using 's', 'm', or 'h'.", false};

std::vector<Flag> createFlags() {
  return {
      V,
      E,
      T,
      {"-label, -l", "Specifies a label to refer to the deployment in subsequent commands.", false},
      {"-description, -d DESCRIPTION", "Specifies freeform text that describes the deployment.", false},
      {"-manual, -m",
       "Turns off auto-transition and waits for sorvane advance command to transition to the next phase.", false},
      {"-quiet, -q", "Only displays the newly created deployment's ID.", false},
      {"-rampup, -u TIME",
       "Specifies the duration, in seconds, of the ramp-up phase of SUCCESSOR.\n" + kIndent +
           "Time can also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 hours "
           "and 30 minutes,\n" +
           kIndent + "100s for 100 seconds.\n" + kIndent + "(If not specified, 300s will be used.)",
       false},
      {"-test, -t TIME",
       "Specifies the duration, in seconds, of the test phase of SUCCESSOR.\n" + kIndent + kTimeLine + "\n" +
           kIndent + "(If not specified, 900s will be used.)",
       false},
      {"-rampdown, -w TIME",
       "Specifies the duration, in seconds, of the ramp-down phase of SUCCESSOR.\n" + kIndent + kTimeLine + "\n" +
           kIndent + "(If not specified, 300s will be used.)",
       false},
      {"-algorithm, -a [rb|rorb]",
       "Specifies how the origin/destination apps or container groups are scaled during the rampup phase.\n" +
           kIndent + "Possible values are:\n" + kValueIndent +
           "rb:   red/black. You need the resources for 2*n instances. Since original version and new version run "
           "all instances at the same time.\n" +
           kValueIndent +
           "rorb: resource optimized red/black. You need the resources for n+1 instances. Whenever an instance "
           "of the new version is started, an instance of the original version is removed.\n" +
           kIndent + "(If not specified, rb will be used.)",
       false},
  };
}

const Flag kWait{"-wait, -w TIME", "Waits for up to TIME to be achieved.", false};
const Flag kJustWait{"-quiet, -q", "Just waits, doesn't show anything.", false};

std::vector<plugin::Command> commandTable() {
  return {
      {"", "service-info", "",
       "Reports version information about the CLI and Sorvane service. It also reports the cloud back ends "
       "enabled by the Sorvane service instance.",
       "  corvala sorvane service-info", {V, E, T}},
      {"", "create", "",
       "Initiates a deployment. The create command is the only command you need to know to get started. By "
       "default it will map and scale the new group, unmap the old group, and scale down the old group without "
       "your intervention.",
       "  corvala sorvane create <original_version> <new_version>", createFlags()},
      {"", "advance", "",
       "Advances a deployment to the next phase.  It is not to be used when autotransition is turned on unless "
       "the --force option is used.",
       "  corvala sorvane advance [<label|id>]",
       {V, E, T, {"-force, -f", "Forces advancement regardless of deployment state.", false}}},
      {"", "rollback", "", "Stops a deployment and returns it to the initial state.",
       "  corvala sorvane rollback [<label|id>]", {V, E, T}},
      {"", "pause", "", "Immediately stops scaling and mapping.", "  corvala sorvane pause [<label|id>]",
       {V, E, T}},
      {"", "resume", "", "Resumes a paused deployment.", "  corvala sorvane pause [<label|id>]", {V, E, T}},
      {"", "list", "", "Shows all active deployments in a Corvala space.", "  corvala sorvane list",
       {{"-quiet, -q", "Suppresses most output", false},
        {"-all, -a", "Shows all deployments, including the completed ones.", false},
        V,
        E,
        T}},
      {"", "show", "", "Shows information for a specific deployment.", "  corvala sorvane show [<label|id>]",
       {V, E, T}},
      {"", "delete", "", "Removes a completed or rolled-back deployment from the results of corvala sorvane list.",
       "  corvala sorvane delete [<label|id>]",
       {V, E, T, {"-force, -f", "Allows deletion of deployments that have not yet finished.", false}}},
      {"", "check-phase", "",
       "Checks if the current deployment is in the expected state and current state. If the --wait option is "
       "specified, the command will wait for deployment to reach the expected phase.",
       "  corvala sorvane check-phase [<label|id>]",
       {V,
        E,
        T,
        {"-phase, -p PHASE",
         "Where PHASE is either rampup, test, rampdown, or final.  Sets the desired goal mapping and group sizes.",
         false},
        kWait,
        kJustWait}},
      {"", "check-status", "",
       "Queries what the current deployment status is, or check if the current deployment's status matches the "
       "expected status.",
       "  corvala sorvane status [<label|id>]",
       {V,
        E,
        T,
        kWait,
        kJustWait,
        {"-phase, p PHASE",
         "Where PHASE is either in_progress, paused, completed, rolling_back, rolled_back, or failed.  Specifies "
         "the expected status for a deployment.",
         false}}},
  };
}

}  // namespace

int64_t buildNumberAsInt(std::string_view buildNumber) {
  int64_t value = 0;
  const char* first = buildNumber.data();
  const char* last = first + buildNumber.size();
  // A leading plus sign is part of a valid decimal integer.
  if (first != last && *first == '+' && last - first > 1 && last[-1] != '+' && first[1] != '-') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || buildNumber.empty()) return 999998;
  return value;
}

int64_t getBuildNumberAsInt() { return buildNumberAsInt(Build_Number); }

plugin::PluginMetadata catalogMetadata() {
  plugin::PluginMetadata metadata{
      std::string(kNamespace), {SORVANE_VERSION_MAJOR, SORVANE_VERSION_MINOR, 0}, {0, 0, 1}, {}, {}};
  metadata.Version.Build = getBuildNumberAsInt();
  metadata.Namespaces = {{std::string(kNamespace), "Sorvane on Corvala"}};
  metadata.Commands = commandTable();
  for (auto& command : metadata.Commands) command.Namespace = std::string(kNamespace);
  return metadata;
}

std::string buildFullCommand(std::string_view command) {
  return std::string(kNamespace) + "-" + std::string(command);
}

}  // namespace commands
