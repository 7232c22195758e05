#pragma once
// Test helper: root opens every file whatever its mode, so the tests of a
// file that cannot be read run their reader as the user nobody when they
// run as root (in CI, say), in a directory given to that user.

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// The user and group nobody.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// Gives up root for good: no supplementary groups, then group and user
// nobody. True when done, and when not running as root. Only system calls,
// so that a child between fork and exec may call it.
inline bool dropRoot() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGid) == 0 && ::setuid(kNobodyUid) == 0 &&
         ::geteuid() == kNobodyUid;
}

// Hands `dir` and everything below it to nobody when running as root, so
// that a process that dropped root still owns them; false when that failed.
inline bool giveToNobody(const std::filesystem::path& dir) {
  if (::geteuid() != 0) return true;
  if (::lchown(dir.c_str(), kNobodyUid, kNobodyGid) != 0) return false;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (::lchown(it->path().c_str(), kNobodyUid, kNobodyGid) != 0) return false;
  }
  return !error;
}

// Runs `work` in a child process that first gives up root, and answers the
// text it returned; nothing when the child could not give up root or did
// not end normally. Call it while the test runs no other thread.
inline std::optional<std::string> runWithoutRoot(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (!dropRoot()) ::_exit(2);
    const std::string text = work();
    for (size_t done = 0; done < text.size();) {
      const ssize_t wrote = ::write(fds[1], text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) ::_exit(3);
      done += static_cast<size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace testing_support
