#include "commands/startup.h"

#include "base/flag.h"
#include "commands/parse_flagset.h"
#include "commands/trace_switch.h"
#include "config/locations.h"
#include "i18n/i18n.h"
#include "platform/platform.h"
#include "platform/standard_streams.h"
#include "render/cf_colors.h"
#include "terminal/color.h"

namespace commands {

void prepareProcess() {
  // Before any file is opened: one landing on a closed standard descriptor
  // would receive the output meant for it.
  platform::openClosedStandardDescriptors();
  platform::prepareConsole();
  // The TLS library would write the session secrets where this names; the
  // plugin has no TLS settings of its own.
  platform::unsetEnv("SSLKEYLOGFILE");
  platform::watchStandardOutput();
  base::FlagSet::SetDefaultOutput(platform::standardError());
  terminal::InitColorSupport(config::HostColorSetting());
  render::cf::InitColors();
  i18n::init();
  initOptionTexts();
  initDebugFlagDefault();
}

}  // namespace commands
