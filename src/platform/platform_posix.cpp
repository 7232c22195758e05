#include <pwd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

static_assert(sizeof(termios) <= 128, "saved terminal state does not fit");

namespace platform {

std::string getEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

bool hasEnv(std::string_view name) { return std::getenv(std::string(name).c_str()) != nullptr; }

base::Result<std::string> userRecordHomeDir() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd record{};
  passwd* found = nullptr;
  int rc = ::getpwuid_r(::getuid(), &record, buf.data(), buf.size(), &found);
  if (rc != 0) return base::fail(std::strerror(rc));
  if (found == nullptr) return base::fail("user: unknown userid " + std::to_string(::getuid()));
  return std::string(found->pw_dir ? found->pw_dir : "");
}

std::string userHomeDir() {
  std::string home = getEnv("HOME");
  if (!home.empty()) return home;
  auto fromRecord = userRecordHomeDir();
  return fromRecord ? *fromRecord : std::string();
}

bool osSupportsColors() { return true; }

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

EchoOff::EchoOff(int fd) : fd_(fd) {
  termios state{};
  if (::tcgetattr(fd_, &state) != 0) return;
  isTerminal_ = true;
  std::memcpy(saved_, &state, sizeof state);
  termios quiet = state;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
}

EchoOff::~EchoOff() {
  if (!isTerminal_) return;
  termios state{};
  std::memcpy(&state, saved_, sizeof state);
  ::tcsetattr(fd_, TCSAFLUSH, &state);
}

}  // namespace platform
