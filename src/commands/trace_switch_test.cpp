#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/command_task.h"
#include "commands/trace_switch.h"
#include "platform/platform.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "trace/global_logger.h"

namespace commands {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

const char* kDeprecation = "-v/--verbose flag is deprecated; use CORVALA_TRACE environment variable\n";

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GetDefaultDebugValue, BooleanSpellingsOnly) {
  // The spelling must match as a whole: " true" with its leading blank is false, and so are "yes"
  // and a path.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"", false},     {"true", true},  {"True", true},  {"TRUE", true},
      {"1", true},           {"t", true},     {"false", false}, {"0", false},   {"yes", false},
      {"/tmp/trace.log", false}, {" true", false},
  };
  for (const auto& [value, expected] : cases) {
    ScopedEnv env("CORVALA_TRACE_TEST", value);
    EXPECT_EQ(GetDefaultDebugValue("CORVALA_TRACE_TEST"), expected) << value.value_or("<unset>");
  }
}

struct SwitchCase {
  std::optional<std::string> trace;  // "FILE" stands for a trace file
  bool verbose;
  bool deprecation;
  std::string traceAfter;            // "FILE" likewise
  bool traced;                       // a record reaches a real logger
};

TEST(HandleDebugTrace, VerboseOptionAgainstTheEnvironment) {
  const SwitchCase cases[] = {
      {std::nullopt, false, false, "", false},
      {std::nullopt, true, true, "true", true},
      {"true", true, false, "true", true},
      {"true", false, true, "true", true},
      {"FILE", false, false, "FILE", true},
      {"FILE", true, true, "true", true},
      {"1", true, false, "1", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // A value like "1" names a trace file in the working directory.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string file = dir.str() + "/trace.log";
    auto expand = [&](const std::string& v) { return v == "FILE" ? file : v; };
    std::optional<std::string> trace = c.trace ? std::optional(expand(*c.trace)) : std::nullopt;
    ScopedEnv env("CORVALA_TRACE", trace);
    initDebugFlagDefault();

    std::ostringstream out;
    std::istringstream in;
    auto ui = terminal::NewUI(in, out);
    CommandTask cmd{CommandEnv{.ui = ui.get()}};
    cmd.handleDebugTrace(c.verbose);

    EXPECT_EQ(out.str(), c.deprecation ? kDeprecation : "") << trace.value_or("<unset>") << " " << c.verbose;
    EXPECT_EQ(platform::getEnv("CORVALA_TRACE"), expand(c.traceAfter));
    if (c.trace == std::optional<std::string>("FILE") && !c.verbose) {
      cmd.debug("50% {{.X}}");
      EXPECT_EQ(slurp(file), "50% {{.X}}\n\n");
    }
    EXPECT_EQ(dynamic_cast<trace::NullLogger*>(trace::Logger.get().get()) == nullptr, c.traced);
    trace::Logger.set(nullptr);
    std::filesystem::current_path(cwd);
  }
  initDebugFlagDefault();
}

TEST(TraceWriters, RecordsEndAsTheirCallersExpect) {
  TempDir dir;
  const std::string file = dir.str() + "/t.log";
  ScopedEnv env("CORVALA_TRACE", file);
  initDebugFlagDefault();
  std::ostringstream out;
  std::istringstream in;
  auto ui = terminal::NewUI(in, out);
  CommandTask cmd{CommandEnv{.ui = ui.get()}};
  cmd.handleDebugTrace(false);
  const base::Error boom("boom");
  cmd.debug("ignored", &boom);
  cmd.debugBytes("bytes %d");
  cmd.traceLoggerPrintf("one line");
  cmd.traceLoggerPrintf("");
  EXPECT_EQ(slurp(file), "boom\n\nbytes %d\n\none line\n\n");
  trace::Logger.set(nullptr);
}

}  // namespace
}  // namespace commands
