#pragma once
// The one seam between the plugin and the operating system. Everything that
// differs between platforms is behind these calls; the rest of the code is
// the same everywhere.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ending.h"
#include "base/error.h"

namespace platform {

// The value of an environment variable; empty when unset.
std::string getEnv(std::string_view name);
// Whether an environment variable is present, even with an empty value.
bool hasEnv(std::string_view name);

// The home directory of the operating system's record of the current user.
base::Result<std::string> userRecordHomeDir();

// The home directory the host's configuration lives under.
std::string userHomeDir();

// Why a file could not be read: the text reads like "open PATH: no such
// file or directory" (the operation, the path, the system's reason).
struct FileError : base::Error {
  bool notFound = false;  // the file does not exist
};

// The whole content of a file.
std::expected<std::string, FileError> readFile(const std::string& path);

// The whole content of a regular file of at most `limit` bytes, for files
// that anyone could put in the way: opened without waiting (a FIFO with no
// writer does not block), and anything but a regular file is refused, as
// is a file over the limit or one that grows past it while read. The
// error reads like "read PATH: not a regular file", "read PATH: file too
// large", or as readFile's.
std::expected<std::string, FileError> readRegularFile(const std::string& path, size_t limit);

// True when the file system reports the path's attributes without error.
bool fileExists(const std::string& path);

// Writes the bytes to the file (created or truncated, mode 0600). When the
// file does not exist yet, its missing parent directories are created first
// with mode 0700. Errors read like "mkdir DIR: ..." or "write PATH: ...".
base::Status writePrivateFile(const std::string& path, const std::string& bytes);

// A new directory, only the user's, under the system's temporary directory,
// its name `prefix` and six random characters.
base::Result<std::string> makeTemporaryDirectory(std::string_view prefix);

// Sets an environment variable of this process.
void setEnv(std::string_view name, std::string_view value);

// Removes an environment variable from this process.
void unsetEnv(std::string_view name);

// Opens the null device on each of the standard descriptors (input, output,
// error) that is closed, so that no file opened later takes its place and
// receives what is meant for it.
void openClosedStandardDescriptors();

// Opens `path` for writing at its end, creating it with mode 0666 before the
// umask, without ever waiting: a FIFO that nobody reads fails at once. The
// error reads like "open PATH: no such device or address".
base::Result<std::FILE*> openForAppending(const std::string& path);

// Writes all the bytes to the file's descriptor at once, past the C
// stream's buffer and lock (the stream must be unbuffered), so that a write
// left waiting, on a pipe nobody reads, holds nothing that ending the
// process takes. A pipe whose reader has gone away makes the write fail
// instead of ending the process (no SIGPIPE). Errors read like
// "write: broken pipe".
base::Status writeDirectly(std::FILE* file, std::string_view bytes);

// Whether the console interprets colour escape sequences of its own
// accord; false on Windows, whatever prepareConsole() achieved.
bool osSupportsColors();

// Readies a console on standard output and error for the program's bytes,
// once at start: on Windows, UTF-8 output and the interpretation of escape
// sequences (Windows 10 and later), so that text and the colours a user
// asks for show as on other systems; where a console refuses, it stays as
// it was. The earlier state comes back when the process ends (endProcess).
// Nothing to do elsewhere.
void prepareConsole();
void restoreConsole();

// Ends the process with the status at once: no static destructors, which
// other threads may still be using, and on Windows no farewell to the
// loaded libraries either, which under Wine can outlast the time a process
// is given to end.
[[noreturn]] void exitAtOnce(int status);

// The program's arguments, argv[0] first, in UTF-8; on Windows read from
// the wide command line, whatever the console's code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Whether the descriptor is a terminal.
bool isTerminal(int fd);
// Whether the open file is a terminal.
bool isTerminal(std::FILE* file);

// Turns echo of the terminal on descriptor `fd` off until the guard is
// dropped, when the earlier state comes back.
class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // False when `fd` is not a terminal.
  bool isTerminal() const { return isTerminal_; }
  // False when echo could not be turned off.
  bool active() const { return active_; }

 private:
  int fd_;
  bool isTerminal_ = false;
  bool active_ = false;
  alignas(8) unsigned char saved_[128] = {};
};

}  // namespace platform

namespace platform {

// The local time zone's offset from UTC at the instant (seconds since
// 1970 UTC), in seconds east; nothing when the system cannot tell.
std::optional<int32_t> localUtcOffset(int64_t unixSeconds);

// The directory holding this process's executable.
std::string executableDir();
// What the file name of an executable ends in: "" here, ".exe" on Windows.
std::string_view executableSuffix();

// The one way the process ends: writes the ending's text to its stream,
// flushes what the UI left in standard output's stream (nothing else: no
// trace file, which may wait for a reader forever), and exits with the
// status. When a write to standard output failed since the watch began
// (standard_streams.h), standard error gets the line "Error writing to
// standard output: REASON" and a status of 0 becomes 1.
// Safe from any thread: the first caller decides, any other waits for the
// end. Static destructors do not run, since other threads may still be
// using what they would destroy.
[[noreturn]] void endProcess(const base::Ending& ending);

}  // namespace platform
