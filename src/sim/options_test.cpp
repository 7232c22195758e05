#include "sim/options.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sim
