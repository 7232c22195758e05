#include "base/json_fast.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace base::json::fast {

bool unusualKey(std::string_view key) {
  return std::any_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool Document::parse(std::string_view text, size_t readableAfterEnd) {
  if (readableAfterEnd < simdjson::SIMDJSON_PADDING) {
    copy_ = simdjson::padded_string(text);
    return !parser_.parse(copy_).get(root_);
  }
  return !parser_.parse(text.data(), text.size(), false).get(root_);
}

Members::Members(std::string_view text, size_t readableAfterEnd) {
  if (readableAfterEnd < simdjson::SIMDJSON_PADDING) {
    copy_ = simdjson::padded_string(text);
    text_ = std::string_view(copy_);
  } else {
    text_ = text;
  }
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

size_t Members::objectEnd(size_t start) const {
  const char* data = text_.data();
  const size_t size = text_.size();
  size_t depth = 0;
  for (size_t at = start; at < size;) {
    switch (kKinds[static_cast<unsigned char>(data[at])]) {
      case kOther:
        ++at;
        break;
      case kQuote: {
        // To the next quote that an even run of backslashes precedes.
        size_t quote = at + 1;
        for (;;) {
          const void* found = std::memchr(data + quote, '"', size - quote);
          if (found == nullptr) return std::string_view::npos;
          quote = static_cast<size_t>(static_cast<const char*>(found) - data);
          size_t backslashes = 0;
          while (quote - backslashes > at + 1 && data[quote - backslashes - 1] == '\\') ++backslashes;
          if (backslashes % 2 == 0) break;
          ++quote;
        }
        at = quote + 1;
        break;
      }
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
  size_t at = pos_ + 1;
  for (; at < text_.size() && text_[at] != '"'; ++at) {
    if (text_[at] == '\\') ++at;
  }
  if (at >= text_.size()) return false;
  pos_ = at + 1;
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
