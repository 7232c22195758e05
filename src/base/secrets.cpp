#include "base/secrets.h"

#include <algorithm>
#include <mutex>

#include "base/strings.h"

namespace base {
namespace {

constexpr std::string_view kBearerWord = "bearer ";

class Secrets {
 public:
  void setToken(std::string_view token) {
    std::string_view bare = token;
    if (toLower(bare.substr(0, kBearerWord.size())) == kBearerWord) bare.remove_prefix(kBearerWord.size());
    bare = trimSpace(bare);
    std::lock_guard lock(mutex_);
    token_ = bare.size() >= kMinHiddenTokenBytes ? std::string(bare) : std::string();
  }

  size_t cutOutside(std::string_view text, size_t at) const {
    std::lock_guard lock(mutex_);
    if (token_.empty() || at >= text.size()) return at;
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
      if (start < done) start = at;
      out.append(text.substr(done, start - done));
      out.append(kHiddenValue);
      done = at + token_.size();
    }
    const size_t used = whole ? text.size() : cutBeforeTail(text, done);
    out.append(text.substr(done, used - done));
    return used;
  }

  size_t cutBeforeUnfinished(std::string_view text) const {
    std::lock_guard lock(mutex_);
    if (token_.empty()) return text.size();
    size_t done = 0;
    for (size_t at = text.find(token_); at != std::string_view::npos; at = text.find(token_, done)) {
      done = at + token_.size();
    }
    return cutBeforeTail(text, done);
  }

 private:
  // A token whose end is yet to come starts in the tail after the last
  // whole one (`done`), after its "bearer ".
  size_t cutBeforeTail(std::string_view text, size_t done) const {
    return text.size() - std::min(text.size() - done, token_.size() - 1 + kBearerWord.size());
  }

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

size_t cutBeforeUnfinishedSecret(std::string_view text) { return secrets().cutBeforeUnfinished(text); }

}  // namespace base
