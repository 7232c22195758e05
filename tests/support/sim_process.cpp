/*
 * Runs the simulator as a child process, learns its port through a file and ends it again. start()
 * polls until the port file has content, the child exits or the deadline passes. On a failed
 * return the half-built object is destroyed, and its destructor's stop() ends a child that is
 * still running. The port file and both output streams live in the object's own directory, which
 * log() reads anew on each call.
 */
#include "sim_process.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {
namespace {

const std::string kSimulator = std::string(SORVANE_BIN_DIR) + "/sorvane-sim";

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::unique_ptr<SimProcess> SimProcess::start(const std::vector<std::string>& extraArgs, std::string* error) {
  std::unique_ptr<SimProcess> sim(new SimProcess());
  const std::string portFile = sim->dir_.str() + "/port";
  std::vector<std::string> args = {kSimulator, "--port=0", "--port-file=" + portFile};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  sim->https_ = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--cert"); });

  platform::SpawnOptions options;
  options.input = platform::ChildStream::nullDevice();
  options.output = platform::ChildStream::file(sim->dir_.str() + "/out");
  options.error = platform::ChildStream::file(sim->dir_.str() + "/err");
  auto child = platform::spawnProcess(kSimulator, args, options);
  if (!child) {
    *error = "cannot start " + kSimulator;
    return nullptr;
  }
  sim->child_ = std::move(*child);

  // Generous: seeded with many deployments, under a sanitizer on a loaded
  // machine, the simulator takes a good while to be ready.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline) {
    // Two layers: the outer one is empty when the query fails, the inner one while the child still
    // runs. Looking here first reports an early exit at once instead of after the full deadline.
    if (auto ended = sim->child_->tryWait(); ended && *ended) {
      // With no child left, the destructor's stop() has nothing to signal.
      sim->child_.reset();
      *error = "sorvane-sim ended with status " + std::to_string(**ended) + ": " + sim->log();
      return nullptr;
    }
    std::string text = readWhole(portFile);
    if (!text.empty()) {
      sim->port_ = std::stoi(text);
      return sim;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *error = "sorvane-sim did not report its port: " + sim->log();
  return nullptr;
}

SimProcess::~SimProcess() { stop(); }

std::string SimProcess::endpoint() const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

int SimProcess::stop() {
  // A repeated call, such as the destructor's after an explicit stop(), returns the saved status,
  // or -1 if no child was ever started.
  if (!child_) return exitStatus_;
  child_->terminate();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::optional<int> status;
  for (;;) {
    auto ended = child_->tryWait();
    if (!ended) break;
    status = *ended;
    if (status) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // After ten seconds without an exit the child is killed, and wait() collects its status.
      child_->kill();
      if (auto killed = child_->wait()) status = *killed;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  child_.reset();
  exitStatus_ = status.value_or(-1);
  return exitStatus_;
}

std::string SimProcess::log() const { return readWhole(dir_.str() + "/err"); }

}  // namespace testing_support
