#pragma once
// The manual page of the plugin, made from the metadata it sends the host:
// every command with its description, its usage and its options, in the
// catalog's order, so that the page says what `corvala help sorvane` says.

#include <string_view>

#include "manual/page.h"
#include "plugin/protocol.h"

namespace manual {

// `version` is the package's, for the footer.
Page pluginPage(const plugin::PluginMetadata& metadata, std::string_view version);

}  // namespace manual
