/*
 * Finds placeholders by scanning left to right and either replaces them with values or collects
 * their keys. Both public functions step through the same scanner, restarting at the end of the
 * previous match, so they agree on what counts as a placeholder.
 */
#include "i18n/template.h"

#include <cctype>
#include <optional>

namespace i18n {

namespace {

constexpr std::string_view kOpen = "{{.";
constexpr std::string_view kClose = "}}";

bool isKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

struct Placeholder {
  size_t start;        // position of "{{."
  size_t end;          // one past "}}"
  // A view into the scanned text, valid only while that text lives.
  std::string_view key;
};

// The first well-formed placeholder at or after `from`.
std::optional<Placeholder> nextPlaceholder(std::string_view text, size_t from) {
  // A failed candidate is retried one character later, not after its key: in "{{.{{.A}}" the
  // opening at 0 has no key, and the one at 3 matches.
  for (size_t start = text.find(kOpen, from); start != std::string_view::npos;
       start = text.find(kOpen, start + 1)) {
    const size_t keyStart = start + kOpen.size();
    size_t keyEnd = keyStart;
    while (keyEnd < text.size() && isKeyChar(text[keyEnd])) ++keyEnd;
    if (keyEnd > keyStart && text.substr(keyEnd, kClose.size()) == kClose) {
      return Placeholder{start, keyEnd + kClose.size(), text.substr(keyStart, keyEnd - keyStart)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::string fillPlaceholders(std::string_view text, const Values& values) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (auto p = nextPlaceholder(text, 0); p; p = nextPlaceholder(text, p->end)) {
    // Copies the literal text between the previous placeholder and this one.
    out.append(text.substr(copied, p->start - copied));
    const auto it = values.find(p->key);
    out.append(it == values.end() ? std::string(kNoValue) : it->second.plain());
    copied = p->end;
  }
  // Adds the tail, or the whole text when nothing matched.
  out.append(text.substr(copied));
  return out;
}

std::set<std::string> placeholderKeys(std::string_view text) {
  std::set<std::string> keys;
  for (auto p = nextPlaceholder(text, 0); p; p = nextPlaceholder(text, p->end)) keys.emplace(p->key);
  return keys;
}

}  // namespace i18n
