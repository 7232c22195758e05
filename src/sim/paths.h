#pragma once
// Request targets taken apart: segments percent-decoded one by one, so an
// encoded "/" inside a label stays inside its segment.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Decodes %XX escapes; nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

struct Target {
  std::vector<std::string> segments;
  std::string query;
};

// "/v1/s/update/?force=true" → {"v1","s","update"}, "force=true". Empty
// segments at either end are dropped. Nothing when a segment cannot be
// decoded.
std::optional<Target> splitTarget(std::string_view target);

// The value of a query parameter ("" for a name without "="), or nothing
// when absent.
std::optional<std::string> queryParameter(std::string_view query, std::string_view name);
// The value of a query parameter, or "" when absent.
std::string queryValue(std::string_view query, std::string_view name);

// What a service path asks for, or nothing when it names no operation.
struct Route {
  enum class Kind { Info, Collection, Deployment, Action };
  Kind kind = Kind::Info;
  std::string space;
  std::string labelOrId;
  std::string action;
};
std::optional<Route> matchRoute(const std::vector<std::string>& segments);

}  // namespace sim
