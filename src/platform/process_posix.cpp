#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace platform {
namespace {

std::vector<char*> cArgs(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

base::Result<int> waitFor(pid_t pid, const std::string& path) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::fail("wait " + path + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

base::Result<int> runProgram(const std::string& path, const std::vector<std::string>& argv) {
  pid_t pid = 0;
  auto args = cArgs(argv);
  int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ);
  if (rc != 0) return base::fail("fork/exec " + path + ": " + std::strerror(rc));
  return waitFor(pid, path);
}

base::Result<ProgramOutput> runProgramCapturingOutput(const std::string& path,
                                                      const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return base::fail(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  auto args = cArgs(argv);
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return base::fail("fork/exec " + path + ": " + std::strerror(rc));
  }
  ProgramOutput out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.standardOutput.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  auto status = waitFor(pid, path);
  if (!status) return std::unexpected(status.error());
  out.status = *status;
  return out;
}

std::string executableDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

void endProcess(const base::Ending& ending) {
  // Never unlocked: a second thread asking to end waits here until the
  // first one has ended the process.
  static std::mutex ending_;
  ending_.lock();
  (ending.stream == base::Stream::Error ? std::cerr : std::cout) << ending.text;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(ending.status);
}

}  // namespace platform
