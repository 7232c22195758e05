/*
 * Expands printf-style formats over a list of FmtArg values. Sprintf copies literal text, reads
 * the flags, width and precision of each directive into a Directive and passes it with the next
 * argument to formatOne. That picks a conversion by verb and by the argument's kind, and most
 * results then go through pad. Mismatches never fail: they leave a "%!" note in the output. Sprint
 * and Sprintln skip directives and join the plain() texts, which also serve %v and the notes.
 */
#include "base/format.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/quote.h"

namespace base {
namespace {

// A width or precision of -1 means none was given, which differs from an explicit 0: "%.0s" cuts a
// text to nothing, "%s" leaves it whole.
struct Directive {
  bool minus = false;
  bool plus = false;
  bool zero = false;
  bool space = false;
  bool sharp = false;
  int width = -1;
  int precision = -1;
};

std::string pad(std::string s, const Directive& directive) {
  // Width counts characters, not bytes.
  size_t chars = 0;
  // UTF-8 continuation bytes have 10 as their top two bits; counting the other bytes counts
  // characters.
  for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
  if (directive.width < 0 || chars >= static_cast<size_t>(directive.width)) return s;
  size_t n = static_cast<size_t>(directive.width) - chars;
  // Tested before zero, so left-aligned output is filled with spaces even if both flags are set.
  if (directive.minus) return s + std::string(n, ' ');
  // Zeros go between the sign and the digits: "%04d" of -5 gives "-005", not "00-5".
  if (directive.zero && !s.empty() && (s[0] == '-' || s[0] == '+')) {
    return s.substr(0, 1) + std::string(n, '0') + s.substr(1);
  }
  return std::string(n, directive.zero ? '0' : ' ') + s;
}

// Stops at the first byte of the character after the limit, so no UTF-8 sequence is split: "héllo"
// with precision 2 keeps the three bytes of "hé".
std::string truncateChars(const std::string& s, int precision) {
  if (precision < 0) return s;
  size_t i = 0;
  int seen = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == precision) break;
      ++seen;
    }
    ++i;
  }
  return s.substr(0, i);
}

// The note is returned without padding, so a width has no effect on a mismatched verb.
std::string badVerb(char verb, const FmtArg& arg) {
  return std::string("%!") + verb + "(" + std::string(arg.typeName()) + "=" + arg.plain() + ")";
}

std::string signedDecimal(int64_t v, const Directive& directive) {
  std::string s = std::to_string(v);
  if (v >= 0 && directive.plus) s = "+" + s;
  else if (v >= 0 && directive.space) s = " " + s;
  return s;
}

std::string fixed(double v, int precision) {
  if (precision < 0) precision = 6;
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%.*f", precision, v);
  if (n < 0) return {};
  // snprintf returns the full length without the final null even when the text was cut. A length
  // equal to the buffer size therefore did not fit, and the second pass needs one byte more than
  // n.
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", precision, v);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::string hexDigits(uint64_t v, bool upper) {
  // A 64-bit value has at most 16 hexadecimal digits, so to_chars cannot run out of room.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, res.ptr);
  if (upper) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return s;
}

std::string hex(const FmtArg& arg, bool upper) {
  switch (arg.kind()) {
    case FmtArg::Kind::Int: {
      int64_t v = arg.integer();
      // Negating in unsigned arithmetic avoids overflow for the smallest int64_t, whose magnitude
      // has no signed form. For -255 the magnitude is 255 and the result "-ff".
      uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      return (v < 0 ? "-" : "") + hexDigits(mag, upper);
    }
    case FmtArg::Kind::Uint:
      return hexDigits(arg.unsignedInteger(), upper);
    default: {
      std::string out;
      for (char c : arg.text()) {
        // The cast stops bytes above 0x7F from being sign-extended. Each byte must give two
        // digits, so a newline becomes "0a".
        std::string d = hexDigits(static_cast<unsigned char>(c), upper);
        out += (d.size() < 2 ? "0" : "") + d;
      }
      return out;
    }
  }
}

std::string quoteRune(int64_t r) {
  // 'x' for a printable rune; only what the formatter needs.
  if (r >= 0x20 && r < 0x7F && r != '\'' && r != '\\') return std::string("'") + static_cast<char>(r) + "'";
  std::string q = Quote(std::string(1, static_cast<char>(r)));
  return "'" + q.substr(1, q.size() - 2) + "'";
}

std::string formatOne(char verb, const FmtArg& arg, const Directive& directive) {
  using K = FmtArg::Kind;
  const K k = arg.kind();
  // Durations count as textual because %v, %s and %q show their String() form; %d shows the
  // nanoseconds instead.
  const bool textual = k == K::Text || k == K::Error || k == K::Duration;
  switch (verb) {
    case 'v':
      if (k == K::Float && directive.precision >= 0) return pad(fixed(arg.floating(), directive.precision), directive);
      if (k == K::Int) return pad(signedDecimal(arg.integer(), directive), directive);
      // Precision shortens only textual values: "%.2v" cuts "abcd" to "ab" but leaves true whole.
      return pad(truncateChars(arg.plain(), textual ? directive.precision : -1), directive);
    case 's':
      if (!textual) return badVerb(verb, arg);
      return pad(truncateChars(arg.plain(), directive.precision), directive);
    case 'q':
      if (k == K::Int) return pad(quoteRune(arg.integer()), directive);
      if (!textual) return badVerb(verb, arg);
      return pad(Quote(arg.plain()), directive);
    case 'd':
      if (k == K::Int) return pad(signedDecimal(arg.integer(), directive), directive);
      if (k == K::Uint) return pad(std::to_string(arg.unsignedInteger()), directive);
      if (k == K::Duration) return pad(signedDecimal(arg.integer(), directive), directive);
      return badVerb(verb, arg);
    case 't':
      if (k != K::Bool) return badVerb(verb, arg);
      return pad(arg.plain(), directive);
    case 'f':
    case 'F':
      if (k != K::Float) return badVerb(verb, arg);
      return pad(fixed(arg.floating(), directive.precision), directive);
    case 'x':
    case 'X':
      if (k == K::Bool || k == K::Float) return badVerb(verb, arg);
      return pad(hex(arg, verb == 'X'), directive);
    default:
      return badVerb(verb, arg);
  }
}

// Reads a decimal number at format[i], advancing i; -1 when there is none.
int readNumber(std::string_view format, size_t& i) {
  int n = -1;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    n = (n < 0 ? 0 : n) * 10 + (format[i] - '0');
    // Capping at every step keeps the next multiplication by ten within int, while the loop still
    // consumes all the digits.
    if (n > 1000000) n = 1000000;
    ++i;
  }
  return n;
}

}  // namespace

// Names depend on the kind alone, so every signed integer type is reported as "int" and every
// unsigned one as "uint".
std::string_view FmtArg::typeName() const {
  switch (kind_) {
    case Kind::Text: return "string";
    case Kind::Int: return "int";
    case Kind::Uint: return "uint";
    case Kind::Float: return "float64";
    case Kind::Bool: return "bool";
    case Kind::Duration: return "time.Duration";
    case Kind::Error: return "*errors.errorString";
  }
  return "?";
}

std::string FmtArg::plain() const {
  switch (kind_) {
    case Kind::Text:
    case Kind::Error: return text_;
    case Kind::Int: return std::to_string(int_);
    case Kind::Uint: return std::to_string(uint_);
    case Kind::Float: return formatFloatShortest(float_);
    case Kind::Bool: return int_ ? "true" : "false";
    case Kind::Duration: return Duration(int_).String();
  }
  return {};
}

// Takes the shortest round-trip digits in scientific form and places the decimal point itself.
// 12.5 arrives as "1.25e+01": the digits are "125", the exponent is 1, so two digits stand before
// the point.
std::string formatFloatShortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci: [-]d[.ddd]e[+-]XX
  size_t e = sci.find('e');
  int exp = std::stoi(sci.substr(e + 1));
  std::string mantissa = sci.substr(0, e);
  bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  std::string out;
  // Exponent form starts below 1e-4 and at 1e21, so 1e20 is still written out as 21 digits.
  if (exp < -4 || exp >= 21) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char eb[16];
    // At least two exponent digits: 0.00001 gives "1e-05".
    std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += eb;
  } else if (exp < 0) {
    // 0.05 has exponent -2, so one zero is put between the point and the digit.
    out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else {
    size_t intLen = static_cast<size_t>(exp) + 1;
    // Zeros fill the places up to the point: 100 has the single digit "1" and exponent 2, so two
    // zeros follow.
    if (digits.size() <= intLen) {
      out = digits + std::string(intLen - digits.size(), '0');
    } else {
      out = digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
  }
  return negative ? "-" + out : out;
}

std::string Sprintf(std::string_view format, std::span<const FmtArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  auto next = args.begin();
  size_t i = 0;
  while (i < format.size()) {
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    Directive directive;
    // Flags may come in any order. A zero here is a flag, so "%05d" has width 5, and a zero after
    // a minus is ignored.
    for (; i < format.size(); ++i) {
      char c = format[i];
      if (c == '-') directive.minus = true;
      else if (c == '+') directive.plus = true;
      else if (c == '0') directive.zero = !directive.minus;
      else if (c == ' ') directive.space = true;
      else if (c == '#') directive.sharp = true;
      else break;
    }
    directive.width = readNumber(format, i);
    if (i < format.size() && format[i] == '.') {
      ++i;
      directive.precision = readNumber(format, i);
      // A point without digits means precision 0, not the default.
      if (directive.precision < 0) directive.precision = 0;
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    char verb = format[i++];
    // "%%" is handled before the arguments are looked at, so it uses none up.
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next == args.end()) {
      // Scanning goes on, so later text and directives still appear.
      out += std::string("%!") + verb + "(MISSING)";
      continue;
    }
    // The argument is used up even when the verb does not suit it, which keeps later directives
    // matched to their own values.
    out += formatOne(verb, *next++, directive);
  }
  if (next != args.end()) {
    out += "%!(EXTRA ";
    for (auto a = next; a != args.end(); ++a) {
      if (a != next) out += ", ";
      out += std::string(a->typeName()) + "=" + a->plain();
    }
    out += ")";
  }
  return out;
}

std::string Sprint(std::span<const FmtArg> args) {
  std::string out;
  const FmtArg* prev = nullptr;
  for (const FmtArg& a : args) {
    bool isText = a.kind() == FmtArg::Kind::Text;
    // Only Kind::Text suppresses the space; errors and durations are separated like numbers.
    if (prev && !isText && prev->kind() != FmtArg::Kind::Text) out += ' ';
    out += a.plain();
    prev = &a;
  }
  return out;
}

std::string Sprintln(std::span<const FmtArg> args) {
  std::string out;
  bool first = true;
  for (const FmtArg& a : args) {
    if (!first) out += ' ';
    out += a.plain();
    first = false;
  }
  return out + "\n";
}

}  // namespace base
