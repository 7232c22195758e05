#pragma once
// Where the Sorvane service is: named by CV_SORVANE_ENDPOINT, or derived
// from the platform's API endpoint (same domain, the service's own host
// label). CommandTask::getCalculatedServiceEndpoint does the resolving.

#include <string>
#include <string_view>

namespace commands {

// "CV_SORVANE_ENDPOINT".
std::string ServiceEndpointEnvVarName();

// "CF_" + the namespace (upper case, "-" as "_") + "_" + partialName in upper
// case: "CF_SORVANE_ENDPOINT" for "ENDPOINT". Only shown in a help text.
std::string getCfEnvVarName(std::string_view partialName);

// The first host label of a derived endpoint; chosen when building.
std::string_view serviceHostLabel();

}  // namespace commands
