// Times as the service writes them, and what the views make of a phase
// that started then. A time that reads must have a sound calendar reading
// and, written back in whole seconds, read as the same second and offset.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/rfc3339.h"
#include "fuzz_support.h"
#include "model/deployment.h"
#include "render/time_text.h"

namespace {

void requireSoundCalendar(const base::Time& time) {
  const base::CivilTime c = base::civil(time);
  fuzz::require(c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31, "month and day in range");
  fuzz::require(c.hour >= 0 && c.hour < 24 && c.minute >= 0 && c.minute < 60 && c.second >= 0 && c.second < 60,
                "time of day in range");
  fuzz::require(c.nanosecond >= 0 && c.nanosecond < 1'000'000'000, "nanoseconds in range");
}

// The written form has four year digits and a two-digit offset hour.
bool writable(const base::Time& time) {
  const int64_t year = base::civil(time).year;
  return year >= 0 && year <= 9999 && std::abs(time.offsetSeconds()) < 100 * 3600;
}

void requireRoundTrip(const base::Time& time) {
  if (!writable(time)) return;
  const std::string text = base::formatRFC3339(time);
  const auto again = base::ParseRFC3339(text);
  fuzz::require(again.has_value(), "a written time reads", text);
  fuzz::require(again->unixSeconds() == time.unixSeconds() && again->offsetSeconds() == time.offsetSeconds() &&
                    again->nanosecond() == 0,
                "a written time reads back the same second and offset", text);
}

// The phase views read start and completion times as received, whatever
// they hold. Phase records sit at the index of their number.
template <class Record>
std::vector<Record> phasesWith(std::string_view time, model::PhaseDuration desired) {
  const std::string text(time);
  return {Record{model::Phase::Initial, "2016-04-07T11:00:00Z", "2016-04-07T12:00:00Z", 0},
          Record{model::Phase::Rampup, "2016-04-07T12:00:00Z", text, 300},
          Record{model::Phase::Test, text, "", desired},
          Record{model::Phase::Rampdown, "", "", desired}};
}

void renderPhaseStartedAt(std::string_view startTime, model::PhaseDuration desired) {
  const base::Time now = base::Time::fromUnix(1460037835);
  model::Deployment deployment;
  deployment.CurrentPhase = model::Phase::Test;
  deployment.Phases = phasesWith<model::PhaseInfo>(startTime, desired);
  for (int64_t phase = 0; phase <= 4; ++phase) {
    (void)render::PhaseStatusIndicator(model::Phase(phase), deployment, now);
  }

  model::DeploySummary summary;
  summary.CurrentPhase = model::Phase::Test;
  summary.Status = "in_progress";
  summary.Phases = phasesWith<model::PhaseSummary>(startTime, desired);
  (void)render::GetTimeRemainingMessage2(summary, now);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::asText(data, size);
  if (const auto parsed = base::ParseRFC3339(text)) {
    requireSoundCalendar(*parsed);
    requireRoundTrip(*parsed);
    fuzz::require(parsed->sub(*parsed) == base::Duration(0), "a time is no time away from itself");
  } else {
    fuzz::require(parsed.error().text().starts_with("parsing time "), "errors are the time package's");
  }
  for (const model::PhaseDuration desired :
       {model::PhaseDuration{900}, std::numeric_limits<model::PhaseDuration>::max(),
        std::numeric_limits<model::PhaseDuration>::min()}) {
    renderPhaseStartedAt(text, desired);
  }
  return 0;
}
