// The two reads of deployments that the commands share.

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "base/url.h"
#include "commands/rest.h"
#include "commands/summaries.h"
#include "model/deployment.h"

#if SORVANE_FAST_JSON
#include "base/json_fast.h"
#endif

namespace commands {
namespace {

// Numbers of a generic JSON value are held as doubles; whole ones are
// turned back into integers so that a large count such as 1000000 is
// written "1000000", not "1e+06", and still reads into an integer field.
void keepIntegers(base::json::Value& root) {
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53
  std::vector<base::json::Value*> pending{&root};
  while (!pending.empty()) {
    base::json::Value* value = pending.back();
    pending.pop_back();
    if (value->is_structured()) {
      for (auto& child : *value) pending.push_back(&child);
    } else if (value->is_number_float()) {
      const double number = value->get<double>();
      if (std::trunc(number) == number && std::fabs(number) <= kExactLimit) {
        *value = static_cast<int64_t>(number);
      }
    }
  }
}

// A member of the list answer read as a summary. What does not fit is left
// empty: one odd entry does not spoil the list. The member is read as a
// generic value, written back as Go writes a map (its keys sorted, so of
// "LABEL" and "label" the second decides) and decoded; a member that would
// come back from that trip unchanged is decoded directly, which is the
// same but several times cheaper for a long list. Fails only when the
// member cannot be read as a generic value.
base::Result<model::DeploySummary> summaryFrom(std::string_view text) {
  model::DeploySummary summary;
  if (base::json::SurvivesValueTrip(text) && base::json::DecodeChecked(text, summary)) return summary;
  base::json::Value member;
  SORVANE_TRY(base::json::DecodeChecked(text, member));
  keepIntegers(member);
  summary = {};
  (void)base::json::Decode(member, summary);
  return summary;
}

// A member of a long list takes this much of the answer at the least (the
// service writes about a kilobyte).
constexpr size_t kBytesPerMemberAtLeast = 256;

}  // namespace

// Members are decoded one at a time as they are read, so that a long list
// is never held whole as generic values.
base::Status readSummaries(const std::string& body, Reading reading, SummarySink& sink) {
  sink.expect(body.size() / kBytesPerMemberAtLeast);
#if SORVANE_FAST_JSON
  auto add = [&](std::string_view key, model::DeploySummary summary) { sink.add(key, std::move(summary)); };
  if (reading == Reading::Fastest &&
      base::json::fast::readMembers<model::DeploySummary>(body, body.capacity() - body.size(), add)) {
    return base::ok();
  }
  sink.clear();
#else
  (void)reading;
#endif
  auto decodeMember = [&](std::string key, std::string_view text) -> base::Status {
    auto summary = summaryFrom(text);
    if (!summary) return std::unexpected(summary.error());
    sink.add(key, std::move(*summary));
    return base::ok();
  };
  return base::json::ForEachMember(body, decodeMember);
}

base::Result<std::vector<model::DeploySummary>> readSummaries(const std::string& body, Reading reading) {
  KeyedSummaries<model::DeploySummary> summaries(keepWhole);
  SORVANE_TRY(readSummaries(body, reading, summaries));
  return std::move(summaries.kept());
}

#if SORVANE_FAST_JSON
class SummaryStream::Members {
 public:
  base::json::fast::MemberStream stream;
};
#else
class SummaryStream::Members {};
#endif

SummaryStream::SummaryStream(SummarySink& sink) : sink_(sink), members_(std::make_unique<Members>()) {}

SummaryStream::~SummaryStream() = default;

void SummaryStream::start() {
  sink_.clear();
  members_ = std::make_unique<Members>();
  taken_ = 0;
}

void SummaryStream::expect(size_t announced) { sink_.expect(announced / kBytesPerMemberAtLeast); }

void SummaryStream::take(std::string_view bytes) {
  taken_ += bytes.size();
#if SORVANE_FAST_JSON
  namespace fast = base::json::fast;
  fast::MemberStream& stream = members_->stream;
  if (stream.state() != fast::MemberStream::State::Reading) return;
  try {
    stream.append(bytes);
    std::string_view key;
    fast::Element value;
    while (stream.next(key, value)) {
      model::DeploySummary summary{};
      if (!fast::read<fast::KeyOrder::Sorted>(value, summary)) return stream.handOver();
      sink_.add(key, std::move(summary));
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    stream.handOver();  // the whole body's reading meets it again, where it can be reported
  }
#endif
}

base::Status SummaryStream::finish(const std::string& body) {
#if SORVANE_FAST_JSON
  const bool sawBody = taken_ == body.size();
  if (sawBody && members_->stream.finish() == base::json::fast::MemberStream::State::Complete) return base::ok();
  sink_.clear();
  // The stream has tried the fast reading on this very body already.
  return readSummaries(body, sawBody ? Reading::Reference : Reading::Fastest, sink_);
#else
  return readSummaries(body, Reading::Fastest, sink_);
#endif
}

OrEnding<base::Status> CommandTask::getDeploySummaries(const Session& session, SummarySink& sink) {
  SummaryStream stream(sink);
  auto decode = [&](const std::string& body) { return stream.finish(body); };
  auto result = doRequest(session, "GET", "/update/", decode, std::nullopt, &stream);
  if (!result) return std::unexpected(result.error());
  if (result->error) return base::Status(std::unexpected(*result->error));
  return base::ok();
}

OrEnding<CommandTask::Lookup> CommandTask::getDeploymentByLabelOrId(const Session& session, std::string_view labelOrId) {
  model::Deployment deployment;
  auto decode = [&deployment](const std::string& body) {
#if SORVANE_FAST_JSON
    if (base::json::fast::readDocument(body, body.capacity() - body.size(), deployment)) return base::ok();
#endif
    return base::json::Decode(body, deployment);
  };
  auto result = doRequest(session, "GET", "/update/" + base::PathEscape(labelOrId) + "/", decode, std::nullopt);
  if (!result) return std::unexpected(result.error());
  return Lookup{std::move(deployment), std::move(result->error)};
}

}  // namespace commands
