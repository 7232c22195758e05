/*
 * Pins the help listings and value binding of the options that single commands define for
 * themselves. Each test names a flag set after a command, lets that command's registry entry add
 * its options, then compares the printed listing or parses arguments and reads the results back.
 * The returned options object holds the values the flags write to, so a test keeps it as long as
 * it uses the flag set. Options shared by every command are added by parseFlagset, which is not
 * called here, so they are absent from these listings.
 */
#include "commands/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "commands/create.h"
#include "commands/parse_flagset.h"
#include "i18n/i18n.h"

namespace commands {
namespace {

// The command's own options on the flag set, which is named after it.
std::shared_ptr<void> defineOwnOptions(base::FlagSet& flags) {
  // The look-up result is dereferenced unchecked, so the flag set's name has to be a word in the
  // registry.
  return findCommand(commandRegistry(), flags.Name())->defineOptions(flags);
}

std::string listing(const base::FlagSet& flags) {
  std::ostringstream out;
  flags.PrintDefaults(out);
  return out.str();
}

// Ends the help of the rampdown and test options, under both names of each; the rampup help stops
// after its first sentence.
const std::string kTimeFashion =
    "Time can also be specified in this fashion: 30m for 30 minutes, 15h for 15 hours, 5.5h for 5 hours and 30 "
    "minutes, 100s for 100 seconds.";
// The line breaks are part of the help text, and the listing prints them unchanged.
const std::string kAlgorithm =
    "Specifies how the origin/destination apps or container groups are scaled during the rampup phase.\n"
    " Possible values are:\n"
    "  rb:   red/black. You need the resources for 2*n instances. Since original version and new version run all "
    "instances at the same time.\n"
    "  rorb: resource optimized red/black. You need the resources for n+1 instances. Whenever an instance of the new "
    "version is started, an instance of the original version is removed.\n"
    " (If not specified, rb will be used.)";
const std::string kQuiet = "On success, return limited information, e.g. the new deployment's uuid";
const std::string kWait = "Wait for up to TIME for phase to be reached.  Can be specified using 's', 'm', or 'h'.";

// Flags are listed in name order, not paired by option: -u comes after -test, far from -rampup.
// Text defaults are quoted, booleans are bare.
TEST(CommandOptions, CreateListing) {
  base::FlagSet flags("create");
  auto defined = defineOwnOptions(flags);
  // The pointer carries no type, so this cast is right only for the create entry, whose options
  // are a CreateOptions.
  const auto* options = static_cast<const CreateOptions*>(defined.get());
  EXPECT_EQ(listing(flags),
            "  -a=\"rb\": " + kAlgorithm + " (shorthand)\n"
            "  -algorithm=\"rb\": " + kAlgorithm + "\n"
            "  -d=\"\":  Freeform text describing the deployment. (shorthand)\n"
            "  -description=\"\":  Freeform text describing the deployment.\n"
            "  -l=\"\": A label to refer to the deployment in subsequent commands. (shorthand)\n"
            "  -label=\"\": A label to refer to the deployment in subsequent commands.\n"
            "  -m=false: Wait for `cf sorvane-advance` to transition to the next phase.  Turn off auto-transition. (shorthand)\n"
            "  -manual=false: Wait for `cf sorvane-advance` to transition to the next phase.  Turn off auto-transition.\n"
            "  -q=false: " + kQuiet + " (shorthand)\n"
            "  -quiet=false: " + kQuiet + "\n"
            "  -rampdown=\"300s\": The duration, in seconds, of the rampdown phase of SUCCESSOR. " + kTimeFashion + "\n"
            "  -rampup=\"300s\": The duration of the rampup phase of SUCCESSOR.\n"
            "  -t=\"900s\": The duration, in seconds, of the test phase of SUCCESSOR. " + kTimeFashion + " (shorthand)\n"
            "  -test=\"900s\": The duration, in seconds, of the test phase of SUCCESSOR. " + kTimeFashion + "\n"
            "  -u=\"300s\": The duration of the rampup phase of SUCCESSOR. (shorthand)\n"
            "  -w=\"300s\": The duration, in seconds, of the rampdown phase of SUCCESSOR. " + kTimeFashion +
                " (shorthand)\n");
  // Defining the flags already stores the defaults in the bound fields; no Parse has run here.
  EXPECT_EQ(options->rampup, "300s");
  EXPECT_EQ(options->algorithm, "rb");
}

// The two names of the force option have different help: -f shares one general text across both
// commands, while -force says what it does for that command.
TEST(CommandOptions, ForceListings) {
  base::FlagSet advance("advance");
  auto kept1 = defineOwnOptions(advance);
  EXPECT_EQ(listing(advance),
            "  -f=false: Force regardless of deployment state. (shorthand)\n"
            "  -force=false: Will force a step even if autotransition is true (fast-forward behavior)\n");
  base::FlagSet del("delete");
  auto kept2 = defineOwnOptions(del);
  EXPECT_EQ(listing(del),
            "  -f=false: Force regardless of deployment state. (shorthand)\n"
            "  -force=false: Allow deletion of deployments that have not yet finished.\n");
}

// The expected phase text is the one initOptionTexts stores for phaseHelp(), so that call comes
// before check-phase defines its options.
TEST(CommandOptions, ListAndWatchingListings) {
  initOptionTexts();
  const std::string phase = "The expected phase.  Can be one of: (rampup, test, rampdown, final)";
  base::FlagSet list("list");
  auto kept3 = defineOwnOptions(list);
  EXPECT_EQ(listing(list),
            "  -a=true: Show all deployments, including the completed ones. (shorthand)\n"
            "  -all=true: Show all deployments, including the completed ones.\n"
            "  -q=false: " + kQuiet + " (shorthand)\n"
            "  -quiet=false: " + kQuiet + "\n");
  base::FlagSet checkPhase("check-phase");
  auto kept4 = defineOwnOptions(checkPhase);
  EXPECT_EQ(listing(checkPhase),
            "  -p=\"rampup\": " + phase + " (shorthand)\n"
            "  -phase=\"rampup\": " + phase + "\n"
            "  -q=false: " + kQuiet + " (shorthand)\n"
            "  -quiet=false: " + kQuiet + "\n"
            "  -w=\"1m\": " + kWait + " (shorthand)\n"
            "  -wait=\"1m\": " + kWait + "\n");
  // The wait is empty by default here but "1m" for check-phase. An empty wait leaves the timeout
  // option in charge, so this difference decides the default time limit of the two commands.
  base::FlagSet checkStatus("check-status");
  auto kept5 = defineOwnOptions(checkStatus);
  EXPECT_EQ(listing(checkStatus),
            "  -q=false: " + kQuiet + " (shorthand)\n"
            "  -quiet=false: " + kQuiet + "\n"
            "  -s=\"\": a deployment status such as in_progress, or rolled_back (shorthand)\n"
            "  -status=\"\": a deployment status such as in_progress, or rolled_back\n"
            "  -w=\"\": " + kWait + " (shorthand)\n"
            "  -wait=\"\": " + kWait + "\n");
}

// Both names of an option write to one variable, so the last one on the command line wins:
// -rampdown=20s followed by -w 30s leaves 30s, and -label=x followed by -l y leaves y. The
// arguments also mix "-name value" with "-name=value", and a bare -m sets its boolean to true.
TEST(CommandOptions, LongAndShortNamesWriteOneValue) {
  base::FlagSet create("create");
  auto defined = defineOwnOptions(create);
  const auto* c = static_cast<const CreateOptions*>(defined.get());
  ASSERT_TRUE(create.Parse({"-u", "10s", "-rampdown=20s", "-w", "30s", "-m", "-a=rorb", "-label=x", "-l", "y"}));
  EXPECT_EQ(c->rampup, "10s");
  EXPECT_EQ(c->rampdown, "30s");
  EXPECT_TRUE(c->manual);
  EXPECT_EQ(c->algorithm, "rorb");
  EXPECT_EQ(c->label, "y");

  base::FlagSet list("list");
  auto kept = defineOwnOptions(list);
  EXPECT_EQ(list.Lookup("a")->value(), "true");
  // Each option is set through one name only; the look-ups below then read the same value through
  // the other name as well.
  ASSERT_TRUE(list.Parse({"-all=false", "-q"}));
  for (const char* name : {"all", "a"}) EXPECT_EQ(list.Lookup(name)->value(), "false") << name;
  for (const char* name : {"quiet", "q"}) EXPECT_EQ(list.Lookup(name)->value(), "true") << name;
}

}  // namespace
}  // namespace commands
