// The list read the fast way must give what the Go-compatible reading
// gives, member for member, over a long list with odd members of every
// kind: those the fast reading takes and those it hands over.

#include "commands/list_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

#if SORVANE_FAST_JSON
#include "base/json_fast.h"
#endif

namespace commands {
namespace {

std::string plainMember(std::mt19937& random, int i) {
  const std::string n = std::to_string(i);
  const int phase = static_cast<int>(random() % 5);
  return R"({"_id":"5e1a0000-0000-4000-8000-)" + std::string(12 - n.size(), '0') + n + R"(","label":"web-)" + n +
         R"(","description":"deployment )" + n + R"(","status":")" +
         (random() % 3 == 0 ? "COMPLETED" : "IN_PROGRESS") +
         R"(","org_id":"o-1","org":"example-org","space_id":"s-1","space":"development",)" +
         R"("group_A":{"label":"app-a-)" + n + R"(","initial_size":4,"current_size":)" +
         std::to_string(random() % 5) + R"(,"mapped":true},"group_B":{"label":"app-b-)" + n +
         R"(","initial_size":0,"current_size":)" + std::to_string(random() % 5) +
         R"(},"phases":[{"id":1,"start_time":"2026-12-15T10:00:00Z","completion_time":"","desired_duration":300}],)" +
         R"("backends":{"type":"CF"},"routes":["web-)" + n + R"(.example.com"],"current_phase":)" +
         std::to_string(phase) + "}";
}

// Members the fast reading takes although they are not plain.
const std::vector<std::string> kOddButTaken = {
    R"({})",
    R"({"label":null,"routes":null,"group_A":null,"current_phase":null})",
    R"({"l\u0061bel":"escaped key","unknown":{"deep":[1.5,-0,1e300,"\u00e9",null,true,{}]}})",
    R"({"label":"caf\u00e9 \ud83d\ude00 \u001b[31m \"quoted\" tab\t","routes":[]})",
    R"({"current_phase":-3,"group_B":{"initial_size":-2147483648,"current_size":2147483647}})",
    R"({"label":"ünïcödé ✓","phases":[{},{"id":4,"desired_duration":0}]})",
    R"({"Label":"folded key"})",
    R"({"label":"a","label":"repeated"})",
    R"({"label":"lower","LABEL":"upper","group_A":{"LABEL":"x","label":"y"},"Status":"PAUSED"})",
};

// Members that send the whole list to the Go-compatible reading.
const std::vector<std::string> kHandedOver = {
    R"({"LABEL":5,"label":"the first value sorted has the wrong type"})",
    R"({"current_phase":2.0})",
    R"({"current_phase":1e0})",
    R"({"group_A":{"initial_size":4294967296}})",
    R"({"status":5})",
    R"({"routes":"not a list"})",
    R"({"routes":["a",null]})",
    R"({"labél":"key outside ASCII"})",
    R"(null)",
    R"("a string")",
    R"({"label":"lone \udc00 surrogate"})",
};

std::string listBody(int count, const std::vector<std::string>& odd, unsigned seed) {
  std::mt19937 random(seed);
  std::string body = "{";
  for (int i = 0; i < count; ++i) {
    if (i > 0) body += ",";
    const bool isOdd = !odd.empty() && i % 97 == 13;
    // A key now and then repeats an earlier one: first place, last value.
    const std::string key = i % 1009 == 500 ? "k" + std::to_string(i - 400) : "k" + std::to_string(i);
    body += "\"" + key + "\":" + (isOdd ? odd[(i / 97) % odd.size()] : plainMember(random, i));
  }
  return body + "}";
}

// The whole answer read at once, every summary kept.
base::Result<std::vector<model::DeploySummary>> readWhole(const base::PaddedText& body, Reading reading) {
  KeyedSummaries<model::DeploySummary> summaries(keepWhole);
  SORVANE_TRY(readSummaries(body, reading, summaries));
  return std::move(summaries.kept());
}

std::vector<std::string> encoded(const std::vector<model::DeploySummary>& summaries) {
  std::vector<std::string> out;
  out.reserve(summaries.size());
  for (const auto& s : summaries) out.push_back(base::json::Encode(s));
  return out;
}

// The list read while it arrives, in pieces as libcurl hands them over.
base::Result<std::vector<model::DeploySummary>> readStreamed(const base::PaddedText& body) {
  constexpr size_t kPiece = 16 << 10;
  KeyedSummaries<model::DeploySummary> summaries(keepWhole);
  ListReading reading(summaries);
  reading.start();
  reading.expect(body.size());
  for (size_t at = 0; at < body.size(); at += kPiece) reading.take(body.view().substr(at, kPiece));
  SORVANE_TRY(reading.finish(body));
  return std::move(summaries.kept());
}

void expectSameReadings(const std::string& text) {
  const base::PaddedText body(text);
  auto reference = readWhole(body, Reading::Reference);
  for (auto reading : {readWhole(body, Reading::Fastest), readStreamed(body)}) {
    ASSERT_EQ(reading.has_value(), reference.has_value());
    if (!reading) {
      EXPECT_EQ(reading.error().text(), reference.error().text());
      continue;
    }
    ASSERT_EQ(reading->size(), reference->size());
    const auto a = encoded(*reading), b = encoded(*reference);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "member " << i;
  }
}

// Two lists of `count` members, with odd members the fast reading takes and
// with both kinds; then each member that hands over, in a short list.
void expectAgreementOverLists(int count) {
  const std::string taken = listBody(count, kOddButTaken, 1);
#if SORVANE_FAST_JSON
  // The long list with odd members of the first kind does go the fast way.
  EXPECT_TRUE(base::json::fast::readMembers<model::DeploySummary>(base::PaddedText(taken), [](auto, auto&&) {}));
#endif
  expectSameReadings(taken);
  std::vector<std::string> all = kOddButTaken;
  all.insert(all.end(), kHandedOver.begin(), kHandedOver.end());
  expectSameReadings(listBody(count, all, 2));
  for (const std::string& odd : kHandedOver) {
    SCOPED_TRACE(odd);
    expectSameReadings(listBody(300, {odd}, 3));
  }
}

// Every odd member comes five times or more, and ten keys repeat.
TEST(ReadSummaries, FastAndReferenceAgreeOnTenThousandDeployments) { expectAgreementOverLists(10000); }

// As long as the lists the service answers; in the slow stage.
TEST(ReadSummaries, FastAndReferenceAgreeOnAHundredThousandDeployments) { expectAgreementOverLists(100000); }

// Each member went through a Go map and was written again before the
// reference read it: its keys sorted by their bytes at every level, a
// repeated key with its last value alone, and every number a float64.
TEST(ReadSummaries, MembersReadAsAfterTheTripThroughAGoMap) {
  struct Case {
    std::string member;
    std::string expected;  // decoded straight, each field named once
    bool fast;             // whether the fast reading takes it
  };
  const Case cases[] = {
      // Of the keys for one field, the one sorted last decides: upper case
      // sorts before lower case, whatever the order written.
      {R"({"label":"lower","LABEL":"upper"})", R"({"label":"lower"})", true},
      {R"({"LABEL":"upper","label":"lower"})", R"({"label":"lower"})", true},
      {R"({"label":"lower","Label":"mixed","LABEL":"upper"})", R"({"label":"lower"})", true},
      {R"({"Label":"mixed","LABEL":"upper"})", R"({"label":"mixed"})", true},
      {R"({"STATUS":"PAUSED","Status":"IN_PROGRESS","_ID":"b","_id":"a"})",
       R"({"status":"IN_PROGRESS","_id":"a"})", true},
      {R"({"label":"first","LABEL":"upper","label":"last"})", R"({"label":"last"})", true},
      // At every level that reaches a field.
      {R"({"group_A":{"label":"ga","LABEL":"GA","Current_Size":2,"current_size":3},)"
       R"("GROUP_B":{"LABEL":"gb"},"backends":{"TYPE":"CF","type":"cf"},"phases":[{"ID":1,"id":2},{"Id":3}]})",
       R"({"group_A":{"label":"ga","current_size":3},"group_B":{"label":"gb"},"backends":{"type":"cf"},)"
       R"("phases":[{"id":2},{"id":3}]})",
       true},
      // The later key's value is decoded into what the earlier one left;
      // a repeated key's earlier value is gone.
      {R"({"group_A":{"label":"a"},"GROUP_A":{"label":"b","current_size":3}})",
       R"({"group_A":{"label":"a","current_size":3}})", true},
      {R"({"group_A":{"label":"a","current_size":3},"group_A":{"label":"b"}})", R"({"group_A":{"label":"b"}})",
       true},
      {R"({"routes":["a"],"ROUTES":null})", R"({"routes":["a"]})", true},
      {R"({"ROUTES":["a"],"routes":null})", R"({"routes":[]})", true},
      // A number for a text stops Go's decoding where it comes in sorted
      // order: "BACKENDS" before it is read, "_id" and "status" after it not.
      {R"({"_id":"a","status":"PAUSED","label":"x","LABEL":5,"BACKENDS":{"type":"CF"}})",
       R"({"backends":{"type":"CF"}})", false},
      // Numbers are float64 on the way: whole ones come back as integers.
      {R"({"current_phase":2.0,"CURRENT_PHASE":1e0})", R"({"current_phase":2})", false},
      {R"({"current_phase":1e0,"group_A":{"current_size":3.0},"phases":[{"desired_duration":1e2}]})",
       R"({"current_phase":1,"group_A":{"current_size":3},"phases":[{"desired_duration":100}]})", false},
      {R"({"current_phase":-0})", R"({"current_phase":0})", true},
      {R"({"current_phase":9007199254740993})", R"({"current_phase":9007199254740992})", false},
      {R"({"current_phase":999999999999999,"group_A":{"current_size":1000000}})",
       R"({"current_phase":999999999999999,"group_A":{"current_size":1000000}})", true},
      // Not whole, or beyond 2^53 and so written with an exponent: no
      // integer field takes it; the member keeps its other fields.
      {R"({"label":"x","group_A":{"current_size":2.5}})", R"({"label":"x"})", false},
      {R"({"label":"x","current_phase":1e17})", R"({"label":"x"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const std::string body = "{\"k\":" + c.member + "}";
    model::DeploySummary expected;
    ASSERT_TRUE(base::json::Decode(std::string_view(c.expected), expected));
    for (const Reading reading : {Reading::Fastest, Reading::Reference}) {
      auto read = readWhole(base::PaddedText(body), reading);
      ASSERT_TRUE(read);
      ASSERT_EQ(read->size(), 1u);
      EXPECT_EQ(base::json::Encode(read->front()), base::json::Encode(expected));
    }
#if SORVANE_FAST_JSON
    EXPECT_EQ(base::json::fast::readMembers<model::DeploySummary>(base::PaddedText(body), [](auto, auto&&) {}), c.fast);
#endif
  }
}

TEST(ReadSummaries, BrokenAnswersFailAlikeBothWays) {
  for (const std::string body : {"", "[]", "{\"k\":", "{\"k\":{}} x", "{\"k\":\"\xff\"}", "null", "7"}) {
    SCOPED_TRACE(body);
    expectSameReadings(body);
  }
}

// ---------------------------------------------------------------------------
// The list read while it arrives.

// Counts the times the reading started over, which shows whether finish
// took what the stream read or read the body again.
class CountingSink final : public SummarySink {
 public:
  void expect(size_t count) override { summaries.expect(count); }
  void add(std::string_view key, model::DeploySummary summary) override { summaries.add(key, std::move(summary)); }
  void clear() override {
    ++clears;
    summaries.clear();
  }
  std::vector<std::string> kept() { return encoded(summaries.kept()); }

  KeyedSummaries<model::DeploySummary> summaries{keepWhole};
  int clears = 0;
};

// One answer, as service::Do hands it over.
void takeInPieces(ListReading& reading, std::string_view body, size_t piece) {
  reading.start();
  reading.expect(body.size());
  for (size_t at = 0; at < body.size(); at += piece) reading.take(body.substr(at, piece));
}

void expectAsReference(const base::Status& status, const std::vector<std::string>& kept, const std::string& body) {
  auto reference = readWhole(base::PaddedText(body), Reading::Reference);
  ASSERT_EQ(status.has_value(), reference.has_value()) << (status ? "" : status.error().text());
  if (!reference) {
    EXPECT_EQ(status.error().text(), reference.error().text());
    return;
  }
  const std::vector<std::string> expected = encoded(*reference);
  ASSERT_EQ(kept.size(), expected.size());
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], expected[i]) << "member " << i;
}

TEST(ListReading, EndsAsTheReferenceReadingWhateverThePieces) {
  const std::string bodies[] = {
      listBody(1200, {}, 4),  // a key repeated at 500
      listBody(400, kOddButTaken, 5),
      listBody(400, kHandedOver, 6),
      R"({"a":{"label":"1"},"b":{"label":"2"},"a":{"label":"3","status":"PAUSED"}})",
      R"({"k":{"label":"lower","LABEL":"upper","group_A":{"Label":"x","label":"y"}}})",
      R"({"k":{"LABEL":5,"label":"x"},"j":{"Status":"PAUSED"}})",
      R"({"a":{"label":"1"},"b":"not a summary"})",
      R"({"a":{"label":"1"},"b":null,"c":{}})",
      R"({"a":{"label":"1"},"b":{"label":"2"})",
      R"({"a":{"label":"1"},"b":{"lab)",
      R"({"a":{"label":"1"})",
      R"({"a":{"label":"1"}} x)",
      R"({"a":{"label":"1"}},)",
      "{}",
      " \n{ }\n",
      "",
      "[]",
      "null",
      R"("{}")",
      "{\"\xff\":{}}",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 100));
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}, std::max<size_t>(body.size(), 1)}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      CountingSink sink;
      ListReading reading(sink);
      takeInPieces(reading, body, piece);
      const base::Status status = reading.finish(base::PaddedText(body));
      expectAsReference(status, sink.kept(), body);
    }
  }
}

#if SORVANE_FAST_JSON
// A member longer than the fast reading takes is read all the same, as
// the reference reads it.
TEST(ListReading, ReadsAMemberTooLongForTheFastReading) {
  const std::string description(base::json::fast::kLongestMember + 1, 'd');
  const std::string body = R"({"a":{"label":"1"},"long":{"label":"2","description":")" + description +
                           R"("},"z":{"label":"3"}})";
  CountingSink sink;
  ListReading reading(sink);
  takeInPieces(reading, body, size_t{1} << 16);
  ASSERT_TRUE(reading.finish(base::PaddedText(body)));
  ASSERT_EQ(sink.summaries.kept().size(), 3U);
  EXPECT_EQ(sink.summaries.kept()[1].Description, description);
}
#endif

// Each answer of an exchange (an interim one, a redirect) starts the
// stream again: what it read before is gone, and the last answer alone
// is read, without reading its body again.
TEST(ListReading, StartForgetsTheEarlierAnswer) {
  const std::string earlier = R"({"old1":{"label":"1"},"old2":{"label":"2"},"old3":{"label":"3"}})";
  const std::string last = R"({"new":{"label":"n"},"old2":{"label":"again"}})";
  for (const size_t piece : {size_t{1}, size_t{10}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    CountingSink sink;
    ListReading reading(sink);
    takeInPieces(reading, std::string_view(earlier).substr(0, earlier.size() / 2), piece);
    ASSERT_FALSE(sink.kept().empty());  // what the earlier answer gave did reach the sink
    takeInPieces(reading, last, piece);
    const std::vector<std::string> streamed = sink.kept();
    const int clears = sink.clears;
    const base::Status status = reading.finish(base::PaddedText(last));
    expectAsReference(base::ok(), streamed, last);
    expectAsReference(status, sink.kept(), last);
#if SORVANE_FAST_JSON
    EXPECT_EQ(sink.clears, clears);
#endif
  }
}

// The body finish gets is not the one taken (its length differs): that
// body is read whole, and nothing of what was taken stays.
TEST(ListReading, FinishReadsAnotherBodyWhole) {
  const std::string taken = R"({"a":{"label":"1"},"b":{"label":"2"}})";
  const std::string finished[] = {
      R"({"b":{"label":"other"},"c":{}})",
      R"({"a":{"label":"1"},"b":{"label":"2"},"c":{}})",
      R"({"a":{"label":"1"})",
      R"({"a":{"label":"1"},"b":{"label":"2"}} x)",
      "{}",
      "",
  };
  for (const std::string& body : finished) {
    SCOPED_TRACE(body);
    CountingSink sink;
    ListReading reading(sink);
    takeInPieces(reading, taken, 5);
    const base::Status status = reading.finish(base::PaddedText(body));
    expectAsReference(status, sink.kept(), body);
  }
}

}  // namespace
}  // namespace commands
