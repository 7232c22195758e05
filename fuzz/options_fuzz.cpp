// The option parser with each command's own options. The first line names
// the command (a word that is none picks one by its first byte); every
// further line is one argument after the command word, positional
// arguments first, as the host hands them over (a final line break ends
// the last argument, it adds no empty one).
//
// Each input goes through base::FlagSet::Parse with the command's options,
// then through CommandTask::parseFlagset, the whole first step of a handler,
// against a logged-in session; create's phase lengths go through their
// reader. A listing of the defaults and a missing value come back as the
// command's ending, exactly when the options ask for one.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "base/flag.h"
#include "commands/create.h"
#include "commands/command_task.h"
#include "commands/parse_flagset.h"
#include "commands/registry.h"
#include "commands/trace_switch.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "terminal/color.h"
#include "terminal/ui.h"
#include "testing/temp_dir.h"
#include "trace/global_logger.h"

namespace {

constexpr std::string_view kEndpoint = "http://127.0.0.1:9";

// The words in the order by which the stored corpus picks them.
constexpr std::string_view kWords[] = {
    "service-info", "create", "advance", "rollback",     "list",   "show",
    "pause",        "resume", "check-phase", "check-status", "delete",
};

struct Command {
  std::string_view word;
  int positional;
  bool tokenNeeded;
};

Command commandOf(std::string_view firstLine) {
  const auto pick = firstLine.empty() ? 0U : static_cast<unsigned char>(firstLine[0]);
  std::string_view word = kWords[pick % std::size(kWords)];
  for (std::string_view known : kWords) {
    if (known == firstLine) word = known;
  }
  const commands::CommandShape& shape = commands::findCommand(commands::commandRegistry(), word)->shape;
  return {word, shape.positionalArgs, shape.tokenNeeded};
}

// The command's own options, kept alive with the flag set.
std::shared_ptr<void> defineOptionsOf(std::string_view word, base::FlagSet& flags) {
  return commands::findCommand(commands::commandRegistry(), word)->defineOptions(flags);
}

std::vector<std::string> optionsPart(const Command& command, const std::vector<std::string>& arguments) {
  const auto positional = static_cast<size_t>(command.positional);
  if (arguments.size() < positional) return {};
  return {arguments.begin() + static_cast<std::ptrdiff_t>(positional), arguments.end()};
}

// The command's options alone: a successful parse leaves a tail of the
// arguments, and the phase lengths of create either read or fail cleanly.
void parseCommandOptions(const Command& command, const std::vector<std::string>& options) {
  base::StringWriter diagnostics;
  base::FlagSet flags(std::string(command.word), &diagnostics);
  auto values = defineOptionsOf(command.word, flags);
  if (!flags.Parse(options)) return;
  const auto& rest = flags.Args();
  fuzz::require(rest.size() <= options.size(), "parsing leaves no more than it was given");
  fuzz::require(std::equal(rest.rbegin(), rest.rend(), options.rbegin()), "the arguments left are a tail");
  if (command.word != "create") return;
  const auto* create = static_cast<const commands::CreateOptions*>(values.get());
  for (const auto* length : {&create->rampup, &create->test, &create->rampdown}) {
    (void)commands::StringToSeconds(*length);
  }
}

// Whether parseFlagset ends the command: it lists the defaults on
// -print-defaults, and reports missing values, once the options parse.
bool endsTheCommand(const Command& command, const std::vector<std::string>& arguments) {
  if (arguments.size() < static_cast<size_t>(command.positional)) return false;
  base::StringWriter diagnostics;
  base::FlagSet flags(std::string(command.word), &diagnostics);
  auto values = defineOptionsOf(command.word, flags);
  bool verbose = false, printDefaults = false;
  std::string serviceEndpoint;
  base::Duration timeout;
  flags.BoolVar(&verbose, "verbose", false, "");
  flags.BoolVar(&verbose, "v", false, "");
  flags.StringVar(&serviceEndpoint, "service-endpoint", std::string(kEndpoint), "");
  flags.DurationVar(&timeout, "timeout", base::Duration::seconds(55), "");
  flags.DurationVar(&timeout, "to", base::Duration::seconds(55), "");
  flags.BoolVar(&printDefaults, "print-defaults", false, "");
  flags.BoolVar(&printDefaults, "pd", false, "");
  if (!flags.Parse(optionsPart(command, arguments)) || !flags.Args().empty()) return false;
  return printDefaults || !commands::checkArguments(flags).empty();
}

// Receives each input's time limit on a thread that lives as long as the
// run: a thread started per input costs more than the parsing it checks.
class LimitReceiver {
 public:
  LimitReceiver() : thread_([this] { serve(); }) { thread_.detach(); }

  // Starts receiving from the channel; the value comes back from result().
  void receiveFrom(commands::CommandTask& task) { tasks_.send(&task); }
  std::optional<base::Duration> result() { return results_.receive(); }

 private:
  void serve() {
    for (;;) results_.send(tasks_.receive()->receiveTimeLimit());
  }

  base::Chan<commands::CommandTask*> tasks_;
  base::Chan<std::optional<base::Duration>> results_;
  std::thread thread_;
};

LimitReceiver& limitReceiver() {
  static auto* receiver = new LimitReceiver;  // never destroyed: its thread never ends
  return *receiver;
}

void runParseFlagset(const Command& command, const std::vector<std::string>& arguments) {
  std::ostringstream out;
  base::StringWriter diagnostics;
  std::istringstream in;
  auto ui = terminal::NewUI(in, out);
  std::vector<std::string> args = {std::string(command.word)};
  args.insert(args.end(), arguments.begin(), arguments.end());
  commands::CommandTask cmd{
      commands::CommandEnv{.ui = ui.get(), .apiEndpoint = "https://api.sys.example.com", .args = std::move(args)}};
  base::FlagSet flags(std::string(command.word), &diagnostics);
  auto values = defineOptionsOf(command.word, flags);
  commands::FlagSetDescriptor descriptor{std::string(command.word), command.positional, &flags};

  limitReceiver().receiveFrom(cmd);
  auto session = cmd.parseFlagset(descriptor, command.tokenNeeded);
  // What the command task sends once its handler returns: dropped when
  // parsing has sent the command's own limit.
  constexpr base::Duration kNoLimitSent(-1);
  cmd.sendTimeLimit(kNoLimitSent);
  const auto received = limitReceiver().result();
  fuzz::require(received.has_value(), "the dispatcher receives one time limit");
  // Compared with the session's own limit: a user may well ask for the
  // very duration that stands for none here.
  fuzz::require(*received == (session ? session->timeLimit : kNoLimitSent),
                "a parsed command sends its own time limit, and only a parsed one");
  const bool ended = !session && session.error().ending() != nullptr;
  fuzz::require(ended == endsTheCommand(command, arguments), "listing and missing values end the command");
  if (session) {
    const auto& positional = session->positional;
    fuzz::require(positional.size() == static_cast<size_t>(command.positional), "the positional arguments");
    fuzz::require(std::equal(positional.begin(), positional.end(), arguments.begin()),
                  "the positional arguments come first");
  }
  // -v switches tracing on for the process; the next input starts afresh.
  platform::setEnv("CORVALA_TRACE", "");
  trace::Logger.set(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static testing_support::TempDir home;
  home.write(".cf/config.json",
             R"({"SpaceFields": {"Guid": "space-guid", "Name": "development"}, "Locale": ""})");
  platform::setEnv("HOME", home.str());
  platform::setEnv("CF_HOME", "");
  platform::setEnv("LANG", "");
  platform::setEnv("CORVALA_TRACE", "");
  platform::setEnv("CORVALA_COLOR", "false");
  platform::setEnv("CV_SORVANE_ENDPOINT", kEndpoint);
  terminal::InitColorSupport("false");
  commands::initDebugFlagDefault();
  commands::initOptionTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  if (text.ends_with('\n')) text.remove_suffix(1);
  const std::vector<std::string> lines = fuzz::split(text, '\n');
  const Command& command = commandOf(lines.front());
  const std::vector<std::string> arguments(lines.begin() + 1, lines.end());
  parseCommandOptions(command, optionsPart(command, arguments));
  runParseFlagset(command, arguments);
  return 0;
}
