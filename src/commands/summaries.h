#pragma once
// The deployment list's answer read into summaries, in the order of its
// members; a repeated key keeps its first place and takes the last value.
// What is kept of each summary is the caller's choice, so that a long list
// need not hold every summary whole.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "commands/key_places.h"
#include "model/deployment.h"
#include "service/http.h"

namespace commands {

enum class Reading {
  Fastest,    // the fast reading where it applies, else the Go-compatible one
  Reference,  // the Go-compatible reading alone, whose results the other must equal
};

// Where the summaries go as they are read.
class SummarySink {
 public:
  virtual ~SummarySink() = default;
  // Room for about `count` summaries, so that nothing moves while the list grows.
  virtual void expect(size_t count) = 0;
  virtual void add(std::string_view key, model::DeploySummary summary) = 0;
  // Forgets what was added: the reading starts over.
  virtual void clear() = 0;
};

// Keeps what `convert` makes of each summary, by key.
template <class Kept>
class KeyedSummaries final : public SummarySink {
 public:
  explicit KeyedSummaries(std::function<Kept(model::DeploySummary&&)> convert) : convert_(std::move(convert)) {}

  void expect(size_t count) override {
    kept_.reserve(count);
    places_.reserve(count);
  }
  void add(std::string_view key, model::DeploySummary summary) override {
    auto [place, added] = places_.insert(key);
    if (added) {
      kept_.push_back(convert_(std::move(summary)));
    } else {
      kept_[place] = convert_(std::move(summary));
    }
  }
  void clear() override {
    kept_.clear();
    places_.clear();
  }
  std::vector<Kept>& kept() { return kept_; }

 private:
  std::function<Kept(model::DeploySummary&&)> convert_;
  std::vector<Kept> kept_;
  KeyPlaces places_;
};

// The converter that keeps each summary whole.
inline model::DeploySummary keepWhole(model::DeploySummary&& summary) { return std::move(summary); }

// The list's answer read while it arrives: each member goes into the sink
// as soon as its last byte has come, so that reading overlaps receiving.
// What the sink holds counts only once finish has accepted the whole body:
// where the fast reading hands over, or the body is not the one the stream
// saw, finish reads the body again as readSummaries does.
class SummaryStream final : public service::BodyReader {
 public:
  explicit SummaryStream(SummarySink& sink);
  ~SummaryStream() override;
  void start() override;
  void expect(size_t announced) override;
  void take(std::string_view bytes) override;
  base::Status finish(const std::string& body);

 private:
  class Members;
  SummarySink& sink_;
  std::unique_ptr<Members> members_;
  size_t taken_ = 0;
};

// Fails as the Go-compatible decoder fails. The body's spare capacity lets
// the fast reading parse it in place.
base::Status readSummaries(const std::string& body, Reading reading, SummarySink& sink);
base::Result<std::vector<model::DeploySummary>> readSummaries(const std::string& body, Reading reading);

}  // namespace commands
