// create, advance, rollback, pause, resume and delete through the real
// plugin executable: the real flows against the simulator, and the answers
// the simulator never gives against a scripted server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "plugin_session.h"
#include "run_process.h"
#include "service/client.h"
#include "service/test_server.h"
#include "sim_process.h"

namespace {

using testing_support::PluginSession;
using testing_support::ProcessResult;
using testing_support::SimProcess;

// The line a command prints first unless -q is given. Organisation, space and user are fixed texts
// here, so they have to agree with what PluginSession sets up.
std::string indicator(const std::string& command) {
  return "Performing sorvane-" + command +
         " command in org example-org / space development as jane.doe@example.com...\n";
}

std::string space() { return PluginSession::spaceGuid(); }

// `rest` has to start with a slash: "/update/L/" becomes "/v1/", the space's identifier, then
// "/update/L/".
std::string spacePath(const std::string& rest) { return "/v1/" + space() + rest; }

// Marks the test's own reads of the simulator.
const std::string kProbe = "?probe=test";

// A newline at the end adds no empty last entry, while blank lines in between are kept: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// ---------------------------------------------------------------------------
// Against the simulator.

class AgainstSimulator : public ::testing::Test {
 protected:
  // One simulator for the suite; every test uses labels of its own. A
  // rollback becomes final after 1 s, long enough to be seen rolling back.
  static void SetUpTestSuite() {
    // A failed start is only remembered here; SetUp then reports the reason in each test of the
    // suite.
    std::string error;
    sim = SimProcess::start({"--token=" + PluginSession::token(), "--abort-seconds=1"}, &error);
    if (!sim) startError = error;
  }
  // Dropped here so that the simulator ends with the suite and not during the destruction of
  // static objects.
  static void TearDownTestSuite() { sim.reset(); }

  // A fatal failure in SetUp keeps the test body from running, so the bodies and helpers can use
  // `sim` without checking it.
  void SetUp() override { ASSERT_TRUE(sim) << startError; }

  ProcessResult run(const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& env = {}) {
    return session.run(args, env);
  }

  // A deployment from a-LABEL to b-LABEL made through the plugin; its id.
  std::string create(const std::string& label, std::vector<std::string> options = {}) {
    // With -q the command prints nothing but the identifier and a newline, which makes the answer
    // easy to take apart. The options come last, so a test can add -m or phase lengths.
    std::vector<std::string> args{"create", "a-" + label, "b-" + label, "-q", "-l", label};
    args.insert(args.end(), options.begin(), options.end());
    auto r = run(args);
    // Not an ASSERT, which needs a function that returns void. After a failure the test goes on
    // with whatever was printed.
    EXPECT_EQ(r.status, 0) << r.out;
    // Cuts the closing newline: "abc\n" has four characters and yields the first three.
    return r.out.empty() ? "" : r.out.substr(0, r.out.size() - 1);
  }

  // The deployment as the simulator holds it; null when it has none.
  nlohmann::json record(const std::string& labelOrId) {
    // Asks the simulator directly, not through the plugin, so that a plugin that misreports a
    // change cannot confirm itself. The probe mark lets logged() leave this request out.
    auto request =
        service::NewRequest("GET", sim->endpoint() + spacePath("/update/" + labelOrId + "/") + kProbe, {});
    EXPECT_TRUE(request);
    if (!request) return nullptr;
    request->header.Set("Authorization", "bearer " + PluginSession::token());
    auto response = service::Do(*request);
    EXPECT_TRUE(response);
    // A status other than 200 counts as "no such deployment", which is how the delete test sees
    // that one is gone. A failed request also gives null, but is reported as a test failure on the
    // line above.
    if (!response || response->statusCode != 200) return nullptr;
    return nlohmann::json::parse(response->body.str());
  }

  // Searches by the phase's own "id", not by its place in the array. The -1 for a missing phase
  // differs from each length the simulator tests expect, so a missing phase fails the comparison.
  static int desiredDuration(const nlohmann::json& deployment, int phase) {
    for (const auto& info : deployment.at("phases")) {
      if (info.at("id") == phase) return info.at("desired_duration").get<int>();
    }
    return -1;
  }

  // "METHOD target status" of every request the plugin sent, as the
  // simulator logged them; the test's own reads are left out.
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    for (const auto& line : lines(sim->log())) {
      std::istringstream fields(line);
      std::string when, method, target, status;
      // The first field, the time, is read only to get past it. Lines with fewer than four fields
      // are skipped.
      if (!(fields >> when >> method >> target >> status)) continue;
      if (target.ends_with(kProbe)) continue;
      // The log may hold other lines with four words or more; only those whose second word is one
      // of the plugin's methods count as requests.
      if (method == "GET" || method == "POST" || method == "PUT" || method == "DELETE") {
        out.push_back(method + " " + target + " " + status);
      }
    }
    return out;
  }

  // Waits until the simulator has logged every request it answered: it
  // writes a request's line just after the answer, so a request the plugin
  // got its answer to may not be in the log yet.
  void awaitLog() const {
    // The steady clock keeps the ten seconds true even when the system's clock is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The -1 for "cannot tell" is not zero either, so a failed query is simply tried again until
    // the deadline.
    while (unloggedRequests() != 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        // Does not end the calling test: the failure is recorded, and the comparison that follows
        // then shows which requests were missing.
        ADD_FAILURE() << "the simulator keeps requests unlogged";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // How many requests the simulator answered or is answering without having
  // logged them; -1 when it cannot tell.
  static int64_t unloggedRequests() {
    auto request = service::NewRequest("GET", sim->endpoint() + "/admin/requests/" + kProbe, {});
    if (!request) return -1;
    request->header.Set("Authorization", "bearer " + PluginSession::token());
    auto response = service::Do(*request);
    if (!response || response->statusCode != 200) return -1;
    // The last argument turns parse exceptions off. A malformed body gives a discarded value,
    // which is no object and so leads to -1, as does an object without "unlogged".
    auto counts = nlohmann::json::parse(response->body.str(), nullptr, false);
    return counts.is_object() ? counts.value("unlogged", int64_t{-1}) : -1;
  }

  // The number of requests logged so far, with every answered one among them.
  size_t settledCount() const {
    // The wait must come before the count. A line logged late would otherwise fall behind the mark
    // and look like a request of the next command. Take the mark before running a command and hand
    // it to loggedSince afterwards.
    awaitLog();
    return logged().size();
  }

  // The requests logged after the first `mark`, with every answered one
  // among them.
  std::vector<std::string> loggedSince(size_t mark) const {
    awaitLog();
    const std::vector<std::string> all = logged();
    // With a mark of 5 and 7 requests logged, the last two are returned. The min keeps the start
    // inside the list should the log ever be shorter than the mark.
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }

  // Shared by the suite's tests, unlike the session below, which each test gets anew. Deployments
  // therefore outlive the test that made them, and a label used in two tests would clash.
  static inline std::unique_ptr<SimProcess> sim;
  static inline std::string startError;
  // Built with the fixture, before SetUp can check `sim`, so it needs some endpoint even when the
  // simulator did not start. That endpoint is never contacted, because SetUp then fails the test.
  PluginSession session{sim ? sim->endpoint() : "http://127.0.0.1:9"};
};

TEST_F(AgainstSimulator, CreateShowsTheNewDeploymentAndSendsTheLengths) {
  struct Case {
    std::string label;
    std::vector<std::string> options;
    bool autoTransition;
    std::string algorithm;
    std::vector<int> seconds;  // rampup, test, rampdown
  };
  // The expected seconds follow from the options: "10m" is 600, a bare "90" is seconds, "1h30m" is
  // 3600 + 1800 = 5400. Fractions are cut, not rounded, so "2.5s" becomes 2 and "500ms" becomes 0.
  // Without options the lengths are 300, 900 and 300. The short-red case also covers long names
  // with one dash and the "=" form.
  const Case cases[] = {
      {"auto-blue", {}, true, "rb", {300, 900, 300}},
      {"manual-green", {"-m", "-u", "10m", "-t", "90", "-w", "1h30m", "-a", "rorb", "-d", "by hand"}, false, "rorb",
       {600, 90, 5400}},
      {"short-red", {"--manual", "-rampup=2.5s", "-test=500ms", "-rampdown=-0s"}, false, "rb", {2, 0, 0}},
      // The largest length the 32-bit field holds still goes through.
      {"longest", {"-m", "-test", "2147483647"}, false, "rb", {300, 2147483647, 300}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"create", "a-" + c.label, "b-" + c.label, "-l", c.label};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << c.label << "\n" << r.out;
    EXPECT_EQ(r.err, "");
    const std::string head = indicator("create") + "Creating deployment from a-" + c.label + " to b-" + c.label +
                             " in space " + space() + ", algorithm is '" + c.algorithm + "'...\nOK\n\nlabel: " +
                             c.label + "\n";
    // Only the start and the end of the output are compared; the details of the deployment in
    // between are left open.
    EXPECT_TRUE(r.out.starts_with(head)) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n\nCreated deployment\n")) << r.out;

    // Read back from the simulator, since the output above would look the same if the lengths had
    // been lost on the way.
    auto created = record(c.label);
    ASSERT_FALSE(created.is_null()) << c.label;
    EXPECT_EQ(created.at("autotransition"), c.autoTransition) << c.label;
    EXPECT_EQ(created.at("algorithm"), c.algorithm) << c.label;
    for (int phase = 1; phase <= 3; ++phase) {
      // Phases are numbered from 1 and the expected values from 0, hence the phase - 1.
      EXPECT_EQ(desiredDuration(created, phase), c.seconds[static_cast<size_t>(phase - 1)]) << c.label << phase;
    }
  }
}

TEST_F(AgainstSimulator, CreateQuietPrintsOnlyTheIdentifier) {
  auto r = run({"create", "a-quiet", "b-quiet", "-l", "quiet", "-q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  auto created = record("quiet");
  ASSERT_FALSE(created.is_null());
  // The whole output is compared, so a progress line or an "OK" printed in spite of -q would fail
  // here.
  EXPECT_EQ(r.out, created.at("_id").get<std::string>() + "\n");
}

TEST_F(AgainstSimulator, AdvanceStepsAManualDeploymentByItsIdentifier) {
  const std::string id = create("steps", {"-m"});
  // A new deployment is in phase 1, so three steps lead through 2 and 3 to 4, the final phase,
  // where it counts as completed.
  for (int expected : {2, 3, 4}) {
    const size_t mark = settledCount();
    auto r = run({"advance", "steps"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, indicator("advance") + "Advancing deployment steps / space " + space() + "...\nOK\n");
    // The plugin looks the deployment up by what was typed, then steps it by the identifier it
    // read. A label in the second path would be wrong.
    const std::string stepLine = "PUT " + spacePath("/update/" + id + "/action/step/") + " 200";
    EXPECT_EQ(loggedSince(mark),
              (std::vector<std::string>{"GET " + spacePath("/update/steps/") + " 200", stepLine}));
    EXPECT_EQ(record(id).at("current_phase"), expected);
  }
  EXPECT_EQ(record(id).at("status"), "COMPLETED");

  // Final is never left, forced or not, and nothing is sent.
  const size_t mark = settledCount();
  auto r = run({"advance", "steps", "-f"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, indicator("advance") +
                       "Error trying to advance phase: Illegal step specification, cannot step from final phase\n\n");
  // The lone GET shows that the plugin itself refuses, from the phase it has just read. No step is
  // sent that the service would have to turn down.
  EXPECT_EQ(loggedSince(mark),
            std::vector<std::string>{"GET " + spacePath("/update/steps/") + " 200"});
}

TEST_F(AgainstSimulator, AdvanceAnAutomaticDeploymentOnlyWhenForced) {
  const std::string id = create("auto-step");
  const size_t mark = settledCount();
  auto refused = run({"advance", "auto-step"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out,
            indicator("advance") +
                "Error in step command: Must supply -force option when Deployment has autotransition == true\n\n");
  // Again only the reading: the plugin sees autotransition in the answer and stops there, so the
  // phase below is still 1.
  EXPECT_EQ(loggedSince(mark),
            std::vector<std::string>{"GET " + spacePath("/update/auto-step/") + " 200"});
  EXPECT_EQ(record(id).at("current_phase"), 1);

  // The simulator moves a deployment that advances by itself only on a
  // fast-forward step.
  auto forced = run({"advance", "auto-step", "-f"});
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_EQ(forced.out, indicator("advance") + "Advancing deployment auto-step / space " + space() + "...\nOK\n");
  EXPECT_EQ(record(id).at("current_phase"), 2);
}

TEST_F(AgainstSimulator, AdvanceReportsWhatTheServiceSays) {
  // The lookup fails before the progress line is printed, so the error follows the first line
  // directly and there is no "FAILED".
  auto unknown = run({"advance", "nowhere"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, indicator("advance") + "Error trying to advance phase: No deployment with label or id " +
                             "\"nowhere\" in space " + space() + "\n\n");

  // A paused deployment cannot step: the step call itself fails.
  create("paused-step", {"-m"});
  // Asserted, because the step below would succeed on a deployment that was not paused and the
  // rest would make no sense.
  ASSERT_EQ(run({"pause", "paused-step"}).status, 0);
  auto r = run({"advance", "paused-step"});
  EXPECT_EQ(r.status, 1);
  const auto out = lines(r.out);
  // The four lines are the opening line, the progress line, "FAILED" and the service's reason. The
  // count is asserted first because the entries below are read by index without a check.
  ASSERT_EQ(out.size(), 4u) << r.out;
  EXPECT_EQ(out[1], "Advancing deployment paused-step / space " + space() + "...");
  EXPECT_EQ(out[2], "FAILED");
  EXPECT_TRUE(out[3].ends_with(" is PAUSED; only a deployment in progress can step")) << out[3];
}

TEST_F(AgainstSimulator, PauseAndResumeNameTheDeploymentAsTyped) {
  const std::string id = create("pausing", {"-m"});
  const size_t mark = settledCount();
  auto paused = run({"pause", "pausing"});
  EXPECT_EQ(paused.status, 0);
  EXPECT_EQ(paused.out, indicator("pause") + "Pausing deployment pausing / space " + space() + "...\nOK\n");
  const std::string pauseLine = "PUT " + spacePath("/update/pausing/action/pause/") + " 200";
  // Unlike advance, pause does not look the deployment up first: one request carries the label as
  // typed, and the service resolves it.
  EXPECT_EQ(loggedSince(mark), std::vector<std::string>{pauseLine});
  EXPECT_EQ(record(id).at("status"), "PAUSED");

  // The identifier this time, which has to appear in the progress line just as it was typed.
  auto resumed = run({"resume", id});
  EXPECT_EQ(resumed.status, 0);
  EXPECT_EQ(resumed.out, indicator("resume") + "Resuming deployment " + id + " / space " + space() + "...\nOK\n");
  EXPECT_EQ(record(id).at("status"), "IN_PROGRESS");

  auto again = run({"resume", "pausing"});
  EXPECT_EQ(again.status, 1);
  // The label was typed, yet the last line names the identifier: that sentence is the service's
  // and is passed on unchanged.
  EXPECT_EQ(again.out, indicator("resume") + "Resuming deployment pausing / space " + space() + "...\nFAILED\n" +
                           "Deployment " + id + " is IN_PROGRESS; only a paused deployment can resume\n");
}

TEST_F(AgainstSimulator, ColoursOfTheProgressLineAndTheOutcome) {
  create("colours", {"-m"});
  const std::map<std::string, std::optional<std::string>> colour{{"CORVALA_COLOR", "true"}};
  auto paused = run({"pause", "colours"}, colour);
  const auto out = lines(paused.out);
  ASSERT_EQ(out.size(), 3u) << paused.out;
  // Both names are in bold cyan, each switched off again right after it, so the words between them
  // stay plain. The opening line at index 0 is not compared.
  EXPECT_EQ(out[1], "Pausing deployment \x1b[1;36mcolours\x1b[0m / space \x1b[1;36m" + space() + "\x1b[0m...");
  EXPECT_EQ(out[2], "\x1b[1;32mOK\x1b[0m");

  // The deployment is already paused, so pausing it again fails and gives the red outcome. Here
  // at() turns a missing line into an exception instead of an invalid access.
  auto failed = run({"pause", "colours"}, colour);
  EXPECT_EQ(lines(failed.out).at(2), "\x1b[1;31mFAILED\x1b[0m");
}

TEST_F(AgainstSimulator, RollbackThenShowsTheDeploymentAgain) {
  const std::string id = create("back", {"-m"});
  // Moves to phase 2 first, so that the rollback starts from a deployment that is already under
  // way.
  ASSERT_EQ(run({"advance", "back"}).status, 0);
  const size_t mark = settledCount();
  auto r = run({"rollback", "back"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with(indicator("rollback") + "Rolling back deployment back / space " + space() +
                                "...\nOK\nlabel: back\n"))
      << r.out;
  EXPECT_NE(r.out.find("\nstatus: rolling back\n"), std::string::npos) << r.out;
  // After the abort the plugin reads the deployment once more, by identifier, and shows that
  // answer. The status "rolling back" can only come from this second reading.
  const std::string reread = "GET " + spacePath("/update/" + id + "/") + " 200";
  EXPECT_EQ(loggedSince(mark),
            (std::vector<std::string>{"GET " + spacePath("/update/back/") + " 200",
                                      "PUT " + spacePath("/update/" + id + "/action/abort/") + " 200", reread}));

  // Rolled back deployments cannot be rolled back again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Reads until the rollback is final. Running out of time is not reported here; the message
  // expected below would then differ and fail the test.
  while (record(id).value("status", "") != "ABORTED" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto again = run({"rollback", "back"});
  EXPECT_EQ(again.status, 1);
  // There is no progress line before "FAILED": rollback prints it only once the service has
  // accepted, unlike advance, pause and delete, which print theirs before they ask.
  EXPECT_EQ(again.out, indicator("rollback") + "FAILED\nDeployment " + id +
                           " is ABORTED and cannot be rolled back\n");

  auto unknown = run({"rollback", "nowhere"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, indicator("rollback") + "FAILED\nNo deployment with label or id \"nowhere\" in space " +
                             space() + "\n");
}

TEST_F(AgainstSimulator, DeleteFinishedUnfinishedAndForced) {
  const std::string id = create("unfinished", {"-m"});
  auto refused = run({"delete", "unfinished"});
  EXPECT_EQ(refused.status, 1);
  // The refusal comes from the service, so the progress line is already out when "FAILED" follows.
  // The record is then read to show that nothing was removed.
  EXPECT_EQ(refused.out, indicator("delete") + "Deleting deployment unfinished / space " + space() +
                             "...\nFAILED\nDeployment " + id +
                             " is IN_PROGRESS; delete it once finished, or force the delete\n");
  EXPECT_FALSE(record(id).is_null());

  size_t mark = settledCount();
  auto forced = run({"delete", "unfinished", "-f"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.out, indicator("delete") + "Deleting deployment unfinished / space " + space() +
                            "...\nOK\nSuccessfully deleted deployment (unfinished)\n");
  // The force option travels as a query parameter. The single logged line also shows that delete
  // sends the label as typed, without a lookup.
  const std::string forcedLine = "DELETE " + spacePath("/update/unfinished/?force=true") + " 204";
  EXPECT_EQ(loggedSince(mark), std::vector<std::string>{forcedLine});
  EXPECT_TRUE(record(id).is_null());

  // Zero-length phases complete at once.
  create("finished", {"-u", "0", "-t", "0", "-w", "0"});
  // Asserted because an unfinished deployment would be refused below, which would test the case
  // above a second time.
  ASSERT_EQ(record("finished").at("status"), "COMPLETED");
  mark = settledCount();
  auto deleted = run({"delete", "finished"});
  EXPECT_EQ(deleted.status, 0);
  EXPECT_EQ(deleted.err, "");
  EXPECT_EQ(deleted.out, indicator("delete") + "Deleting deployment finished / space " + space() +
                             "...\nOK\nSuccessfully deleted deployment (finished)\n");
  const std::string plainLine = "DELETE " + spacePath("/update/finished/") + " 204";
  EXPECT_EQ(loggedSince(mark), std::vector<std::string>{plainLine});
}

TEST_F(AgainstSimulator, DeleteInFrench) {
  create("fini", {"-u", "0", "-t", "0", "-w", "0"});
  auto r = run({"delete", "fini"}, {{"LANG", "fr_FR.UTF-8"}});
  EXPECT_EQ(r.status, 0);
  const auto out = lines(r.out);
  // The count guards the indexed reads. The opening line is left out of the comparisons and "OK"
  // is the same in both languages, so the progress line and the closing sentence carry the check.
  ASSERT_EQ(out.size(), 4u) << r.out;
  EXPECT_EQ(out[1], "Suppression du déploiement fini / espace " + space() + "...");
  EXPECT_EQ(out[2], "OK");
  EXPECT_EQ(out[3], "Déploiement (fini) supprimé");
}

// ---------------------------------------------------------------------------
// Against a scripted server.

struct Answer {
  // A script entry that gives only a status, such as {204, ""}, is answered without a body and
  // without a content type.
  int status = 200;
  std::string body;  // sent as application/json when not empty
};

// Holds just the fields these tests need, with no phases. The JSON library makes an object of the
// nested braces because each inner pair starts with a string.
nlohmann::json deployment(const std::string& id, const std::string& label, bool autoTransition, int phase) {
  return {{"_id", id},
          {"label", label},
          {"autotransition", autoTransition},
          {"status", "IN_PROGRESS"},
          {"current_phase", phase}};
}

// Runs the plugin against a local server that picks its answer by HTTP method alone, whatever the
// path. A wrong path therefore still gets an answer, and each test has to compare the recorded
// requests itself. Script the answers before running a command.
class AgainstScriptedServer : public ::testing::Test {
 protected:
  // The answers to each method in turn; the last one repeats.
  void script(const std::string& method, std::vector<Answer> answers) {
    // The lock is needed because the server's handlers read the script on threads of their own.
    std::lock_guard lock(mutex);
    scripted[method] = std::move(answers);
    // Starts the new script at its first answer. Without it, a later case in a loop would begin
    // where the previous one stopped.
    used[method] = 0;
  }

  ProcessResult run(const std::vector<std::string>& args) { return session.run(args); }

  std::vector<service::testing::SeenRequest> requests() const { return server.requests(); }
  std::string endpoint() const { return server.url(); }

  // Lists all requests since the test began, so a test that loops over cases has to skip those of
  // earlier runs.
  std::vector<std::string> methodsAndPaths() const {
    std::vector<std::string> out;
    for (const auto& seen : server.requests()) out.push_back(seen.method + " " + seen.path);
    return out;
  }

 private:
  Answer next(const std::string& method) {
    std::lock_guard lock(mutex);
    auto& answers = scripted[method];
    // A method nobody scripted gets an error, so an unexpected request makes the command fail
    // visibly.
    if (answers.empty()) return Answer{500, R"({"message":"nothing scripted"})"};
    // With two answers, the first three calls take the indexes 0, 1 and 1: the counter goes on
    // rising and the min holds it at the last entry. One answer thus serves both readings of a
    // rollback.
    return answers[std::min(used[method]++, answers.size() - 1)];
  }

  void reply(const httplib::Request& req, httplib::Response& res) {
    const Answer answer = next(req.method);
    res.status = answer.status;
    if (!answer.body.empty()) res.set_content(answer.body, "application/json");
  }

  // Declared before the server on purpose. Members are destroyed in reverse order, so the server
  // goes first and no handler can reach a script or lock that no longer exists.
  std::mutex mutex;
  std::map<std::string, std::vector<Answer>> scripted;
  std::map<std::string, size_t> used;
  service::testing::LocalServer server{[this](httplib::Server& s) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { reply(req, res); };
    // The pattern matches any path, so one handler per method is enough and the choice of answer
    // stays in next().
    s.Get(".*", handler);
    s.Post(".*", handler);
    s.Put(".*", handler);
    s.Delete(".*", handler);
  }};
  // Has to follow `server`, whose address it takes when it is built.
  PluginSession session{server.url()};
};

TEST_F(AgainstScriptedServer, CreateSendsItsRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string creating;  // the progress line
    std::string body;
  };
  // The bodies are compared as text, so the order of the keys counts as well as the values. The
  // first case shows the defaults. The second shows that "1s" becomes 1 and that a negative
  // length, -5, is passed on to the service.
  const Case cases[] = {
      {{"create", "a", "b"},
       "Creating deployment from a to b in space " + space() + ", algorithm is 'rb'...",
       R"({"phases":[{"desired_duration":300,"id":1},{"desired_duration":900,"id":2},{"desired_duration":300,"id":3}],)"
       R"("description":"","label":"","group_A":"a","group_B":"b","algorithm":"rb","autotransition":true})"},
      {{"create", "a", "b", "-m", "-l", "L", "-d", "why", "-a", "rorb", "-u", "1s", "-t", "-5", "-w", "0"},
       "Creating deployment from a to b in space " + space() + ", algorithm is 'rorb'...",
       R"({"phases":[{"desired_duration":1,"id":1},{"desired_duration":-5,"id":2},{"desired_duration":0,"id":3}],)"
       R"("description":"why","label":"L","group_A":"a","group_B":"b","algorithm":"rorb","autotransition":false})"},
      // Names print as typed, whatever format characters they hold.
      {{"create", "a%d", "b{{.GroupA}}\\%"},
       "Creating deployment from a%d to b{{.GroupA}}\\% in space " + space() + ", algorithm is 'rb'...",
       R"({"phases":[{"desired_duration":300,"id":1},{"desired_duration":900,"id":2},{"desired_duration":300,"id":3}],)"
       R"("description":"","label":"","group_A":"a%d","group_B":"b{{.GroupA}}\\%",)"
       R"("algorithm":"rb","autotransition":true})"},
  };
  for (const auto& c : cases) {
    // The answer always carries the label "L", even where none was typed. The "label: L" expected
    // below therefore proves that the plugin shows the service's answer and not its own input.
    script("POST", {{201, deployment("dep-1", "L", true, 1).dump()}});
    // The server keeps its list of requests across the cases, so each case measures from the count
    // it found.
    const size_t before = requests().size();
    auto r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with(indicator("create") + c.creating + "\nOK\n\nlabel: L\n")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n\nCreated deployment\n")) << r.out;
    const auto seen = requests();
    ASSERT_EQ(seen.size(), before + 1);
    const auto& request = seen.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, spacePath("/update/"));
    EXPECT_EQ(request.get("Content-Type"), "application/json");
    EXPECT_EQ(request.get("Accept"), "application/json");
    // Only the token at the end is checked; the word before it is left open.
    EXPECT_TRUE(request.get("Authorization").ends_with(" " + PluginSession::token()));
    EXPECT_EQ(request.body, c.body);
  }
}

TEST_F(AgainstScriptedServer, CreateChecksItsOptionsBeforeSendingAnything) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  // The limits are tested one step outside: 596523h14m8s is 2147482800 + 840 + 8 = 2147483648
  // seconds, one more than the field holds, and -2147483649 is one less. "1.5" fails for want of a
  // unit, though "2.5s" is accepted elsewhere. In the case with "x" and "y" the test length is
  // reported, although the ramp-down was typed first.
  const Case cases[] = {
      {{"-u", "abc"}, "Flag --rampup: Invalid duration abc\n"},
      {{"-t", "1x"}, "Flag --test: Invalid duration 1x\n"},
      {{"-w", "1.5"}, "Flag --rampdown: Invalid duration 1.5\n"},
      // Lengths beyond what the 32-bit field holds.
      {{"-w", "2147483648"}, "Flag --rampdown: Invalid duration 2147483648\n"},
      {{"-u", "2147483648"}, "Flag --rampup: Invalid duration 2147483648\n"},
      {{"-t", "596523h14m8s"}, "Flag --test: Invalid duration 596523h14m8s\n"},
      {{"-w", "-2147483649s"}, "Flag --rampdown: Invalid duration -2147483649s\n"},
      {{"-u", "99999999999999999999"}, "Flag --rampup: Invalid duration 99999999999999999999\n"},
      // Durations are checked before the algorithm, in the order rampup, test, rampdown.
      {{"-a", "RB", "-w", "x", "-t", "y"}, "Flag --test: Invalid duration y\n"},
      {{"-u", "5%d{{.Err}}\\"}, "Flag --rampup: Invalid duration 5%d{{.Err}}\\\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"create", "a", "b"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = run(args);
    EXPECT_EQ(r.status, 1) << c.message;
    // The message already ends in a newline; the second one leaves the blank line that follows
    // such errors.
    EXPECT_EQ(r.out, indicator("create") + c.message + "\n");
    EXPECT_EQ(r.err, "") << c.message;
  }
  // The algorithm's name is matched with its case, so "RB" is not "rb". Only the start of the
  // output is compared.
  auto algorithm = run({"create", "a", "b", "-a", "RB"});
  EXPECT_EQ(algorithm.status, 1);
  EXPECT_TRUE(algorithm.out.starts_with(indicator("create") +
                                        "Error checking algorithm value: algorithm must be one of (rb, rorb)\n"))
      << algorithm.out;
  // Stands after all the runs, so a single request from any of them fails the test.
  EXPECT_TRUE(requests().empty());
}

TEST_F(AgainstScriptedServer, CreateFailures) {
  const std::string creating =
      indicator("create") + "Creating deployment from a to b in space " + space() + ", algorithm is 'rb'...\n";
  struct Case {
    std::string name;
    Answer answer;
    bool quiet;
    std::string out;
  };
  // Only a 201 counts as created, so a 200 with a complete deployment is still a failure. With -q
  // the opening and progress lines go but "FAILED" and the reason stay. A 401 adds the hint to log
  // in. Percent signs, braces and backslashes in messages must come out as they were sent.
  const Case cases[] = {
      // Accepted by the service, yet not the answer a creation gives.
      {"200", {200, deployment("dep-1", "", true, 1).dump()}, false,
       creating + "FAILED\nError creating deployment deployment: 200\n\n"},
      {"200 quiet", {200, deployment("dep-1", "", true, 1).dump()}, true,
       "FAILED\nError creating deployment deployment: 200\n\n"},
      {"401", {401, R"({"message":"Token 100% expired {{.x}}"})"}, false,
       creating + "FAILED\nToken 100% expired {{.x}}\nMay need to perform 'cf login'\n"},
      {"409 with message", {409, R"({"statusText":"Conflict","message":"Label \\d in use"})"}, false,
       creating + "FAILED\nLabel \\d in use\n"},
      // An error record without a message leaves nothing to say.
      {"409 without message", {409, R"({"statusText":"Conflict"})"}, false, creating + "FAILED\n\n"},
  };
  for (const auto& c : cases) {
    script("POST", {c.answer});
    auto r = run(c.quiet ? std::vector<std::string>{"create", "a", "b", "-q"}
                         : std::vector<std::string>{"create", "a", "b"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }

  // A body that is no error record is described with the answer.
  script("POST", {{500, "boom"}});
  auto r = run({"create", "a", "b"});
  EXPECT_EQ(r.status, 1);
  // Since "boom" is not JSON, the plugin quotes endpoint, status and body instead. The comparison
  // stops at the headers, whose content the test does not fix.
  const std::string described = creating + "FAILED\nUnexpected response using service endpoint (" +
                                endpoint() + "), error code = 500, message = boom (headers = ";
  EXPECT_TRUE(r.out.starts_with(described)) << r.out;
}

TEST_F(AgainstScriptedServer, AdvanceSendsTheStepToTheIdentifier) {
  struct Case {
    std::vector<std::string> args;
    bool autoTransition;
    int phase;
    std::string body;
  };
  // The step goes from the phase just read to the next, so 2 gives 3 and 0 gives 1. The step type
  // follows the option alone: the third case forces a manual deployment, which would not need it,
  // and still sends "fast-forward".
  const Case cases[] = {
      {{"advance", "L"}, false, 2, R"({"from_phase":2,"to_phase":3,"step_type":"normal"})"},
      {{"advance", "L"}, false, 0, R"({"from_phase":0,"to_phase":1,"step_type":"normal"})"},
      {{"advance", "L", "-f"}, false, 1, R"({"from_phase":1,"to_phase":2,"step_type":"fast-forward"})"},
      {{"advance", "L", "-force"}, true, 3, R"({"from_phase":3,"to_phase":4,"step_type":"fast-forward"})"},
  };
  for (const auto& c : cases) {
    // The identifier differs from the typed label, so the paths below show which of the two each
    // request used.
    script("GET", {{200, deployment("dep-7", "L", c.autoTransition, c.phase).dump()}});
    // An empty 204 has to count as accepted, as the simulator's 200 does.
    script("PUT", {{204, ""}});
    const size_t before = requests().size();
    auto r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, indicator("advance") + "Advancing deployment L / space " + space() + "...\nOK\n");
    const auto seen = requests();
    // Asserted before the reads by index: `before` is the lookup and `before + 1` the step.
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen[before].path, spacePath("/update/L/"));
    EXPECT_EQ(seen[before + 1].method, "PUT");
    EXPECT_EQ(seen[before + 1].path, spacePath("/update/dep-7/action/step/"));
    EXPECT_EQ(seen[before + 1].get("Content-Type"), "application/json");
    EXPECT_EQ(seen[before + 1].body, c.body);
  }
}

// The label and the message contain format characters, which must pass through the output
// untouched. The progress line precedes "FAILED" because it is printed before the step is sent.
TEST_F(AgainstScriptedServer, AdvanceStepRefused) {
  script("GET", {{200, deployment("dep-7", "L%d", false, 1).dump()}});
  script("PUT", {{409, R"({"message":"Not now: 100% {busy}"})"}});
  auto r = run({"advance", "L%d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, indicator("advance") + "Advancing deployment L%d / space " + space() +
                       "...\nFAILED\nNot now: 100% {busy}\n");
}

TEST_F(AgainstScriptedServer, RollbackAnswers) {
  const std::string read = deployment("dep-9", "L", false, 2).dump();
  const std::string rolling = indicator("rollback") + "Rolling back deployment L / space " + space() + "...\n";
  struct Case {
    std::string name;
    std::vector<Answer> gets;
    Answer abort;
    std::string out;  // whole output, or its start when `startOnly`
    bool startOnly;
    std::vector<std::string> sent;
  };
  // The list under each name holds the answers to successive GETs: the first reading, then the one
  // after the abort. Where only one is given, it serves both. The expected requests show how far
  // the command got: one if the reading failed, two if the abort was not accepted, three
  // otherwise.
  const Case cases[] = {
      {"accepted", {{200, read}}, {200, "{}"}, rolling + "OK\nlabel: L\n", true,
       {"GET " + spacePath("/update/L/"), "PUT " + spacePath("/update/dep-9/action/abort/"),
        "GET " + spacePath("/update/dep-9/")}},
      // A redirect without a place to go is an answer, but no acceptance.
      {"302 without Location", {{200, read}}, {302, ""},
       indicator("rollback") + "Error rolling back deployment (dep-9)\n\n", false, {"GET " + spacePath("/update/L/"), "PUT " + spacePath("/update/dep-9/action/abort/")}},
      {"abort refused", {{200, read}}, {409, R"({"message":"Too late"})"}, indicator("rollback") + "FAILED\nToo late\n",
       false, {"GET " + spacePath("/update/L/"), "PUT " + spacePath("/update/dep-9/action/abort/")}},
      {"read refused without message", {{404, R"({"statusText":"Not Found"})"}}, {200, "{}"},
       indicator("rollback") + "FAILED\n\n", false, {"GET " + spacePath("/update/L/")}},
      // The rollback was accepted; only the reading afterwards failed.
      {"read again fails", {{200, read}, {500, "boom"}}, {200, "{}"},
       rolling + "FAILED\nUnexpected response using service endpoint (" + endpoint() +
           "), error code = 500, message = boom (headers = ",
       true,
       {"GET " + spacePath("/update/L/"), "PUT " + spacePath("/update/dep-9/action/abort/"),
        "GET " + spacePath("/update/dep-9/")}},
  };
  for (const auto& c : cases) {
    script("GET", c.gets);
    script("PUT", {c.abort});
    const size_t before = requests().size();
    auto r = run({"rollback", "L"});
    // Only the first case exits with 0. When the second reading fails, the command reports failure
    // although the rollback itself was accepted.
    EXPECT_EQ(r.status, c.name == "accepted" ? 0 : 1) << c.name;
    if (c.startOnly) {
      EXPECT_TRUE(r.out.starts_with(c.out)) << c.name << "\n" << r.out;
    } else {
      EXPECT_EQ(r.out, c.out) << c.name;
    }
    const auto sent = methodsAndPaths();
    // Cuts off the requests of the earlier cases, so that the order and number of this case's
    // requests are compared exactly.
    EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), c.sent)
        << c.name;
    // When the reading was refused there is no abort to look at, and the index below would be out
    // of range. The from_phase of 2 is the phase given by the scripted reading.
    if (sent.size() > before + 1) {
      EXPECT_EQ(requests()[before + 1].body, R"({"from_phase":2})") << c.name;
    }
  }
}

TEST_F(AgainstScriptedServer, PauseAndResumeSendNoBody) {
  struct Case {
    std::string command;
    std::string labelOrId;
    Answer answer;
    std::string path;
    std::string out;
  };
  const std::string pausing = indicator("pause") + "Pausing deployment L / space " + space() + "...\n";
  // Both 200 and 204 count as success here, unlike delete, which insists on 204. The message of a
  // refusal is shown as received, and a refusal without one leaves an empty line after "FAILED".
  const Case cases[] = {
      {"pause", "L", {200, "{}"}, spacePath("/update/L/action/pause/"), pausing + "OK\n"},
      {"resume", "dep-3", {204, ""}, spacePath("/update/dep-3/action/resume/"),
       indicator("resume") + "Resuming deployment dep-3 / space " + space() + "...\nOK\n"},
      {"pause", "L", {409, R"({"message":"Deployment L is 100% {{.Done}}"})"}, spacePath("/update/L/action/pause/"),
       pausing + "FAILED\nDeployment L is 100% {{.Done}}\n"},
      {"pause", "L", {409, R"({"statusText":"Conflict"})"}, spacePath("/update/L/action/pause/"),
       pausing + "FAILED\n\n"},
      // A percent sign is sent escaped and printed as typed.
      {"resume", "50%zz", {200, "{}"}, spacePath("/update/50%25zz/action/resume/"),
       indicator("resume") + "Resuming deployment 50%zz / space " + space() + "...\nOK\n"},
  };
  for (const auto& c : cases) {
    script("PUT", {c.answer});
    const size_t before = requests().size();
    auto r = run({c.command, c.labelOrId});
    // Mirrors the rule for the cases above: any scripted status below 400 is a success and exits
    // with 0.
    EXPECT_EQ(r.status, c.answer.status < 400 ? 0 : 1) << c.out;
    EXPECT_EQ(r.out, c.out);
    const auto seen = requests();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().method, "PUT");
    EXPECT_EQ(seen.back().path, c.path);
    EXPECT_EQ(seen.back().body, "");
    // A PUT without a body must not announce a content type either, so the header has to be absent
    // and not just empty.
    EXPECT_FALSE(seen.back().has("Content-Type"));
  }
}

TEST_F(AgainstScriptedServer, DeleteAnswers) {
  struct Case {
    std::vector<std::string> args;
    Answer answer;
    std::string path;
    std::string after;  // what follows the deleting line
  };
  const Case cases[] = {
      {{"delete", "L"}, {204, ""}, spacePath("/update/L/"), "OK\nSuccessfully deleted deployment (L)\n"},
      {{"delete", "L", "-f"}, {204, ""}, spacePath("/update/L/?force=true"),
       "OK\nSuccessfully deleted deployment (L)\n"},
      // Accepted, but not deleted: no OK.
      {{"delete", "L"}, {200, "{}"}, spacePath("/update/L/"),
       "Error deleting deployment (L), may need to 'rollback' the deployment first\n\n"},
      {{"delete", "L"}, {409, R"({"message":"Still running"})"}, spacePath("/update/L/"), "FAILED\nStill running\n"},
      {{"delete", "50%d{x}\\"}, {204, ""}, spacePath("/update/50%25d%7Bx%7D%5C/"),
       "OK\nSuccessfully deleted deployment (50%d{x}\\)\n"},
  };
  for (const auto& c : cases) {
    script("DELETE", {c.answer});
    const size_t before = requests().size();
    auto r = run(c.args);
    EXPECT_EQ(r.status, c.answer.status == 204 ? 0 : 1) << c.after;
    // The second argument is the label in each case, and the progress line is expected whatever
    // the answer, since it is printed before the request is sent.
    EXPECT_EQ(r.out, indicator("delete") + "Deleting deployment " + c.args[1] + " / space " + space() + "...\n" +
                         c.after);
    const auto seen = requests();
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().method, "DELETE");
    // The recorded path includes the query, so this also checks that "?force=true" is there with
    // -f and absent without it.
    EXPECT_EQ(seen.back().path, c.path);
    EXPECT_EQ(seen.back().body, "");
  }
}

}  // namespace
