// The plugin executable. The host starts it once with "SendMetadata" to
// learn its commands, then once per command a user types.

#include <string>
#include <vector>

#include "base/process.h"
#include "base/secrets.h"
#include "commands/multi_cmd.h"
#include "commands/options.h"
#include "i18n/i18n.h"
#include "platform/platform.h"
#include "plugin/plugin.h"
#include "render/cf_colors.h"
#include "terminal/color.h"

int main(int argc, char** argv) {
  // Before any file is opened: one landing on a closed standard descriptor
  // would receive the output meant for it.
  platform::openClosedStandardDescriptors();
  // The TLS library would write the session secrets where this names; the
  // plugin has no TLS settings of its own.
  platform::unsetEnv("SSLKEYLOGFILE");
  base::hideSecretsInStandardStreams();
  terminal::InitColorSupport();
  render::cf::InitColors();
  i18n::init();
  commands::initOptionTexts();
  commands::initDebugFlagDefault();

  // Lives until the process ends: the command task may still hold it.
  static commands::MultiCmd cmd;
  std::vector<std::string> args(argv, argv + argc);
  base::exitProcess(plugin::Start(cmd, args));
}
