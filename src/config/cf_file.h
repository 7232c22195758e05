#pragma once
// The Cloud Foundry CLI's configuration file as both of its readers take it
// (the session, cf_session.h, and the space/locale reader, cf_config_json.h):
// where it lies under a home directory, and its text, read within the
// configuration cap and checked as JSON before either reader decodes it.
// Each reader finds the home directory by its own rule.

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace config {

// $CF_HOME/.cf/config.json when CF_HOME is set and not empty, else
// <home>/.cf/config.json.
std::string cfFileUnder(std::string_view home);

enum class CFFileFault {
  missing,     // the file does not exist
  unreadable,  // it exists but could not be read (readConfigFile's error)
  malformed,   // it is not JSON (the syntax check's error, nesting included)
};

struct CFFileError {
  base::Error error;
  CFFileFault fault;
};

// The file's text, known to be valid JSON.
std::expected<std::string, CFFileError> readCFFile(const std::string& path);

}  // namespace config
