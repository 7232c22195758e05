// What every platform shares: the two ways of running a program to its
// end, and the one way the process ends.

#include <mutex>
#include <ostream>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/standard_streams.h"

namespace platform {

base::Result<int> runProgram(const std::string& path, const std::vector<std::string>& argv) {
  auto child = spawnProcess(path, argv);
  if (!child) return std::unexpected(child.error());
  return child->wait();
}

base::Result<ProgramOutput> runProgramCapturingOutput(const std::string& path,
                                                      const std::vector<std::string>& argv) {
  SpawnOptions options;
  options.output = ChildStream::pipe();
  auto child = spawnProcess(path, argv, options);
  if (!child) return std::unexpected(child.error());
  ProgramOutput out;
  out.standardOutput = child->collect().output;
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  out.status = *status;
  return out;
}

void endProcess(const base::Ending& ending) {
  // Never unlocked: a second thread asking to end waits here until the
  // first one has ended the process.
  static std::mutex ending_;
  ending_.lock();
  // The text to standard output follows what the UI has not flushed yet.
  std::ostream& output = standardOutputStream();
  if (ending.stream == base::Stream::Error) {
    (void)standardError().Write(ending.text);
  } else {
    output << ending.text;
  }
  // Only what the program wrote itself: a trace writer may be waiting in a
  // pipe nobody reads, for ever.
  output.flush();
  int status = ending.status;
  if (auto failure = standardOutputFailure()) {
    (void)standardError().Write("Error writing to standard output: " + *failure + "\n");
    if (status == 0) status = 1;
  }
  restoreConsole();
  exitAtOnce(status);
}

}  // namespace platform
