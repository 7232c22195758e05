/*
 * Pins the JSON that request bodies encode to and the way answers from the service decode into the
 * model's structs. The encoding tests mostly compare whole strings, so key order and the writing
 * of empty fields are part of what they fix. The decoding tests check which fields an answer
 * fills, that absent or null keys leave defaults, that unknown keys are skipped, and that a value
 * of the wrong JSON type fails. Decode reports through its return value and fills the struct
 * passed to it, so a test asserts the result before it reads the fields.
 */
#include "model/deployment.h"

#include <gtest/gtest.h>

#include <string>

namespace model {
namespace {

using base::json::Decode;
using base::json::Encode;

// The unset description, label and autotransition must still appear in the body, as empty strings
// and false. The duration of -5 goes out unchanged, so encoding does no range check.
TEST(RequestEncoding, CreateBodyCarriesEveryFieldInDeclaredOrder) {
  CmdBegin begin;
  begin.Phases = {PhaseSpec{300, Phase::Rampup}, PhaseSpec{60, Phase::Test},
                  PhaseSpec{-5, Phase::Rampdown}};
  begin.GroupA = "web-v1";
  begin.GroupB = "web-v2";
  begin.Algorithm = "rb";
  EXPECT_EQ(Encode(begin),
            R"({"phases":[{"desired_duration":300,"id":1},{"desired_duration":60,"id":2},)"
            R"({"desired_duration":-5,"id":3}],"description":"","label":"","group_A":"web-v1",)"
            R"("group_B":"web-v2","algorithm":"rb","autotransition":false})");
}

// A default spec encodes as an array of three zero records, not as an empty array or null.
TEST(RequestEncoding, EmptyTransitionSpecStillHasThreeEntries) {
  EXPECT_EQ(Encode(TransitionSpec{}),
            R"([{"desired_duration":0,"id":0},{"desired_duration":0,"id":0},)"
            R"({"desired_duration":0,"id":0}])");
}

// Phases go out as numbers, here 3 and 4 for Rampdown and Final. A default step still writes all
// its keys, so zero and "" are sent rather than dropped.
TEST(RequestEncoding, StepAndAbortBodies) {
  EXPECT_EQ(Encode(CmdStep{Phase::Rampdown, Phase::Final, "fast-forward"}),
            R"({"from_phase":3,"to_phase":4,"step_type":"fast-forward"})");
  EXPECT_EQ(Encode(CmdStep{}), R"({"from_phase":0,"to_phase":0,"step_type":""})");
  EXPECT_EQ(Encode(CmdAbort{Phase::Test}), R"({"from_phase":2})");
}

TEST(RequestEncoding, TextIsEscaped) {
  CmdBegin begin;
  begin.Description = "say \"hi\"\n";
  const std::string body = Encode(begin);
  // In the raw string the backslashes are literal, so this looks for the escaped quote and a
  // backslash followed by n. A bare line break in the body would not match.
  EXPECT_NE(body.find(R"("description":"say \"hi\"\n")"), std::string::npos) << body;
}

// Some keys are left out on purpose: group_B has no uri or mapped, and the second phase has no
// completion_time. The "extra" object is unknown to the model and must not make decoding fail.
constexpr const char* kDeploymentAnswer = R"({
  "_id": "d-1", "org_id": "o-1", "org": "acme", "space_id": "s-1", "space": "dev",
  "backends": {"corvala_backend": "cb", "type": "CF", "cloud_backend": "eu"},
  "cloud_backend": "eu", "label": "web-v2", "description": "move", "autotransition": true,
  "status": "IN_PROGRESS", "current_phase": 2, "routes": ["web.example.com"],
  "group_A": {"guid": "g-a", "uri": "a.example.com", "label": "web-v1", "initial_size": 3,
              "current_size": 1, "mapped": true},
  "group_B": {"guid": "g-b", "label": "web-v2", "initial_size": 0, "current_size": 3},
  "phases": [{"id": 1, "start_time": "2016-04-07T12:00:00Z",
              "completion_time": "2016-04-07T12:05:00Z", "desired_duration": 300},
             {"id": 2, "start_time": "2016-04-07T12:05:00.5+02:00", "desired_duration": 900}],
  "algorithm": "rorb", "status_messages": ["scaled"], "extra": {"ignored": [1, 2]}
})";

TEST(AnswerDecoding, FullDeployment) {
  Deployment d;
  ASSERT_TRUE(Decode(kDeploymentAnswer, d));
  EXPECT_EQ(d.Id, "d-1");
  EXPECT_EQ(d.Space, "dev");
  EXPECT_EQ(d.Backends.Type, "CF");
  EXPECT_EQ(d.Backends.CloudBackend, "eu");
  EXPECT_TRUE(d.AutoTransition);
  EXPECT_EQ(d.CurrentPhase, Phase::Test);
  EXPECT_EQ(d.Routes, std::vector<std::string>{"web.example.com"});
  EXPECT_EQ(d.GroupA.InitialSize, 3);
  EXPECT_EQ(d.GroupA.CurrentSize, 1);
  EXPECT_TRUE(d.GroupA.Mapped);
  // Both keys are absent from group_B, so the fields keep their defaults even though group_A has
  // them set.
  EXPECT_EQ(d.GroupB.Uri, "");
  EXPECT_FALSE(d.GroupB.Mapped);
  // An ASSERT ends the test here on a wrong size, before the indexing below could run past the
  // end.
  ASSERT_EQ(d.Phases.size(), 2u);
  EXPECT_EQ(d.Phases[0].CompletionTime, "2016-04-07T12:05:00Z");
  EXPECT_EQ(d.Phases[1].Id, Phase::Test);
  EXPECT_EQ(d.Phases[1].CompletionTime, "");
  EXPECT_EQ(d.Phases[1].DesiredDuration, 900);
  EXPECT_EQ(d.Algorithm, "rorb");
  EXPECT_EQ(d.StatusMessages, std::vector<std::string>{"scaled"});
}

TEST(AnswerDecoding, SummaryKeysMatchWithoutRegardToCase) {
  DeploySummary s;
  // Only keys are matched loosely; the values "PAUSED" and "web-v1" must come through with their
  // case unchanged.
  ASSERT_TRUE(Decode(R"({"_ID":"d-2","Status":"PAUSED","CURRENT_PHASE":1,
                         "group_a":{"Label":"web-v1","current_size":2}})",
                     s));
  EXPECT_EQ(s.Id, "d-2");
  EXPECT_EQ(s.Status, "PAUSED");
  EXPECT_EQ(s.CurrentPhase, Phase::Rampup);
  EXPECT_EQ(s.GroupA.Label, "web-v1");
  EXPECT_EQ(s.GroupA.CurrentSize, 2);
}

TEST(AnswerDecoding, PhaseGivenAsNameFails) {
  Deployment d;
  // A phase is accepted only as a number. The error names the type through the codec's goType,
  // "model.Phase", and not the int64_t it travels as.
  const auto status = Decode(R"({"current_phase":"Test"})", d);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "json: cannot unmarshal string into Go value of type model.Phase");

  // The same rule holds for the id inside a phase record.
  PhaseSummary p;
  EXPECT_FALSE(Decode(R"({"id":"Rampup"})", p));
}

TEST(AnswerDecoding, DurationOfWrongTypeNamesItsType) {
  PhaseInfo p;
  // Digits in quotes are still a string and are not converted to a number.
  const auto status = Decode(R"({"desired_duration":"300"})", p);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "json: cannot unmarshal string into Go value of type model.PhaseDuration");
}

TEST(AnswerDecoding, AbsentOrNullListsAreEmpty) {
  // The first body leaves the lists out and the second sends them as null; callers must get empty
  // vectors either way.
  for (const char* body : {R"({"_id":"d"})", R"({"_id":"d","status_messages":null,
                                               "routes":null,"phases":null})"}) {
    Deployment d;
    ASSERT_TRUE(Decode(body, d)) << body;
    EXPECT_TRUE(d.StatusMessages.empty()) << body;
    EXPECT_TRUE(d.Routes.empty()) << body;
    EXPECT_TRUE(d.Phases.empty()) << body;
  }
}

TEST(AnswerDecoding, NullScalarsKeepTheirZeroValue) {
  Deployment d;
  // Null is no error: each field stays as constructed, so current_phase remains 0, which is
  // Initial.
  ASSERT_TRUE(Decode(R"({"label":null,"current_phase":null,"autotransition":null})", d));
  EXPECT_EQ(d.Label, "");
  EXPECT_EQ(d.CurrentPhase, Phase::Initial);
  EXPECT_FALSE(d.AutoTransition);
}

TEST(AnswerDecoding, ServerInfoWithoutGuiUrl) {
  UpdateServerInfo info;
  ASSERT_TRUE(Decode(R"({"cloud_backends":["eu","us"],"version":"1.2"})", info));
  EXPECT_EQ(info.CloudBackends, (std::vector<std::string>{"eu", "us"}));
  EXPECT_EQ(info.Version, "1.2");
  EXPECT_EQ(info.UiEndpoint, "");

  // This decodes into the same object again, with a body holding just the one key that was absent
  // before.
  ASSERT_TRUE(Decode(R"({"update_gui_url":"https://ui.example.com"})", info));
  EXPECT_EQ(info.UiEndpoint, "https://ui.example.com");
}

TEST(AnswerDecoding, ErrorBodyWithOnlyMessage) {
  UpdateServerError e;
  ASSERT_TRUE(Decode(R"({"message":"Deployment not found"})", e));
  EXPECT_EQ(e.Message, "Deployment not found");
  EXPECT_EQ(e.StatusText, "");
  EXPECT_EQ(e.MoreInfo, "");
  EXPECT_EQ(e.Exception, "");
}

}  // namespace
}  // namespace model
