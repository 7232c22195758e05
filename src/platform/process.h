#pragma once
// Starting other programs, talking to them over pipes and waiting for them.
// Every child process of the plugin, the stand-in host and the test helpers
// starts here.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace platform {

// What one standard descriptor of a child starts as.
struct ChildStream {
  enum class Kind {
    Inherited,  // this process's own descriptor
    NullDevice,  // the null device: nothing to read, everything written is dropped
    File,  // standard input reads `path`; output and error write it, created
           // (mode 0600) or truncated
    Pipe,  // a pipe to this process: see Child::collect
    Closed,  // no descriptor at all
  };
  Kind kind = Kind::Inherited;
  std::string path;  // the file of Kind::File
  std::string text;  // what a piped standard input reads before its end

  static ChildStream inherited() { return {}; }
  static ChildStream nullDevice() { return {Kind::NullDevice, {}, {}}; }
  static ChildStream file(std::string path) { return {Kind::File, std::move(path), {}}; }
  // On standard input, the child reads `text`, then the end of the file.
  static ChildStream pipe(std::string text = {}) { return {Kind::Pipe, {}, std::move(text)}; }
  static ChildStream closed() { return {Kind::Closed, {}, {}}; }
};

struct SpawnOptions {
  // Variables set (a value) or removed (nullopt) on top of this process's
  // environment.
  std::map<std::string, std::optional<std::string>> env;
  ChildStream input;
  ChildStream output;
  ChildStream error;
  // The child leads a process group of its own, and kill() and terminate()
  // reach every process it started too.
  bool ownProcessGroup = false;
};

// What a child wrote to its piped standard output and error.
struct Collected {
  std::string output;
  std::string error;
  bool timedOut = false;  // the deadline came before the end of both
};

// A started program. Not for use by several threads at once. Dropping a
// child that has not been waited for kills it and waits for it.
class Child {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Sends the text of a piped standard input, then closes it, and reads the
  // piped standard output and error until both end; with a deadline, until
  // it passes at the latest. A later call goes on where an earlier one that
  // ran out of time stopped.
  Collected collect(std::optional<Deadline> deadline = std::nullopt);

  // Waits for the end of the child and returns its exit status: 128 plus
  // the signal number when a signal ended it. Closes this side of the pipes
  // first: a child still reading its input sees the end of it, and what it
  // still writes is lost. Errors read like "wait PATH: REASON".
  base::Result<int> wait();
  // The exit status when the child has ended, without waiting.
  base::Result<std::optional<int>> tryWait();

  // Asks the child to end (SIGTERM).
  void terminate();
  // Ends the child at once (SIGKILL).
  void kill();

 private:
  friend base::Result<Child> spawnProcess(const std::string&, const std::vector<std::string>&, const SpawnOptions&);
  // What the platform keeps of a child: its process, the status once
  // waited for, this side of the pipes and the input still to send.
  struct State;
  explicit Child(std::unique_ptr<State> state);
  void sendSignal(int number);
  void closePipes();

  std::unique_ptr<State> state_;
};

// Starts the program at `path` with the arguments (its name first). Errors
// read like "fork/exec PATH: REASON".
base::Result<Child> spawnProcess(const std::string& path, const std::vector<std::string>& argv,
                                 const SpawnOptions& options = {});

// Runs a program with the arguments (program name first) and waits for it;
// its standard streams are this process's. Returns its exit status (128
// plus the signal number when a signal ended it).
base::Result<int> runProgram(const std::string& path, const std::vector<std::string>& argv);

struct ProgramOutput {
  int status = 0;
  std::string standardOutput;
};

// The same, collecting the program's standard output.
base::Result<ProgramOutput> runProgramCapturingOutput(const std::string& path,
                                                      const std::vector<std::string>& argv);

}  // namespace platform
