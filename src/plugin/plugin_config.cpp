/*
 * Holds a plugin's settings as one JSON object in memory and writes the whole of it to its file
 * after a change. Reads and changes first pass through Load, which does its work once and
 * remembers the error. The typed reads share one path: Get finds the value, a converter accepts or
 * refuses its kind, and the forms without a default drop the fallback again. Set works on a copy,
 * puts it in place of the data, then saves.
 */
#include "plugin/plugin_config.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/format.h"
#include "base/json.h"
#include "config/config_file.h"

namespace plugin {
namespace {

// The text Go's encoder refuses the first NaN or infinity with, in the
// order it would meet them; walked with a stack of its own, as any depth
// the decoder lets through may come here.
std::optional<base::Error> unsupportedNumber(const ConfigValue& root) {
  std::vector<const ConfigValue*> pending{&root};
  while (!pending.empty()) {
    const ConfigValue& value = *pending.back();
    pending.pop_back();
    if (value.is_number_float()) {
      const double number = value.get<double>();
      if (std::isnan(number)) return base::Error("json: unsupported value: NaN");
      if (std::isinf(number)) {
        return base::Error(number > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
      }
    } else if (value.is_structured()) {
      // Pushed last to first, so that the first child is popped first: for [1, NaN, Infinity] the
      // stack yields 1, then NaN, and NaN is the one reported.
      for (auto it = value.rbegin(); it != value.rend(); ++it) pending.push_back(&*it);
    }
  }
  return std::nullopt;
}

// The converters give nothing for a value of another kind, which typed() turns into
// UnExpctedTypeErr. Their signature must match the function pointer it takes.
std::optional<bool> asBool(const ConfigValue& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

// Integer kinds are refused: a 3 stored by Set as an integer is no float here.
std::optional<double> asFloat(const ConfigValue& value) {
  if (!value.is_number_float()) return std::nullopt;
  return value.get<double>();
}

std::optional<std::string> asString(const ConfigValue& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// Integers stored by Set, and whole numbers as the file gives them back.
std::optional<int64_t> asInt(const ConfigValue& value) {
  // Tested first because is_number_integer() is also true for unsigned values; 9223372036854775808
  // would otherwise turn negative in the conversion.
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (!value.is_number_float()) return std::nullopt;
  const double number = value.get<double>();
  // 2^63 is exact as a double, while the largest int64_t is not. Hence the upper bound is excluded
  // and -2^63 allowed.
  constexpr double kLimit = 0x1p63;
  // 3.0 gives 3 and 3.5 nothing. NaN fails the first comparison, as it equals nothing, and the
  // infinities fail the range, so the cast below is always defined.
  if (std::trunc(number) != number || number < -kLimit || number >= kLimit) return std::nullopt;
  return static_cast<int64_t>(number);
}

// The error alone decides, so the placeholder defaults that the plain getters pass in never reach
// a caller as an answer.
template <class T>
std::expected<T, ConfigError> withoutDefault(Lookup<T> lookup) {
  if (lookup.error) return std::unexpected(std::move(*lookup.error));
  return std::move(lookup.value);
}

}  // namespace

std::unique_ptr<PluginConfig> NewPluginConfig(std::string path) {
  return std::make_unique<pluginConfigImpl>(std::move(path));
}

std::expected<ConfigValue, ConfigError> pluginConfigImpl::Get(std::string_view path) {
  if (auto loaded = Load(); !loaded) return std::unexpected(ConfigError(loaded.error()));
  auto value = configpath::Get(data_, path);
  if (!value) {
    // The text names the path, which hides the original error from a comparison; it travels along
    // as the cause, where IsNotExist looks for it.
    base::Error wrapped(base::Sprintf("Failed to get the value of '%s' - %v", {path, value.error()}));
    return std::unexpected(ConfigError(std::move(wrapped), value.error()));
  }
  return std::move(*value);
}

Lookup<ConfigValue> pluginConfigImpl::GetWithDefault(std::string_view path, ConfigValue fallback) {
  auto value = Get(path);
  if (!value) return {std::move(fallback), std::move(value.error())};
  return {std::move(*value), std::nullopt};
}

// The fallback is returned for a failed load, a path error and a value of the wrong kind alike;
// the error beside it tells them apart.
template <class T>
Lookup<T> pluginConfigImpl::typed(std::string_view path, T fallback,
                                  std::optional<T> (*convert)(const ConfigValue&)) {
  auto value = Get(path);
  if (!value) return {std::move(fallback), std::move(value.error())};
  if (auto converted = convert(*value)) return {std::move(*converted), std::nullopt};
  // Carries no cause, so IsNotExist is false: the value is there, but of another kind.
  return {std::move(fallback), ConfigError(UnExpctedTypeErr)};
}

std::expected<bool, ConfigError> pluginConfigImpl::GetBool(std::string_view path) {
  return withoutDefault(GetBoolWithDefault(path, false));
}

Lookup<bool> pluginConfigImpl::GetBoolWithDefault(std::string_view path, bool fallback) {
  return typed(path, fallback, asBool);
}

std::expected<double, ConfigError> pluginConfigImpl::GetFloat(std::string_view path) {
  return withoutDefault(GetFloatWithDefault(path, 0.0));
}

Lookup<double> pluginConfigImpl::GetFloatWithDefault(std::string_view path, double fallback) {
  return typed(path, fallback, asFloat);
}

std::expected<int64_t, ConfigError> pluginConfigImpl::GetInt(std::string_view path) {
  return withoutDefault(GetIntWithDefault(path, 0));
}

Lookup<int64_t> pluginConfigImpl::GetIntWithDefault(std::string_view path, int64_t fallback) {
  return typed(path, fallback, asInt);
}

std::expected<std::string, ConfigError> pluginConfigImpl::GetString(std::string_view path) {
  return withoutDefault(GetStringWithDefault(path, ""));
}

Lookup<std::string> pluginConfigImpl::GetStringWithDefault(std::string_view path,
                                                           std::string fallback) {
  return typed(path, std::move(fallback), asString);
}

// Looks one level deep. An error from Set has the reason only in its text, so it never counts as
// "not exist" here.
bool pluginConfigImpl::IsNotExist(const ConfigError& err) const {
  if (err.error == configpath::PathNotFoundErr) return true;
  return err.cause && *err.cause == configpath::PathNotFoundErr;
}

base::Status pluginConfigImpl::Set(std::string_view path, ConfigValue value) {
  SORVANE_TRY(Load());
  auto failure = [path](const base::Error& reason) {
    return base::fail(base::Sprintf("Failed to set the value of '%s' -  %v", {path, reason}));
  };
  // A path that reaches several places can fail after changing some of
  // them, so the change is made on a copy and kept only when it all works.
  ConfigValue changed = copyValue<ConfigValue>(data_);
  if (auto set = configpath::Set(changed, path, value); !set) return failure(set.error());
  // Must come before save(), which writes data_. After a failed save the change is therefore still
  // there, and the next Set that saves writes it as well.
  data_ = std::move(changed);
  if (auto saved = save(); !saved) return failure(saved.error());
  return base::ok();
}

base::Status pluginConfigImpl::Load() {
  // A returned error also counts as done, so a file repaired later is not read again by this
  // object. Only an exception would leave the flag open for another try.
  std::call_once(initOnce_, [this] { loadError_ = loadOrCreate(); });
  if (loadError_) return std::unexpected(*loadError_);
  return base::ok();
}

// Runs inside call_once, so it must not call Load, Get or Set: entering the same flag again would
// deadlock.
std::optional<base::Error> pluginConfigImpl::loadOrCreate() {
  auto content = config::readConfigFile(filePath_);
  if (!content) {
    if (!content.error().notFound) return content.error().error;
    // data_ is still the empty object it was initialized with, so the new file holds {}.
    if (auto saved = save(); !saved) return saved.error();
    return std::nullopt;
  }
  // Top-level null leaves the object empty.
  base::json::Object object;
  if (auto decoded = base::json::Decode(*content, object); !decoded) return decoded.error();
  // Reached only after a successful decode. The file's own key order ends here: {"b":1,"a":2} is
  // later written with "a" first.
  data_ = copyValue<ConfigValue>(base::json::Value(std::move(object)));
  return std::nullopt;
}

base::Status pluginConfigImpl::save() const {
  // Checked before the writer is called, so a NaN or infinity leaves the file as it was.
  if (auto unsupported = unsupportedNumber(data_)) return std::unexpected(*unsupported);
  // data_ iterates its keys in ascending order, which the copy keeps.
  const auto ordered = copyValue<base::json::Value>(data_);
  return config::writeConfigJson(filePath_, ordered);
}

}  // namespace plugin
