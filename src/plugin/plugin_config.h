#pragma once
// A plugin's private key/value store: one JSON object in a file of its own,
// read on first use, addressed by the paths of config_path.h, and written
// back whole after every change.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "plugin/config_path.h"

namespace plugin {

inline const base::Error UnExpctedTypeErr("unexpected type");

// An error of the store: the text to show and, for a failed read, the path
// error it wraps. A bare path or type error converts to it unchanged.
struct ConfigError {
  base::Error error;
  std::optional<base::Error> cause;

  ConfigError(base::Error text) : error(std::move(text)) {}  // implicit on purpose
  ConfigError(base::Error text, base::Error wrapped)
      : error(std::move(text)), cause(std::move(wrapped)) {}

  const std::string& text() const { return error.text(); }
  bool operator==(const ConfigError&) const = default;
};

// The answer of a read with a default: on error, the default and the error.
template <class T>
struct Lookup {
  T value;
  std::optional<ConfigError> error;
};

class PluginConfig {
 public:
  virtual ~PluginConfig() = default;

  // Reads the file, the first time only (a missing one is created holding
  // {}), and tells every time how that went: the error of a file that
  // exists but cannot be read or holds no JSON object, or of a missing one
  // that cannot be created. Every Get and Set then answers with that error,
  // and nothing is written.
  virtual base::Status Load() = 0;
  virtual std::expected<ConfigValue, ConfigError> Get(std::string_view path) = 0;
  virtual std::expected<bool, ConfigError> GetBool(std::string_view path) = 0;
  virtual Lookup<bool> GetBoolWithDefault(std::string_view path, bool fallback) = 0;
  virtual std::expected<double, ConfigError> GetFloat(std::string_view path) = 0;
  virtual Lookup<double> GetFloatWithDefault(std::string_view path, double fallback) = 0;
  virtual std::expected<int64_t, ConfigError> GetInt(std::string_view path) = 0;
  virtual Lookup<int64_t> GetIntWithDefault(std::string_view path, int64_t fallback) = 0;
  virtual std::expected<std::string, ConfigError> GetString(std::string_view path) = 0;
  virtual Lookup<std::string> GetStringWithDefault(std::string_view path, std::string fallback) = 0;
  // True for PathNotFoundErr and for a read error caused by it.
  virtual bool IsNotExist(const ConfigError& err) const = 0;
  // Errors: "Failed to set the value of 'PATH' -  REASON" for a path error
  // (the stored data is then unchanged) or a failed save (the change stays
  // in memory).
  virtual base::Status Set(std::string_view path, ConfigValue value) = 0;
};

// A store over the file at `path`; nothing is read until Load or the first
// Get or Set.
std::unique_ptr<PluginConfig> NewPluginConfig(std::string path);

class pluginConfigImpl final : public PluginConfig {
 public:
  explicit pluginConfigImpl(std::string path) : filePath_(std::move(path)) {}

  base::Status Load() override;

  // Errors: "Failed to get the value of 'PATH' - REASON", caused by the path error.
  std::expected<ConfigValue, ConfigError> Get(std::string_view path) override;
  Lookup<ConfigValue> GetWithDefault(std::string_view path, ConfigValue fallback);

  // A value of another kind gives the default and UnExpctedTypeErr. An
  // integer also reads from a whole-valued number, which is how the file
  // holds every number.
  std::expected<bool, ConfigError> GetBool(std::string_view path) override;
  Lookup<bool> GetBoolWithDefault(std::string_view path, bool fallback) override;
  std::expected<double, ConfigError> GetFloat(std::string_view path) override;
  Lookup<double> GetFloatWithDefault(std::string_view path, double fallback) override;
  std::expected<int64_t, ConfigError> GetInt(std::string_view path) override;
  Lookup<int64_t> GetIntWithDefault(std::string_view path, int64_t fallback) override;
  std::expected<std::string, ConfigError> GetString(std::string_view path) override;
  Lookup<std::string> GetStringWithDefault(std::string_view path, std::string fallback) override;

  bool IsNotExist(const ConfigError& err) const override;
  base::Status Set(std::string_view path, ConfigValue value) override;

 private:
  template <class T>
  Lookup<T> typed(std::string_view path, T fallback, std::optional<T> (*convert)(const ConfigValue&));

  std::optional<base::Error> loadOrCreate();
  base::Status save() const;

  std::once_flag initOnce_;
  std::optional<base::Error> loadError_;
  ConfigValue data_ = ConfigValue::object();
  std::string filePath_;
};

}  // namespace plugin
