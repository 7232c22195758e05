// Writing JSON as Go 1.4's encoding/json writes it: its string escapes, its
// 'g'-style floats and json.Indent's layout.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/json.h"

namespace base::json::detail {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Goes through unsigned char because plain char may be signed, and a byte such as 0xE2 would then
// never equal the constants it is compared with.
unsigned byteAt(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The escape of an ASCII byte, or empty when it is written as it is. <, >
// and & are escaped so that the text is safe inside HTML.
std::string_view asciiEscape(unsigned char c, char (&buffer)[6]) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  if (c >= 0x20 && c != '<' && c != '>' && c != '&') return {};
  buffer[0] = '\\';
  buffer[1] = 'u';
  buffer[2] = '0';
  buffer[3] = '0';
  buffer[4] = kHex[c >> 4];
  buffer[5] = kHex[c & 0xF];
  return std::string_view(buffer, 6);
}

void writeScalar(std::string& out, const Value& value) {
  switch (value.type()) {
    case Value::value_t::string: writeString(out, value.get_ref<const std::string&>()); return;
    case Value::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Value::value_t::number_integer: out += std::to_string(value.get<int64_t>()); return;
    case Value::value_t::number_unsigned: out += std::to_string(value.get<uint64_t>()); return;
    case Value::value_t::number_float: writeFloat(out, value.get<double>(), 64); return;
    default: out += "null"; return;
  }
}

// An object or array being written: its members in writing order and how
// many of them are done.
struct OpenContainer {
  // Borrowed, like the pointers in `members`: the value tree must stay alive and unchanged while
  // it is written. For an array `members` stays empty and elements are reached by index.
  const Value* container;
  std::vector<const Object::value_type*> members;
  size_t next = 0;

  OpenContainer(const Value& value, bool sorted) : container(&value) {
    if (!value.is_object()) return;
    for (const auto& member : value.get_ref<const Object&>()) members.push_back(&member);
    // The sort is stable, so members with equal keys are all kept, in their stored order.
    if (sorted) {
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
    }
  }
  size_t size() const { return container->is_object() ? members.size() : container->size(); }
};

// Written with a stack of open containers rather than by recursion, so that
// any depth the decoder produces needs no deep stack.
void writeAny(std::string& out, const Value& root, bool sorted) {
  std::vector<OpenContainer> open;
  const Value* current = &root;
  while (current != nullptr) {
    if (current->is_object() || current->is_array()) {
      out += current->is_object() ? '{' : '[';
      open.emplace_back(*current, sorted);
    } else {
      writeScalar(out, *current);
    }
    current = nullptr;
    // Finds the next value to write, closing every container that is finished on the way. For
    // {"a":[1]}, after the 1 it writes ] and then }, the stack is empty, `current` stays null and
    // both loops end.
    while (current == nullptr && !open.empty()) {
      // Taken anew on each round, since opening a container may move the vector's elements and
      // closing one destroys the top.
      OpenContainer& top = open.back();
      if (top.next == top.size()) {
        out += top.container->is_object() ? '}' : ']';
        open.pop_back();
        continue;
      }
      if (top.next > 0) out += ',';
      if (top.container->is_object()) {
        writeString(out, top.members[top.next]->first);
        out += ':';
        current = &top.members[top.next]->second;
      } else {
        current = &(*top.container)[top.next];
      }
      // Advanced before the child is written, so that the parent resumes at the following member
      // once the child is closed.
      ++top.next;
    }
  }
}

void newline(std::string& out, std::string_view prefix, std::string_view indent, int depth) {
  out += '\n';
  out += prefix;
  for (int i = 0; i < depth; ++i) out += indent;
}

}  // namespace

void writeString(std::string& out, std::string_view text) {
  out += '"';
  // Bytes from `start` up to `i` are pending: they need no change and are copied in one run when
  // an escape or the end is reached. Each escape must move `start` past the bytes it replaces, or
  // they would be written twice.
  size_t start = 0;
  size_t i = 0;
  auto flushTo = [&](size_t end) { out.append(text.substr(start, end - start)); };
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      char buffer[6];
      const std::string_view escape = asciiEscape(c, buffer);
      if (!escape.empty()) {
        flushTo(i);
        out += escape;
        start = i + 1;
      }
      ++i;
      continue;
    }
    const size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) {
      flushTo(i);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    // U+2028 and U+2029 end a line in JavaScript.
    if (length == 3 && c == 0xE2 && byteAt(text, i + 1) == 0x80 &&
        (byteAt(text, i + 2) == 0xA8 || byteAt(text, i + 2) == 0xA9)) {
      flushTo(i);
      out += byteAt(text, i + 2) == 0xA8 ? "\\u2028" : "\\u2029";
      start = i + 3;
    }
    i += length;
  }
  flushTo(text.size());
  out += '"';
}

// strconv.FormatFloat(value, 'g', -1, bits): the shortest digits that read
// back as the same value, with an exponent when it is below -4 or 6 and up.
void writeFloat(std::string& out, double value, int bits) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  // For 32 bits the value is narrowed first, so that the digits are the shortest for a float: 0.1f
  // gives 1e-01, not the longer digits of its double.
  const auto result =
      bits == 32 ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value),
                                 std::chars_format::scientific)
                 : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a '+' is stepped over.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  // The sign is taken from the text, so negative zero comes out as -0.
  if (mantissa.starts_with('-')) {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The exponent alone decides, not the number of digits: 123456 stays plain, while 1234567
  // becomes 1.234567e+06.
  if (exponent < -4 || exponent >= 6) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    // The exponent has at least two digits, as in 1e-07.
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    // 0.00012 has digits 12 and exponent -4, so three zeros go between the point and the digits.
    out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
  } else {
    const size_t integerDigits = static_cast<size_t>(exponent) + 1;
    // 1200 has digits 12 and exponent 3: four integer digits, so two zeros are added. 12.5 has
    // digits 125 and exponent 1, and the point goes after the second digit.
    if (digits.size() <= integerDigits) {
      out.append(digits).append(integerDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, integerDigits).append(".").append(digits, integerDigits);
    }
  }
}

void writeValue(std::string& out, const Value& value) { writeAny(out, value, false); }

void writeObject(std::string& out, const Object& object) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : object) {
    if (!first) out += ',';
    first = false;
    writeString(out, key);
    out += ':';
    writeAny(out, value, false);
  }
  out += '}';
}

// Sorts keys at every depth through pointers, leaving `value` itself as it was.
std::string encodeValueForDecoding(const Value& value) {
  std::string out;
  writeAny(out, value, true);
  return out;
}

// Go's json.Indent over compact text: a line break after each opening
// bracket and comma, ": " after a key, brackets of empty containers together.
std::string indentCompact(std::string_view compact, std::string_view prefix, std::string_view indent,
                          size_t limit) {
  std::string out;
  out.reserve(std::min(compact.size() * 2, limit));
  bool needIndent = false;
  bool inString = false;
  bool escaped = false;
  int depth = 0;
  for (char c : compact) {
    // Checked before each byte, so the result can pass `limit` by what one byte adds, line break
    // and indentation included. A result no longer than `limit` is complete; a longer one may be
    // cut short.
    if (out.size() > limit) break;
    if (inString) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    // The break after an opening bracket waits for the next byte, which shows whether the
    // container is empty. Whitespace between tokens would count as content, so the input must
    // really be compact.
    if (needIndent && c != '}' && c != ']') {
      needIndent = false;
      newline(out, prefix, indent, ++depth);
    }
    switch (c) {
      case '"':
        inString = true;
        out += c;
        break;
      case '{':
      case '[':
        needIndent = true;
        out += c;
        break;
      case ',':
        out += c;
        newline(out, prefix, indent, depth);
        break;
      case ':':
        out += ": ";
        break;
      case '}':
      case ']':
        if (needIndent) {
          // An empty container never raised `depth`, so it must not lower it either.
          needIndent = false;
        } else {
          newline(out, prefix, indent, --depth);
        }
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace base::json::detail

namespace base::json {

// Rebuilds each object in key order, outer ones first; the pointers kept
// for later lead into containers that are not rebuilt again.
Value SortKeys(Value value) {
  std::vector<Value*> pending{&value};
  while (!pending.empty()) {
    Value* current = pending.back();
    pending.pop_back();
    if (current->is_object()) {
      Object& object = current->get_ref<Object&>();
      std::vector<Object::value_type*> members;
      for (auto& member : object) members.push_back(&member);
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
      Object sorted;
      // Appending to the underlying vector keeps repeated keys as separate members, in the order
      // the stable sort left them.
      auto& entries = static_cast<std::vector<Object::value_type>&>(sorted);
      entries.reserve(members.size());
      for (auto* member : members) entries.emplace_back(member->first, std::move(member->second));
      // Ends the life of the old members, so the pointers in `members` must not be used from here
      // on.
      object = std::move(sorted);
    }
    if (current->is_object() || current->is_array()) {
      // Children are queued only after the rebuild, since pointers taken earlier would lead into
      // the replaced storage. The order they are taken in does not matter, as each object is
      // sorted on its own.
      for (auto& child : *current) pending.push_back(&child);
    }
  }
  return value;
}

}  // namespace base::json
