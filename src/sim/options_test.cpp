#include "sim/options.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace sim {
namespace {

TEST(ParseOptions, ReadsEveryFlag) {
  auto options = parseOptions({"--port=8080", "--port-file", "/tmp/p", "--token=a", "--token=b",
                               "--time-scale=60", "--abort-seconds=0.5", "--group-size=3",
                               "--cert=c.pem", "--key=k.pem", "--seed=3", "--seed-space=s", "--quiet"});
  ASSERT_TRUE(options.has_value()) << options.error().message;
  EXPECT_EQ(options->server.port, 8080);
  EXPECT_EQ(options->portFile, "/tmp/p");
  EXPECT_EQ(options->server.tokens, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(options->engine.timeScale, 60);
  EXPECT_EQ(options->engine.abortSeconds, 0.5);
  EXPECT_EQ(options->engine.groupSize, 3);
  EXPECT_EQ(options->server.certFile, "c.pem");
  EXPECT_EQ(options->seedCount, 3);
  EXPECT_EQ(options->seedSpace, "s");
  EXPECT_TRUE(options->quiet);
}

TEST(ParseOptions, RefusesBadInput) {
  const std::vector<std::vector<std::string>> bad = {
      {"--port=70000"}, {"--port=x"},       {"--time-scale=0"}, {"--group-size=0"},
      {"--nope=1"},     {"stray"},          {"--token"},        {"--cert=c.pem"},
      {"--abort-seconds=-1"}, {"--seed=-1"},  {"--seed=5"},
  };
  for (const auto& args : bad) EXPECT_FALSE(parseOptions(args).has_value()) << args[0];
}

TEST(ParseOptions, ReadsOneTokenALineFromATokenFile) {
  testing_support::TempDir dir;
  const struct {
    const char* content;
    std::vector<std::string> tokens;
  } cases[] = {
      {"t1\n", {"t1"}},
      {"t1", {"t1"}},
      {"t1\nt2\n", {"t1", "t2"}},
      {"\n  t1 \r\n\n\t\n\tt2\t\r\n\n", {"t1", "t2"}},
  };
  for (const auto& c : cases) {
    auto options = parseOptions({"--token-file=" + dir.write("tokens", c.content)});
    ASSERT_TRUE(options.has_value()) << options.error().message;
    EXPECT_EQ(options->server.tokens, c.tokens) << c.content;
  }
}

TEST(ParseOptions, AddsTokenFilesToTokensInTheirOrder) {
  testing_support::TempDir dir;
  auto options = parseOptions({"--token=t0", "--token-file", dir.write("a", "t1\nt2\n"), "--token=t3",
                               "--token-file=" + dir.write("b", "t4\n")});
  ASSERT_TRUE(options.has_value()) << options.error().message;
  EXPECT_EQ(options->server.tokens, (std::vector<std::string>{"t0", "t1", "t2", "t3", "t4"}));
}

// An empty list accepts every token, so a file that yields none must not
// start a server that takes anything.
TEST(ParseOptions, RefusesATokenFileThatYieldsNoToken) {
  testing_support::TempDir dir;
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {dir.str() + "/missing", "open "},
      {dir.str(), "read "},
      {dir.write("empty", ""), "no token in "},
      {dir.write("blank", "\n  \r\n\t\n"), "no token in "},
  };
  for (const auto& c : cases) {
    auto options = parseOptions({"--token=t0", "--token-file=" + c.path});
    ASSERT_FALSE(options.has_value()) << c.path;
    EXPECT_TRUE(options.error().message.starts_with("--token-file: ")) << options.error().message;
    EXPECT_NE(options.error().message.find(c.why + c.path), std::string::npos) << options.error().message;
  }
}

}  // namespace
}  // namespace sim
