/*
 * Searches outgoing text for the one token held in a process-wide object and writes kHiddenValue
 * in its place. The stream buffer gathers writes in pending_ until a flush or 64 KiB; passOn then
 * filters them, sends the result to the target and keeps the unused tail for the next round. The
 * token and each buffer have a mutex of their own, and a buffer takes its own first, then the
 * token's inside it.
 */
#include "base/secrets.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "base/strings.h"

namespace base {
namespace {

constexpr std::string_view kBearerWord = "bearer ";
// Text gathered before it is passed on even without a flush.
constexpr size_t kPassOnSize = 64 * 1024;

class Secrets {
 public:
  void setToken(std::string_view token) {
    std::string_view bare = token;
    if (toLower(bare.substr(0, kBearerWord.size())) == kBearerWord) bare.remove_prefix(kBearerWord.size());
    bare = trimSpace(bare);
    std::lock_guard lock(mutex_);
    // Length counts after the word and the spaces are gone: "bearer 0123456789abcde" leaves 15
    // bytes, so token_ becomes empty, which turns hiding off and drops an earlier token.
    token_ = bare.size() >= kMinHiddenTokenBytes ? std::string(bare) : std::string();
  }

  size_t cutOutside(std::string_view text, size_t at) const {
    std::lock_guard lock(mutex_);
    if (token_.empty() || at >= text.size()) return at;
    // The first start from which a token would still run past the cut: for 38 bytes and a cut at
    // 49 that is 49 - 38 + 1 = 12. A token at 11 ends exactly at 49 and is not split.
    const size_t from = at >= token_.size() ? at - token_.size() + 1 : 0;
    const size_t found = text.find(token_, from);
    return found < at ? startOfSecret(text, found) : at;
  }

  size_t hideInto(std::string& out, std::string_view text, bool whole) const {
    std::lock_guard lock(mutex_);
    if (token_.empty()) {
      out.append(text);
      return text.size();
    }
    size_t done = 0;
    for (size_t at = text.find(token_); at != std::string_view::npos; at = text.find(token_, done)) {
      size_t start = startOfSecret(text, at);
      // The word can reach back into the token just replaced if that one ends in "bearer" and a
      // space follows. Only the new token is replaced then, so that done never moves back.
      if (start < done) start = at;
      out.append(text.substr(done, start - done));
      out.append(kHiddenValue);
      done = at + token_.size();
    }
    // A token whose end is yet to come starts in the tail, after its "bearer ".
    const size_t tail = whole ? 0 : std::min(text.size() - done, token_.size() - 1 + kBearerWord.size());
    const size_t used = text.size() - tail;
    out.append(text.substr(done, used - done));
    return used;
  }

 private:
  static size_t startOfSecret(std::string_view text, size_t tokenAt) {
    if (tokenAt < kBearerWord.size()) return tokenAt;
    const size_t wordAt = tokenAt - kBearerWord.size();
    return toLower(text.substr(wordAt, kBearerWord.size())) == kBearerWord ? wordAt : tokenAt;
  }

  mutable std::mutex mutex_;
  std::string token_;
};

Secrets& secrets() {
  static Secrets instance;
  return instance;
}

}  // namespace

void hideAccessToken(std::string_view token) { secrets().setToken(token); }

std::string hideSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  hideSecretsInto(out, text, true);
  return out;
}

size_t hideSecretsInto(std::string& out, std::string_view text, bool whole) {
  return secrets().hideInto(out, text, whole);
}

size_t cutOutsideSecrets(std::string_view text, size_t at) { return secrets().cutOutside(text, at); }

SecretHidingBuf::int_type SecretHidingBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  append(std::string_view(&ch, 1));
  return c;
}

std::streamsize SecretHidingBuf::xsputn(const char* s, std::streamsize n) {
  append(std::string_view(s, static_cast<size_t>(n)));
  return n;
}

int SecretHidingBuf::sync() {
  std::lock_guard lock(mutex_);
  passOn(true);
  return target_->pubsync();
}

// A long text goes on piece by piece, so that the filter never holds a
// copy of it.
void SecretHidingBuf::append(std::string_view text) {
  std::lock_guard lock(mutex_);
  while (!text.empty()) {
    const size_t room = pending_.size() < kPassOnSize ? kPassOnSize - pending_.size() : 0;
    // At least one byte moves even when a very long token keeps pending_ at the limit; with zero
    // the loop would not end.
    const size_t piece = std::max<size_t>(room, 1);
    pending_.append(text.substr(0, piece));
    text.remove_prefix(std::min(piece, text.size()));
    if (pending_.size() >= kPassOnSize) passOn(false);
  }
}

void SecretHidingBuf::passOn(bool whole) {
  if (pending_.empty()) return;
  std::string out;
  out.reserve(pending_.size());
  const size_t used = hideSecretsInto(out, pending_, whole);
  pending_.erase(0, used);
  target_->sputn(out.data(), static_cast<std::streamsize>(out.size()));
}

void hideSecretsInStandardStreams() {
  // Never destroyed: the standard streams are flushed after every static
  // object is gone.
  static auto* out = new SecretHidingBuf(std::cout.rdbuf());
  static auto* err = new SecretHidingBuf(std::cerr.rdbuf());
  // The buffers are built on the first call only, so a second call installs the same two again
  // instead of wrapping a filter in itself.
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
}

}  // namespace base
