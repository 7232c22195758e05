#include "base/json_fast.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace base::json::fast {

bool unusualKey(std::string_view key) {
  return std::any_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

namespace {

// The text itself when the parser may read past its end, else a copy in
// `copy` that has the room.
std::string_view readableText(std::string_view text, size_t readableAfterEnd, simdjson::padded_string& copy) {
  if (readableAfterEnd >= simdjson::SIMDJSON_PADDING) return text;
  copy = simdjson::padded_string(text);
  return std::string_view(copy);
}

}  // namespace

bool Document::parse(std::string_view text, size_t readableAfterEnd) {
  const std::string_view readable = readableText(text, readableAfterEnd, copy_);
  return !parser_.parse(readable.data(), readable.size(), false).get(root_);
}

Members::Members(std::string_view text, size_t readableAfterEnd)
    : text_(readableText(text, readableAfterEnd, copy_)) {
  skipSpace();
  failed_ = !take('{');
}

void Members::skipSpace() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
    ++pos_;
  }
}

bool Members::take(char c) {
  if (pos_ >= text_.size() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

// The bytes that matter to the extent of a value.
enum Kind : uint8_t { kOther, kQuote, kOpen, kClose };
constexpr std::array<uint8_t, 256> kKinds = [] {
  std::array<uint8_t, 256> kinds{};
  kinds['"'] = kQuote;
  kinds['{'] = kinds['['] = kOpen;
  kinds['}'] = kinds[']'] = kClose;
  return kinds;
}();

size_t Members::stringEnd(size_t start) const {
  const char* data = text_.data();
  // To the next quote that an even run of backslashes precedes.
  for (size_t quote = start + 1;; ++quote) {
    const void* found = std::memchr(data + quote, '"', text_.size() - quote);
    if (found == nullptr) return std::string_view::npos;
    quote = static_cast<size_t>(static_cast<const char*>(found) - data);
    size_t backslashes = 0;
    while (quote - backslashes > start + 1 && data[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
  }
}

size_t Members::objectEnd(size_t start) const {
  const char* data = text_.data();
  const size_t size = text_.size();
  size_t depth = 0;
  for (size_t at = start; at < size;) {
    switch (kKinds[static_cast<unsigned char>(data[at])]) {
      case kOther:
        ++at;
        break;
      case kQuote:
        at = stringEnd(at);
        if (at == std::string_view::npos) return at;
        break;
      case kOpen:
        ++depth;
        ++at;
        break;
      default:
        if (depth == 0) return std::string_view::npos;
        if (--depth == 0) return at + 1;
        ++at;
    }
  }
  return std::string_view::npos;
}

bool Members::next(std::string_view& key, Element& value) {
  if (failed_ || complete_) return false;
  skipSpace();
  if (first_ && take('}')) {
    skipSpace();
    complete_ = pos_ == text_.size();
    return false;
  }
  first_ = false;
  // "key" : {...}  then , or }
  const size_t keyStart = pos_;
  failed_ = true;  // until the member is read whole
  if (pos_ >= text_.size() || text_[pos_] != '"') return false;
  pos_ = stringEnd(pos_);
  if (pos_ == std::string_view::npos) return false;
  // The key's text is checked and unescaped as a document of its own.
  Element keyElement;
  if (keyParser_.parse(text_.data() + keyStart, pos_ - keyStart, false).get(keyElement) ||
      keyElement.get_string().get(key)) {
    return false;
  }
  skipSpace();
  if (!take(':')) return false;
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != '{') return false;  // not a record: json.h decides
  const size_t valueStart = pos_;
  const size_t valueEnd = objectEnd(pos_);
  if (valueEnd == std::string_view::npos) return false;
  if (valueParser_.parse(text_.data() + valueStart, valueEnd - valueStart, false).get(value)) return false;
  pos_ = valueEnd;
  skipSpace();
  if (take('}')) {
    skipSpace();
    complete_ = pos_ == text_.size();
    failed_ = !complete_;
    return !failed_;
  }
  failed_ = !take(',');
  return !failed_;
}

}  // namespace base::json::fast
