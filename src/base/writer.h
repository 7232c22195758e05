#pragma once
// Where text goes. The programs reach standard output and standard error
// only through the writers of platform/standard_streams.h; code here in
// base (the flag set) is handed one and knows no more of where it leads.

#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

class Writer {
 public:
  virtual ~Writer() = default;
  // All of `text` has gone on when this returns, or the error says why
  // not; nothing is held back for a later call.
  virtual Status Write(std::string_view text) = 0;
};

// Keeps what is written, e.g. a flag set's report in a test.
class StringWriter final : public Writer {
 public:
  Status Write(std::string_view text) override {
    text_ += text;
    return ok();
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A stream buffer for code that writes a std::ostream (the UI, the table):
// holds the text until it is flushed, so that a secret written in pieces
// reaches the writer whole, and passes a long text on whenever much has
// gathered, never cutting it where a secret may be under way. Safe for
// concurrent writers.
class WriterBuf final : public std::streambuf {
 public:
  explicit WriterBuf(Writer& target) : target_(target) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void append(std::string_view text);
  void passOnWhatIsReady();

  std::mutex mutex_;
  Writer& target_;
  std::string pending_;
};

}  // namespace base
