// The plugin executable. The host starts it once with "SendMetadata" to
// learn its commands, then once per command a user types.

#include <string>
#include <vector>

#include "commands/multi_cmd.h"
#include "commands/startup.h"
#include "platform/platform.h"
#include "plugin/plugin.h"

int main(int argc, char** argv) {
  commands::prepareProcess();
  // Lives until the process ends: the command task may still hold it.
  static commands::MultiCmd cmd;
  const std::vector<std::string> args = platform::commandLineArguments(argc, argv);
  platform::endProcess(plugin::Start(cmd, args));
}
