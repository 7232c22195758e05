// The records read from the service's answers. The first byte picks the
// reader, the rest is the body:
//   'D' a Deployment, 'L' the deployment list as the plugin reads it
//   (each member directly or through a generic value),
//   'I' UpdateServerInfo, 'E' the error record UpdateServerError;
// any other byte picks one of them by its value.
// Whatever decodes must encode, decode again without error and encode to
// the same text; a body with a syntax error leaves the record untouched.
// Where the fast reading (simdjson) takes a Deployment or the list, its
// result must be the Go-compatible reading's, member for member.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fuzz_support.h"
#include "model/deployment.h"

// The list answer is read member by member by file-local helpers; they are
// fuzzed as the plugin compiles them.
#include "commands/list_reading.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

template <class Record>
void requireStableEncoding(const Record& record) {
  const std::string first = base::json::Encode(record);
  Record again;
  const auto decoded = base::json::Decode(std::string_view(first), again);
  fuzz::require(decoded.has_value(), "an encoded record decodes without error", first);
  const std::string second = base::json::Encode(again);
  fuzz::require(first == second, "decode(encode(record)) encodes the same", first + "\n" + second);
}

#if SORVANE_FAST_JSON
template <class Record>
void requireFastAsReference(std::string_view body, const Record& reference, bool decoded) {
  Record fast;
  if (!base::json::fast::readDocument(base::PaddedText(body), fast)) return;
  fuzz::require(decoded, "what the fast reading takes, the reference decodes", std::string(body));
  fuzz::require(base::json::Encode(fast) == base::json::Encode(reference), "the fast reading equals the reference",
                std::string(body));
}
#endif

template <class Record>
void fuzzRecord(std::string_view body) {
  Record record;
  const auto decoded = base::json::Decode(body, record);
#if SORVANE_FAST_JSON
  if constexpr (std::is_same_v<Record, model::Deployment>) requireFastAsReference(body, record, decoded.has_value());
#endif
  if (!base::json::CheckValid(body)) {
    fuzz::require(!decoded.has_value(), "a syntax error is reported");
    fuzz::require(base::json::Encode(record) == base::json::Encode(Record{}),
                  "a syntax error leaves the record untouched");
    return;
  }
  requireStableEncoding(record);
}

// Each member as the plugin reads it must come out as the generic detour
// (a Value with its whole numbers turned back into integers, written with
// its keys sorted at every level, as Go writes a map, and decoded again)
// gives it, whichever way the plugin took. A member that is no generic
// value fails the list, as in the plugin.
base::Status requireSummaryAsByDetour(std::string_view member) {
  const auto summary = commands::summaryFrom(member);
  base::json::Value value;
  const auto readable = base::json::DecodeChecked(member, value);
  fuzz::require(summary.has_value() == readable.has_value(), "a member fails only when it is no generic value",
                std::string(member));
  if (!summary) return std::unexpected(summary.error());
  base::json::KeepIntegers(value);
  model::DeploySummary detour;
  (void)base::json::Decode(std::string_view(base::json::Encode(base::json::SortKeys(std::move(value)))), detour);
  const std::string direct = base::json::Encode(*summary);
  fuzz::require(direct == base::json::Encode(detour), "the direct reading equals the detour",
                std::string(member) + "\n" + direct);
  requireStableEncoding(*summary);
  return base::ok();
}

// The list read member by member succeeds or fails, with the same error,
// as reading it whole into a generic object; when no key repeats, the
// members come in the order written.
void fuzzList(std::string_view body) {
  std::vector<std::string> keys;
  std::vector<std::string> summaries;  // each member as the plugin reads it, encoded
  const auto visited = base::json::ForEachMember(body, [&](std::string key, std::string_view member) {
    keys.push_back(std::move(key));
    if (auto summary = commands::summaryFrom(member)) summaries.push_back(base::json::Encode(*summary));
    return requireSummaryAsByDetour(member);
  });
#if SORVANE_FAST_JSON
  std::vector<std::string> fastKeys, fastSummaries;
  const bool fast = base::json::fast::readMembers<model::DeploySummary>(
      base::PaddedText(body), [&](std::string_view key, const model::DeploySummary& summary) {
        fastKeys.emplace_back(key);
        fastSummaries.push_back(base::json::Encode(summary));
      });
  if (fast) {
    fuzz::require(visited.has_value(), "what the fast reading takes, the reference reads", std::string(body));
    fuzz::require(fastKeys == keys && fastSummaries == summaries, "the fast list equals the reference",
                  std::string(body));
  }
  // The same list read while it arrives, in pieces of a size the body picks.
  namespace fastJson = base::json::fast;
  std::vector<std::string> streamKeys, streamSummaries;
  fastJson::MemberStream stream;
  const size_t piece = 1 + body.size() % 97;
  auto keep = [&](std::string_view key, const model::DeploySummary& summary) {
    streamKeys.emplace_back(key);
    streamSummaries.push_back(base::json::Encode(summary));
  };
  for (size_t at = 0; at < body.size() && stream.state() == fastJson::MemberStream::State::Reading; at += piece) {
    fastJson::readArrivedMembers<model::DeploySummary>(stream, body.substr(at, piece), keep);
  }
  const bool streamed = stream.finish() == fastJson::MemberStream::State::Complete;
  fuzz::require(streamed == fast, "the list read while it arrives is taken as the whole one is", std::string(body));
  if (streamed) {
    fuzz::require(streamKeys == fastKeys && streamSummaries == fastSummaries,
                  "the list read while it arrives equals the whole one", std::string(body));
  } else {
    // Before handing over, the stream may give one member more: the last,
    // whose trailing bytes the whole reading checks before it visits it.
    const bool prefix = streamKeys.size() >= fastKeys.size() && streamKeys.size() <= fastKeys.size() + 1 &&
                        std::equal(fastKeys.begin(), fastKeys.end(), streamKeys.begin()) &&
                        std::equal(fastSummaries.begin(), fastSummaries.end(), streamSummaries.begin());
    fuzz::require(prefix, "what the whole reading visited before handing over, the stream gave first",
                  std::string(body));
  }
#endif
  base::json::Object members;
  const auto decoded = base::json::Decode(body, members);
  fuzz::require(visited.has_value() == decoded.has_value(), "the list fails when the object does not decode",
                visited.has_value() ? decoded.error().text() : visited.error().text());
  if (!visited) {
    fuzz::require(visited.error().text() == decoded.error().text(), "the same error as the whole object",
                  visited.error().text() + "\n" + decoded.error().text());
    return;
  }
  if (keys.size() != members.size()) return;
  size_t at = 0;
  for (const auto& member : members) {
    fuzz::require(member.first == keys[at++], "members are visited in the order written", member.first);
  }
}

// The reader named by the first byte.
enum class Reader { Deployment, List, Info, Error };

Reader readerOf(uint8_t selector) {
  switch (selector) {
    case 'D': return Reader::Deployment;
    case 'L': return Reader::List;
    case 'I': return Reader::Info;
    case 'E': return Reader::Error;
    default: return static_cast<Reader>(selector % 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view body = fuzz::asText(data + 1, size - 1);
  switch (readerOf(data[0])) {
    case Reader::Deployment: fuzzRecord<model::Deployment>(body); break;
    case Reader::List: fuzzList(body); break;
    case Reader::Info: fuzzRecord<model::UpdateServerInfo>(body); break;
    case Reader::Error: fuzzRecord<model::UpdateServerError>(body); break;
  }
  return 0;
}
