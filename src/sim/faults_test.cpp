/*
 * Pins down the rule parser and the table that hands rules out. The parser tests feed JSON text
 * and compare exact error messages, so a reworded message in the parser or the decoder fails here.
 * The table tests build rules directly through the helper rule(), which bypasses the parser's
 * bounds, and then replay requests one after another to watch the use counts fall. Everything runs
 * on one thread, so the table's locking is not exercised.
 */
#include "sim/faults.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sim {
namespace {

// Covers both accepted shapes. The single object sets every member to something other than its
// default, so a member missing from the field list would show up as a failed comparison.
TEST(ParseFaultRules, OneRuleOrAnArrayOfThem) {
  auto one = parseFaultRules(
      R"({"method":"GET","path":"/update/web/","status":503,"body":"{\"message\":\"down\"}",)"
      R"("delay_ms":250,"drop":true,"times":2})");
  ASSERT_TRUE(one) << one.error().message;
  ASSERT_EQ(one->size(), 1u);
  const FaultRule& rule = one->front();
  EXPECT_EQ(rule.Method, "GET");
  EXPECT_EQ(rule.Path, "/update/web/");
  EXPECT_EQ(rule.Status, 503);
  EXPECT_EQ(rule.Body, R"({"message":"down"})");
  EXPECT_EQ(rule.DelayMs, 250);
  EXPECT_TRUE(rule.Drop);
  EXPECT_EQ(rule.Times, 2);

  // Leading white space before an array, members left out keep their zero.
  auto many = parseFaultRules(" \n\t[{\"path\":\"info\",\"status\":500},{\"delay_ms\":10}]");
  ASSERT_TRUE(many) << many.error().message;
  ASSERT_EQ(many->size(), 2u);
  EXPECT_EQ((*many)[0].Path, "info");
  EXPECT_EQ((*many)[0].Status, 500);
  EXPECT_EQ((*many)[0].Times, 0);
  EXPECT_EQ((*many)[1].Method, "");
  EXPECT_EQ((*many)[1].Path, "");
  EXPECT_EQ((*many)[1].DelayMs, 10);
  EXPECT_FALSE((*many)[1].Drop);

  // An empty array is a valid way to ask for no rules, unlike empty text, which is an error in the
  // next test.
  auto none = parseFaultRules("[]");
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE(none->empty());
}

// These inputs fail while decoding, before checkRule runs, so even the array cases carry the
// decoder's message without a "rule N:" prefix. That prefix is added only when a decoded rule is
// out of bounds.
TEST(ParseFaultRules, MalformedRulesAreRefusedWithTheDecodersMessage) {
  const std::string endOfInput = "unexpected end of JSON input";
  const std::string textForInt = "json: cannot unmarshal string into Go value of type int32";
  const struct {
    std::string name;
    std::string json;
    std::string message;
  } cases[] = {
      {"empty", "", endOfInput},
      {"white space only", "  \n", endOfInput},
      {"not JSON", "drop everything", "invalid character 'd' looking for beginning of value"},
      {"cut off object", R"({"status":503)", endOfInput},
      {"cut off array", R"([{"status":503})", endOfInput},
      {"status as text", R"({"status":"503"})", textForInt},
      {"status beyond 32 bits", R"({"status":4294967296})",
       "json: cannot unmarshal number 4294967296 into Go value of type int32"},
      {"delay as text", R"({"delay_ms":"100"})", textForInt},
      {"delay with a fraction", R"({"delay_ms":1.5})", "json: cannot unmarshal number 1.5 into Go value of type int32"},
      {"times as text", R"({"times":"once"})", textForInt},
      {"drop as a number", R"({"drop":1})", "json: cannot unmarshal number into Go value of type bool"},
      {"method as a number", R"({"method":1})", "json: cannot unmarshal number into Go value of type string"},
      {"a number", "503", "json: cannot unmarshal number into Go value of type sim.FaultRule"},
      {"an array of numbers", "[503]", "json: cannot unmarshal number into Go value of type sim.FaultRule"},
      // One bad rule refuses them all.
      {"an array with one bad rule", R"([{"status":503},{"times":true}])",
       "json: cannot unmarshal bool into Go value of type int32"},
      {"text after the rule", R"({"status":503} x)", "invalid character 'x' after top-level value"},
  };
  for (const auto& c : cases) {
    auto rules = parseFaultRules(c.json);
    // Stops the test when parsing succeeds, since the next line reads an error that would not
    // exist. The streamed text is evaluated only on failure, which is when rules->size() can be
    // read.
    ASSERT_FALSE(rules) << c.name << " gave " << rules->size() << " rules";
    EXPECT_EQ(rules.error().message, c.message) << c.name;
  }
}

// A status a client cannot meet, or a delay that would hold a request past
// any rehearsal (and the simulator's stop with it), is refused with the
// rule's place in an array.
TEST(ParseFaultRules, BoundsTheStatusAndTheDelay) {
  // The numbers sit on both sides of each limit: 199 and 200, 599 and 600, 600000 and 600001, -1
  // and 0. In the two-rule array the first rule is good, so "rule 2" shows that places count from
  // 1 and that the check goes on past a good rule.
  const struct {
    std::string json;
    std::string message;  // empty: accepted
  } cases[] = {
      {R"({"status":0,"delay_ms":0})", ""},
      {R"({"status":200})", ""},
      {R"({"status":599})", ""},
      {R"({"delay_ms":600000})", ""},
      {R"({"status":-5})", "status -5 is not between 200 and 599 (0 keeps the simulator's answer)"},
      {R"({"status":100})", "status 100 is not between 200 and 599 (0 keeps the simulator's answer)"},
      {R"({"status":199})", "status 199 is not between 200 and 599 (0 keeps the simulator's answer)"},
      {R"({"status":600})", "status 600 is not between 200 and 599 (0 keeps the simulator's answer)"},
      {R"({"delay_ms":600001})", "delay_ms 600001 is not between 0 and 600000 (ten minutes)"},
      {R"({"delay_ms":2147483647})", "delay_ms 2147483647 is not between 0 and 600000 (ten minutes)"},
      {R"({"delay_ms":-1})", "delay_ms -1 is not between 0 and 600000 (ten minutes)"},
      {R"([{"status":503},{"status":503,"delay_ms":-1}])",
       "rule 2: delay_ms -1 is not between 0 and 600000 (ten minutes)"},
      {R"([{"status":1000}])", "rule 1: status 1000 is not between 200 and 599 (0 keeps the simulator's answer)"},
  };
  for (const auto& c : cases) {
    auto rules = parseFaultRules(c.json);
    if (c.message.empty()) {
      EXPECT_TRUE(rules) << c.json << ": " << rules.error().message;
    } else {
      ASSERT_FALSE(rules) << c.json;
      EXPECT_EQ(rules.error().message, c.message) << c.json;
    }
  }
}

// Leaving out times gives 0, a rule that is never used up. DelayMs, Drop and Body keep their
// defaults, so a test that needs one of them sets it afterwards.
FaultRule rule(std::string method, std::string path, int32_t status, int32_t times = 0) {
  FaultRule r;
  r.Method = std::move(method);
  r.Path = std::move(path);
  r.Status = status;
  r.Times = times;
  return r;
}

// The statuses of the rules `take` hands out for `count` requests; 0 where
// none applies.
std::vector<int32_t> statusesTaken(FaultTable& table, int count, std::string_view method = "GET",
                                   std::string_view path = "/v1/s/update/web/") {
  // A rule whose own Status is 0 would look the same as no rule in this list, so tests that use it
  // should give their rules other statuses.
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) {
    auto taken = table.take(method, path);
    out.push_back(taken ? taken->Status : 0);
  }
  return out;
}

// In the row with three rules, the default request is a GET for a path holding both "web" and
// "update", so all three apply. Requests 1 and 2 use up the 500 rule, request 3 uses up the 502
// rule, and requests 4 and 5 get 504 from the rule with no limit. That last rule is written "get",
// which also checks that the method's case is ignored.
TEST(FaultTable, TimesUsesARuleUpAndThenTheNextApplies) {
  const struct {
    const char* name;
    std::vector<FaultRule> rules;
    std::vector<int32_t> statuses;  // for five requests in turn
  } cases[] = {
      {"once", {rule("GET", "web", 503, 1)}, {503, 0, 0, 0, 0}},
      {"three times", {rule("GET", "web", 503, 3)}, {503, 503, 503, 0, 0}},
      {"zero is every time", {rule("GET", "web", 503, 0)}, {503, 503, 503, 503, 503}},
      {"negative is every time", {rule("GET", "web", 503, -2)}, {503, 503, 503, 503, 503}},
      {"the first that applies, then the next",
       {rule("", "web", 500, 2), rule("GET", "", 502, 1), rule("get", "update", 504, 0)},
       {500, 500, 502, 504, 504}},
      {"a rule of another method or path is never used up",
       {rule("PUT", "web", 409, 1), rule("GET", "other", 404, 1), rule("GET", "web", 503, 1)},
       {503, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // A new table for each case, because take changes the counts and leftover rules would come
    // first in the next case.
    FaultTable table;
    for (const auto& r : c.rules) table.add(r);
    EXPECT_EQ(statusesTaken(table, 5), c.statuses) << c.name;
  }
}

// The "info" rule does not match the default path, so its count must stay at 1 while the "web"
// rule goes from 2 to 1 and then disappears.
TEST(FaultTable, RulesLeftShowWhatIsLeftOfTheirTimes) {
  FaultTable table;
  table.add(rule("GET", "web", 503, 2));
  table.add(rule("", "info", 500, 1));
  EXPECT_EQ(statusesTaken(table, 1), std::vector<int32_t>{503});
  // rules() returns a copy, so this list does not follow later calls to take and has to be fetched
  // again after the next request.
  auto left = table.rules();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].Times, 1);
  EXPECT_EQ(left[1].Times, 1);

  EXPECT_EQ(statusesTaken(table, 1), std::vector<int32_t>{503});
  left = table.rules();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Path, "info");

  table.clear();
  EXPECT_TRUE(table.rules().empty());
  // Asks for a path that the remaining "info" rule would have matched, so the 0 comes from clear()
  // and not from a path that fits nothing.
  EXPECT_EQ(statusesTaken(table, 1, "GET", "/v1/info/"), std::vector<int32_t>{0});
}

// Status stays 0 here, so the test calls take directly: statusesTaken would report 0 both for this
// rule and for none. The optional tells them apart, and the second call finds nothing because
// Times was 1.
TEST(FaultTable, TheDelayTravelsWithTheRule) {
  FaultTable table;
  FaultRule late = rule("GET", "web", 0, 1);
  late.DelayMs = 1500;
  table.add(late);
  auto taken = table.take("GET", "/v1/s/update/web/");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->DelayMs, 1500);
  EXPECT_EQ(taken->Status, 0);
  EXPECT_FALSE(table.take("GET", "/v1/s/update/web/"));
}

}  // namespace
}  // namespace sim
