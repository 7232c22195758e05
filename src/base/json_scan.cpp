// The syntax check run over the whole text before anything is decoded. It
// is Go's scanner state machine, state for state, so that every error names
// the same character and context as Go does.

#include <vector>

#include "base/json.h"

namespace base::json {
namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as plain, so invalid UTF-8 is no syntax error here.
bool isPlainStringByte(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }
bool isHex(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A byte as Go's scanner shows it: the byte read as a code point (0xEF is
// 'ï') and escaped the way strconv.Quote escapes it.
std::string quoteChar(unsigned char c) {
  // The result stands in single quotes, so it is ' that needs the backslash and not ".
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string inner;
  switch (c) {
    case '\\': inner = "\\\\"; break;
    case '\a': inner = "\\a"; break;
    case '\b': inner = "\\b"; break;
    case '\f': inner = "\\f"; break;
    case '\n': inner = "\\n"; break;
    case '\r': inner = "\\r"; break;
    case '\t': inner = "\\t"; break;
    case '\v': inner = "\\v"; break;
    default:
      if (c < 0x20) {
        inner = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      } else if (c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xAD) {
        inner = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      } else if (c < 0x80) {
        inner = std::string(1, static_cast<char>(c));
      } else {
        // From 0xA1 up the code point takes two bytes of UTF-8. For 0xFF they are 0xC0 | 3 = 0xC3
        // and 0x80 | 0x3F = 0xBF.
        inner = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      }
  }
  return "'" + inner + "'";
}

// A state machine fed one byte at a time. step_ points to the method that judges the next byte; it
// sets the following step, or leaves it, and returns true, or fills err_ and returns false. stack_
// holds the open containers. Nothing resets these fields, so one object checks one text.
class Scanner {
 public:
  Status check(std::string_view text) {
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
      // The bytes inside a string change no state: skip them in one run.
      if (step_ == &Scanner::inString) {
        while (i < size && isPlainStringByte(static_cast<unsigned char>(text[i]))) ++i;
        // The text ended inside a string. The space tried below is an ordinary string byte and
        // closes nothing, so the result is the unexpected end.
        if (i == size) break;
      }
      if (!(this->*step_)(static_cast<unsigned char>(text[i]))) return fail(err_);
    }
    // Already set if a bracket closed the outermost container. A top-level string, number or
    // literal is only known to be over at the byte after it.
    if (endTop_) return ok();
    // A space ends a number or literal still open at the end of the input.
    if ((this->*step_)(' ') && endTop_) return ok();
    // Some steps refuse the space with a text of their own, as after "1.", and that text is kept.
    // After "[" the space is accepted, err_ stays empty and this text is used.
    if (err_.empty()) err_ = "unexpected end of JSON input";
    return fail(err_);
  }

 private:
  // What the innermost container is reading. An object changes from ObjectKey to ObjectValue at
  // the colon and back at the comma.
  enum class Parse { ObjectKey, ObjectValue, ArrayValue };
  using Step = bool (Scanner::*)(unsigned char);

  bool error(unsigned char c, std::string_view context) {
    err_ = "invalid character " + quoteChar(c) + " " + std::string(context);
    return false;
  }

  bool push(unsigned char c, Parse parse, Step next) {
    stack_.push_back(parse);
    // Tested after the push, so kMaxDepth levels pass and the next bracket fails.
    if (stack_.size() > kMaxDepth) return error(c, "exceeded max depth");
    step_ = next;
    return true;
  }

  bool pop() {
    stack_.pop_back();
    if (stack_.empty()) {
      step_ = &Scanner::endTop;
      // The closing bracket itself completes the text, without waiting for another byte.
      endTop_ = true;
    } else {
      step_ = &Scanner::endValue;
    }
    return true;
  }

  bool go(Step next) {
    step_ = next;
    return true;
  }

  // The step right after '['. Only here may ']' come in place of a value; after a comma beginValue
  // refuses it, so [1,] is an error.
  bool beginValueOrEmpty(unsigned char c) {
    if (isSpace(c)) return true;
    if (c == ']') return endValue(c);
    return beginValue(c);
  }

  bool beginValue(unsigned char c) {
    if (isSpace(c)) return true;
    switch (c) {
      case '{': return push(c, Parse::ObjectKey, &Scanner::beginStringOrEmpty);
      case '[': return push(c, Parse::ArrayValue, &Scanner::beginValueOrEmpty);
      case '"': return go(&Scanner::inString);
      case '-': return go(&Scanner::neg);
      case '0': return go(&Scanner::zero);
      case 't': return go(&Scanner::t);
      case 'f': return go(&Scanner::f);
      case 'n': return go(&Scanner::n);
      default: break;
    }
    if (c >= '1' && c <= '9') return go(&Scanner::one);
    return error(c, "looking for beginning of value");
  }

  bool beginStringOrEmpty(unsigned char c) {
    if (isSpace(c)) return true;
    if (c == '}') {
      // endValue takes '}' only in ObjectValue, so an empty object is moved there first.
      stack_.back() = Parse::ObjectValue;
      return endValue(c);
    }
    return beginString(c);
  }

  bool beginString(unsigned char c) {
    if (isSpace(c)) return true;
    if (c == '"') return go(&Scanner::inString);
    return error(c, "looking for beginning of object key string");
  }

  bool endValue(unsigned char c) {
    // No container is open, so the value just ended was the whole text and c already lies behind
    // it.
    if (stack_.empty()) {
      step_ = &Scanner::endTop;
      endTop_ = true;
      return endTop(c);
    }
    // The step must be set even for a space, because the number steps call this method directly.
    // Otherwise "[1 2]" would stay in the step for digits and accept the 2 as part of the number.
    if (isSpace(c)) return go(&Scanner::endValue);
    switch (stack_.back()) {
      case Parse::ObjectKey:
        if (c == ':') {
          stack_.back() = Parse::ObjectValue;
          return go(&Scanner::beginValue);
        }
        return error(c, "after object key");
      case Parse::ObjectValue:
        if (c == ',') {
          stack_.back() = Parse::ObjectKey;
          return go(&Scanner::beginString);
        }
        if (c == '}') return pop();
        return error(c, "after object key:value pair");
      case Parse::ArrayValue:
        if (c == ',') return go(&Scanner::beginValue);
        if (c == ']') return pop();
        return error(c, "after array element");
    }
    return error(c, "");
  }

  bool endTop(unsigned char c) {
    if (!isSpace(c)) return error(c, "after top-level value");
    return true;
  }

  bool inString(unsigned char c) {
    if (c == '"') return go(&Scanner::endValue);
    if (c == '\\') return go(&Scanner::inStringEsc);
    if (c < 0x20) return error(c, "in string literal");
    return true;
  }

  bool inStringEsc(unsigned char c) {
    switch (c) {
      case 'b': case 'f': case 'n': case 'r': case 't': case '\\': case '/': case '"':
        return go(&Scanner::inString);
      case 'u': return go(&Scanner::escU1);
      default: return error(c, "in string escape code");
    }
  }

  // The steps count the digits: escU1 takes the first, escU1234 the fourth and returns to the
  // string.
  bool escHex(unsigned char c, Step next) {
    if (isHex(c)) return go(next);
    return error(c, "in \\u hexadecimal character escape");
  }
  bool escU1(unsigned char c) { return escHex(c, &Scanner::escU12); }
  bool escU12(unsigned char c) { return escHex(c, &Scanner::escU123); }
  bool escU123(unsigned char c) { return escHex(c, &Scanner::escU1234); }
  bool escU1234(unsigned char c) { return escHex(c, &Scanner::inString); }

  bool neg(unsigned char c) {
    if (c == '0') return go(&Scanner::zero);
    if (c >= '1' && c <= '9') return go(&Scanner::one);
    return error(c, "in numeric literal");
  }

  // More digits change nothing; any other byte is judged as it is after a leading zero.
  bool one(unsigned char c) {
    if (isDigit(c)) return true;
    return zero(c);
  }

  // A digit is not accepted here. In "01" the number ends at 0, and the 1 is reported as following
  // the top-level value.
  bool zero(unsigned char c) {
    if (c == '.') return go(&Scanner::dot);
    if (c == 'e' || c == 'E') return go(&Scanner::exponent);
    return endValue(c);
  }

  bool dot(unsigned char c) {
    if (isDigit(c)) return go(&Scanner::dot0);
    return error(c, "after decimal point in numeric literal");
  }

  bool dot0(unsigned char c) {
    if (isDigit(c)) return true;
    if (c == 'e' || c == 'E') return go(&Scanner::exponent);
    return endValue(c);
  }

  bool exponent(unsigned char c) {
    if (c == '+' || c == '-') return go(&Scanner::exponentSign);
    // The sign is optional, so without one this same byte must be the first digit.
    return exponentSign(c);
  }

  bool exponentSign(unsigned char c) {
    if (isDigit(c)) return go(&Scanner::exponentDigits);
    return error(c, "in exponent of numeric literal");
  }

  bool exponentDigits(unsigned char c) {
    if (isDigit(c)) return true;
    return endValue(c);
  }

  // The first letter was taken by beginValue, so the step t waits for 'r'. The last letter of each
  // word leads to endValue.
  bool literal(unsigned char c, char want, std::string_view word, Step next) {
    if (c == want) return go(next);
    return error(c, "in literal " + std::string(word) + " (expecting '" + want + "')");
  }
  bool t(unsigned char c) { return literal(c, 'r', "true", &Scanner::tr); }
  bool tr(unsigned char c) { return literal(c, 'u', "true", &Scanner::tru); }
  bool tru(unsigned char c) { return literal(c, 'e', "true", &Scanner::endValue); }
  bool f(unsigned char c) { return literal(c, 'a', "false", &Scanner::fa); }
  bool fa(unsigned char c) { return literal(c, 'l', "false", &Scanner::fal); }
  bool fal(unsigned char c) { return literal(c, 's', "false", &Scanner::fals); }
  bool fals(unsigned char c) { return literal(c, 'e', "false", &Scanner::endValue); }
  bool n(unsigned char c) { return literal(c, 'u', "null", &Scanner::nu); }
  bool nu(unsigned char c) { return literal(c, 'l', "null", &Scanner::nul); }
  bool nul(unsigned char c) { return literal(c, 'l', "null", &Scanner::endValue); }

  Step step_ = &Scanner::beginValue;
  std::vector<Parse> stack_;
  bool endTop_ = false;
  std::string err_;
};

}  // namespace

Status CheckValid(std::string_view text) { return Scanner().check(text); }

}  // namespace base::json
