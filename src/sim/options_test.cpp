/*
 * Fixes which command lines parseOptions accepts, what it stores for them and how it words its
 * refusals, along with the exact text of usage(). Most tests run a table of cases through one
 * loop, so a new case is usually a new row. Those for token files write real files into a
 * temporary directory, because parseOptions reads them while it parses.
 */
#include "sim/options.h"

#include <gtest/gtest.h>

#include <optional>

#include "testing/temp_dir.h"

namespace sim {
namespace {

TEST(ParseOptions, ReadsEveryFlag) {
  // --port-file takes its value from the next word while the others use "=", so both forms are
  // covered in one parse. The repeated --token shows that tokens add up in order.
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

TEST(ParseOptions, TheWebPagesAddress) {
  // The absent flag and the empty value have to stay apart: nullopt leaves the simulator's own
  // page to be reported, while an empty string means that no page is. The last row shows that both
  // names write the same field, so the later one wins.
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> uiEndpoint;
  } cases[] = {
      {{}, std::nullopt},
      {{"--ui-endpoint=https://ui.example.com/"}, "https://ui.example.com/"},
      {{"--ui-endpoint="}, ""},
      {{"--ui-url", "https://old.example.com/"}, "https://old.example.com/"},
      {{"--ui-url=a", "--ui-endpoint=b"}, "b"},
  };
  for (const auto& c : cases) {
    auto options = parseOptions(c.args);
    ASSERT_TRUE(options.has_value()) << options.error().message;
    // The first row has no arguments, so args[0] may only be read after the check for an empty
    // list.
    EXPECT_EQ(options->server.uiEndpoint, c.uiEndpoint) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST(ParseOptions, RefusesBadInput) {
  // The rows fail at different stages: values that are malformed or out of range, an unknown flag,
  // a word without dashes, a flag at the end with no value, and the pairs that are checked after
  // the loop. "--seed=5" is a valid count and fails only because no --seed-space comes with it.
  const std::vector<std::vector<std::string>> bad = {
      {"--port=70000"}, {"--port=x"},       {"--time-scale=0"}, {"--group-size=0"},
      {"--nope=1"},     {"stray"},          {"--token"},        {"--cert=c.pem"},
      {"--abort-seconds=-1"}, {"--seed=-1"},  {"--seed=5"},
  };
  for (const auto& args : bad) EXPECT_FALSE(parseOptions(args).has_value()) << args[0];
}

// Values past these bounds overflowed the clock's arithmetic: instance
// counts went negative, phases stuck, a rollback ended at once.
TEST(ParseOptions, BoundsTheClockSettings) {
  // The limits themselves are accepted and values just beyond them are not. "inf" and "nan" do
  // parse as doubles, so these rows test the range check rather than the number reader. The
  // messages quote the value as it was typed, "1e300" and not a reformatted number.
  const struct {
    std::string arg;
    std::string message;  // empty: accepted
  } cases[] = {
      {"--time-scale=0.000001", ""},
      {"--time-scale=1000000", ""},
      {"--time-scale=0.001", ""},
      {"--abort-seconds=0", ""},
      {"--abort-seconds=86400", ""},
      {"--time-scale=1e300", R"(invalid value "1e300" for --time-scale (0.000001 to 1000000))"},
      {"--time-scale=1000001", R"(invalid value "1000001" for --time-scale (0.000001 to 1000000))"},
      {"--time-scale=1e-7", R"(invalid value "1e-7" for --time-scale (0.000001 to 1000000))"},
      {"--time-scale=inf", R"(invalid value "inf" for --time-scale (0.000001 to 1000000))"},
      {"--time-scale=nan", R"(invalid value "nan" for --time-scale (0.000001 to 1000000))"},
      {"--abort-seconds=1e300", R"(invalid value "1e300" for --abort-seconds (0 to 86400))"},
      {"--abort-seconds=86401", R"(invalid value "86401" for --abort-seconds (0 to 86400))"},
      {"--abort-seconds=inf", R"(invalid value "inf" for --abort-seconds (0 to 86400))"},
      {"--abort-seconds=nan", R"(invalid value "nan" for --abort-seconds (0 to 86400))"},
      {"--abort-seconds=-0.5", R"(invalid value "-0.5" for --abort-seconds (0 to 86400))"},
  };
  for (const auto& c : cases) {
    auto options = parseOptions({c.arg});
    if (c.message.empty()) {
      // The text after << is evaluated only when the check fails, so error() is not called on a
      // result that holds a value.
      EXPECT_TRUE(options.has_value()) << c.arg << ": " << options.error().message;
    } else {
      // ASSERT leaves the test here, because the next line may read error() only from a refusal.
      ASSERT_FALSE(options.has_value()) << c.arg;
      EXPECT_EQ(options.error().message, c.message) << c.arg;
    }
  }
}

TEST(ParseOptions, ReadsOneTokenALineFromATokenFile) {
  testing_support::TempDir dir;
  // The rows cover a last line without a newline, Windows line ends, and blanks or tabs around a
  // token. In the last row the lines that hold nothing but blanks add no empty token.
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
  // Both flags append to one list as they are met, so the tokens of a file land between those
  // given before and after it, with the file's own order kept.
  auto options = parseOptions({"--token=t0", "--token-file", dir.write("a", "t1\nt2\n"), "--token=t3",
                               "--token-file=" + dir.write("b", "t4\n")});
  ASSERT_TRUE(options.has_value()) << options.error().message;
  EXPECT_EQ(options->server.tokens, (std::vector<std::string>{"t0", "t1", "t2", "t3", "t4"}));
}

// An empty list accepts every token, so a file that yields none must not
// start a server that takes anything.
TEST(ParseOptions, RefusesATokenFileThatYieldsNoToken) {
  testing_support::TempDir dir;
  // The first two rows fail in reading: a path that does not exist cannot be opened, and a
  // directory can be opened but not read. The other two are read without trouble and hold only
  // blanks or nothing at all.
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
    // The token given first keeps the list from being empty, so the refusal has to come from what
    // this file adds and not from the length of the whole list.
    auto options = parseOptions({"--token=t0", "--token-file=" + c.path});
    ASSERT_FALSE(options.has_value()) << c.path;
    EXPECT_TRUE(options.error().message.starts_with("--token-file: ")) << options.error().message;
    // The reason and the path are searched for as one string, so the message has to name the file
    // straight after the reason.
    EXPECT_NE(options.error().message.find(c.why + c.path), std::string::npos) << options.error().message;
  }
}

// The usage is laid out from the table the manual page is made from; the
// text is what the simulator has always printed.
TEST(Usage, LaysOutTheFlagTable) {
  // The --cert and --seed lines are longer than the text column, so their descriptions follow
  // after two spaces instead of lining up with the rest.
  EXPECT_EQ(usage(),
            "usage: sorvane-sim [flags]\n"
            "  --port=N            port on 127.0.0.1 (0, the default, picks a free one)\n"
            "  --port-file=PATH    write the chosen port to PATH\n"
            "  --token=TOKEN       accept this bearer token (repeatable; default: any),\n"
            "                      on the /admin/ routes too\n"
            "  --token-file=PATH   accept each token in PATH, one a line, blank lines\n"
            "                      ignored (repeatable); unlike --token, not shown in\n"
            "                      the process list\n"
            "  --cert=PATH --key=PATH  serve HTTPS with this certificate and key\n"
            "  --time-scale=X      simulated seconds per real second, 0.000001 to 1000000\n"
            "                      (default 1)\n"
            "  --abort-seconds=X   seconds from ABORTING to ABORTED before scaling, 0 to\n"
            "                      86400 (default 2)\n"
            "  --group-size=N      instances of the original group (default 4)\n"
            "  --faults=PATH       JSON fault rules to start with (status 200 to 599,\n"
            "                      delay_ms at most 600000)\n"
            "  --seed=N --seed-space=GUID  start with N manual deployments seed-1..seed-N\n"
            "  --version=TEXT      the version the info call reports\n"
            "  --ui-endpoint=URL   the web page's address the info call reports (default:\n"
            "                      this simulator's own page, /ui/; empty: no page)\n"
            "  --ui-url=URL        the same as --ui-endpoint\n"
            "  --quiet             no log line per request\n");
}

}  // namespace
}  // namespace sim
