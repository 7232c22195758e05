#pragma once
// The deployment list's answer read into summaries, in the order of its
// members; a repeated key keeps its first place and takes the last value.
// What is kept of each summary is the caller's choice, so that a long list
// need not hold every summary whole.
//
// The answer is read member by member while it arrives, the fast way
// (base/json_fast.h) wherever that reading is provably the Go-compatible
// one; where it hands over, the Go-compatible reading decides on the whole
// body. What the sink holds counts only once the whole answer has come well.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/keyed_list.h"
#include "base/padded_text.h"
#include "model/deployment.h"
#include "service/http.h"

namespace commands {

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

  void expect(size_t count) override { kept_.reserve(count); }
  void add(std::string_view key, model::DeploySummary summary) override {
    kept_.put(key, [&] { return convert_(std::move(summary)); });
  }
  void clear() override { kept_.clear(); }
  std::vector<Kept>& kept() { return kept_.values(); }

 private:
  std::function<Kept(model::DeploySummary&&)> convert_;
  base::KeyedList<Kept> kept_;
};

// The converter that keeps each summary whole.
inline model::DeploySummary keepWhole(model::DeploySummary&& summary) { return std::move(summary); }

// The list's answer read while it arrives: each member goes into the sink
// as soon as its last byte has come, so that reading overlaps receiving.
// finish decides on the whole body: it takes what was read when the fast
// reading went through to the end of the very body the reading saw, and
// reads the body again as readSummaries does otherwise.
class ListReading final : public service::BodyReader {
 public:
  explicit ListReading(SummarySink& sink);
  ~ListReading() override;
  void start() override;
  void expect(size_t announced) override;
  void take(std::string_view bytes) override;
  // Fails as the Go-compatible decoder fails.
  base::Status finish(const base::PaddedText& body);

 private:
  class Stream;
  SummarySink& sink_;
  std::unique_ptr<Stream> stream_;
  size_t taken_ = 0;
};

enum class Reading {
  Fastest,    // the fast reading where it applies, else the Go-compatible one
  Reference,  // the Go-compatible reading alone, whose results the other must equal
};

// The whole answer read at once. Fails as the Go-compatible decoder fails.
base::Status readSummaries(const base::PaddedText& body, Reading reading, SummarySink& sink);

}  // namespace commands
