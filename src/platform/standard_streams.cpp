#include "platform/standard_streams.h"

#include <cctype>
#include <cerrno>
#include <system_error>

#include "base/secrets.h"
#include "platform/descriptor_write.h"

namespace platform {
namespace {

// A long text is hidden and written piece by piece, so that no copy of it
// is made whole.
constexpr size_t kPieceSize = 64 * 1024;

base::Status statusOf(int error) {
  if (error == 0) return base::ok();
  std::string text = std::generic_category().message(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return base::fail("write: " + text);
}

}  // namespace

base::Status StandardStreamWriter::Write(std::string_view text) {
  if (text.empty()) return base::ok();
  if (role_ == Role::Trace) return statusOf(writeBytes(text));
  std::lock_guard turn(turn_);
  if (stoppedBy_ != 0) return statusOf(stoppedBy_);
  const int error = writeShown(text);
  if (error != 0) keep(error);
  return statusOf(error);
}

std::optional<std::string> StandardStreamWriter::failure() const {
  const int error = firstFailure_.load();
  if (error == 0) return std::nullopt;
  return std::generic_category().message(error);
}

int StandardStreamWriter::writeShown(std::string_view text) {
  while (!text.empty()) {
    size_t piece = text.size();
    if (piece > kPieceSize) {
      piece = base::cutBeforeUnfinishedSecret(text.substr(0, kPieceSize));
      // Only a token longer than a piece leaves nothing to cut before it.
      if (piece == 0) piece = text.size();
    }
    if (const int error = writeBytes(base::hideSecrets(text.substr(0, piece)))) return error;
    text.remove_prefix(piece);
  }
  return 0;
}

int StandardStreamWriter::writeBytes(std::string_view bytes) {
  return writeWholeToDescriptor(descriptor_, bytes, role_ != Role::Trace);
}

void StandardStreamWriter::keep(int error) {
  if (role_ == Role::Output) stoppedBy_ = error;
  if (!watched_ || error == EPIPE) return;
  int none = 0;
  firstFailure_.compare_exchange_strong(none, error);
}

namespace {

// Never destroyed: the standard streams are written until the process
// ends, by any thread, after static objects are gone.
StandardStreamWriter& outputWriter() {
  static auto* writer = new StandardStreamWriter(1, StandardStreamWriter::Role::Output);
  return *writer;
}

}  // namespace

base::Writer& standardOutput() { return outputWriter(); }

base::Writer& standardError() {
  static auto* writer = new StandardStreamWriter(2, StandardStreamWriter::Role::Error);
  return *writer;
}

base::Writer& traceOnStandardError() {
  static auto* writer = new StandardStreamWriter(2, StandardStreamWriter::Role::Trace);
  return *writer;
}

std::ostream& standardOutputStream() {
  static auto* buffer = new base::WriterBuf(standardOutput());
  static auto* stream = new std::ostream(buffer);
  return *stream;
}

void watchStandardOutput() { outputWriter().watch(); }

std::optional<std::string> standardOutputFailure() { return outputWriter().failure(); }

}  // namespace platform
