// Cloud Foundry configuration files that an attacker could put in a user's
// way, through the real plugin executable: nested without end, a FIFO that
// no one writes to, a link to /dev/zero, a file larger than any real one.
// Each ends at once with the configuration error of a file that cannot be
// read or decoded, and exit status 2, before any request.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

#include "plugin_session.h"
#include "product.h"
#include "run_process.h"
#include "service/test_server.h"

namespace {

using service::testing::LocalServer;
using testing_support::PluginSession;
using namespace std::chrono_literals;

constexpr size_t kMaxDepth = 10000;
constexpr uintmax_t kMaxFileSize = uintmax_t{16} << 20;

class ConfigFiles : public ::testing::Test {
 protected:
  LocalServer server{[](httplib::Server& s) {
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  }};
  PluginSession session{server.url()};

  std::string cfFile() const { return session.home().str() + "/.cf/config.json"; }

  // The logged-in session with an unused member nested `depth` deep.
  std::string withDeepMember(size_t depth) const {
    std::ifstream in(cfFile(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string loggedIn = content.str();
    return "{\"Unused\": " + std::string(depth, '[') + std::string(depth, ']') + "," +
           loggedIn.substr(loggedIn.find('{') + 1);
  }

  testing_support::ProcessResult list() const { return session.run({"list"}, {}, 30s); }

  // Runs list, which must end at once with the error, before any request.
  void expectConfigurationError(const std::string& reason) {
    const size_t requests = server.requests().size();
    const auto r = list();
    EXPECT_FALSE(r.timedOut);
    EXPECT_LT(r.elapsed, 10s);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Configuration error: " + reason + "\n");
    EXPECT_EQ(server.requests().size(), requests);
  }
};

TEST_F(ConfigFiles, NestingIsCappedWhereGoCapsIt) {
  const std::string atLimit = withDeepMember(kMaxDepth - 1);
  const std::string farPast = withDeepMember(150000);
  const std::string file = testing_support::asProductWritesIt(cfFile());

  session.home().write(".cf/config.json", atLimit);
  auto accepted = list();
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(accepted.out,
            "Performing sorvane-list command in org example-org / space development as jane.doe@example.com...\n"
            "OK\n\nNo deployments found\n");

  session.home().write(".cf/config.json", farPast);
  expectConfigurationError(file + ": invalid character '[' exceeded max depth");
}

TEST_F(ConfigFiles, FileOverTheCapIsNotRead) {
  std::filesystem::resize_file(cfFile(), kMaxFileSize + 1);
  expectConfigurationError("read " + testing_support::asProductWritesIt(cfFile()) + ": file too large");
}

TEST_F(ConfigFiles, NothingButARegularFileIsRead) {
  if (testing_support::testingWindowsBuild()) {
    GTEST_SKIP() << "FIFOs and /dev/zero are POSIX's; Windows refuses a device by its file type, "
                    "tested in platform_test";
  }
  struct Case {
    const char* name;
    std::function<int(const char*)> put;
  };
  const Case cases[] = {
      {"a FIFO that no one writes to", [](const char* path) { return ::mkfifo(path, 0600); }},
      {"a link to /dev/zero", [](const char* path) { return ::symlink("/dev/zero", path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(cfFile());
    ASSERT_EQ(c.put(cfFile().c_str()), 0);
    expectConfigurationError("read " + cfFile() + ": not a regular file");
  }
}

}  // namespace
