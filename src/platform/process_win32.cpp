// Child processes on Windows: CreateProcessW with the standard handles the
// options ask for, a job object for a child that leads a group of its own,
// and the exit statuses of a POSIX system for the two ways this side ends a
// child (143 for terminate, 137 for kill), so that callers read the same.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <thread>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/win32_text.h"

namespace platform {
namespace {

constexpr DWORD kTerminated = 128 + 15;
constexpr DWORD kKilled = 128 + 9;

std::string reasonOf(DWORD error) { return "error " + std::to_string(error); }

void closeHandle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  handle = nullptr;
}

// One argument as the C runtime of the child splits its command line back.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::wstring commandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const auto& argument : argv) {
    if (!line.empty()) line += L' ';
    line += quoted(wide(argument));
  }
  return line;
}

std::wstring upper(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// This process's environment with the changes, as CreateProcessW takes it:
// NAME=VALUE entries sorted without regard to case, each ended by a NUL,
// and one more NUL at the end. Names compare without regard to case.
std::wstring environmentBlock(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::wstring> entries;
  wchar_t* current = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = current; entry && *entry; entry += wcslen(entry) + 1) entries.emplace_back(entry);
  if (current) ::FreeEnvironmentStringsW(current);
  auto nameOf = [](const std::wstring& entry) { return upper(entry.substr(0, entry.find(L'=', 1))); };
  for (const auto& [name, value] : changes) {
    const std::wstring key = upper(wide(name));
    std::erase_if(entries, [&](const std::wstring& entry) { return nameOf(entry) == key; });
    if (value) entries.push_back(wide(name) + L"=" + wide(*value));
  }
  std::sort(entries.begin(), entries.end(),
            [&](const std::wstring& a, const std::wstring& b) { return nameOf(a) < nameOf(b); });
  std::wstring block;
  for (const auto& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// The handle the child gets for one standard stream, inheritable, and this
// side of its pipe when it is piped.
struct Ends {
  HANDLE child = nullptr;
  HANDLE ours = nullptr;
};

base::Result<Ends> standardEnds(const ChildStream& stream, DWORD which, size_t inputSize) {
  SECURITY_ATTRIBUTES attributes = inheritable();
  const bool input = which == STD_INPUT_HANDLE;
  Ends ends;
  switch (stream.kind) {
    case ChildStream::Kind::Inherited: {
      HANDLE own = ::GetStdHandle(which);
      if (own && own != INVALID_HANDLE_VALUE) {
        ::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &ends.child, 0, TRUE,
                          DUPLICATE_SAME_ACCESS);
      }
      return ends;
    }
    case ChildStream::Kind::NullDevice:
    case ChildStream::Kind::File: {
      const std::wstring path = stream.kind == ChildStream::Kind::File ? wide(stream.path) : L"NUL";
      ends.child = ::CreateFileW(path.c_str(), input ? GENERIC_READ : GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                 input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (ends.child == INVALID_HANDLE_VALUE) return base::fail("open " + stream.path + ": " + reasonOf(::GetLastError()));
      return ends;
    }
    case ChildStream::Kind::Pipe: {
      HANDLE read = nullptr, write = nullptr;
      // Room for the whole input: it is written at once and never blocks.
      const DWORD size = static_cast<DWORD>(std::max<size_t>(65536, inputSize + 1));
      if (!::CreatePipe(&read, &write, &attributes, input ? size : 0)) {
        return base::fail("pipe: " + reasonOf(::GetLastError()));
      }
      ends.child = input ? read : write;
      ends.ours = input ? write : read;
      ::SetHandleInformation(ends.ours, HANDLE_FLAG_INHERIT, 0);
      return ends;
    }
    case ChildStream::Kind::Closed:
      return ends;
  }
  return ends;
}

// Reads what a pipe holds now; false once it has ended.
bool drain(HANDLE& pipe, std::string& into) {
  if (pipe == nullptr) return false;
  DWORD available = 0;
  if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
    closeHandle(pipe);
    return false;
  }
  while (available > 0) {
    char buffer[65536];
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) {
      closeHandle(pipe);
      return false;
    }
    into.append(buffer, got);
    available -= got;
  }
  return true;
}

}  // namespace

struct Child::State {
  std::string path;
  HANDLE process = nullptr;
  HANDLE job = nullptr;  // holds the child and what it starts, for a group of its own
  std::optional<int> status;  // once waited for
  HANDLE input = nullptr;  // this side of the pipes; null when closed or not piped
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

base::Result<Child> spawnProcess(const std::string& path, const std::vector<std::string>& argv,
                                 const SpawnOptions& options) {
  auto in = standardEnds(options.input, STD_INPUT_HANDLE, options.input.text.size());
  if (!in) return std::unexpected(in.error());
  auto out = standardEnds(options.output, STD_OUTPUT_HANDLE, 0);
  auto err = standardEnds(options.error, STD_ERROR_HANDLE, 0);
  auto release = [&] {
    for (auto* ends : {&*in, out ? &*out : nullptr, err ? &*err : nullptr}) {
      if (ends == nullptr) continue;
      closeHandle(ends->child);
      closeHandle(ends->ours);
    }
  };
  if (!out || !err) {
    release();
    return std::unexpected(!out ? out.error() : err.error());
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in->child;
  startup.hStdOutput = out->child;
  startup.hStdError = err->child;
  PROCESS_INFORMATION info{};
  std::wstring line = commandLine(argv);
  std::wstring environment = environmentBlock(options.env);
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.ownProcessGroup ? CREATE_SUSPENDED : 0);
  const BOOL started = ::CreateProcessW(wide(path).c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                        environment.data(), nullptr, &startup, &info);
  const DWORD startError = ::GetLastError();
  closeHandle(in->child);
  closeHandle(out->child);
  closeHandle(err->child);
  if (!started) {
    release();
    return base::fail("fork/exec " + path + ": " + reasonOf(startError));
  }

  auto state = std::make_unique<Child::State>();
  state->path = path;
  state->process = info.hProcess;
  if (options.ownProcessGroup) {
    state->job = ::CreateJobObjectW(nullptr, nullptr);
    if (state->job) ::AssignProcessToJobObject(state->job, info.hProcess);
    ::ResumeThread(info.hThread);
  }
  ::CloseHandle(info.hThread);
  state->input = in->ours;
  state->output = out->ours;
  state->error = err->ours;
  if (state->input) {
    DWORD wrote = 0;
    const std::string& text = options.input.text;
    if (!text.empty()) ::WriteFile(state->input, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    closeHandle(state->input);
  }
  return Child(std::move(state));
}

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&& other) noexcept = default;
Child& Child::operator=(Child&& other) noexcept = default;

Child::~Child() {
  if (!state_) return;
  if (state_->process && !state_->status) {
    kill();
    (void)wait();
  }
  closePipes();
  closeHandle(state_->process);
  closeHandle(state_->job);
}

void Child::closePipes() {
  closeHandle(state_->input);
  closeHandle(state_->output);
  closeHandle(state_->error);
}

Collected Child::collect(std::optional<Deadline> deadline) {
  Collected collected;
  for (;;) {
    const bool outputOpen = drain(state_->output, collected.output);
    const bool errorOpen = drain(state_->error, collected.error);
    if (!outputOpen && !errorOpen) return collected;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) {
      collected.timedOut = true;
      return collected;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

base::Result<int> Child::wait() {
  closePipes();
  if (state_->status) return *state_->status;
  if (!state_->process) return base::fail("wait " + state_->path + ": no process");
  if (::WaitForSingleObject(state_->process, INFINITE) != WAIT_OBJECT_0) {
    return base::fail("wait " + state_->path + ": " + reasonOf(::GetLastError()));
  }
  DWORD code = 0;
  ::GetExitCodeProcess(state_->process, &code);
  state_->status = static_cast<int>(code);
  return *state_->status;
}

base::Result<std::optional<int>> Child::tryWait() {
  if (state_->status) return state_->status;
  if (!state_->process) return base::fail("wait " + state_->path + ": no process");
  if (::WaitForSingleObject(state_->process, 0) != WAIT_OBJECT_0) return std::optional<int>();
  DWORD code = 0;
  ::GetExitCodeProcess(state_->process, &code);
  state_->status = static_cast<int>(code);
  return state_->status;
}

void Child::terminate() { sendSignal(static_cast<int>(kTerminated)); }

void Child::kill() { sendSignal(static_cast<int>(kKilled)); }

// Windows has no signals: the child ends at once with the status a POSIX
// system would give for the signal.
void Child::sendSignal(int status) {
  if (!state_->process || state_->status) return;
  if (state_->job) ::TerminateJobObject(state_->job, static_cast<UINT>(status));
  else ::TerminateProcess(state_->process, static_cast<UINT>(status));
}

}  // namespace platform
