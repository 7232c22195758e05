// The list's members as the real plugin reads them: each member went
// through a Go map and was written again before it was decoded, so of two
// keys that name one field without regard to case, the one whose bytes
// sort last decides, at every level.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "plugin_session.h"
#include "service/test_server.h"

namespace {

using service::testing::LocalServer;
using testing::HasSubstr;
using testing::Not;
using testing_support::PluginSession;
using testing_support::ProcessResult;

// A member whose keys come in every letter case. Read in the order
// written, as a document straight into a record, it would be labelled
// "upper", completed, and so hidden by -a=false.
const char* const kMember = R"({"label":"lower","LABEL":"upper","_id":"d-1","status":"IN_PROGRESS",
  "Status":"COMPLETED","group_A":{"label":"a","LABEL":"A-upper","current_size":2,"CURRENT_SIZE":9},
  "group_B":{"Label":"b-mixed","LABEL":"B-upper"},"backends":{"TYPE":"KUBE","type":"CF"},
  "ROUTES":["wrong"],"routes":["r1"],"current_phase":0})";

TEST(ListMembers, KeysForOneFieldAreTakenInSortedOrder) {
  const std::string body = std::string(R"({"k0":{"_id":"d-0","status":"COMPLETED"},"k1":)") + kMember + "}";
  LocalServer server([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
  });
  const PluginSession session(server.url());
  const ProcessResult r = session.run({"list", "-a=false"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string expected = std::string("OK\n\n") +
                               "label   id    status        start group   successor group   phase     "
                               "time remaining   routes   \n" +
                               "lower   d-1   in_progress   a cf (2)      b-mixed cf (0)    initial   " +
                               std::string(14 + 3, ' ') + "r1   \n";
  EXPECT_THAT(r.out, HasSubstr(expected));
  for (const std::string loser : {"upper", "kube", "wrong", "(9)"}) {
    EXPECT_THAT(r.out, Not(HasSubstr(loser)));
  }
}

}  // namespace
