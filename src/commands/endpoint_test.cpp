#include "commands/endpoint.h"

#include <gtest/gtest.h>

#include <optional>

#include "commands/command_task.h"
#include "i18n/i18n.h"
#include "testing/scoped_env.h"

namespace commands {
namespace {

using testing_support::ScopedEnv;

TEST(EndpointNames, VariableAndHelpPlaceholder) {
  EXPECT_EQ(ServiceEndpointEnvVarName(), "CV_SORVANE_ENDPOINT");
  EXPECT_EQ(getCfEnvVarName("ENDPOINT"), "CF_SORVANE_ENDPOINT");
  // The hyphen of the argument survives, as only those of the namespace are turned into
  // underscores.
  EXPECT_EQ(getCfEnvVarName("trace-file"), "CF_SORVANE_TRACE-FILE");
}

// An empty `error` marks a row that must resolve. A `variable` without a value leaves the variable
// unset, which is a different row from one that sets it to the empty string.
struct EndpointCase {
  std::optional<std::string> variable;
  std::string apiEndpoint;
  std::string endpoint;  // when resolved
  std::string error;     // otherwise
};

TEST(GetCalculatedServiceEndpoint, OverrideOrDerivedFromTheApi) {
  const std::string label(serviceHostLabel());
  const EndpointCase cases[] = {
      // The variable wins, exactly as written.
      {"http://127.0.0.1:8080/", "https://api.sys.example.com", "http://127.0.0.1:8080/", ""},
      {"HTTPS://Sorvane.Example.com", "", "HTTPS://Sorvane.Example.com", ""},
      {" http://x", "", "", "Invalid URL:  http://x"},
      {"sorvane.example.com:443", "", "", "Invalid URL: sorvane.example.com:443"},
      {"127.0.0.1:8080", "", "", "Invalid URL: 127.0.0.1:8080"},
      {"ftp://files.example.com", "", "", "Invalid URL: ftp://files.example.com"},
      {"sorvane.example.com", "https://api.sys.example.com", "", "Invalid URL: sorvane.example.com"},
      {":8080", "", "", "parse :8080: missing protocol scheme"},
      {"http://h.example.com/%zz", "", "", "parse http://h.example.com/%zz: invalid URL escape \"%zz\""},
      // Unset and empty are the same.
      {std::nullopt, "https://api.sys.example.com", "https://" + label + ".sys.example.com", ""},
      {"", "https://api.sys.example.com", "https://" + label + ".sys.example.com", ""},
      {std::nullopt, "http://api.example.com:8443/v2", "https://" + label + ".example.com:8443/v2", ""},
      {std::nullopt, "", "", "You must log in to Corvala."},
      // Without a dot there is no domain to share.
      {std::nullopt, "https://localhost:8080", "", "Invalid URL: https://localhost:8080"},
      {std::nullopt, "api", "", "Invalid URL: api"},
  };
  CommandTask cmd{CommandEnv{}};
  for (const auto& c : cases) {
    ScopedEnv env("CV_SORVANE_ENDPOINT_TEST", c.variable);
    auto endpoint = cmd.getCalculatedServiceEndpoint("CV_SORVANE_ENDPOINT_TEST", c.apiEndpoint);
    const std::string where = c.variable.value_or("<unset>") + " / " + c.apiEndpoint;
    if (c.error.empty()) {
      ASSERT_TRUE(endpoint) << where << ": " << endpoint.error().text();
      EXPECT_EQ(*endpoint, c.endpoint) << where;
    } else {
      ASSERT_FALSE(endpoint) << where;
      EXPECT_EQ(endpoint.error().text(), c.error) << where;
    }
  }
}

TEST(GetCalculatedServiceEndpoint, InvalidUrlIsTranslated) {
  ScopedEnv env("CV_SORVANE_ENDPOINT_TEST", "localhost:9");
  i18n::useLocale("fr");
  auto endpoint = CommandTask(CommandEnv{}).getCalculatedServiceEndpoint("CV_SORVANE_ENDPOINT_TEST", "");
  i18n::init();
  ASSERT_FALSE(endpoint);
  EXPECT_EQ(endpoint.error().text(), "URL non valide : localhost:9");
}

}  // namespace
}  // namespace commands
