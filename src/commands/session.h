#pragma once
// What option parsing finds out for one command, handed forward to the
// service client and the renderers.

#include <string>
#include <vector>

#include "base/duration.h"

namespace commands {

struct Session {
  std::vector<std::string> positional;  // the command's positional arguments
  std::string serviceEndpoint;          // scheme://host[:port] of the service
  // Of the Cloud Foundry configuration; both empty for service-info, which
  // needs no space.
  std::string spaceGuid;
  std::string spaceName;
  // The configuration's locale, which the service is asked to answer in;
  // empty for service-info.
  std::string locale;
  base::Duration timeLimit;
  bool verbose = false;
};

}  // namespace commands
