#include "commands/command_catalog.h"

#include <charconv>
#include <initializer_list>
#include <vector>

#include "commands/registry.h"

// The version comes from project() in the top-level CMakeLists.txt.
#if !defined(SORVANE_VERSION_MAJOR) || !defined(SORVANE_VERSION_MINOR) || !defined(SORVANE_BUILD_NUMBER)
#error "SORVANE_VERSION_MAJOR, SORVANE_VERSION_MINOR and SORVANE_BUILD_NUMBER must be defined"
#endif

namespace commands {
namespace {

using plugin::Flag;

constexpr std::string_view Build_Number = SORVANE_BUILD_NUMBER;

const Flag V{"-verbose, -v",
             "Show REST communication with service as it is performed. Defaults to value of CORVALA_TRACE "
             "environment variable.",
             false};
const Flag E{"-service-endpoint",
             "Override CV_SORVANE_ENDPOINT environment variable with scheme://hostname:port of the sorvane service.",
             false};
const Flag T{"-timeout, -to TIME",
             "The amount of time before command times out.  Can be specified using 's', 'm', or 'h'.", false};

}  // namespace

std::vector<plugin::Flag> sharedHelpFlags(std::initializer_list<plugin::Flag> more) {
  std::vector<plugin::Flag> flags{V, E, T};
  flags.insert(flags.end(), more);
  return flags;
}

plugin::Flag waitHelpFlag() { return {"-wait, -w TIME", "Waits for up to TIME to be achieved.", false}; }

plugin::Flag justWaitHelpFlag() { return {"-quiet, -q", "Just waits, doesn't show anything.", false}; }

const std::string& helpIndent() {
  static const std::string indent(39, ' ');
  return indent;
}

const std::string& helpValueIndent() {
  static const std::string indent(41, ' ');
  return indent;
}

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
  for (const CommandEntry& entry : commandRegistry()) {
    metadata.Commands.push_back(entry.metadata);
    metadata.Commands.back().Namespace = std::string(kNamespace);
  }
  return metadata;
}

std::string buildFullCommand(std::string_view command) {
  return std::string(kNamespace) + "-" + std::string(command);
}

}  // namespace commands
