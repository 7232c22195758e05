/*
 * Describes each record once for the JSON layer. Beside its data members, a record has a type name
 * and a static jsonFields, which calls the visitor f for each member with the member's name, its
 * JSON key and a reference to it. The order of those calls is the order in which the visitor meets
 * the fields. Nothing ties the two lists together, so a new member also needs its own call or the
 * visitor never sees it.
 */
#pragma once
// The records exchanged with the Sorvane service as JSON bodies. Answers are
// decoded into fresh records; requests are encoded compactly with every
// field present, in declared order.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "model/phase.h"

namespace model {

// Seconds.
using PhaseDuration = int32_t;
// "normal" or "fast-forward".
using StepType = std::string;

struct Backend {
  std::string CorvalaBackend;
  std::string Type;
  std::string CloudBackend;

  static constexpr std::string_view kJsonGoType = "model.Backend";
  // Both parameters are deduced references, so one list accepts a const record for reading and a
  // mutable one for filling in.
  static void jsonFields(auto& r, auto& f) {
    f("CorvalaBackend", "corvala_backend", r.CorvalaBackend);
    f("Type", "type", r.Type);
    f("CloudBackend", "cloud_backend", r.CloudBackend);
  }
};

struct Group {
  std::string Guid;
  std::string Uri;
  std::string Label;
  // The numbers and the flag have initializers because a plain local Group would otherwise hold
  // indeterminate values; the strings start empty by themselves.
  int32_t InitialSize = 0;
  int32_t CurrentSize = 0;
  bool Mapped = false;

  static constexpr std::string_view kJsonGoType = "model.Group";
  static void jsonFields(auto& r, auto& f) {
    f("Guid", "guid", r.Guid);
    f("Uri", "uri", r.Uri);
    f("Label", "label", r.Label);
    f("InitialSize", "initial_size", r.InitialSize);
    f("CurrentSize", "current_size", r.CurrentSize);
    f("Mapped", "mapped", r.Mapped);
  }
};

// Carries the members of Group except Guid and Uri, under the same JSON keys.
struct GroupSummary {
  std::string Label;
  int32_t InitialSize = 0;
  int32_t CurrentSize = 0;
  bool Mapped = false;

  static constexpr std::string_view kJsonGoType = "model.GroupSummary";
  static void jsonFields(auto& r, auto& f) {
    f("Label", "label", r.Label);
    f("InitialSize", "initial_size", r.InitialSize);
    f("CurrentSize", "current_size", r.CurrentSize);
    f("Mapped", "mapped", r.Mapped);
  }
};

// Timing of one phase. Times are RFC 3339 texts as received, empty when
// the moment has not come yet.
struct PhaseInfo {
  Phase Id;
  std::string StartTime;
  std::string CompletionTime;
  PhaseDuration DesiredDuration = 0;

  static constexpr std::string_view kJsonGoType = "model.PhaseInfo";
  static void jsonFields(auto& r, auto& f) {
    f("Id", "id", r.Id);
    f("StartTime", "start_time", r.StartTime);
    f("CompletionTime", "completion_time", r.CompletionTime);
    // PhaseDuration is only an alias of int32_t, so the visitor cannot tell it from the type of
    // the reference; the extra argument passes the name along.
    f("DesiredDuration", "desired_duration", r.DesiredDuration,
      base::json::GoType("model.PhaseDuration"));
  }
};

// Has the same four fields and keys as PhaseInfo but is a separate type, so a key changed in one
// must be changed in the other as well.
struct PhaseSummary {
  Phase Id;
  std::string StartTime;
  std::string CompletionTime;
  PhaseDuration DesiredDuration = 0;

  static constexpr std::string_view kJsonGoType = "model.PhaseSummary";
  static void jsonFields(auto& r, auto& f) {
    f("Id", "id", r.Id);
    f("StartTime", "start_time", r.StartTime);
    f("CompletionTime", "completion_time", r.CompletionTime);
    f("DesiredDuration", "desired_duration", r.DesiredDuration,
      base::json::GoType("model.PhaseDuration"));
  }

  // Compares all four members, the times as plain text: the same moment written with "Z" and with
  // "+00:00" counts as different.
  bool operator==(const PhaseSummary&) const = default;
};

struct Deployment {
  std::string Id;
  std::string OrgId;
  std::string Org;
  std::string SpaceId;
  std::string Space;
  // A single record despite the plural name, stored under the plural key "backends".
  Backend Backends;
  // Separate from Backends.CloudBackend: both use the key "cloud_backend", one at the top level
  // and one inside "backends".
  std::string CloudBackend;
  std::string Label;
  std::string Description;
  bool AutoTransition = false;
  std::string Status;
  Phase CurrentPhase;
  std::vector<std::string> Routes;
  Group GroupA;
  Group GroupB;
  std::vector<PhaseInfo> Phases;
  std::string Algorithm;
  std::vector<std::string> StatusMessages;

  static constexpr std::string_view kJsonGoType = "model.Deployment";
  static void jsonFields(auto& r, auto& f) {
    // The key has a leading underscore here and in DeploySummary, unlike the plain "id" of the
    // phase records.
    f("Id", "_id", r.Id);
    f("OrgId", "org_id", r.OrgId);
    f("Org", "org", r.Org);
    f("SpaceId", "space_id", r.SpaceId);
    f("Space", "space", r.Space);
    f("Backends", "backends", r.Backends);
    f("CloudBackend", "cloud_backend", r.CloudBackend);
    f("Label", "label", r.Label);
    f("Description", "description", r.Description);
    f("AutoTransition", "autotransition", r.AutoTransition);
    f("Status", "status", r.Status);
    f("CurrentPhase", "current_phase", r.CurrentPhase);
    f("Routes", "routes", r.Routes);
    // The group keys end in a capital letter, "group_A" and "group_B", unlike the other keys of
    // this record, which are all lower case.
    f("GroupA", "group_A", r.GroupA);
    f("GroupB", "group_B", r.GroupB);
    f("Phases", "phases", r.Phases);
    f("Algorithm", "algorithm", r.Algorithm);
    f("StatusMessages", "status_messages", r.StatusMessages);
  }
};

// A narrower view of a deployment, using the summary types for groups and phases. It has no
// top-level CloudBackend, AutoTransition, Algorithm or StatusMessages, and its fields come in a
// different order from those of Deployment, so the two lists cannot be swapped for each other.
struct DeploySummary {
  std::string Id;
  std::string Label;
  std::string Description;
  std::string Status;
  std::string OrgId;
  std::string Org;
  std::string SpaceId;
  std::string Space;
  GroupSummary GroupA;
  GroupSummary GroupB;
  std::vector<PhaseSummary> Phases;
  Backend Backends;
  std::vector<std::string> Routes;
  Phase CurrentPhase;

  static constexpr std::string_view kJsonGoType = "model.DeploySummary";
  static void jsonFields(auto& r, auto& f) {
    f("Id", "_id", r.Id);
    f("Label", "label", r.Label);
    f("Description", "description", r.Description);
    f("Status", "status", r.Status);
    f("OrgId", "org_id", r.OrgId);
    f("Org", "org", r.Org);
    f("SpaceId", "space_id", r.SpaceId);
    f("Space", "space", r.Space);
    f("GroupA", "group_A", r.GroupA);
    f("GroupB", "group_B", r.GroupB);
    f("Phases", "phases", r.Phases);
    f("Backends", "backends", r.Backends);
    f("Routes", "routes", r.Routes);
    f("CurrentPhase", "current_phase", r.CurrentPhase);
  }
};

// The service's self-description.
struct UpdateServerInfo {
  std::vector<std::string> CloudBackends;
  std::string Version;
  std::string UiEndpoint;

  static constexpr std::string_view kJsonGoType = "model.UpdateServerInfo";
  static void jsonFields(auto& r, auto& f) {
    f("CloudBackends", "cloud_backends", r.CloudBackends);
    f("Version", "version", r.Version);
    // The key does not follow from the member name, so renaming the member must leave
    // "update_gui_url" alone.
    f("UiEndpoint", "update_gui_url", r.UiEndpoint);
  }
};

// The body of a failed call; only Message is shown.
struct UpdateServerError {
  std::string StatusText;
  std::string MoreInfo;
  std::string Message;
  std::string Exception;

  static constexpr std::string_view kJsonGoType = "model.UpdateServerError";
  static void jsonFields(auto& r, auto& f) {
    // The keys of this record are in camel case, "statusText" and "moreInfo", where the other
    // records separate words with underscores.
    f("StatusText", "statusText", r.StatusText);
    f("MoreInfo", "moreInfo", r.MoreInfo);
    f("Message", "message", r.Message);
    f("Exception", "exception", r.Exception);
  }
};

// Lists the duration before the id, the reverse of PhaseInfo, and an encoded request shows that
// order.
struct PhaseSpec {
  PhaseDuration DesiredDuration = 0;
  Phase Id;

  static constexpr std::string_view kJsonGoType = "model.PhaseSpec";
  static void jsonFields(auto& r, auto& f) {
    f("DesiredDuration", "desired_duration", r.DesiredDuration,
      base::json::GoType("model.PhaseDuration"));
    f("Id", "id", r.Id);
  }
};

// Requested durations: element 0 for Rampup, 1 for Test, 2 for Rampdown.
using TransitionSpec = std::array<PhaseSpec, 3>;

// Body of the create call.
struct CmdBegin {
  // The fixed size means three elements are present even if the caller sets none; an untouched one
  // has duration 0. An element's position does not set its Id, so whoever fills the array must set
  // Id to agree with the position.
  TransitionSpec Phases{};
  std::string Description;
  std::string Label;
  // Groups are plain strings in this request, while Deployment holds whole Group records under the
  // same keys.
  std::string GroupA;
  std::string GroupB;
  std::string Algorithm;
  bool AutoTransition = false;

  static constexpr std::string_view kJsonGoType = "model.CmdBegin";
  static void jsonFields(auto& r, auto& f) {
    f("Phases", "phases", r.Phases);
    f("Description", "description", r.Description);
    f("Label", "label", r.Label);
    f("GroupA", "group_A", r.GroupA);
    f("GroupB", "group_B", r.GroupB);
    f("Algorithm", "algorithm", r.Algorithm);
    f("AutoTransition", "autotransition", r.AutoTransition);
  }
};

// Body of the advance call.
struct CmdStep {
  Phase FromPhase;
  Phase ToPhase;
  // Declared as std::string because a member called StepType hides the alias of that name inside
  // the struct; the alias name is passed to the visitor separately below.
  std::string StepType;

  static constexpr std::string_view kJsonGoType = "model.CmdStep";
  static void jsonFields(auto& r, auto& f) {
    f("FromPhase", "from_phase", r.FromPhase);
    f("ToPhase", "to_phase", r.ToPhase);
    f("StepType", "step_type", r.StepType, base::json::GoType("model.StepType"));
  }

  // Two steps are equal only when both phases and the step type text match, so "normal" and
  // "Normal" differ.
  bool operator==(const CmdStep&) const = default;
};

// Body of the rollback call.
struct CmdAbort {
  // The only field of the body: the request names the phase being left and no target phase, unlike
  // CmdStep.
  Phase FromPhase;

  static constexpr std::string_view kJsonGoType = "model.CmdAbort";
  static void jsonFields(auto& r, auto& f) { f("FromPhase", "from_phase", r.FromPhase); }
};

}  // namespace model
