// The seam to Windows: texts cross it as UTF-8 and become UTF-16 for the
// wide (W) calls. The standard streams are standard_streams_win32.cpp's.

#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "platform/descriptor_write.h"
#include "platform/platform.h"
#include "platform/win32_text.h"

// EchoOff keeps the console mode, a DWORD, in its 128-byte saved_ array.
static_assert(sizeof(DWORD) <= 128, "saved console mode does not fit");

namespace platform {
namespace {

// The system's reason as Go spells it on Windows: the message text, first
// letter lowered, without the trailing line end.
std::string reason(DWORD error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
  // argument, hence the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as
  // %1 alone, as no arguments are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A code without a message text still gives something readable, such as "error 12345".
  std::string text = length ? narrow(std::wstring_view(buffer, length)) : "error " + std::to_string(error);
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

FileError fileError(std::string_view operation, const std::string& path, DWORD error) {
  FileError failure;
  failure.message = std::string(operation) + " " + path + ": " + reason(error);
  // Windows tells a missing file from a missing directory on the way to it; callers see both as
  // not found.
  failure.notFound = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  return failure;
}

// Accepts both separators. "C:\a\b" gives "C:\a", and "C:\a" gives "C:", the bare drive where
// makeDirectories stops. A leading separator is kept as it was written.
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled out
  // before the bit means anything.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

base::Status makeDirectories(const std::string& dir) {
  if (dir.empty() || dir == "." || dir == "/" || dir == "\\" || (dir.size() == 2 && dir[1] == ':')) return base::ok();
  if (fileExists(dir)) {
    if (isDirectory(dir)) return base::ok();
    return base::fail("mkdir " + dir + ": not a directory");
  }
  // Creates the parents first, as CreateDirectoryW makes just the last component. An already
  // existing directory is accepted below, since another process may create it after the check
  // above.
  SORVANE_TRY(makeDirectories(parentOf(dir)));
  if (!::CreateDirectoryW(wide(dir).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return base::fail("mkdir " + dir + ": " + reason(::GetLastError()));
  }
  return base::ok();
}

// Descriptors 0 to 2 map to the process's current standard handles; other numbers are looked up in
// the C library's descriptor table.
HANDLE standardHandle(int fd) {
  switch (fd) {
    case 0: return ::GetStdHandle(STD_INPUT_HANDLE);
    case 1: return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return ::GetStdHandle(STD_ERROR_HANDLE);
    default: return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  }
}

}  // namespace

std::string getEnv(std::string_view name) {
  const std::wstring key = wide(name);
  // Without a buffer the call returns the size including the final null, and with one the length
  // excluding it. For "abc" that is 4, then 3, so the resize drops the null. An unset variable
  // gives 0 at once.
  const DWORD size = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(key.c_str(), value.data(), size);
  value.resize(length);
  return narrow(value);
}

// The last error is cleared first so that an old ERROR_ENVVAR_NOT_FOUND cannot be taken for this
// call's. A variable with an empty value still reports size 1, for its null, and so counts as
// present.
bool hasEnv(std::string_view name) {
  ::SetLastError(ERROR_SUCCESS);
  const DWORD size = ::GetEnvironmentVariableW(wide(name).c_str(), nullptr, 0);
  return size > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

base::Result<std::string> userRecordHomeDir() {
  const std::string profile = getEnv("USERPROFILE");
  if (profile.empty()) return base::fail("%userprofile% is not defined");
  return profile;
}

std::string userHomeDir() {
  // HOMEPATH starts with its own separator, so "C:" and "\Users\me" join as they are. USERPROFILE
  // is used only when both are empty.
  std::string home = getEnv("HOMEDRIVE") + getEnv("HOMEPATH");
  if (home.empty()) home = getEnv("USERPROFILE");
  return home;
}

std::expected<std::string, FileError> readFile(const std::string& path) {
  // The share flags let other programs keep the file open for reading or writing while it is read
  // here.
  HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(fileError("open", path, ::GetLastError()));
  std::string content;
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(file);
      return std::unexpected(fileError("read", path, error));
    }
    // For a file, a successful read of 0 bytes means the end.
    if (got == 0) break;
    content.append(buffer.data(), got);
  }
  ::CloseHandle(file);
  return content;
}

namespace {

FileError refusal(const std::string& path, std::string_view why) {
  FileError failure;
  failure.message = "read " + path + ": " + std::string(why);
  return failure;
}

// Leaves the handle open on every return; readRegularFile closes it.
std::expected<std::string, FileError> readWithin(HANDLE file, const std::string& path, size_t limit) {
  // Pipes, consoles and other devices are not files to read whole.
  if (::GetFileType(file) != FILE_TYPE_DISK) return std::unexpected(refusal(path, "not a regular file"));
  LARGE_INTEGER size{};
  // The size is only an early refusal. If it cannot be had, reading goes on, and the loop enforces
  // the limit by itself.
  if (::GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) > limit) {
    return std::unexpected(refusal(path, "file too large"));
  }
  std::string content;
  content.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size.QuadPart), limit)));
  std::vector<char> buffer(65536);
  for (;;) {
    // One byte past the limit tells a file that grew while read.
    const size_t room = limit + 1 - content.size();
    DWORD got = 0;
    if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(std::min(buffer.size(), room)), &got, nullptr)) {
      return std::unexpected(fileError("read", path, ::GetLastError()));
    }
    if (got == 0) return content;
    content.append(buffer.data(), got);
    if (content.size() > limit) return std::unexpected(refusal(path, "file too large"));
  }
}

}  // namespace

std::expected<std::string, FileError> readRegularFile(const std::string& path, size_t limit) {
  // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW fails on a directory, so directories are
  // refused here and never reach readWithin.
  HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(fileError("open", path, ::GetLastError()));
  auto content = readWithin(file, path, limit);
  ::CloseHandle(file);
  return content;
}

// True for directories too. Any failure to get the attributes counts as absent, not just a missing
// path.
bool fileExists(const std::string& path) {
  return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

base::Status writePrivateFile(const std::string& path, const std::string& bytes) {
  // Parent directories are looked at only when the file is missing. The open below uses share mode
  // 0, so no other program can open the file while it is half written.
  if (!fileExists(path)) SORVANE_TRY(makeDirectories(parentOf(path)));
  // The user's profile is private already; the file inherits its rights.
  HANDLE file =
      ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return base::fail("open " + path + ": " + reason(::GetLastError()));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    // WriteFile takes a 32-bit length, so a larger size would be cut short by the cast. Pieces of
    // at most 1 GiB avoid that: 2.5 GiB goes out as 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    if (!::WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr)) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(file);
      return base::fail("write " + path + ": " + reason(error));
    }
    done += wrote;
  }
  if (!::CloseHandle(file)) return base::fail("close " + path + ": " + reason(::GetLastError()));
  return base::ok();
}

// The C library keeps its own copy of the environment, so both are set: one for getenv, the other
// for getEnv above and for child processes. The order matters for an empty value: _wputenv_s
// removes the variable, and the second call then makes it present but empty.
void setEnv(std::string_view name, std::string_view value) {
  ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
  ::SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

// A null value, unlike an empty one, removes the variable from the process environment.
void unsetEnv(std::string_view name) {
  ::_wputenv_s(wide(name).c_str(), L"");
  ::SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}

base::Result<std::FILE*> openForAppending(const std::string& path) {
  // Binary mode keeps the C library from turning each "\n" into "\r\n".
  std::FILE* file = ::_wfopen(wide(path).c_str(), L"ab");
  if (file == nullptr) return base::fail("open " + path + ": " + reason(::GetLastError()));
  return file;
}

base::Status writeDirectly(std::FILE* file, std::string_view bytes) {
  // The C library's own write keeps the file's append mode, and takes no
  // lock of the stream.
  const int error = writeWholeToDescriptor(::_fileno(file), bytes, false);
  if (error == 0) return base::ok();
  // This is a C library error number, not a Windows one, so reason() would look up the wrong text.
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return base::fail("write: " + text);
}

bool osSupportsColors() { return false; }

namespace {

// The console state prepareConsole() changed, for restoreConsole().
struct SavedConsole {
  // 0 means that no code page was saved, and restoreConsole() then leaves it alone.
  UINT outputCodePage = 0;
  DWORD outputMode = 0;
  DWORD errorMode = 0;
  bool outputModeSaved = false;
  bool errorModeSaved = false;
};
SavedConsole savedConsole;

// Stores the old mode before changing it. False means that nothing was changed, so the caller must
// not mark the mode as saved.
bool enableEscapes(HANDLE handle, DWORD& saved) {
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return false;
  saved = mode;
  return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace

void exitAtOnce(int status) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  // Keeps the [[noreturn]] promise in the compiler's eyes, as TerminateProcess is not declared
  // that way.
  std::_Exit(status);  // not reached
}

void prepareConsole() {
  const bool outputConsole = isTerminal(1), errorConsole = isTerminal(2);
  if (!outputConsole && !errorConsole) return;
  // The code page belongs to the console, not the process, and would stay changed for the shell
  // after the program ends. That is why it is saved first, and why nothing is touched when both
  // streams are redirected.
  savedConsole.outputCodePage = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(CP_UTF8);
  savedConsole.outputModeSaved = outputConsole && enableEscapes(standardHandle(1), savedConsole.outputMode);
  savedConsole.errorModeSaved = errorConsole && enableEscapes(standardHandle(2), savedConsole.errorMode);
}

// Undoes only what was recorded, so it does nothing if prepareConsole() never ran or found no
// console.
void restoreConsole() {
  if (savedConsole.outputCodePage != 0) ::SetConsoleOutputCP(savedConsole.outputCodePage);
  if (savedConsole.outputModeSaved) ::SetConsoleMode(standardHandle(1), savedConsole.outputMode);
  if (savedConsole.errorModeSaved) ::SetConsoleMode(standardHandle(2), savedConsole.errorMode);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int count = 0;
  // The array and its strings are one block, released by the single LocalFree below. If the split
  // fails, the narrow argv serves instead.
  wchar_t** wideArgs = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wideArgs == nullptr) return {argv, argv + argc};
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(narrow(wideArgs[i]));
  ::LocalFree(wideArgs);
  return args;
}

bool isTerminal(int fd) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on console handles, so files, pipes and the null device all count
  // as no terminal.
  return ::GetConsoleMode(standardHandle(fd), &mode) != 0;
}

bool isTerminal(std::FILE* file) { return file != nullptr && isTerminal(::_fileno(file)); }

EchoOff::EchoOff(int fd) : fd_(fd) {
  DWORD mode = 0;
  isTerminal_ = ::GetConsoleMode(standardHandle(fd_), &mode) != 0;
  if (!isTerminal_) return;
  std::memcpy(saved_, &mode, sizeof mode);
  // ENABLE_ECHO_INPUT is 4.
  active_ = ::SetConsoleMode(standardHandle(fd_), mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

EchoOff::~EchoOff() {
  // Restores only if echo was really turned off; otherwise the mode never changed.
  if (!active_) return;
  DWORD mode = 0;
  std::memcpy(&mode, saved_, sizeof mode);
  ::SetConsoleMode(standardHandle(fd_), mode);
}

std::optional<int32_t> localUtcOffset(int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  ::_tzset();
  if (::localtime_s(&local, &seconds) != 0) return std::nullopt;
  // The local wall time read back as if it were UTC, less the instant.
  const std::time_t asUtc = ::_mkgmtime(&local);
  // -1 is how _mkgmtime reports failure.
  if (asUtc == -1) return std::nullopt;
  // For 1460030635 in a zone at +02:00, the wall time read as UTC is 1460037835, which gives 7200.
  return static_cast<int32_t>(asUtc - seconds);
}

std::string_view executableSuffix() { return ".exe"; }

base::Result<std::string> makeTemporaryDirectory(std::string_view prefix) {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  if (length == 0) return base::fail("mkdtemp: " + reason(::GetLastError()));
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += kLetters[random() % 36];
    // GetTempPathW ends its path with a backslash, so the name follows directly.
    const std::string path = narrow(std::wstring_view(base, length)) + name;
    // CreateDirectoryW fails on an existing name, so success proves the directory is new. Only a
    // name already taken leads to another attempt; other errors end the search.
    if (::CreateDirectoryW(wide(path).c_str(), nullptr)) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return base::fail("mkdir " + path + ": " + reason(::GetLastError()));
  }
  return base::fail("mkdtemp: no free name");
}

std::string executableDir() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return ".";
    // A buffer that is too small gets a truncated path and a length equal to its size. Only a
    // shorter length is therefore complete; otherwise the buffer doubles, from 260 to 520 and on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return parentOf(narrow(path));
}

}  // namespace platform
