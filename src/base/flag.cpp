/*
 * Reads command-line options into variables the caller owns. Each definition stores the default in
 * the variable, wraps the pointer in an adapter for its kind and files that by name in formal_.
 * Parse then works through args_ from the front: parseOne splits name from value and finds the
 * option, setFlag decides whether the next argument is the value, and the adapter converts the
 * text. Errors travel back as values, after report has written a diagnostic to the set's own
 * writer or the shared default.
 */
#include "base/flag.h"

#include <atomic>
#include <sstream>

#include "base/format.h"
#include "base/quote.h"

namespace base {
namespace {

class StringValue final : public FlagValue {
 public:
  explicit StringValue(std::string* target) : target_(target) {}
  std::string String() const override { return *target_; }
  Status Set(std::string_view text) override {
    *target_ = std::string(text);
    return ok();
  }
  bool IsText() const override { return true; }

 private:
  std::string* target_;
};

class BoolValue final : public FlagValue {
 public:
  explicit BoolValue(bool* target) : target_(target) {}
  std::string String() const override { return *target_ ? "true" : "false"; }
  Status Set(std::string_view text) override {
    auto parsed = ParseBool(text);
    *target_ = parsed.value_or(false);
    // The variable is already overwritten here: a failed parse has stored false, even over a
    // default of true.
    if (!parsed) return std::unexpected(parsed.error());
    return ok();
  }
  bool IsBoolFlag() const override { return true; }

 private:
  bool* target_;
};

class DurationValue final : public FlagValue {
 public:
  explicit DurationValue(Duration* target) : target_(target) {}
  std::string String() const override { return target_->String(); }
  Status Set(std::string_view text) override {
    auto parsed = ParseDuration(text);
    *target_ = parsed.value_or(Duration());
    if (!parsed) return std::unexpected(parsed.error());
    return ok();
  }

 private:
  Duration* target_;
};

// Shared by the whole process and read at each report, so a set built before SetDefaultOutput
// still picks the writer up.
std::atomic<Writer*> defaultOutput{nullptr};

}  // namespace

FlagSet::FlagSet(std::string name, Writer* output) : name_(std::move(name)), output_(output) {}

void FlagSet::SetDefaultOutput(Writer& output) { defaultOutput = &output; }

void FlagSet::StringVar(std::string* target, std::string_view name, std::string value, std::string usage) {
  *target = std::move(value);
  // The default must already be in the variable, because define takes the listed default from it
  // through String().
  define(std::make_shared<StringValue>(target), name, std::move(usage));
}

void FlagSet::BoolVar(bool* target, std::string_view name, bool value, std::string usage) {
  *target = value;
  define(std::make_shared<BoolValue>(target), name, std::move(usage));
}

void FlagSet::DurationVar(Duration* target, std::string_view name, Duration value, std::string usage) {
  *target = value;
  define(std::make_shared<DurationValue>(target), name, std::move(usage));
}

void FlagSet::define(std::shared_ptr<FlagValue> value, std::string_view name, std::string usage) {
  if (formal_.contains(name)) {
    const std::string text = name_ + " flag redefined: " + std::string(name);
    report(text + "\n");
    if (!redefined_) redefined_ = Error(text);
    return;
  }
  Flag flag{std::string(name), std::move(usage), value->String(), value};
  // The key is copied before the flag is moved from, since a pair builds its first member ahead of
  // its second.
  formal_.emplace(flag.Name, std::move(flag));
}

Status FlagSet::Parse(std::vector<std::string> arguments) {
  parsed_ = true;
  if (redefined_) return std::unexpected(*redefined_);
  args_ = std::move(arguments);
  for (;;) {
    auto seen = parseOne();
    if (!seen) return std::unexpected(seen.error());
    if (!*seen) return ok();
  }
}

Result<bool> FlagSet::parseOne() {
  if (args_.empty()) return false;
  const std::string arg = args_.front();
  if (arg.size() < 2 || arg[0] != '-') return false;
  size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {  // "--" ends the options
      args_.erase(args_.begin());
      return false;
    }
  }
  std::string name = arg.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return std::unexpected(failf("bad flag syntax: " + arg));
  }
  // Removed before the value is looked for, so that setFlag finds a separate value at the front of
  // args_.
  args_.erase(args_.begin());

  bool hasValue = false;
  std::string value;
  // The value starts after the first "="; a name never starts with one.
  if (const size_t eq = name.find('=', 1); eq != std::string::npos) {
    // Only the first "=" splits: "label=a=b" gives the value "a=b" and then the name "label".
    value = name.substr(eq + 1);
    hasValue = true;
    name.resize(eq);
  }

  auto found = formal_.find(name);
  if (found == formal_.end()) {
    // A set that defines "help" or "h" itself gets its own option instead, as the lookup comes
    // first.
    if (name == "help" || name == "h") {
      usage();
      return std::unexpected(Error(std::string(kErrHelp)));
    }
    return std::unexpected(failf("flag provided but not defined: -" + name));
  }
  if (auto set = setFlag(found->second, name, hasValue, std::move(value)); !set) {
    return std::unexpected(set.error());
  }
  return true;
}

Status FlagSet::setFlag(const Flag& flag, std::string_view name, bool hasValue, std::string value) {
  FlagValue& target = *flag.Value;
  if (target.IsBoolFlag()) {
    // A bool never takes the next argument: "-q false" sets true and leaves "false" in args_;
    // turning it off takes "-q=false".
    if (!hasValue) return target.Set("true");
    if (auto set = target.Set(value); !set) {
      return std::unexpected(failf(Sprintf("invalid boolean value %q for -%s: %v", {value, name, set.error()})));
    }
    return ok();
  }
  // Whatever comes next is the value, even if it looks like an option: "-label -q" stores "-q".
  if (!hasValue && !args_.empty()) {
    value = args_.front();
    args_.erase(args_.begin());
    hasValue = true;
  }
  if (!hasValue) return std::unexpected(failf(Sprintf("flag needs an argument: -%s", {name})));
  if (auto set = target.Set(value); !set) {
    return std::unexpected(failf(Sprintf("invalid value %q for flag -%s: %v", {value, name, set.error()})));
  }
  return ok();
}

Error FlagSet::failf(std::string text) {
  report(text + "\n" + usageText());
  return Error(std::move(text));
}

void FlagSet::usage() const { report(usageText()); }

std::string FlagSet::usageText() const { return "Usage of " + name_ + ":\n" + defaultsText(); }

std::string FlagSet::defaultsText() const {
  std::ostringstream listing;
  PrintDefaults(listing);
  return listing.str();
}

void FlagSet::report(std::string_view text) const {
  Writer* output = output_ ? output_ : defaultOutput.load();
  if (output != nullptr) (void)output->Write(text);
}

const Flag* FlagSet::Lookup(std::string_view name) const {
  auto found = formal_.find(name);
  // The pointer stays good as long as the set lives: a map does not move its entries, and define
  // never replaces one.
  return found == formal_.end() ? nullptr : &found->second;
}

void FlagSet::VisitAll(const std::function<void(const Flag&)>& visit) const {
  for (const auto& [name, flag] : formal_) visit(flag);
}

void FlagSet::PrintDefaults() const { report(defaultsText()); }

void FlagSet::PrintDefaults(std::ostream& stream) const {
  VisitAll([&](const Flag& flag) {
    // Uses the text kept at definition, so a parsed value does not show; an empty text default
    // appears as "".
    const std::string shown = flag.Value->IsText() ? Quote(flag.DefValue) : flag.DefValue;
    stream << "  -" << flag.Name << "=" << shown << ": " << flag.Usage << "\n";
  });
}

}  // namespace base
