#include "base/secrets.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "base/strings.h"

namespace base {
namespace {

constexpr std::string_view kBearerWord = "bearer ";
// How many of the token's first bytes a "\\u" escape just before it can
// take: four hex digits.
constexpr size_t kEatenBytes = 4;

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
    const size_t from = at >= token_.size() ? at - token_.size() + 1 : 0;
    // Only a cut through the token moves: one between "bearer " and the
    // token leaves two texts the filter still finds the token in.
    for (auto secret = find(text, from, 0); secret && secret->tokenStart < at; secret = find(text, secret->end, 0)) {
      if (secret->end > at) return secret->start;
    }
    return at;
  }

  size_t hideInto(std::string& out, std::string_view text, bool whole) const {
    std::lock_guard lock(mutex_);
    if (token_.empty()) {
      out.append(text);
      return text.size();
    }
    size_t done = 0;
    for (auto secret = find(text, 0, 0); secret; secret = find(text, secret->end, secret->end)) {
      out.append(text.substr(done, secret->start - done));
      out.append(kHiddenValue);
      done = secret->end;
    }
    const size_t used = whole ? text.size() : cutBeforeTail(text, done);
    out.append(text.substr(done, used - done));
    return used;
  }

  size_t cutBeforeUnfinished(std::string_view text) const {
    std::lock_guard lock(mutex_);
    if (token_.empty()) return text.size();
    size_t done = 0;
    for (auto secret = find(text, 0, 0); secret; secret = find(text, secret->end, secret->end)) done = secret->end;
    return cutBeforeTail(text, done);
  }

 private:
  struct Found {
    size_t start;       // "bearer " included
    size_t tokenStart;  // where what is left of the token starts
    size_t end;
  };

  // The next secret found at `from` or after, reaching back no further
  // than `floor`: the token, or the token without up to kEatenBytes of its
  // first bytes. A JSON escape such as "\uDAD" just
  // before the token takes its leading hex digits into the escape, and
  // what is shown is then the rest of the token, no less a credential.
  std::optional<Found> find(std::string_view text, size_t from, size_t floor) const {
    const size_t eaten = std::min(kEatenBytes, token_.size() - kMinHiddenTokenBytes);
    const std::string_view core = std::string_view(token_).substr(eaten);
    const size_t at = text.find(core, from);
    if (at == std::string_view::npos) return std::nullopt;
    size_t tokenStart = at;
    while (tokenStart > floor && at - tokenStart < eaten &&
           text[tokenStart - 1] == token_[eaten - (at - tokenStart) - 1]) {
      --tokenStart;
    }
    const size_t start = at - tokenStart == eaten ? startOfSecret(text, tokenStart, floor) : tokenStart;
    return Found{start, tokenStart, at + core.size()};
  }

  // A token whose end is yet to come starts in the tail after the last
  // whole one (`done`), after its "bearer ".
  size_t cutBeforeTail(std::string_view text, size_t done) const {
    return text.size() - std::min(text.size() - done, token_.size() - 1 + kBearerWord.size());
  }

  // The token's start, or its "bearer "'s when that starts at `floor` or after.
  static size_t startOfSecret(std::string_view text, size_t tokenAt, size_t floor) {
    if (tokenAt < floor + kBearerWord.size()) return tokenAt;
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
