#include "commands/list_reading.h"

#include <exception>
#include <new>
#include <string>

#include "base/json.h"

#if SORVANE_FAST_JSON
#include "base/json_fast.h"
#endif

namespace commands {
namespace {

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
  base::json::KeepIntegers(member);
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
base::Status readSummaries(const base::PaddedText& body, Reading reading, SummarySink& sink) {
  sink.expect(body.size() / kBytesPerMemberAtLeast);
#if SORVANE_FAST_JSON
  auto add = [&](std::string_view key, model::DeploySummary summary) { sink.add(key, std::move(summary)); };
  if (reading == Reading::Fastest && base::json::fast::readMembers<model::DeploySummary>(body, add)) {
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

#if SORVANE_FAST_JSON
class ListReading::Stream {
 public:
  base::json::fast::MemberStream members;
};
#else
class ListReading::Stream {};
#endif

ListReading::ListReading(SummarySink& sink) : sink_(sink), stream_(std::make_unique<Stream>()) {}

ListReading::~ListReading() = default;

void ListReading::start() {
  sink_.clear();
  stream_ = std::make_unique<Stream>();
  taken_ = 0;
}

void ListReading::expect(size_t announced) { sink_.expect(announced / kBytesPerMemberAtLeast); }

void ListReading::take(std::string_view bytes) {
  taken_ += bytes.size();
#if SORVANE_FAST_JSON
  namespace fast = base::json::fast;
  fast::MemberStream& members = stream_->members;
  if (members.state() != fast::MemberStream::State::Reading) return;
  try {
    auto add = [&](std::string_view key, model::DeploySummary summary) { sink_.add(key, std::move(summary)); };
    fast::readArrivedMembers<model::DeploySummary>(members, bytes, add);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    members.handOver();  // the whole body's reading meets it again, where it can be reported
  }
#endif
}

base::Status ListReading::finish(const base::PaddedText& body) {
#if SORVANE_FAST_JSON
  const bool sawBody = taken_ == body.size();
  if (sawBody && stream_->members.finish() == base::json::fast::MemberStream::State::Complete) return base::ok();
  sink_.clear();
  // The stream has tried the fast reading on this very body already.
  return readSummaries(body, sawBody ? Reading::Reference : Reading::Fastest, sink_);
#else
  return readSummaries(body, Reading::Fastest, sink_);
#endif
}

}  // namespace commands
