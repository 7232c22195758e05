#include "run_process.h"

#include <unistd.h>

#include "platform/process.h"
#include "testing/without_root.h"

namespace testing_support {
namespace {

// setpriv (util-linux, on every Debian system) gives up root before the
// program runs: no supplementary groups, then group and user nobody.
std::vector<std::string> withoutRoot(const std::vector<std::string>& argv) {
  std::vector<std::string> wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobodyUid),
                                      "--regid=" + std::to_string(kNobodyGid), "--clear-groups", "--"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& program, const ProcessOptions& options) {
  ProcessResult result;
  const std::vector<std::string> argv = options.withoutRoot && ::geteuid() == 0 ? withoutRoot(program) : program;
  // The child leads a group of its own, so that the kill at the time limit
  // reaches whatever it started too.
  platform::SpawnOptions spawn;
  spawn.env = options.env;
  spawn.input = platform::ChildStream::pipe(options.input);
  spawn.output = platform::ChildStream::pipe();
  spawn.error = platform::ChildStream::pipe();
  spawn.ownProcessGroup = true;
  platform::ChildStream* standard[] = {&spawn.input, &spawn.output, &spawn.error};
  for (int fd : options.closed) {
    if (fd < 0 || fd > 2) {
      result.err = "only standard descriptors can be closed, not " + std::to_string(fd);
      return result;
    }
    *standard[fd] = platform::ChildStream::closed();
  }

  const auto start = std::chrono::steady_clock::now();
  auto child = platform::spawnProcess(argv[0], argv, spawn);
  if (!child) {
    result.err = child.error().text();
    return result;
  }
  auto collected = child->collect(start + options.limit);
  result.out = std::move(collected.output);
  result.err = std::move(collected.error);
  if (collected.timedOut) {
    child->kill();
    result.timedOut = true;
  }
  auto status = child->wait();
  result.elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (status) result.status = *status;
  return result;
}

}  // namespace testing_support
