/*
 * Carries out the platform calls with POSIX system calls and turns their errno values into errors
 * that callers can show as they are. File contents pass through raw descriptors in loops that go
 * on after EINTR and short transfers. Since errno lasts only until the next failing call, the code
 * copies it before cleaning up. Writes that must survive a vanished reader go through
 * writeWithoutSigpipe, which hides the signal from the calling thread alone.
 */
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/descriptor_write.h"
#include "platform/platform.h"
#include "platform/posix_write.h"

// EchoOff copies a whole termios into its 128-byte saved_ array, so a larger structure would run
// past the end.
static_assert(sizeof(termios) <= 128, "saved terminal state does not fit");

namespace platform {

std::string getEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

bool hasEnv(std::string_view name) { return std::getenv(std::string(name).c_str()) != nullptr; }

base::Result<std::string> userRecordHomeDir() {
  // sysconf gives -1 when the system states no size; 16384 bytes are used then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd record{};
  passwd* found = nullptr;
  // getpwuid_r returns its error number instead of setting errno. An unknown user is no error to
  // it: it returns 0 and leaves found null, hence the two checks.
  int rc = ::getpwuid_r(::getuid(), &record, buf.data(), buf.size(), &found);
  if (rc != 0) return base::fail(std::strerror(rc));
  if (found == nullptr) return base::fail("user: unknown userid " + std::to_string(::getuid()));
  // pw_dir points into buf, so the text is copied out before buf goes away.
  return std::string(found->pw_dir ? found->pw_dir : "");
}

std::string userHomeDir() {
  std::string home = getEnv("HOME");
  // An empty HOME counts as unset. If the user record fails as well, the result is an empty
  // string, not an error.
  if (!home.empty()) return home;
  auto fromRecord = userRecordHomeDir();
  return fromRecord ? *fromRecord : std::string();
}

namespace {
// The system's reason as Go spells it: the C library's text, first letter lowered.
std::string reason(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}
}  // namespace

namespace {

FileError fileError(std::string_view operation, const std::string& path, int err) {
  FileError error;
  error.message = std::string(operation) + " " + path + ": " + reason(err);
  error.notFound = err == ENOENT;
  return error;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and "a" gives ".". The last two are
// where makeDirectories stops its recursion.
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

base::Status makeDirectories(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return base::ok();
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return base::ok();
    return base::fail("mkdir " + dir + ": not a directory");
  }
  // Parents come first, since mkdir creates just the last component. EEXIST is accepted below
  // because another process may create the directory between the stat and the mkdir.
  SORVANE_TRY(makeDirectories(parentOf(dir)));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return base::fail("mkdir " + dir + ": " + reason(errno));
  return base::ok();
}

}  // namespace

std::expected<std::string, FileError> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fileError("open", path, errno));
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read's error is kept first.
      const int err = errno;
      ::close(fd);
      return std::unexpected(fileError("read", path, err));
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

namespace {

FileError refusal(const std::string& path, std::string_view why) {
  FileError error;
  error.message = "read " + path + ": " + std::string(why);
  return error;
}

// Checks the open descriptor rather than the path, so the file examined is the one read even if
// the path is replaced meanwhile. The descriptor stays open on every return; the caller closes it.
std::expected<std::string, FileError> readWithin(int fd, const std::string& path, size_t limit) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::unexpected(fileError("read", path, errno));
  // A directory is refused as reading it would be, in the same words.
  if (S_ISDIR(st.st_mode)) return std::unexpected(fileError("read", path, EISDIR));
  if (!S_ISREG(st.st_mode)) return std::unexpected(refusal(path, "not a regular file"));
  if (static_cast<uintmax_t>(st.st_size) > limit) return std::unexpected(refusal(path, "file too large"));
  std::string content;
  content.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    // One byte past the limit tells a file that grew while read.
    const size_t room = limit + 1 - content.size();
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, room));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fileError("read", path, errno));
    if (n == 0) return content;
    content.append(buf, static_cast<size_t>(n));
    // With a limit of 10, a file of exactly 10 bytes next reads 0 and is returned, while an
    // eleventh byte makes the size 11 and is refused.
    if (content.size() > limit) return std::unexpected(refusal(path, "file too large"));
  }
}

}  // namespace

std::expected<std::string, FileError> readRegularFile(const std::string& path, size_t limit) {
  // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOCTTY keeps a terminal from becoming
  // the controlling one. Both matter because the kind of file is known only after opening.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(fileError("open", path, errno));
  auto content = readWithin(fd, path, limit);
  ::close(fd);
  return content;
}

// stat follows symbolic links, so a link to a missing target counts as absent.
bool fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

base::Status writePrivateFile(const std::string& path, const std::string& bytes) {
  if (!fileExists(path)) SORVANE_TRY(makeDirectories(parentOf(path)));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("open " + path + ": " + reason(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return base::fail("write " + path + ": " + reason(err));
    }
    // A write may take fewer bytes than offered: after 4 of 10, the next one starts at offset 4
    // with 6 left.
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts too.
  if (::close(fd) != 0) return base::fail("close " + path + ": " + reason(errno));
  return base::ok();
}

std::optional<int32_t> localUtcOffset(int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // tzset first: localtime_r alone need not notice a changed TZ.
  ::tzset();
  if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  // tm_gmtoff already includes summer time: 7200 for a zone then at +02:00.
  return static_cast<int32_t>(local.tm_gmtoff);
}

std::string_view executableSuffix() { return ""; }

base::Result<std::string> makeTemporaryDirectory(std::string_view prefix) {
  std::string dir = getEnv("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  std::string pattern = dir + "/" + std::string(prefix) + "XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern holds the finished path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return base::fail("mkdtemp " + pattern + ": " + reason(errno));
  return pattern;
}

void setEnv(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unsetEnv(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

base::Result<std::FILE*> openForAppending(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return base::fail("open " + path + ": " + reason(errno));
  // Writes wait again once the file is open, so that each goes out whole.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int err = errno;
    ::close(fd);
    return base::fail("open " + path + ": " + reason(err));
  }
  // On success the stream owns the descriptor, and closing the stream closes it. On failure it is
  // still ours to close.
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    const int err = errno;
    ::close(fd);
    return base::fail("open " + path + ": " + reason(err));
  }
  return file;
}

// Makes one write and returns its result and errno, partial writes included. SIGPIPE is blocked
// for this thread only, so other threads keep their handling.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipeSignal, previous, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  // A SIGPIPE pending before this write is not this write's to take.
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE);
  const ssize_t written = ::write(fd, data, size);
  const int error = errno;
  // The signal this write raised must be taken before the old mask returns, or unblocking would
  // deliver it.
  if (written < 0 && error == EPIPE && !wasPending) {
    const timespec zero{};
    // The zero timeout takes a pending signal without waiting; only an interrupted call is
    // repeated.
    while (::sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The calls above may have changed errno, which callers read after a failed write.
  errno = error;
  return written;
}

base::Status writeDirectly(std::FILE* file, std::string_view bytes) {
  const int error = writeWholeToDescriptor(::fileno(file), bytes, false);
  if (error != 0) return base::fail("write: " + reason(error));
  return base::ok();
}

void exitAtOnce(int status) { std::_Exit(status); }

void prepareConsole() {}
void restoreConsole() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

bool osSupportsColors() { return true; }

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

bool isTerminal(std::FILE* file) { return ::isatty(::fileno(file)) == 1; }

EchoOff::EchoOff(int fd) : fd_(fd) {
  termios state{};
  // On failure both flags stay false, and the destructor leaves the descriptor alone.
  if (::tcgetattr(fd_, &state) != 0) return;
  isTerminal_ = true;
  std::memcpy(saved_, &state, sizeof state);
  termios quiet = state;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // TCSAFLUSH also drops input typed but not yet read, so earlier keystrokes do not become part of
  // the hidden entry.
  active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
}

EchoOff::~EchoOff() {
  if (!isTerminal_) return;
  termios state{};
  std::memcpy(&state, saved_, sizeof state);
  ::tcsetattr(fd_, TCSAFLUSH, &state);
}

}  // namespace platform
