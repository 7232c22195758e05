// The decoding pass over text that has passed the syntax check: tokens,
// strings unescaped as Go does, numbers read with strconv's rules, and the
// key folding of Go's field lookup.

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "base/utf8.h"

namespace base::json::detail {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

unsigned byteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The code unit of a \uXXXX escape at the start of s, or -1.
int32_t escapedUnit(std::string_view s) {
  if (s.size() < 6 || s[0] != '\\' || s[1] != 'u') return -1;
  uint32_t unit = 0;
  auto [end, ec] = std::from_chars(s.data() + 2, s.data() + 6, unit, 16);
  if (ec != std::errc() || end != s.data() + 6) return -1;
  return static_cast<int32_t>(unit);
}

bool isSurrogate(int32_t u) { return u >= 0xD800 && u < 0xE000; }

// The body of a string token with Go's unquoting: escapes resolved, a
// surrogate escape that is not the first half of a pair and every byte
// outside a well-formed UTF-8 sequence replaced by U+FFFD.
std::string unquote(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '\\') {
      const char escape = body[i + 1];
      if (escape != 'u') {
        switch (escape) {
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          default: out += escape; break;  // " \ /
        }
        i += 2;
        continue;
      }
      int32_t unit = escapedUnit(body.substr(i));
      i += 6;
      if (isSurrogate(unit)) {
        const int32_t second = escapedUnit(body.substr(i));
        if (unit < 0xDC00 && second >= 0xDC00 && second < 0xE000) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
          i += 6;
        } else {
          unit = 0xFFFD;
        }
      }
      utf8::appendRune(out, static_cast<char32_t>(unit));
      continue;
    }
    if (byteAt(body, i) < 0x80) {
      out += c;
      ++i;
      continue;
    }
    const size_t length = utf8SequenceLength(body.substr(i));
    if (length == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(body.substr(i, length));
      i += length;
    }
  }
  return out;
}

// Decimal exponent of the leading digit of a number text whose value lies
// outside the double range: positive for an overflow, negative for an
// underflow.
int64_t magnitude(std::string_view text) {
  size_t i = text.starts_with('-') ? 1 : 0;
  int64_t integerDigits = 0;
  int64_t leadingFractionZeros = 0;
  bool seenNonZero = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (text[i] != '0') seenNonZero = true;
    if (seenNonZero) ++integerDigits;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (text[i] != '0') seenNonZero = true;
      if (!seenNonZero) ++leadingFractionZeros;
    }
  }
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return integerDigits > 0 ? integerDigits - 1 + exponent : exponent - leadingFractionZeros - 1;
}

template <class F>
std::optional<double> parseFloating(std::string_view text) {
  F value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size()) return static_cast<double>(value);
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Go's strconv refuses an overflow but rounds an underflow to zero.
  if (magnitude(text) > 0) return std::nullopt;
  return text.starts_with('-') ? -0.0 : 0.0;
}

}  // namespace

// Length of the well-formed UTF-8 sequence at the start of s (no overlong
// forms, surrogates or code points above U+10FFFF), or 0.
size_t utf8SequenceLength(std::string_view s) {
  const unsigned c0 = byteAt(s, 0);
  size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    length = 2;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    length = 3;
    if (c0 == 0xE0) low = 0xA0;
    if (c0 == 0xED) high = 0x9F;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    length = 4;
    if (c0 == 0xF0) low = 0x90;
    if (c0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  const unsigned c1 = byteAt(s, 1);
  if (c1 < low || c1 > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byteAt(s, i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::optional<uint64_t> parseUint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> parseInt(std::string_view text) {
  const bool negative = text.starts_with('-');
  const auto magnitudeValue = parseUint(negative ? text.substr(1) : text);
  if (!magnitudeValue) return std::nullopt;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative) {
    if (*magnitudeValue > kLimit) return std::nullopt;
    return static_cast<int64_t>(0 - *magnitudeValue);
  }
  if (*magnitudeValue >= kLimit) return std::nullopt;
  return static_cast<int64_t>(*magnitudeValue);
}

std::optional<double> parseFloat(std::string_view text, int bits) {
  return bits == 32 ? parseFloating<float>(text) : parseFloating<double>(text);
}

// Strings are the bulk of most texts: their ends are found with memchr
// rather than byte by byte. The next quote is looked for again only when an
// escape took it, so that a string of escapes is read once, not once per
// escape.
size_t stringEnd(std::string_view text, size_t pos) {
  ++pos;
  size_t quote = text.find('"', pos);
  for (;;) {
    const void* escape = std::memchr(text.data() + pos, '\\', quote - pos);
    if (escape == nullptr) return quote + 1;
    pos = static_cast<size_t>(static_cast<const char*>(escape) - text.data()) + 2;
    if (pos > quote) quote = text.find('"', pos);
  }
}

// Go folds an ASCII name letter by letter; where the name has k or s the key
// may also use U+212A KELVIN SIGN or U+017F LATIN SMALL LETTER LONG S. Go
// compares names holding non-ASCII characters with full Unicode folding;
// here those match only by ASCII folding, since no field name needs more.
bool keyFolds(std::string_view name, std::string_view key) {
  size_t k = 0;
  for (char nameChar : name) {
    if (k >= key.size()) return false;
    const unsigned n = static_cast<unsigned char>(nameChar);
    const unsigned c = byteAt(key, k);
    if (c < 0x80) {
      if (n != c) {
        const unsigned upper = n & 0xDF;
        if (upper < 'A' || upper > 'Z' || upper != (c & 0xDF)) return false;
      }
      ++k;
      continue;
    }
    const std::string_view rest = key.substr(k);
    if ((n == 'k' || n == 'K') && rest.starts_with("\xE2\x84\xAA")) {
      k += 3;
    } else if ((n == 's' || n == 'S') && rest.starts_with("\xC5\xBF")) {
      k += 2;
    } else {
      return false;
    }
  }
  return k == key.size();
}

void Reader::skipSpace() {
  while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

Reader::Token Reader::peek() {
  skipSpace();
  switch (text_[pos_]) {
    case '{': return Token::Object;
    case '[': return Token::Array;
    case '"': return Token::String;
    case 't': return Token::True;
    case 'f': return Token::False;
    case 'n': return Token::Null;
    default: return Token::Number;
  }
}

void Reader::skipString() {
  pos_ = stringEnd(text_, pos_);
}

void Reader::skipValue() {
  int depth = 0;
  do {
    skipSpace();
    switch (text_[pos_]) {
      case '"': skipString(); break;
      case '{':
      case '[': ++depth; ++pos_; break;
      case '}':
      case ']': --depth; ++pos_; break;
      case ',':
      case ':': ++pos_; break;
      default:
        while (pos_ < text_.size() && !isSpace(text_[pos_]) &&
               std::string_view(",:]}").find(text_[pos_]) == std::string_view::npos) {
          ++pos_;
        }
    }
  } while (depth > 0);
}

std::string Reader::readString() {
  skipSpace();
  const size_t start = pos_;
  skipString();
  const std::string_view body = text_.substr(start + 1, pos_ - start - 2);
  if (body.find('\\') == std::string_view::npos) {
    bool plain = true;
    for (size_t i = 0; i < body.size() && plain; ++i) plain = byteAt(body, i) < 0x80;
    if (plain) return std::string(body);
  }
  return unquote(body);
}

std::string_view Reader::readNumber() {
  skipSpace();
  const size_t start = pos_;
  while (pos_ < text_.size() &&
         std::string_view("+-.0123456789eE").find(text_[pos_]) != std::string_view::npos) {
    ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

bool Reader::readBool() {
  skipSpace();
  const bool value = text_[pos_] == 't';
  pos_ += value ? 4 : 5;
  return value;
}

void Reader::readNull() {
  skipSpace();
  pos_ += 4;
}

void Reader::beginObject() {
  skipSpace();
  ++pos_;
}

bool Reader::nextMember(std::string& key) {
  skipSpace();
  if (text_[pos_] == ',') {
    ++pos_;
    skipSpace();
  }
  if (text_[pos_] == '}') {
    ++pos_;
    return false;
  }
  key = readString();
  skipSpace();
  ++pos_;  // the colon
  return true;
}

void Reader::beginArray() { beginObject(); }

bool Reader::nextElement() {
  skipSpace();
  if (text_[pos_] == ',') {
    ++pos_;
    skipSpace();
  }
  if (text_[pos_] == ']') {
    ++pos_;
    return false;
  }
  return true;
}

void Reader::readInto(Value& out) {
  if (peek() != Token::Number) {
    out = readValue();
    return;
  }
  const std::string_view text = readNumber();
  if (auto number = parseFloat(text, 64)) {
    out = *number;
  } else {
    saveError("number " + std::string(text), "float64");
  }
}

Value Reader::readScalar() {
  switch (peek()) {
    case Token::String: return Value(readString());
    case Token::True:
    case Token::False: return Value(readBool());
    case Token::Number: {
      const std::string_view text = readNumber();
      if (auto number = parseFloat(text, 64)) return Value(*number);
      saveError("number " + std::string(text), "float64");
      return Value();
    }
    default: readNull(); return Value();
  }
}

namespace {

// An object or array whose members are still being read. Members are kept
// in plain vectors and moved into the Value when it closes: growing an
// ordered object would copy its earlier members, deep ones included.
struct OpenContainer {
  bool isObject;
  std::string key;
  std::vector<std::pair<std::string, Value>> members;
  std::vector<Value> elements;

  void add(Value value) {
    if (isObject) {
      members.emplace_back(std::move(key), std::move(value));
    } else {
      elements.push_back(std::move(value));
    }
  }

  // A repeated key keeps its first place and takes the last value, as a
  // Go map does.
  Value close() {
    if (!isObject) {
      Value array = Value::array();
      array.get_ref<Value::array_t&>() = std::move(elements);
      return array;
    }
    std::unordered_map<std::string_view, size_t> firstIndex;
    std::vector<size_t> kept;
    for (size_t i = 0; i < members.size(); ++i) {
      auto [it, added] = firstIndex.emplace(members[i].first, i);
      if (added) {
        kept.push_back(i);
      } else {
        members[it->second].second = std::move(members[i].second);
      }
    }
    Value object = Value::object();
    auto& entries = static_cast<std::vector<Object::value_type>&>(object.get_ref<Object&>());
    entries.reserve(kept.size());
    for (size_t i : kept) entries.emplace_back(std::move(members[i].first), std::move(members[i].second));
    return object;
  }
};

}  // namespace

// Read with a stack of open containers rather than by recursion, so that
// the deepest nesting the syntax check lets through needs no deep stack.
Value Reader::readValue() {
  std::vector<OpenContainer> open;
  for (;;) {
    const Token token = peek();
    Value done;
    if (token == Token::Object || token == Token::Array) {
      beginObject();  // consumes the bracket of either kind
      open.push_back(OpenContainer{token == Token::Object, {}, {}, {}});
    } else {
      done = readScalar();
      if (open.empty()) return done;
      open.back().add(std::move(done));
    }
    for (;;) {
      OpenContainer& top = open.back();
      if (top.isObject ? nextMember(top.key) : nextElement()) break;
      done = top.close();
      open.pop_back();
      if (open.empty()) return done;
      open.back().add(std::move(done));
    }
  }
}

// Members join the ones already there; a key already present takes the new
// value in its old place.
void Reader::readObjectInto(Object& out) {
  Value read = readValue();
  Object& members = read.get_ref<Object&>();
  if (out.empty()) {
    out = std::move(members);
    return;
  }
  auto& entries = static_cast<std::vector<Object::value_type>&>(out);
  entries.reserve(out.size() + members.size());
  for (auto& [key, value] : members) {
    auto found = out.find(key);
    if (found != out.end()) {
      found->second = std::move(value);
    } else {
      entries.emplace_back(key, std::move(value));
    }
  }
}

void Reader::saveError(std::string_view kind, std::string_view goType) {
  if (saved_) return;
  saved_ = "json: cannot unmarshal " + std::string(kind) + " into Go value of type " +
           std::string(goType);
}

void Reader::abort(std::string_view kind, std::string_view goType) {
  throw Abort{"json: cannot unmarshal " + std::string(kind) + " into Go value of type " +
              std::string(goType)};
}

Status Reader::result() const {
  if (saved_) return fail(*saved_);
  return ok();
}

}  // namespace base::json::detail
