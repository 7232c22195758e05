#pragma once
// Command-line options the way Go 1.4's flag package reads them: a named set
// of text, bool and duration options, each bound to a caller's variable, so
// that a long and a short name can write the same value.
//
//   FlagSet flags("show");
//   flags.BoolVar(&quiet, "quiet", false, "Quiet output.");
//   flags.BoolVar(&quiet, "q", false, "Quiet output. (shorthand)");
//   if (auto parsed = flags.Parse({"-q", "dep1"}); !parsed) ...
//   flags.Args();  // {"dep1"}
//
// Parse errors are returned, never fatal; the set also writes its diagnostic
// line and "Usage of NAME:" with the listing of all options to its output,
// one report in one write. A name defined twice is reported when it is
// defined, keeps its first definition, and fails every Parse.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/writer.h"

namespace base {

// The value behind an option: reads a text into the caller's variable and
// shows the variable's current value.
class FlagValue {
 public:
  virtual ~FlagValue() = default;
  virtual std::string String() const = 0;
  // On a bad text the variable is left at its kind's zero value, as Go does.
  virtual Status Set(std::string_view text) = 0;
  // A bool option is set by its bare name, without a value.
  virtual bool IsBoolFlag() const { return false; }
  // Text defaults are listed quoted.
  virtual bool IsText() const { return false; }
};

struct Flag {
  std::string Name;
  std::string Usage;
  std::string DefValue;  // the default as text, as listed
  std::shared_ptr<FlagValue> Value;

  // The current value as text.
  std::string value() const { return Value->String(); }
};

class FlagSet {
 public:
  // Diagnostics go to `output`; without one, to the default output.
  explicit FlagSet(std::string name, Writer* output = nullptr);

  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Each stores `value` into *target at once and binds the option to it.
  // The variable must outlive the set. Defining a name twice is a
  // programming error and aborts.
  void StringVar(std::string* target, std::string_view name, std::string value, std::string usage);
  void BoolVar(bool* target, std::string_view name, bool value, std::string usage);
  void DurationVar(Duration* target, std::string_view name, Duration value, std::string usage);

  // Parses options from the front of `arguments` and stops at the first
  // argument that is not one, at a lone "-", or after "--". The error texts
  // are Go's ("flag provided but not defined: -x", "flag: help requested", ...).
  Status Parse(std::vector<std::string> arguments);
  // The arguments left after parsing stopped.
  const std::vector<std::string>& Args() const { return args_; }
  bool Parsed() const { return parsed_; }

  const std::string& Name() const { return name_; }
  void SetOutput(Writer& output) { output_ = &output; }
  // Where the sets without an output of their own report from now on:
  // standard error, named once at start-up; until then nowhere.
  static void SetDefaultOutput(Writer& output);

  // The option of that name, or null.
  const Flag* Lookup(std::string_view name) const;
  // Every option, in ascending order of name.
  void VisitAll(const std::function<void(const Flag&)>& visit) const;

  // One line per option, sorted by name: "  -NAME=DEFAULT: USAGE\n", text
  // defaults quoted. To the set's output, or to `out`.
  void PrintDefaults() const;
  void PrintDefaults(std::ostream& out) const;

 private:
  void define(std::shared_ptr<FlagValue> value, std::string_view name, std::string usage);
  // One option off the front of args_: true when one was read.
  Result<bool> parseOne();
  Status setFlag(const Flag& flag, std::string_view name, bool hasValue, std::string value);
  // Writes the error line and the usage, and returns the error.
  Error failf(std::string text);
  void usage() const;
  std::string usageText() const;
  std::string defaultsText() const;
  void report(std::string_view text) const;

  std::string name_;
  Writer* output_;
  std::map<std::string, Flag, std::less<>> formal_;
  std::vector<std::string> args_;
  bool parsed_ = false;
  std::optional<Error> redefined_;  // the first name defined twice
};

// The error of a help request (-h, -help).
inline constexpr std::string_view kErrHelp = "flag: help requested";

}  // namespace base
