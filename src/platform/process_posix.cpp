/*
 * Starts child programs with posix_spawn and manages them until they have been waited for. A spawn
 * makes the pipes, records what the child's three standard descriptors become, and hands this side
 * of the pipes to the child object's state. Collecting then moves input and output through one
 * poll loop, and waiting closes the pipes and stores the exit status. That stored status is
 * shared: once it is set, waiting answers from it and signals are no longer sent. Output has to be
 * collected before the wait, since the wait drops the pipes.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_write.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

std::string reason(int error) { return std::strerror(error); }

// Resets the caller's variable to -1, so a second call does nothing instead of closing a number
// that may by then belong to another file.
void closeDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The exit status, or 128 plus the number of the signal that ended the
// process (waitpid without WUNTRACED reports nothing else).
int decodeStatus(int status) {
  // SIGKILL (9) gives 137 and SIGTERM (15) gives 143; a plain "exit 3" gives 3. A program that
  // itself exits with 137 looks the same as a killed one.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Moves a descriptor above the standard ones, so that setting up one
// standard descriptor of a child never overwrites what another is made of
// (this process may have started with some of them closed).
bool moveAboveStandard(int& fd) {
  if (fd > 2) return true;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  ::close(fd);
  fd = moved;
  return true;
}

// A pipe whose two ends are closed on exec; the child gets its end through
// a dup2, which clears the flag there.
struct Pipe {
  int read = -1;
  int write = -1;

  ~Pipe() {
    closeDescriptor(read);
    closeDescriptor(write);
  }
  base::Status open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return base::fail("pipe: " + reason(errno));
    read = fds[0];
    write = fds[1];
    // Both ends may need moving: with 0 and 1 closed here, pipe2 can return just those two
    // numbers, and each is then copied to a free number from 3 up.
    if (!moveAboveStandard(read) || !moveAboveStandard(write)) return base::fail("pipe: " + reason(errno));
    return base::ok();
  }
};

// Copies this process's variables except the names in `changes`, then appends those that have a
// value. With {A: nullopt, B: "x"}, inherited A and B are both left out and "B=x" is added, so no
// changed name appears twice.
std::vector<std::string> environment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    if (changes.contains(std::string(entry.substr(0, entry.find('='))))) continue;
    out.emplace_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

// The pointers lead into the strings of `items`, which must stay alive and unchanged while they
// are used. The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Writes what the pipe takes now without blocking; a reader that has gone
// away is an error (EPIPE), not the SIGPIPE that would end this process.
ssize_t writeSome(int fd, const std::string& text) { return writeWithoutSigpipe(fd, text.data(), text.size()); }

}  // namespace

// While `pid` is positive and `status` is empty, the child has not been waited for and may still
// be signalled.
struct Child::State {
  std::string path;
  pid_t pid = -1;
  bool ownProcessGroup = false;
  std::optional<int> status;  // once waited for
  int input = -1;  // this side of the pipes; -1 when closed or not piped
  int output = -1;
  int error = -1;
  std::string pendingInput;
};

base::Result<Child> spawnProcess(const std::string& path, const std::vector<std::string>& argv,
                                 const SpawnOptions& options) {
  const ChildStream* streams[3] = {&options.input, &options.output, &options.error};
  // Whatever ends these still hold are closed on return, on failure as well as on success.
  Pipe pipes[3];
  for (int fd = 0; fd < 3; ++fd) {
    if (streams[fd]->kind != ChildStream::Kind::Pipe) continue;
    SORVANE_TRY(pipes[fd].open());
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) {
    const ChildStream& stream = *streams[fd];
    const int writeFlags = O_WRONLY | O_CREAT | O_TRUNC;
    switch (stream.kind) {
      case ChildStream::Kind::Inherited:
        break;
      case ChildStream::Kind::NullDevice:
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
      case ChildStream::Kind::File:
        posix_spawn_file_actions_addopen(&actions, fd, stream.path.c_str(), fd == 0 ? O_RDONLY : writeFlags, 0600);
        break;
      case ChildStream::Kind::Pipe:
        posix_spawn_file_actions_adddup2(&actions, fd == 0 ? pipes[fd].read : pipes[fd].write, fd);
        break;
      case ChildStream::Kind::Closed:
        posix_spawn_file_actions_addclose(&actions, fd);
        break;
    }
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.ownProcessGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid; sendSignal relies on this when it
    // negates the pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  // posix_spawn takes pointers to non-const characters, hence a copy of the arguments.
  std::vector<std::string> args = argv;
  auto argPointers = pointers(args);
  std::vector<std::string> env;
  std::vector<char*> envPointers;
  if (!options.env.empty()) {
    env = environment(options.env);
    envPointers = pointers(env);
  }
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argPointers.data(),
                         options.env.empty() ? environ : envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so `rc` is read and not errno. A redirection file
  // that cannot be opened ends up here too, and the message still names the program.
  if (rc != 0) return base::fail("fork/exec " + path + ": " + reason(rc));

  auto state = std::make_unique<Child::State>();
  state->path = path;
  state->pid = pid;
  state->ownProcessGroup = options.ownProcessGroup;
  // Each swap leaves -1 behind, so the pipes' destructors close just the child's ends. If this
  // process kept a write end open, reading the child's output would never reach its end.
  std::swap(state->input, pipes[0].write);
  std::swap(state->output, pipes[1].read);
  std::swap(state->error, pipes[2].read);
  state->pendingInput = options.input.text;
  // With nothing to send, closing at once gives the child the end of its input. Otherwise writes
  // must not block: a child stuck writing output that nobody reads would never get to its input.
  if (state->input >= 0) {
    if (state->pendingInput.empty()) closeDescriptor(state->input);
    else ::fcntl(state->input, F_SETFL, ::fcntl(state->input, F_GETFL) | O_NONBLOCK);
  }
  return Child(std::move(state));
}

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&& other) noexcept = default;
Child& Child::operator=(Child&& other) noexcept = default;

Child::~Child() {
  // A moved-from child has no state and nothing to clean up.
  if (!state_) return;
  if (state_->pid > 0 && !state_->status) {
    kill();
    (void)wait();
  }
  closePipes();
}

void Child::closePipes() {
  closeDescriptor(state_->input);
  closeDescriptor(state_->output);
  closeDescriptor(state_->error);
  state_->pendingInput.clear();
}

// Polls the pipes still open and serves whichever is ready, until none is left or the deadline
// passes. Unsent input and open pipes stay in the state, which is what lets a later call go on;
// the text read is returned by the call that read it.
Collected Child::collect(std::optional<Deadline> deadline) {
  Collected got;
  std::string* sinks[3] = {nullptr, &got.output, &got.error};
  int* ends[3] = {&state_->input, &state_->output, &state_->error};
  for (;;) {
    pollfd fds[3];
    int which[3];
    nfds_t count = 0;
    for (int i = 0; i < 3; ++i) {
      if (*ends[i] < 0) continue;
      fds[count] = {*ends[i], static_cast<short>(i == 0 ? POLLOUT : POLLIN), 0};
      which[count++] = i;
    }
    if (count == 0) return got;
    int timeout = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left becomes a 1 ms wait rather than a busy loop of zero waits, and
      // the deadline is never reported early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        got.timedOut = true;
        return got;
      }
      // A longer wait is cut to what poll accepts; the loop then works out the time left again.
      timeout = left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
    }
    int ready = ::poll(fds, count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      closePipes();
      return got;
    }
    for (nfds_t k = 0; k < count; ++k) {
      // Hang-ups and errors count as ready too: the read or write below then meets the end or the
      // failure.
      if (fds[k].revents == 0) continue;
      const int i = which[k];
      if (i == 0) {
        ssize_t n = writeSome(state_->input, state_->pendingInput);
        if (n >= 0) state_->pendingInput.erase(0, static_cast<size_t>(n));
        // A full pipe (EAGAIN) keeps the rest for the next round. When all is sent, or the reader
        // has gone, the input is closed, and any remainder is dropped.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || state_->pendingInput.empty()) {
          closeDescriptor(state_->input);
          state_->pendingInput.clear();
        }
        continue;
      }
      char buf[8192];
      ssize_t n = ::read(*ends[i], buf, sizeof buf);
      if (n > 0) sinks[i]->append(buf, static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR)) closeDescriptor(*ends[i]);
    }
  }
}

base::Result<int> Child::wait() {
  closePipes();
  // waitpid can report a child's end just once, so later calls answer from the stored status.
  if (state_->status) return *state_->status;
  if (state_->pid <= 0) return base::fail("wait " + state_->path + ": no process");
  int status = 0;
  while (::waitpid(state_->pid, &status, 0) < 0) {
    if (errno != EINTR) return base::fail("wait " + state_->path + ": " + reason(errno));
  }
  state_->status = decodeStatus(status);
  return *state_->status;
}

// Unlike wait(), leaves the pipes open, so output can still be collected afterwards.
base::Result<std::optional<int>> Child::tryWait() {
  if (state_->status) return state_->status;
  if (state_->pid <= 0) return base::fail("wait " + state_->path + ": no process");
  int status = 0;
  for (;;) {
    pid_t got = ::waitpid(state_->pid, &status, WNOHANG);
    // Still running is a success without a status, not an error.
    if (got == 0) return std::nullopt;
    if (got > 0) break;
    if (errno != EINTR) return base::fail("wait " + state_->path + ": " + reason(errno));
  }
  state_->status = decodeStatus(status);
  return state_->status;
}

void Child::terminate() { sendSignal(SIGTERM); }

void Child::kill() { sendSignal(SIGKILL); }

void Child::sendSignal(int number) {
  // After the wait, the system may give the pid to another process, which must not be hit.
  if (state_->pid <= 0 || state_->status) return;
  ::kill(state_->ownProcessGroup ? -state_->pid : state_->pid, number);
}

// Cuts the last component off the running program's path: "/opt/app/tool" gives "/opt/app", and
// "/tool" gives "/". When the link cannot be read the answer is ".".
std::string executableDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform
