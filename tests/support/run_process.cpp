#include "run_process.h"

#include "platform/process.h"

namespace testing_support {

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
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
