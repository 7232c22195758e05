/*
 * Turns the command line into an Options value and lays out the usage text. parseOptions splits
 * each argument into a name and a value, finds the name in setters() and lets that setter check
 * the value and store it; the first refusal ends the parse. Rules that join two flags are checked
 * after the loop, so the flags may come in any order. Names come from setters() and descriptions
 * from kFlagHelp, so a new flag that takes a value needs an entry in both.
 */
#include "sim/options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

#include "base/format.h"
#include "base/strings.h"
#include "platform/platform.h"

namespace sim {
namespace {

// Beyond these a rehearsal means nothing: a phase of a day passes in a
// tenth of a second at the fastest, and a rollback takes a day at most.
constexpr double kMinTimeScale = 1e-6;
constexpr double kMaxTimeScale = 1e6;
// Each bound holds for its flag alone. Together they can still pass the int64 range: 86400 seconds
// over a scale of 1e-6 is 8.64e19 nanoseconds, above the maximum of about 9.22e18, so code that
// combines them needs saturatedNanos.
constexpr double kMaxAbortSeconds = 86400;

// Reads the whole text as one number, whatever the locale. Empty text, leading blanks, a leading
// "+" and values too large for T are refused. For a double, "inf" and "nan" are accepted here,
// which leaves it to the callers to refuse them by range.
template <class T>
base::Result<T> number(const std::string& name, const std::string& text) {
  T value{};
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use and still reports success, so "80x"
  // would pass as 80 without the comparison with the end.
  if (ec != std::errc() || ptr != end) {
    return base::fail(base::Sprintf("invalid value %q for --%s", {text, name}));
  }
  return value;
}

// One accepted token a line, trimmed; blank lines are skipped. A file
// without any token is refused rather than accepting every token.
base::Status readTokens(const std::string& path, std::vector<std::string>& tokens) {
  auto text = platform::readFile(path);
  if (!text) return base::fail("--token-file: " + text.error().message);
  // The list may already hold tokens from earlier flags, so the count is compared rather than the
  // list tested for being empty: each file has to add at least one of its own.
  const size_t before = tokens.size();
  for (const auto& line : base::split(*text, "\n")) {
    const auto token = base::trimSpace(line);
    if (!token.empty()) tokens.emplace_back(token);
  }
  if (tokens.size() == before) return base::fail(base::Sprintf("--token-file: no token in %s", {path}));
  return base::ok();
}

using Setter = std::function<base::Status(Options&, const std::string&)>;

// The table is built at the first call and kept for the life of the process. Being a sorted map,
// it also gives flagNames() its order. A setter that stores a single value overwrites it, so a
// repeated flag keeps its last value, while the token flags append.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      {"port",
       [](Options& o, const std::string& v) -> base::Status {
         auto port = number<int>("port", v);
         // Zero is within the range because it asks for a free port.
         if (!port || *port < 0 || *port > 65535) {
           return base::fail(base::Sprintf("invalid value %q for --port", {v}));
         }
         o.server.port = *port;
         return base::ok();
       }},
      {"port-file", [](Options& o, const std::string& v) { o.portFile = v; return base::ok(); }},
      {"token",
       [](Options& o, const std::string& v) {
         o.server.tokens.push_back(v);
         return base::ok();
       }},
      {"token-file",
       [](Options& o, const std::string& v) { return readTokens(v, o.server.tokens); }},
      {"cert", [](Options& o, const std::string& v) { o.server.certFile = v; return base::ok(); }},
      {"key", [](Options& o, const std::string& v) { o.server.keyFile = v; return base::ok(); }},
      {"faults", [](Options& o, const std::string& v) { o.faultsFile = v; return base::ok(); }},
      {"version",
       [](Options& o, const std::string& v) {
         o.engine.version = v;
         return base::ok();
       }},
      {"ui-endpoint",
       [](Options& o, const std::string& v) {
         o.server.uiEndpoint = v;
         return base::ok();
       }},
      // The flag's first name, kept for the scripts that use it.
      {"ui-url",
       [](Options& o, const std::string& v) {
         o.server.uiEndpoint = v;
         return base::ok();
       }},
      {"time-scale",
       [](Options& o, const std::string& v) -> base::Status {
         auto scale = number<double>("time-scale", v);
         // The range is written as a condition to meet and then negated. Every comparison with NaN
         // is false, so NaN is refused here, whereas testing for "below the minimum or above the
         // maximum" would let it through.
         if (!scale || !(*scale >= kMinTimeScale && *scale <= kMaxTimeScale)) {
           return base::fail(base::Sprintf("invalid value %q for --time-scale (0.000001 to 1000000)", {v}));
         }
         o.engine.timeScale = *scale;
         return base::ok();
       }},
      {"abort-seconds",
       [](Options& o, const std::string& v) -> base::Status {
         auto seconds = number<double>("abort-seconds", v);
         // Negated for NaN as in time-scale. Zero is allowed.
         if (!seconds || !(*seconds >= 0 && *seconds <= kMaxAbortSeconds)) {
           return base::fail(base::Sprintf("invalid value %q for --abort-seconds (0 to 86400)", {v}));
         }
         o.engine.abortSeconds = *seconds;
         return base::ok();
       }},
      {"group-size",
       [](Options& o, const std::string& v) -> base::Status {
         auto size = number<int32_t>("group-size", v);
         if (!size || *size < 1) {
           return base::fail(base::Sprintf("invalid value %q for --group-size", {v}));
         }
         o.engine.groupSize = *size;
         return base::ok();
       }},
      {"seed",
       [](Options& o, const std::string& v) -> base::Status {
         auto count = number<int32_t>("seed", v);
         if (!count || *count < 0) {
           return base::fail(base::Sprintf("invalid value %q for --seed", {v}));
         }
         o.seedCount = *count;
         return base::ok();
       }},
      {"seed-space", [](Options& o, const std::string& v) { o.seedSpace = v; return base::ok(); }},
  };
  return table;
}

// The column of the descriptions in usage().
constexpr size_t kTextColumn = 22;

// The manual tool looks for each flag name here followed by "=" or a space, so an entry has to
// spell its flags that way.
constexpr FlagHelp kFlagHelp[] = {
    {"--port=N", "port on 127.0.0.1 (0, the default, picks a free one)"},
    {"--port-file=PATH", "write the chosen port to PATH"},
    {"--token=TOKEN", "accept this bearer token (repeatable; default: any),\non the /admin/ routes too"},
    {"--token-file=PATH",
     "accept each token in PATH, one a line, blank lines\nignored (repeatable); unlike --token, not shown in\n"
     "the process list"},
    {"--cert=PATH --key=PATH", "serve HTTPS with this certificate and key"},
    {"--time-scale=X", "simulated seconds per real second, 0.000001 to 1000000\n(default 1)"},
    {"--abort-seconds=X", "seconds from ABORTING to ABORTED before scaling, 0 to\n86400 (default 2)"},
    {"--group-size=N", "instances of the original group (default 4)"},
    {"--faults=PATH", "JSON fault rules to start with (status 200 to 599,\ndelay_ms at most 600000)"},
    {"--seed=N --seed-space=GUID", "start with N manual deployments seed-1..seed-N"},
    {"--version=TEXT", "the version the info call reports"},
    {"--ui-endpoint=URL", "the web page's address the info call reports (default:\n"
                          "this simulator's own page, /ui/; empty: no page)"},
    {"--ui-url=URL", "the same as --ui-endpoint"},
    {"--quiet", "no log line per request"},
};

}  // namespace

std::span<const FlagHelp> flagHelp() { return kFlagHelp; }

std::vector<std::string> flagNames() {
  // These two take no value and are handled by parseOptions itself, so setters() does not know
  // them and they are named by hand.
  std::vector<std::string> names = {"help", "quiet"};
  for (const auto& [name, setter] : setters()) names.push_back(name);
  return names;
}

std::string usage() {
  std::string text = "usage: sorvane-sim [flags]\n";
  for (const auto& flag : flagHelp()) {
    std::string line = "  " + std::string(flag.flags);
    // "  --port=N" is 10 characters long and gets 12 spaces to reach column 22. "  --cert=PATH
    // --key=PATH" is 24 long: the min keeps the unsigned subtraction at 0 instead of wrapping
    // round, and the max then leaves a gap of two spaces.
    line.append(std::max<size_t>(2, kTextColumn - std::min(kTextColumn, line.size())), ' ');
    for (const auto& part : base::split(flag.text, "\n")) {
      text += line + part + "\n";
      // From the second part on, blanks stand in for the flags, so continuation lines start at the
      // text column.
      line.assign(kTextColumn, ' ');
    }
  }
  return text;
}

base::Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help does not end the parse, so a bad argument after it is still refused.
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (!arg.starts_with("--")) return base::fail(base::Sprintf("unexpected argument %q", {arg}));
    const auto equals = arg.find('=');
    // In "--port=8080" the "=" is at index 6, so the name is the 4 characters from index 2. Only
    // the first "=" splits, and a value may contain more of them.
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    auto setter = setters().find(name);
    if (setter == setters().end()) return base::fail(base::Sprintf("unknown flag --%s", {name}));
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value even if it starts with dashes, and advancing i
      // keeps the loop from reading it again as a flag.
      value = args[++i];
    } else {
      return base::fail(base::Sprintf("flag --%s needs a value", {name}));
    }
    SORVANE_TRY(setter->second(options, value));
  }
  // True when exactly one of the two is set; both or neither pass.
  if (options.server.certFile.empty() != options.server.keyFile.empty()) {
    return base::fail("--cert and --key go together");
  }
  if (options.seedCount > 0 && options.seedSpace.empty()) {
    return base::fail("--seed needs --seed-space");
  }
  return options;
}

}  // namespace sim
