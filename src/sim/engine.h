#pragma once
// The simulated service's state: spaces of deployments and their life.
// Time is read from the injected clock at each call; phases of deployments
// that advance by themselves complete after their desired durations divided
// by the time scale. Every call is safe from any thread.

#include <cstdint>
#include <expected>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/duration.h"
#include "model/deployment.h"
#include "sim/clock.h"

namespace sim {

struct EngineSettings {
  // Simulated seconds per real second.
  double timeScale = 1.0;
  int32_t groupSize = 4;
  // Real seconds (before scaling) between an abort and ABORTED.
  double abortSeconds = 2.0;
  std::string org = "sim-org";
  std::string domain = "sim.local";
  std::string cloudBackend = "sim";
  std::string version = "sim-1.0";
};

// A refusal with the status it answers with.
struct Refusal {
  int status = 400;
  std::string message;
};

// A deployment as it stands now, for the web page.
struct LiveDeployment {
  model::Deployment record;
  // Simulated time spent in the current phase while running.
  base::Duration phaseElapsed;
};

struct LiveSpace {
  std::string space;
  // Deployments the space holds; `deployments` may show fewer.
  size_t total = 0;
  // The most recent ones, in the order of their creation.
  std::vector<LiveDeployment> deployments;
};

template <class T>
using Outcome = std::expected<T, Refusal>;
using Done = Outcome<void>;

class Engine {
 public:
  Engine(const Clock& clock, EngineSettings settings);

  // The service's self-description, without the web page's address, which
  // the server knows.
  model::UpdateServerInfo info() const;
  double timeScale() const { return settings_.timeScale; }
  Outcome<model::Deployment> create(const std::string& space, const model::CmdBegin& begin);
  std::vector<model::DeploySummary> list(const std::string& space);
  // Every space in the order of their names, or only `space`, each with at
  // most `limit` of its deployments.
  std::vector<LiveSpace> live(const std::optional<std::string>& space, size_t limit);
  Outcome<model::Deployment> get(const std::string& space, const std::string& labelOrId);
  Done step(const std::string& space, const std::string& id, const model::CmdStep& step);
  Done abort(const std::string& space, const std::string& id, const model::CmdAbort& abort);
  Done pause(const std::string& space, const std::string& labelOrId);
  Done resume(const std::string& space, const std::string& labelOrId);
  Done remove(const std::string& space, const std::string& labelOrId, bool force);
  // Moves a deployment to FAILED with the given message.
  Done fail(const std::string& space, const std::string& labelOrId, const std::string& message);

 private:
  // Moves a deployment from one status to another, refusing it in any other.
  Done switchStatus(const std::string& space, const std::string& labelOrId, std::string_view from,
                    std::string_view to, std::string_view rule);

  struct Entry {
    model::Deployment record;
    // Simulated nanoseconds spent in the current phase while running.
    int64_t phaseElapsed = 0;
    // When the last tick accounted for this deployment.
    base::Time lastTick;
    // When an ABORTING deployment becomes ABORTED.
    base::Time abortDue;
  };
  // Entries in the order of their creation, found by id and by label
  // without a walk through all of them.
  struct Space {
    std::list<Entry> entries;
    std::unordered_map<std::string, std::list<Entry>::iterator> byId;
    std::unordered_map<std::string, std::list<Entry>::iterator> byLabel;
  };

  void tick(Entry& entry, const base::Time& now) const;
  void runPhases(Entry& entry, const base::Time& now) const;
  void enterPhase(Entry& entry, model::Phase next, const base::Time& at) const;
  void updateSizes(Entry& entry) const;
  int64_t desiredNanos(const Entry& entry) const;
  Entry* find(const std::string& space, const std::string& labelOrId);
  Outcome<Entry*> findOrRefuse(const std::string& space, const std::string& labelOrId);
  std::string nextId();

  const Clock& clock_;
  EngineSettings settings_;
  std::mutex mutex_;
  std::map<std::string, Space> spaces_;
  uint64_t counter_ = 0;
};

// Creates `count` manual deployments labelled seed-1, seed-2, ... in
// `space`, for rehearsing and measuring with long lists.
Done seedDeployments(Engine& engine, const std::string& space, int32_t count);

// Nanoseconds of a scaled or unscaled span, held within [0, int64 max]: a
// scale of a million over a long run, or a long abort over a tiny scale,
// would overflow the count.
int64_t saturatedNanos(double nanos);

// The summary form of a full record, as the list answers it.
model::DeploySummary summarize(const model::Deployment& deployment);

}  // namespace sim
