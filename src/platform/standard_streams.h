#pragma once
// The one writer of standard output and standard error. Every text the
// programs show goes out through a StandardStreamWriter: the UI's lines and
// tables (through standardOutputStream), the texts written as they stand,
// the ending's last text, the flag sets' reports, the trace on standard
// error, and what the simulator and the stand-in host print. Each write
// reaches the descriptor whole before it returns: nothing is buffered
// here, so nothing is left for the end of the process to flush.

#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/writer.h"

namespace platform {

class StandardStreamWriter final : public base::Writer {
 public:
  enum class Role {
    // The program's own text on standard output: the access token hidden
    // (base/secrets.h); one text after another, never two mixed; a reader
    // that went away ends the process by SIGPIPE; and once a write failed,
    // nothing more is written, so that the output has no hole.
    Output,
    // As Output on standard error, but a failed write leaves the next one
    // free to try.
    Error,
    // The trace's records on standard error, hidden by the trace logger
    // already. Best effort: a record takes no turn, so that one left
    // waiting in a pipe nobody reads holds nothing that ending the process
    // needs; a reader that went away loses it (no SIGPIPE).
    Trace,
  };

  StandardStreamWriter(int descriptor, Role role) : descriptor_(descriptor), role_(role) {}
  StandardStreamWriter(const StandardStreamWriter&) = delete;
  StandardStreamWriter& operator=(const StandardStreamWriter&) = delete;

  // Errors read like "write: no space left on device".
  base::Status Write(std::string_view text) override;

  // From now on the first failed write is kept with the system's reason. A
  // broken pipe is no such failure: the process ends by SIGPIPE (where
  // SIGPIPE is ignored, it goes on as if the reader had read).
  void watch() { watched_ = true; }
  // The reason the first failed write gave since watch() ("No space left
  // on device"); nothing while every write succeeded.
  std::optional<std::string> failure() const;

 private:
  // The bytes as they are to be shown, in pieces that cut no secret.
  int writeShown(std::string_view text);
  int writeBytes(std::string_view bytes);
  void keep(int error);

  const int descriptor_;
  const Role role_;
  std::mutex turn_;
  int stoppedBy_ = 0;  // under turn_: the error that ended standard output
  std::atomic<bool> watched_{false};
  std::atomic<int> firstFailure_{0};
};

// The process's writers: standard output, standard error, and standard
// error for the trace.
base::Writer& standardOutput();
base::Writer& standardError();
base::Writer& traceOnStandardError();

// The UI's stream over standardOutput(): what it is given waits for its
// flush (or for much to gather), so that a secret written in pieces is
// found whole. endProcess flushes it.
std::ostream& standardOutputStream();

// Keeps from now on the first failure of standard output (see watch());
// called once at start.
void watchStandardOutput();
// The reason of standard output's first failure since the watch began.
std::optional<std::string> standardOutputFailure();

}  // namespace platform
