#include "base/writer.h"

#include <algorithm>

#include "base/secrets.h"

namespace base {
namespace {

// Text gathered before it is passed on even without a flush.
constexpr size_t kPassOnSize = 64 * 1024;

}  // namespace

WriterBuf::int_type WriterBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  append(std::string_view(&ch, 1));
  return c;
}

std::streamsize WriterBuf::xsputn(const char* s, std::streamsize n) {
  append(std::string_view(s, static_cast<size_t>(n)));
  return n;
}

int WriterBuf::sync() {
  std::lock_guard lock(mutex_);
  if (pending_.empty()) return 0;
  const bool written = target_.Write(pending_).has_value();
  pending_.clear();
  return written ? 0 : -1;
}

// A long text goes on piece by piece, so that no copy of it is held here.
void WriterBuf::append(std::string_view text) {
  std::lock_guard lock(mutex_);
  while (!text.empty()) {
    const size_t room = pending_.size() < kPassOnSize ? kPassOnSize - pending_.size() : 0;
    const size_t piece = std::max<size_t>(room, 1);
    pending_.append(text.substr(0, piece));
    text.remove_prefix(std::min(piece, text.size()));
    if (pending_.size() >= kPassOnSize) passOnWhatIsReady();
  }
}

// What is not passed on stays for the next piece or the flush: a tail that
// may be the start of a secret.
void WriterBuf::passOnWhatIsReady() {
  const size_t ready = cutBeforeUnfinishedSecret(pending_);
  if (ready == 0) return;
  (void)target_.Write(std::string_view(pending_).substr(0, ready));
  pending_.erase(0, ready);
}

}  // namespace base
