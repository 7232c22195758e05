#pragma once
// Faults to rehearse failures: a rule picks requests by method and path
// and makes them answer with a chosen status and body, answer late, or
// lose their connection.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace sim {

struct FaultRule {
  // Empty matches any method.
  std::string Method;
  // Matches a request whose decoded path ("/v1/SPACE/update/blue/") contains
  // this text; empty matches all.
  std::string Path;
  // 0 keeps the simulator's own answer (useful with DelayMs alone).
  int32_t Status = 0;
  std::string Body;
  int32_t DelayMs = 0;
  // Close the connection before the answer is complete.
  bool Drop = false;
  // How many requests the rule applies to; 0 or less means every one.
  int32_t Times = 0;

  static constexpr std::string_view kJsonGoType = "sim.FaultRule";
  static void jsonFields(auto& r, auto& f) {
    f("Method", "method", r.Method);
    f("Path", "path", r.Path);
    f("Status", "status", r.Status);
    f("Body", "body", r.Body);
    f("DelayMs", "delay_ms", r.DelayMs);
    f("Drop", "drop", r.Drop);
    f("Times", "times", r.Times);
  }
};

// What a rule may ask for: a status a client can meet, and a delay that
// leaves the simulator able to stop.
constexpr int32_t kMinFaultStatus = 200;
constexpr int32_t kMaxFaultStatus = 599;
constexpr int32_t kMaxFaultDelayMs = 10 * 60 * 1000;

// One rule object, or an array of them; a rule asking for more than the
// bounds above is refused.
base::Result<std::vector<FaultRule>> parseFaultRules(std::string_view json);

class FaultTable {
 public:
  void add(FaultRule rule);
  void clear();
  // The first rule that applies, used up by one when it counts its uses.
  std::optional<FaultRule> take(std::string_view method, std::string_view path);
  std::vector<FaultRule> rules() const;

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
};

}  // namespace sim
