// What every platform shares: the two ways of running a program to its
// end, the watch on standard output, and the one way the process ends.

#include <atomic>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <system_error>

#include "platform/platform.h"
#include "platform/process.h"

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

namespace {

// Between std::cout and the buffer that writes to the file: passes every
// call on and keeps the reason of the first that failed.
class WatchedOutput final : public std::streambuf {
 public:
  explicit WatchedOutput(std::streambuf* target) : target_(target) {}

  std::optional<std::string> failure() const {
    const int error = failure_.load();
    if (error == 0) return std::nullopt;
    return std::generic_category().message(error);
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const int_type put = target_->sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(put, traits_type::eof())) keep(errno);
    return put;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::streamsize put = target_->sputn(s, n);
    if (put < n) keep(errno);
    return put;
  }

  int sync() override {
    const int result = target_->pubsync();
    if (result != 0) keep(errno);
    return result;
  }

 private:
  void keep(int error) {
    if (error == EPIPE) return;
    int none = 0;
    failure_.compare_exchange_strong(none, error != 0 ? error : EIO);
  }

  std::streambuf* target_;
  std::atomic<int> failure_{0};
};

// Set once at start, before any other thread exists.
WatchedOutput* watchedOutput = nullptr;

}  // namespace

void watchStandardOutput() {
  if (watchedOutput != nullptr) return;
  // Never destroyed: standard output is written until the process ends.
  watchedOutput = new WatchedOutput(std::cout.rdbuf());
  std::cout.rdbuf(watchedOutput);
}

std::optional<std::string> standardOutputFailure() {
  if (watchedOutput == nullptr) return std::nullopt;
  return watchedOutput->failure();
}

void endProcess(const base::Ending& ending) {
  // Never unlocked: a second thread asking to end waits here until the
  // first one has ended the process.
  static std::mutex ending_;
  ending_.lock();
  (ending.stream == base::Stream::Error ? std::cerr : std::cout) << ending.text;
  // Only what the program wrote itself: a trace writer may be waiting in a
  // pipe nobody reads, for ever.
  std::cout.flush();
  std::cerr.flush();
  int status = ending.status;
  if (auto failure = standardOutputFailure()) {
    std::cerr << "Error writing to standard output: " << *failure << "\n" << std::flush;
    if (status == 0) status = 1;
  }
  restoreConsole();
  exitAtOnce(status);
}

}  // namespace platform
