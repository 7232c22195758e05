#include "base/json_fast.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace base::json::fast {

bool unusualKey(std::string_view key) {
  return std::any_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void sortHits(std::vector<Hit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.key < b.key; });
  // Of equal keys, stable sorting keeps the last written last.
  auto last = std::unique(hits.rbegin(), hits.rend(), [](const Hit& a, const Hit& b) { return a.key == b.key; });
  hits.erase(hits.begin(), last.base());
}

namespace {

static_assert(PaddedText::kPadding >= simdjson::SIMDJSON_PADDING, "the parser reads past the end of its text");

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the string whose quote is at `open` ends (past its closing quote),
// searching from `from`: the next quote that an even run of backslashes
// precedes. npos when the text ends first.
size_t closingQuote(std::string_view text, size_t open, size_t from) {
  const char* data = text.data();
  while (from < text.size()) {
    const void* found = std::memchr(data + from, '"', text.size() - from);
    if (found == nullptr) break;
    const size_t quote = static_cast<size_t>(static_cast<const char*>(found) - data);
    size_t backslashes = 0;
    while (quote - backslashes > open + 1 && data[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
  return std::string_view::npos;
}

// A member of a list: its key's text checked and unescaped as a document of
// its own, its value parsed on its own, both in place in padded text. False
// when simdjson refuses either.
bool parseMember(simdjson::dom::parser& keyParser, simdjson::dom::parser& valueParser, std::string_view text,
                 size_t keyStart, size_t keyEnd, size_t valueStart, size_t valueEnd, std::string_view& key,
                 Element& value) {
  Element keyElement;
  return !keyParser.parse(text.data() + keyStart, keyEnd - keyStart, false).get(keyElement) &&
         !keyElement.get_string().get(key) &&
         !valueParser.parse(text.data() + valueStart, valueEnd - valueStart, false).get(value);
}

}  // namespace

bool Document::parse(const PaddedText& text) { return !parser_.parse(text.data(), text.size(), false).get(root_); }

Members::Members(const PaddedText& text) : text_(text) {
  skipSpace();
  failed_ = !take('{');
}

void Members::skipSpace() {
  while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

bool Members::take(char c) {
  if (pos_ >= text_.size() || text_[pos_] != c) return false;
  ++pos_;
  return true;
}

namespace {

// The bytes that matter to the extent of a value.
enum Kind : uint8_t { kOther, kQuote, kOpen, kClose, kBackslash };
constexpr std::array<uint8_t, 256> kKinds = [] {
  std::array<uint8_t, 256> kinds{};
  kinds['"'] = kQuote;
  kinds['{'] = kinds['['] = kOpen;
  kinds['}'] = kinds[']'] = kClose;
  kinds['\\'] = kBackslash;
  return kinds;
}();

using ScanState = ValueScan::State;
constexpr size_t kNotYet = ValueScan::kNotYet;

// One block, byte by byte: where the value ends (past its closing
// bracket), npos at a closing bracket without an opening one, or kNotYet.
size_t scanBytes(const char* data, size_t from, size_t to, ScanState& state) {
  for (size_t at = from; at < to; ++at) {
    const uint8_t kind = kKinds[static_cast<unsigned char>(data[at])];
    if (state.inString) {
      if (state.escaped) {
        state.escaped = false;
      } else if (kind == kBackslash) {
        state.escaped = true;
      } else if (kind == kQuote) {
        state.inString = false;
      }
      continue;
    }
    if (kind == kQuote) {
      state.inString = true;
    } else if (kind == kOpen) {
      ++state.depth;
    } else if (kind == kClose) {
      if (state.depth == 0) return std::string_view::npos;
      if (--state.depth == 0) return at + 1;
    }
  }
  return kNotYet;
}

#if defined(__SSE2__)
// The bytes of a block of 64 that matter to the extent of a value, a bit
// each.
struct BlockBits {
  uint64_t quotes = 0;
  uint64_t backslashes = 0;
  uint64_t opens = 0;   // { and [
  uint64_t closes = 0;  // } and ]
};

BlockBits classify(const char* block) {
  // { and [ differ only in the bit 0x20, as do } and ].
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  auto bits = [](__m128i equal, int chunk) {
    return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(equal))) << (16 * chunk);
  };
  BlockBits found;
#pragma GCC unroll 4
  for (int chunk = 0; chunk < 4; ++chunk) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * chunk));
    const __m128i folded = _mm_or_si128(bytes, caseBit);
    found.quotes |= bits(_mm_cmpeq_epi8(bytes, quote), chunk);
    found.backslashes |= bits(_mm_cmpeq_epi8(bytes, backslash), chunk);
    found.opens |= bits(_mm_cmpeq_epi8(folded, open), chunk);
    found.closes |= bits(_mm_cmpeq_epi8(folded, close), chunk);
  }
  return found;
}

// Each bit the parity of the bits at and below it: set inside a string
// from its opening quote up to, not including, its closing one.
uint64_t prefixParity(uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

// One block of 64 bytes without a backslash, all at once: the quotes
// tell which bytes are inside strings, and only the brackets outside them
// count.
size_t scanBlock(const BlockBits& block, size_t at, ScanState& state) {
  const uint64_t strings = prefixParity(block.quotes) ^ (state.inString ? ~uint64_t{0} : 0);
  const uint64_t opens = block.opens & ~strings;
  const uint64_t closes = block.closes & ~strings;
  state.inString = (strings >> 63) != 0;
  for (uint64_t brackets = opens | closes; brackets != 0; brackets &= brackets - 1) {
    const int bit = std::countr_zero(brackets);
    if ((opens >> bit) & 1) {
      ++state.depth;
    } else {
      if (state.depth == 0) return std::string_view::npos;
      if (--state.depth == 0) return at + static_cast<size_t>(bit) + 1;
    }
  }
  return kNotYet;
}
#endif

}  // namespace

size_t ValueScan::scan(std::string_view text) {
  const char* data = text.data();
  const size_t size = text.size();
#if defined(__SSE2__)
  // Whole blocks at once where no escape can change what a quote means.
  for (; at_ + 64 <= size; at_ += 64) {
    const BlockBits block = classify(data + at_);
    const size_t end = state_.escaped || block.backslashes != 0 ? scanBytes(data, at_, at_ + 64, state_)
                                                                : scanBlock(block, at_, state_);
    if (end != kNotYet) return end;
  }
#endif
  const size_t end = scanBytes(data, at_, size, state_);
  at_ = size;
  return end;
}

size_t valueEnd(std::string_view text, size_t start) {
  const size_t end = ValueScan(start).scan(text);
  return end == kNotYet ? std::string_view::npos : end;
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
  pos_ = closingQuote(text_, pos_, pos_ + 1);
  if (pos_ == std::string_view::npos) return false;
  const size_t keyEnd = pos_;
  skipSpace();
  if (!take(':')) return false;
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != '{') return false;  // not a record: json.h decides
  const size_t valueStart = pos_;
  const size_t afterValue = fast::valueEnd(text_, pos_);
  if (afterValue == std::string_view::npos || afterValue - valueStart > kLongestMember) return false;
  if (!parseMember(keyParser_, valueParser_, text_, keyStart, keyEnd, valueStart, afterValue, key, value)) return false;
  pos_ = afterValue;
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

namespace base::json::fast {

void MemberStream::append(std::string_view piece) {
  if (state_ != State::Reading) return;
  dropRead();
  text_.append(piece);
}

void MemberStream::dropRead() {
  const bool inMember = expect_ == Expect::Key || expect_ == Expect::Colon || expect_ == Expect::ValueOpen ||
                        expect_ == Expect::Value;
  const size_t keep = inMember ? keyStart_ : pos_;
  // Only when at least half the text goes, so that each byte moves a bounded number of times.
  if (keep < 4096 || keep < text_.size() / 2) return;
  text_.dropFront(keep);
  pos_ -= keep;
  if (!inMember) return;
  keyStart_ -= keep;
  keyScan_ -= keep;
  if (expect_ != Expect::Key) keyEnd_ -= keep;
  if (expect_ == Expect::Value) {
    valueStart_ -= keep;
    value_.dropped(keep);
  }
}

bool MemberStream::skipSpace() {
  while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  return pos_ < text_.size();
}

bool MemberStream::fail() {
  state_ = State::HandOver;
  text_.release();
  return false;
}

bool MemberStream::readMember(size_t valueEnd, std::string_view& key, Element& value) {
  if (!parseMember(keyParser_, valueParser_, text_, keyStart_, keyEnd_, valueStart_, valueEnd, key, value)) {
    return fail();
  }
  pos_ = valueEnd;
  expect_ = Expect::CommaOrClose;
  return true;
}

bool MemberStream::next(std::string_view& key, Element& value) {
  while (state_ == State::Reading) {
    const bool insideToken = expect_ == Expect::Key || expect_ == Expect::Value;
    if (!insideToken && !skipSpace()) return false;
    const char c = text_[pos_];
    switch (expect_) {
      case Expect::Open:
        if (c != '{') return fail();
        ++pos_;
        expect_ = Expect::FirstMember;
        break;
      case Expect::FirstMember:
        if (c == '}') {
          ++pos_;
          expect_ = Expect::Closed;
          break;
        }
        [[fallthrough]];
      case Expect::Member:
        if (c != '"') return fail();
        keyStart_ = pos_;
        keyScan_ = pos_ + 1;
        expect_ = Expect::Key;
        break;
      case Expect::Key:
        keyEnd_ = closingQuote(text_, keyStart_, keyScan_);
        if (keyEnd_ == std::string_view::npos) {
          keyScan_ = text_.size();
          return false;
        }
        pos_ = keyEnd_;
        expect_ = Expect::Colon;
        break;
      case Expect::Colon:
        if (c != ':') return fail();
        ++pos_;
        expect_ = Expect::ValueOpen;
        break;
      case Expect::ValueOpen:
        if (c != '{') return fail();  // not a record: json.h decides
        valueStart_ = pos_;
        value_ = ValueScan(pos_);
        expect_ = Expect::Value;
        break;
      case Expect::Value: {
        const size_t end = value_.scan(text_);
        if (end == ValueScan::kNotYet) return text_.size() - valueStart_ > kLongestMember ? fail() : false;
        if (end == std::string_view::npos || end - valueStart_ > kLongestMember) return fail();
        return readMember(end, key, value);
      }
      case Expect::CommaOrClose:
        if (c != ',' && c != '}') return fail();
        ++pos_;
        expect_ = c == ',' ? Expect::Member : Expect::Closed;
        break;
      case Expect::Closed:
        return fail();  // something after the object
    }
  }
  return false;
}

MemberStream::State MemberStream::finish() {
  if (state_ == State::Reading) state_ = expect_ == Expect::Closed && !skipSpace() ? State::Complete : State::HandOver;
  return state_;
}

}  // namespace base::json::fast
