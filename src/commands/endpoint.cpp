#include "commands/endpoint.h"

#include "base/strings.h"
#include "base/url.h"
#include "commands/command_catalog.h"
#include "commands/command_task.h"
#include "i18n/i18n.h"
#include "platform/platform.h"

#ifndef SORVANE_SERVICE_HOST_LABEL
#error "SORVANE_SERVICE_HOST_LABEL is set by the build"
#endif

namespace commands {
namespace {

base::Error invalidURL(std::string_view url) {
  return base::Error(i18n::T("Invalid URL: {{.Url}}", {{"Url", base::withPasswordHidden(url)}}));
}

base::Result<std::string> checkedOverride(const std::string& value) {
  auto url = base::ParseURL(value);
  // The parse error quotes the URL, so a password in it is hidden before the text goes on.
  if (!url) return base::fail(base::hidePasswordOf(url.error().text(), value));
  if (url->Scheme == "http" || url->Scheme == "https") return value;
  return std::unexpected(invalidURL(value));
}

}  // namespace

std::string ServiceEndpointEnvVarName() { return "CV_SORVANE_ENDPOINT"; }

std::string getCfEnvVarName(std::string_view partialName) {
  std::string root(kNamespace);
  for (char& c : root) {
    // Only the namespace has its hyphens replaced; partialName keeps its own.
    if (c == '-') c = '_';
  }
  return "CF_" + base::toUpper(root) + "_" + base::toUpper(partialName);
}

std::string_view serviceHostLabel() { return SORVANE_SERVICE_HOST_LABEL; }

base::Result<std::string> CommandTask::getCalculatedServiceEndpoint(std::string_view endpointEnvVarName,
                                                                 std::string_view api) {
  if (std::string value = platform::getEnv(endpointEnvVarName); !value.empty()) return checkedOverride(value);
  if (api.empty()) return base::fail("You must log in to Corvala.");
  // The service shares the API's domain: its host label replaces the API's.
  const size_t dot = api.find('.');
  if (dot == std::string_view::npos) return std::unexpected(invalidURL(api));
  return "https://" + std::string(serviceHostLabel()) + "." + std::string(api.substr(dot + 1));
}

}  // namespace commands
