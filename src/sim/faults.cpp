/*
 * Turns JSON into checked fault rules and keeps the live list that requests draw from.
 * parseFaultRules passes each decoded rule through checkRule before returning any, while
 * FaultTable::add checks nothing, so the bounds hold only for rules that came through the parser.
 * The table's methods share one mutex, and take finds a rule and spends one of its uses under a
 * single lock.
 */
#include "sim/faults.h"

#include <algorithm>

#include "base/format.h"
#include "base/strings.h"

namespace sim {
namespace {

base::Status checkRule(const FaultRule& rule) {
  if (rule.Status != 0 && (rule.Status < kMinFaultStatus || rule.Status > kMaxFaultStatus)) {
    return base::fail(base::Sprintf("status %d is not between %d and %d (0 keeps the simulator's answer)",
                                    {int64_t{rule.Status}, int64_t{kMinFaultStatus}, int64_t{kMaxFaultStatus}}));
  }
  if (rule.DelayMs < 0 || rule.DelayMs > kMaxFaultDelayMs) {
    return base::fail(base::Sprintf("delay_ms %d is not between 0 and %d (ten minutes)",
                                    {int64_t{rule.DelayMs}, int64_t{kMaxFaultDelayMs}}));
  }
  return base::ok();
}

bool applies(const FaultRule& rule, std::string_view method, std::string_view path) {
  // Case is ignored here, so a rule for "get" applies to a GET request, but the path search below
  // is case-sensitive.
  if (!rule.Method.empty() && !base::equalFoldAscii(rule.Method, method)) return false;
  return path.find(rule.Path) != std::string_view::npos;
}

}  // namespace

base::Result<std::vector<FaultRule>> parseFaultRules(std::string_view json) {
  const auto start = json.find_first_not_of(" \t\r\n");
  std::vector<FaultRule> rules;
  // Only peeks at the first character; the decoder still gets the whole text. Blank text falls
  // through to the single-rule branch and fails there with the decoder's error.
  if (start != std::string_view::npos && json[start] == '[') {
    if (auto decoded = base::json::Decode(json, rules); !decoded) {
      return std::unexpected(decoded.error());
    }
    for (size_t i = 0; i < rules.size(); ++i) {
      if (auto checked = checkRule(rules[i]); !checked) {
        return base::fail(base::Sprintf("rule %d: %s", {static_cast<int64_t>(i) + 1, checked.error().message}));
      }
    }
    return rules;
  }
  FaultRule rule;
  if (auto decoded = base::json::Decode(json, rule); !decoded) {
    return std::unexpected(decoded.error());
  }
  SORVANE_TRY(checkRule(rule));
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
  // Copied before the count drops, because erase invalidates the iterator. A rule with Times 2 is
  // handed out showing 2 and stays with 1, then is handed out showing 1 and is removed.
  FaultRule found = *it;
  if (it->Times > 0 && --it->Times == 0) rules_.erase(it);
  return found;
}

std::vector<FaultRule> FaultTable::rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

}  // namespace sim
