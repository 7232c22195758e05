// list, show and service-info through the real plugin executable: against
// the simulator for the real flows, against scripted servers for answers
// the simulator never gives.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "plugin_session.h"
#include "service/client.h"
#include "service/test_server.h"
#include "sim_process.h"

namespace {

using service::testing::LocalServer;
using testing_support::PluginSession;
using testing_support::ProcessResult;
using testing_support::SimProcess;
using Env = std::map<std::string, std::optional<std::string>>;

const std::string kSpace = PluginSession::spaceGuid();

// The first line the plugin prints. With an empty space, as service-info is tested, two blanks
// remain between "space" and "as".
std::string indicator(const std::string& command, const std::string& space = "development") {
  return "Performing sorvane-" + command + " command in org example-org / space " + space +
         " as jane.doe@example.com...\n";
}

// The two lines show prints ahead of its result. The first gives the space by name, the second by
// guid, and the deployment appears as it was typed, whether label or id.
std::string showing(const std::string& labelOrId) {
  return indicator("show") + "Showing status for deployment " + labelOrId + " / space " + kSpace + "...\n";
}

// Wraps text in a bold colour sequence and a reset: bold(36, "solo") is ESC[1;36m, solo, ESC[0m.
std::string bold(int code, const std::string& text) {
  return "\x1b[1;" + std::to_string(code) + "m" + text + "\x1b[0m";
}

// Filled by position, so the order of the fields matters: {"done", "d1", "d2", 0, true} is an
// automatic deployment. The default rampup of 7200 seconds is what the expected outputs show as
// 2.0h.
struct Deploy {
  std::string label;
  std::string groupA;
  std::string groupB;
  int rampup = 7200;
  bool automatic = false;
};

class OnSimulator : public ::testing::Test {
 protected:
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<PluginSession> session;

  // May be called again within a test. The new process is started before the old one is released,
  // and the session is rebuilt because the endpoint belongs to the new process. The zero abort
  // time lets a rollback finish quickly enough for awaitStatus().
  void start(std::vector<std::string> args = {}) {
    args.push_back("--token=" + PluginSession::token());
    args.push_back("--abort-seconds=0");
    std::string error;
    sim = SimProcess::start(args, &error);
    ASSERT_TRUE(sim) << error;
    session = std::make_unique<PluginSession>(sim->endpoint());
  }

  ProcessResult run(const std::vector<std::string>& args, const Env& env = {}) const {
    return session->run(args, env);
  }

  // Calls the simulator directly, as another user of the service would.
  nlohmann::json call(const std::string& method, const std::string& path, std::optional<std::string> body = {}) {
    auto request = service::NewRequest(method, sim->endpoint() + path, body);
    EXPECT_TRUE(request);
    if (!request) return {};
    request->header.Set("Authorization", "bearer " + PluginSession::token());
    if (body) request->header.Set("Content-Type", "application/json");
    auto response = service::Do(*request);
    // Anything but a status below 300 fails the test here, so a broken setup step shows up at its
    // cause and not as a puzzling difference in the plugin's output.
    EXPECT_TRUE(response && response->statusCode < 300) << (response ? response->body.str() : response.error().text());
    if (!response || response->body.empty()) return {};
    return nlohmann::json::parse(response->body.str(), nullptr, false);
  }

  // Returns the id the service assigned, or an empty string when the answer has none. An automatic
  // deployment gets 0 seconds in all three phases, whatever d.rampup says, so it can complete at
  // once. A manual one gets d.rampup and then 900 seconds twice, shown as 15m.
  std::string create(const Deploy& d) {
    const int later = d.automatic ? 0 : 900;
    // nlohmann turns a list of pairs that start with a string into an object and other lists into
    // an array. Each phase is thus an object and the three together an array; an extra or missing
    // pair of braces changes the JSON sent.
    nlohmann::json begin = {{"phases",
                             {{{"desired_duration", d.automatic ? 0 : d.rampup}, {"id", 1}},
                              {{"desired_duration", later}, {"id", 2}},
                              {{"desired_duration", later}, {"id", 3}}}},
                            {"label", d.label},
                            {"description", ""},
                            {"group_A", d.groupA},
                            {"group_B", d.groupB},
                            {"algorithm", "rb"},
                            {"autotransition", d.automatic}};
    return call("POST", "/v1/" + kSpace + "/update/", begin.dump()).value("_id", "");
  }

  // Names phase 1 as the one being left, so it suits a deployment still in rampup. The rollback
  // may finish later, so wait for ABORTED before checking output.
  void abort(const std::string& id) {
    call("PUT", "/v1/" + kSpace + "/update/" + id + "/action/abort/", R"({"from_phase":1})");
  }

  // Uses the simulator's admin path, outside /v1, to put a deployment into the failed state that
  // the plugin's commands under test do not bring about.
  void fail(const std::string& id) {
    call("PUT", "/admin/" + kSpace + "/update/" + id + "/fail/", R"({"message":"boom"})");
  }

  // Compares the service's own status words, such as ABORTED, and not the plugin's wording "rolled
  // back". Each read goes through call(), so a failing read is reported as well. The assertion in
  // the loop leaves it after ten seconds.
  void awaitStatus(const std::string& id, const std::string& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (call("GET", "/v1/" + kSpace + "/update/" + id + "/").value("status", "") != status) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << id << " never reached " << status;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // The rule answers one matching request and is then used up, so add it right before the run it
  // is meant for. The body travels as a JSON string; dump() escapes the quotes inside it.
  void addFault(const std::string& method, const std::string& path, int status, const std::string& body) {
    nlohmann::json rule = {{"method", method}, {"path", path}, {"status", status}, {"body", body}, {"times", 1}};
    call("POST", "/admin/faults/", rule.dump());
  }
};

// One deployment in each status the list tells apart.
class ListCommand : public OnSimulator {
 protected:
  // The ids are assigned by the service, so they are kept to build the expected rows.
  std::string live, gone, broke, done;

  // The order of creation is the order of the rows expected from list. The rollback and the
  // automatic run are waited for because they end on their own time; the forced failure is
  // expected to show at once.
  void SetUp() override {
    start();
    live = create({"live 100%", "app-a", "app-b"});
    gone = create({"gone", "c1", "c2"});
    broke = create({"broke", "b1", "b2"});
    done = create({"done", "d1", "d2", 0, true});
    abort(gone);
    fail(broke);
    awaitStatus(gone, "ABORTED");
    awaitStatus(done, "COMPLETED");
  }
};

TEST_F(ListCommand, TableQuietFormAndFilter) {
  // Columns are as wide as their widest cell plus three blanks, the last one included. The label
  // column is 12 wide here: 9 for "live 100%" and 3 blanks. Changing a label in SetUp() therefore
  // shifts the header and all rows.
  const std::string head =
      indicator("list") + "OK\n\n" + "label       id                                     status        start group         "
                                     "successor group     phase    time remaining   routes   \n";
  // The percent sign in the label must come out as typed and not be taken for a format. Phase and
  // time remaining are filled in for this row alone; the three deployments that have ended leave
  // them blank.
  const std::string liveRow = "live 100%   " + live +
                              "   in_progress   app-a corvala (4)   app-b corvala (1)   rampup   2.0h             "
                              "app-a.sim.local   \n";
  const std::string goneRow =
      "gone        " + gone + "   rolled back   c1 corvala (4)      c2 corvala (0)                                c1.sim.local   \n";
  const std::string brokeRow =
      "broke       " + broke + "   failed        b1 corvala (4)      b2 corvala (1)                                b1.sim.local   \n";
  const std::string doneRow =
      "done        " + done + "   completed     d1 corvala (0)      d2 corvala (4)                                d1.sim.local   \n";
  // The completed deployment is in this list too: with -q the ids are the same whether or not
  // -all=false is given.
  const std::string allIds = live + "\n" + gone + "\n" + broke + "\n" + done + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Turning -all off drops the completed row but keeps the rolled back and failed ones. Both
  // spellings of the flag must do the same.
  const Case cases[] = {
      {{"list"}, head + liveRow + goneRow + brokeRow + doneRow},
      {{"list", "-all=false"}, head + liveRow + goneRow + brokeRow},
      {{"list", "-a=false"}, head + liveRow + goneRow + brokeRow},
      {{"list", "-q"}, allIds},
      {{"list", "-quiet", "-all=false"}, allIds},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
  }
}

// With -q an empty list prints nothing at all, not even the indicator line. A list emptied by the
// filter reads the same as one that was empty from the start, without a lone header.
TEST_F(OnSimulator, ListOfNothingShown) {
  start();
  const std::string none = indicator("list") + "OK\n\nNo deployments found\n";
  EXPECT_EQ(run({"list"}).out, none);
  EXPECT_EQ(run({"list", "-q"}).out, "");
  awaitStatus(create({"done", "d1", "d2", 0, true}), "COMPLETED");
  auto hidden = run({"list", "-a=false"});
  EXPECT_EQ(hidden.status, 0);
  EXPECT_EQ(hidden.out, none);
}

TEST_F(OnSimulator, ListInFrenchTranslatesOnlyTheHeaders) {
  start();
  const Env french{{"LANG", "fr_FR.UTF-8"}};
  // Just the start of the indicator is translated; "in org", "space" and "as" stay English, as do
  // "OK" and the message for an empty list.
  const std::string indicatorFr =
      "Exécution de la commande sorvane-list in org example-org / space development as jane.doe@example.com...\n";
  EXPECT_EQ(run({"list"}, french).out, indicatorFr + "OK\n\nNo deployments found\n");
  const std::string id = create({"web", "app-a", "app-b"});
  // Widths count characters, not bytes. "groupe de démarrage" has 19 characters, though é takes
  // two bytes in UTF-8, so the column is 22 wide and the 17 characters of "app-a corvala (4)" are
  // followed by 5 blanks. Counting bytes would shift the row.
  EXPECT_EQ(run({"list"}, french).out,
            indicatorFr + "OK\n\n" +
                "label   id                                     status        groupe de démarrage   groupe successeur   "
                "phase    temps restant   routes   \n" +
                "web     " + id +
                "   in_progress   app-a corvala (4)     app-b corvala (1)   rampup   2.0h            app-a.sim.local   \n");
}

TEST_F(OnSimulator, ListFailures) {
  start();
  struct Case {
    std::vector<std::string> args;
    std::string fault;  // answered once to the list request, when set
    int status;
    std::string out;
  };
  // Quiet mode drops the indicator but still reports the failure on standard output. A stray
  // argument is refused before the indicator is printed, and the usage text follows.
  const Case cases[] = {
      {{"list"}, R"({"message":"down"})", 1, indicator("list") + "FAILED\ndown\n"},
      {{"list", "-q"}, R"({"message":"down"})", 1, "FAILED\ndown\n"},
      {{"list", "extra"},
       "",
       1,
       "Error parsing command line, positional argument(s) unexpected.\n\nUsage:\n  corvala sorvane list\n\n"},
  };
  for (const auto& c : cases) {
    // The argument error case adds no rule, as its run is not meant to reach the list request and
    // the rule would be left waiting for a later one.
    if (!c.fault.empty()) addFault("GET", "/v1/" + kSpace + "/update/", 503, c.fault);
    auto r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
}

TEST_F(OnSimulator, RefusedTokenIsReportedWithTheLoginHint) {
  std::string error;
  // Started directly because start() would add the token the session sends. The simulator knows
  // another one here, so the plugin's request is refused.
  sim = SimProcess::start({"--token=someone-else"}, &error);
  ASSERT_TRUE(sim) << error;
  session = std::make_unique<PluginSession>(sim->endpoint());
  auto r = run({"list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, indicator("list") +
                       "FAILED\nMissing or unaccepted bearer token in the Authorization header\n"
                       "May need to perform 'cf login'\n");
}

TEST_F(OnSimulator, ShowByLabelOrId) {
  start();
  // The blank and the percent sign in this label have to survive both the request path and the
  // printed text.
  const std::string live = create({"live 100%", "app-a", "app-b"});
  const std::string gone = create({"gone", "c1", "c2"});
  abort(gone);
  awaitStatus(gone, "ABORTED");

  auto byLabel = run({"show", "live 100%"});
  EXPECT_EQ(byLabel.status, 0);
  // Durations change unit with size: 7200 seconds reads 2.0h and 900 seconds 15m. The 0% holds
  // because the run follows the creation closely, and a rampup of two hours leaves ample room for
  // a slow machine.
  EXPECT_EQ(byLabel.out, showing("live 100%") + "OK\n\n" +
                             "label: live 100%\n"
                             "space: " + kSpace + "\n"
                             "routes: app-a.sim.local\n"
                             "phase: rampup\n"
                             "start group: app-a corvala (4)\n"
                             "successor group: app-b corvala (1)\n"
                             "algorithm: rb\n"
                             "deployment id: " + live + "\n"
                             "transition type: manual\n"
                             "rampup duration: 0% of 2.0h\n"
                             "test duration: 15m\n"
                             "rampdown duration: 15m\n"
                             "status: in_progress\n"
                             "status messages: <none>\n");

  auto byId = run({"show", gone});
  EXPECT_EQ(byId.status, 0);
  // The heading repeats the id that was typed, while the label below it comes from the deployment
  // that was found.
  EXPECT_TRUE(byId.out.starts_with(showing(gone) + "OK\n\nlabel: gone\n")) << byId.out;
  EXPECT_NE(byId.out.find("\nstatus: rolled back\n"), std::string::npos) << byId.out;

  auto unknown = run({"show", "nope"});
  EXPECT_EQ(unknown.status, 1);
  // The heading is printed before the lookup, so it stands above FAILED even for a name that does
  // not exist.
  EXPECT_EQ(unknown.out, showing("nope") + "FAILED\nNo deployment with label or id \"nope\" in space " + kSpace + "\n");
}

TEST_F(OnSimulator, ServiceInfoFromTheSimulator) {
  // Four settings of the UI address: two options that set it, the default under the simulator's
  // own address, and an empty value, which removes the line. The "%d" and "{x}" must be printed as
  // they are.
  const struct {
    std::vector<std::string> args;
    std::string uiLine;  // "%s" stands for the simulator's address
  } cases[] = {
      {{"--version=2.5 %d", "--ui-url=https://ui.example.com/{x}"}, "UI endpoint: https://ui.example.com/{x}\n"},
      {{"--version=2.5 %d", "--ui-endpoint=https://ui.example.com/"}, "UI endpoint: https://ui.example.com/\n"},
      {{"--version=2.5 %d"}, "UI endpoint: %s/ui/\n"},
      {{"--version=2.5 %d", "--ui-endpoint="}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    // Each case needs its own options, so each gets a new simulator and session.
    start(c.args);
    std::string uiLine = c.uiLine;
    // The address can be filled in only after start(), since it differs from one simulator to the
    // next.
    if (const auto at = uiLine.find("%s"); at != std::string::npos) uiLine.replace(at, 2, sim->endpoint());
    auto r = run({"service-info"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, indicator("service-info", "") + "OK\n\n" + "service endpoint: " + sim->endpoint() +
                         "\nserver version: 2.5 %d\n" + uiLine + "backends:\n   sim\n");
    EXPECT_EQ(r.err, "");
  }
}

// A scripted service: every request is answered with the same status and body.
class Scripted : public ::testing::Test {
 protected:
  // The handler reads status and body when a request arrives, so a test sets them before a run and
  // may change them between runs. They are declared ahead of server so that they exist before it
  // starts and outlive it.
  int status = 200;
  std::string body;
  LocalServer server{[this](httplib::Server& s) {
    auto answer = [this](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    };
    // GET is the one method with a handler; the tests on this fixture expect the plugin to send
    // nothing else.
    s.Get(".*", answer);
  }};
  // Needs the server's address, so it has to stay below server.
  PluginSession session{server.url()};
};

TEST_F(Scripted, ServiceInfo) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string body;
    int exitStatus;
    std::string out;  // after the indicator line
  };
  const std::string endpointLine = "service endpoint: " + server.url() + "\n";
  // An empty UI address and an absent one both leave the line out, while an empty list of back
  // ends keeps its heading. "b%s" before "a" shows that the service's order is kept without
  // sorting and that names are not used as formats.
  const Case cases[] = {
      {"no UI endpoint, no back ends",
       {"service-info"},
       200,
       R"({"version":"v9","update_gui_url":"","cloud_backends":[]})",
       0,
       "OK\n\n" + endpointLine + "server version: v9\nbackends:\n"},
      {"back ends in order",
       {"service-info"},
       200,
       R"({"version":"v9","cloud_backends":["b%s","a"]})",
       0,
       "OK\n\n" + endpointLine + "server version: v9\nbackends:\n   b%s\n   a\n"},
      {"refused",
       {"service-info"},
       401,
       R"({"message":"Token expired"})",
       1,
       "FAILED\nToken expired\nMay need to perform 'cf login'\n"},
  };
  for (const auto& c : cases) {
    status = c.status;
    body = c.body;
    // The server's record of requests grows across the cases, so the count is compared with the
    // one before the run. Exactly one more means that even the refused request is not tried again.
    const size_t before = server.requests().size();
    auto r = session.run(c.args);
    EXPECT_EQ(r.status, c.exitStatus) << c.name;
    EXPECT_EQ(r.out, indicator("service-info", "") + c.out) << c.name;
    ASSERT_EQ(server.requests().size(), before + 1) << c.name;
    const auto seen = server.requests().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/v1/info/");
    EXPECT_EQ(seen.get("Authorization"), "bearer " + PluginSession::token());
    EXPECT_EQ(seen.body, "");
  }
}

TEST_F(Scripted, ArgumentErrorsContactNoOne) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // A missing argument and a surplus one give different messages, and the blank lines around the
  // usage text differ by command. No indicator line comes first, because arguments are checked
  // before it is printed.
  const Case cases[] = {
      {{"service-info", "extra"},
       "Error parsing command line, positional argument(s) unexpected.\n\nUsage:\n  corvala sorvane service-info\n\n\n"},
      {{"show"},
       "Error parsing command line, expected 1 arguments.\n\nUsage:\n\n  corvala sorvane show [<label|id>]\n\n\n"},
      {{"show", "a", "b"},
       "Error parsing command line, positional argument(s) unexpected.\n\nUsage:\n  corvala sorvane show "
       "[<label|id>]\n\n\n"},
  };
  for (const auto& c : cases) {
    auto r = session.run(c.args);
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
  }
  // Checked once at the end, as the record covers all the runs above.
  EXPECT_TRUE(server.requests().empty());
}

// Only the initial phase record, automatic, no routes, status messages
// that look like formats.
const std::string kSparseDeployment = R"({"_id":"d-1","label":"solo","space":"dev","current_phase":0,
  "status":"ABORTED","autotransition":true,"algorithm":"rorb","routes":[],"backends":{"type":"CF"},
  "group_A":{"label":"app-a","current_size":2},"group_B":{"label":"app-b","current_size":0},
  "phases":[{"id":0,"start_time":"2016-04-07T14:03:55Z","completion_time":"","desired_duration":0}],
  "status_messages":["50% of {{.Moved}}","second"]})";

TEST_F(Scripted, ShowOfASparseDeployment) {
  body = kSparseDeployment;
  auto r = session.run({"show", "solo"});
  EXPECT_EQ(r.status, 0);
  // The back end type CF is printed in lower case, and ABORTED as "rolled back". An automatic
  // deployment has no transition type line, where a manual one does. Phases absent from the record
  // are named as missing instead of getting a duration of zero. Messages start on a line of their
  // own and keep their "%" and braces.
  EXPECT_EQ(r.out, showing("solo") +
                       "OK\n\n"
                       "label: solo\n"
                       "space: dev\n"
                       "routes: \n"
                       "phase: initial\n"
                       "start group: app-a cf (2)\n"
                       "successor group: app-b cf (0)\n"
                       "algorithm: rorb\n"
                       "deployment id: d-1\n"
                       "rampup duration: No phase Rampup\n"
                       "test duration: No phase Test\n"
                       "rampdown duration: No phase Rampdown\n"
                       "status: rolled back\n"
                       "status messages:\n"
                       "50% of {{.Moved}}\n"
                       "second\n");
  // One request is enough: the label goes straight into the path, with no list fetched first to
  // find the id.
  ASSERT_EQ(server.requests().size(), 1u);
  const auto seen = server.requests()[0];
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.path, "/v1/" + kSpace + "/update/solo/");
  EXPECT_EQ(seen.get("Authorization"), "bearer " + PluginSession::token());
  EXPECT_EQ(seen.get("Accept"), "application/json");
  EXPECT_EQ(seen.body, "");
}

TEST_F(Scripted, ShowWithColours) {
  body = kSparseDeployment;
  // Both variables are set, so the test does not tell which of them turns colours on.
  auto r = session.run({"show", "solo"}, {{"CORVALA_COLOR", "true"}, {"CF_COLOR", "true"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("Performing sorvane-show command in org " + bold(36, "example-org") + " / space " +
                                bold(36, "development") + " as " + bold(36, "jane.doe@example.com") + "...\n" +
                                "Showing status for deployment " + bold(36, "solo") + " / space " +
                                bold(36, kSpace) + "...\n" + bold(32, "OK") + "\n\n" + bold(38, "label:") +
                                " solo\n"))
      << r.out;
  // Looked for one by one, since the order of lines is covered by the test without colours. In the
  // group line the colour covers the app's name and stops before the back end and count. The
  // messages stay plain.
  for (const std::string& line : {
           bold(38, "start group:") + " " + bold(36, "app-a") + " cf (2)\n",
           bold(38, "rampup duration:") + " No phase Rampup\n",
           bold(38, "status:") + " " + bold(35, "rolled back") + "\n",
           bold(38, "status messages:") + "\n50% of {{.Moved}}\nsecond\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
}

}  // namespace
