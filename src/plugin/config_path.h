#pragma once
// A small path language over JSON values, used by the plugin configuration
// store: "name", "list.1", "list[1]", "list[*].field", and a name applied to
// a list reaches the field of every element ("list.field").

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace plugin {

// Keys kept in ascending byte order, the order the file is written in.
using ConfigValue = nlohmann::json;

namespace configpath {

inline const base::Error InvalidPathErr("invalid path");
inline const base::Error PathNotFoundErr("path not found");
inline const base::Error PathTypeNotMatchedErr("path type not matched");

// A path element that turns a list into the values the rest of the path
// applies to. Both forms return (a reference to) a value, never a copy that
// a write would be lost in.
class Expression {
 public:
  virtual ~Expression() = default;
  virtual const ConfigValue& Evaluate(const ConfigValue& value) const = 0;
  virtual ConfigValue& Evaluate(ConfigValue& value) const = 0;
};

// "[*]": every element of the list.
class SelectAll final : public Expression {
 public:
  const ConfigValue& Evaluate(const ConfigValue& value) const override { return value; }
  ConfigValue& Evaluate(ConfigValue& value) const override { return value; }
};

// A map key, a list index, or an expression.
using PathElement = std::variant<std::string, int64_t, std::shared_ptr<const Expression>>;
using PathElements = std::vector<PathElement>;

// Splits the path at every occurrence of the (non-empty) separator and reads
// each part. Fails with InvalidPathErr.
base::Result<PathElements> parsePath(std::string_view path, std::string_view separator);

// The value the path leads to. Errors: the three path errors.
base::Result<ConfigValue> Get(const ConfigValue& value, std::string_view path);

// Replaces (or, for the last key of a map, creates) the value the path leads
// to. Intermediate maps are never created and lists never grow. A path that
// reaches several places stops at the first error, keeping earlier changes.
base::Status Set(ConfigValue& value, std::string_view path, const ConfigValue& newValue);

base::Result<ConfigValue> doGet(const ConfigValue& value, std::span<const PathElement> elements);
base::Status doSet(ConfigValue& value, std::span<const PathElement> elements,
                   const ConfigValue& newValue);

}  // namespace configpath
}  // namespace plugin
