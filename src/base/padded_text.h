#pragma once
// Text followed by room that may be read, though it means nothing: a
// parser that reads a block at a time past the end of what it parses
// (simdjson, base/json_fast.h) takes such text in place, without a copy.
// Whatever fills it keeps the room, so a long answer is padded once, where
// it is received.

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace base {

class PaddedText {
 public:
  // The readable bytes after the end, at the least.
  static constexpr size_t kPadding = 64;

  PaddedText() = default;
  explicit PaddedText(std::string_view text) { append(text); }
  PaddedText(const PaddedText& other) : PaddedText(other.view()) {}
  PaddedText(PaddedText&&) noexcept = default;
  PaddedText& operator=(const PaddedText& other) { return *this = other.view(); }
  PaddedText& operator=(PaddedText&&) noexcept = default;
  // `text` may be a part of this one: the room is made before the bytes move.
  PaddedText& operator=(std::string_view text) {
    reserve(text.size());
    text_.assign(text.data(), text.size());
    return *this;
  }

  // Room for `size` bytes, and the padding after them.
  void reserve(size_t size) { text_.reserve(size + kPadding); }
  void append(std::string_view bytes) {
    const size_t needed = text_.size() + bytes.size() + kPadding;
    // Growing by doubling, so that each byte is copied a bounded number of times.
    if (needed > text_.capacity()) text_.reserve(std::max(needed, 2 * text_.capacity()));
    text_.append(bytes);
  }
  // Lets go of the first `count` bytes; the room stays.
  void dropFront(size_t count) { text_.erase(0, count); }
  void clear() { text_.clear(); }
  // Empty, and the memory given back.
  void release() { std::string().swap(text_); }

  // Empty text that has never held bytes has no room of its own: it is
  // read from a padding of zeros.
  const char* data() const { return text_.empty() ? kNoBytes : text_.data(); }
  size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char operator[](size_t at) const { return text_[at]; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  const std::string& str() const { return text_; }

  friend bool operator==(const PaddedText& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const PaddedText& text) { return out << text.view(); }

 private:
  static constexpr char kNoBytes[kPadding] = {};

  std::string text_;  // its capacity holds kPadding bytes more than its size, unless it is empty
};

}  // namespace base
