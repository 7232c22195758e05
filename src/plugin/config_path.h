#pragma once
// A small path language over JSON values, used by the plugin configuration
// store: "name", "list.1", "list[1]", "list[*].field", and a name applied to
// a list reaches the field of every element ("list.field").

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace plugin {

// Keys kept in ascending byte order, the order the file is written in.
using ConfigValue = nlohmann::json;

// A deep copy, from and to ConfigValue or nlohmann's ordered form (the
// decoder's base::json::Value), made with a stack of its own: nlohmann
// copies by recursion, one level of the stack per level of nesting, which
// the deepest value the decoder lets through overflows.
template <class To, class From>
To copyValue(const From& root) {
  To result;
  std::vector<std::pair<const From*, To*>> pending{{&root, &result}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    if (from->is_object()) {
      *to = To::object();
      auto& members = to->template get_ref<typename To::object_t&>();
      if constexpr (requires { members.reserve(size_t{}); }) {
        // An ordered object is a vector: reserved, its places stay put.
        members.reserve(from->size());
        for (auto it = from->begin(); it != from->end(); ++it) {
          members.emplace_back(it.key(), nullptr);
          pending.emplace_back(&it.value(), &members.back().second);
        }
      } else {
        for (auto it = from->begin(); it != from->end(); ++it) {
          auto placed = members.emplace_hint(members.end(), it.key(), nullptr);
          pending.emplace_back(&it.value(), &placed->second);
        }
      }
    } else if (from->is_array()) {
      *to = To::array();
      auto& elements = to->template get_ref<typename To::array_t&>();
      elements.resize(from->size());
      for (size_t i = 0; i < elements.size(); ++i) pending.emplace_back(&(*from)[i], &elements[i]);
    } else if (from->is_string()) {
      *to = from->template get_ref<const typename From::string_t&>();
    } else if (from->is_boolean()) {
      *to = from->template get<bool>();
    } else if (from->is_number_unsigned()) {
      *to = from->template get<typename From::number_unsigned_t>();
    } else if (from->is_number_integer()) {
      *to = from->template get<typename From::number_integer_t>();
    } else if (from->is_number_float()) {
      *to = from->template get<typename From::number_float_t>();
    } else if (from->is_binary()) {
      *to = To::binary(from->get_binary());
    } else {
      *to = To(from->type());
    }
  }
  return result;
}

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
