// A small stand-in for the host CLI: starts the sorvane plugin the way the
// host does, shows its help from the plugin's metadata, and sends the
// uninstall notice.
//
//   corvala sorvane WORDS...        run a plugin command
//   corvala sorvane | help sorvane  the namespace's commands and options
//   corvala plugin uninstall sorvane

#include <string>
#include <vector>

#include "app/host_usage.h"
#include "base/json.h"
#include "base/path.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "plugin/protocol.h"

namespace {

// main matches the argument words against fixed forms and hands over to help or runPlugin;
// whatever matches neither gets the usage text and status 1. Commands and the uninstall notice
// share runPlugin, which passes the plugin's exit status through. help instead captures the
// plugin's output, decodes it as JSON and lays it out as text. Both paths locate the executable
// with pluginPath and report their own failures through fail.
constexpr std::string_view kNamespace = "sorvane";

// An empty variable counts as unset. The path is not checked here, so a wrong one shows up only
// when the program is started.
std::string pluginPath() {
  std::string path = platform::getEnv(host::kPluginPathVariable);
  if (!path.empty()) return path;
  return base::joinPath({platform::executableDir(), "sorvane" + std::string(platform::executableSuffix())});
}

int fail(const std::string& message) {
  (void)platform::standardError().Write("corvala: " + message + "\n");
  return 1;
}

// The lines come from host::kForms, but main compares words by itself, so a new form needs a
// change in both places.
int usage() {
  std::string text = "Usage:\n";
  for (const auto& form : host::kForms) text += "  corvala " + std::string(form.words) + "\n";
  (void)platform::standardError().Write(text);
  return 1;
}

int runPlugin(std::vector<std::string> words) {
  const std::string path = pluginPath();
  // The program's own path goes first as argument zero, so the words scale and web become path,
  // scale, web.
  words.insert(words.begin(), path);
  auto status = platform::runProgram(path, words);
  if (!status) return fail(status.error().text());
  return *status;
}

void appendCommand(std::string& out, const plugin::Command& command) {
  out += "\n" + command.Name + "\n   " + command.Description + "\n\n   USAGE:\n   " + command.Usage + "\n";
  if (command.Flags.empty()) return;
  out += "\n   OPTIONS:\n";
  for (const auto& flag : command.Flags) {
    out += "      " + flag.Name + "\n         ";
    for (char c : flag.Description) {
      out += c;
      // Continuation lines arrive indented for a wider layout already.
      if (c == '\n') out += "   ";
    }
    out += "\n";
  }
}

int help() {
  const std::string path = pluginPath();
  auto answer = platform::runProgramCapturingOutput(path, {path, "SendMetadata"});
  if (!answer) return fail(answer.error().text());
  // Checked before decoding, so output from a failed run is never taken for metadata.
  if (answer->status != 0) return fail("the plugin did not answer the metadata request");
  plugin::PluginMetadata metadata;
  if (auto decoded = base::json::Decode(answer->standardOutput, metadata); !decoded) {
    return fail("the plugin's metadata cannot be read: " + decoded.error().text());
  }
  std::string out = metadata.Name + " " + metadata.Version.String();
  for (const auto& ns : metadata.Namespaces) out += " - " + ns.Description;
  out += "\n\nCOMMANDS:\n";
  for (const auto& command : metadata.Commands) {
    // Commands registered under another namespace are left out.
    if (command.Namespace == kNamespace) appendCommand(out, command);
  }
  (void)platform::standardOutput().Write(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::openClosedStandardDescriptors();
  std::vector<std::string> args = platform::commandLineArguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  if (args.size() == 1 && args[0] == kNamespace) return help();
  if (args.size() == 2 && args[0] == "help" && args[1] == kNamespace) return help();
  // A lone namespace word has already gone to help, so at least one word is left for the plugin
  // here.
  if (args.size() >= 2 && args[0] == kNamespace) return runPlugin({args.begin() + 1, args.end()});
  if (args.size() == 3 && args[0] == "plugin" && args[1] == "uninstall" && args[2] == kNamespace) {
    return runPlugin({"CLI-MESSAGE-UNINSTALL"});
  }
  return usage();
}
