#include "sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

const std::string kSimulator = std::string(SORVANE_BIN_DIR) + "/sorvane-sim";

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::unique_ptr<SimProcess> SimProcess::start(const std::vector<std::string>& extraArgs, std::string* error) {
  std::unique_ptr<SimProcess> sim(new SimProcess());
  const std::string portFile = sim->dir_.str() + "/port";
  std::vector<std::string> args = {kSimulator, "--port=0", "--port-file=" + portFile};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  sim->https_ = std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--cert"); });

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (sim->dir_.str() + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, (sim->dir_.str() + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = ::posix_spawn(&sim->pid_, kSimulator.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    sim->pid_ = -1;
    *error = "cannot start " + kSimulator;
    return nullptr;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(sim->pid_, &status, WNOHANG) == sim->pid_) {
      sim->pid_ = -1;
      *error = "sorvane-sim ended with status " + std::to_string(decodeStatus(status)) + ": " + sim->log();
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
  if (pid_ <= 0) return exitStatus_;
  ::kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  exitStatus_ = decodeStatus(status);
  return exitStatus_;
}

std::string SimProcess::log() const { return readWhole(dir_.str() + "/err"); }

}  // namespace testing_support
