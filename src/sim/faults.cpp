#include "sim/faults.h"

#include <algorithm>

#include "base/strings.h"

namespace sim {
namespace {

bool applies(const FaultRule& rule, std::string_view method, std::string_view path) {
  if (!rule.Method.empty() && !base::equalFoldAscii(rule.Method, method)) return false;
  return path.find(rule.Path) != std::string_view::npos;
}

}  // namespace

base::Result<std::vector<FaultRule>> parseFaultRules(std::string_view json) {
  const auto start = json.find_first_not_of(" \t\r\n");
  std::vector<FaultRule> rules;
  if (start != std::string_view::npos && json[start] == '[') {
    if (auto decoded = base::json::Decode(json, rules); !decoded) {
      return std::unexpected(decoded.error());
    }
    return rules;
  }
  FaultRule rule;
  if (auto decoded = base::json::Decode(json, rule); !decoded) {
    return std::unexpected(decoded.error());
  }
  rules.push_back(rule);
  return rules;
}

void FaultTable::add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
}

void FaultTable::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

std::optional<FaultRule> FaultTable::take(std::string_view method, std::string_view path) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(rules_.begin(), rules_.end(),
                         [&](const FaultRule& r) { return applies(r, method, path); });
  if (it == rules_.end()) return std::nullopt;
  FaultRule found = *it;
  if (it->Times > 0 && --it->Times == 0) rules_.erase(it);
  return found;
}

std::vector<FaultRule> FaultTable::rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

}  // namespace sim
