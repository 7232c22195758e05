// Member-by-member reading of a large object, the test that lets a member
// skip the detour through a generic value, and a part of that detour.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/json.h"

namespace base::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNumberByte(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

bool isPlainKey(std::string_view key) {
  return std::all_of(key.begin(), key.end(),
                      [](char c) { return c != '\\' && static_cast<unsigned char>(c) < 0x80; });
}

// At most 15 digits stay exact in a float64 and come back the same.
bool isPlainInteger(std::string_view number) {
  if (number.starts_with('-')) number.remove_prefix(1);
  return !number.empty() && number.size() <= 15 && std::all_of(number.begin(), number.end(), isDigit);
}

struct OpenContainer {
  bool isObject;
  bool expectKey;
  // Where this object's keys start in the shared list of keys.
  size_t firstKey;
};

unsigned char lowered(char c) {
  return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

bool lessFolded(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lowered(x) < lowered(y); });
}

bool sameFolded(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lowered(x) == lowered(y); });
}

// Whether two keys of an object could reach one field: a key repeated, or
// the same but for letter case, which Go's decoder matches alike. Sorts the
// range, which belongs to an object being closed.
bool hasRepeatedKey(std::vector<std::string_view>::iterator first, std::vector<std::string_view>::iterator last) {
  std::sort(first, last, lessFolded);
  return std::adjacent_find(first, last, sameFolded) != last;
}

}  // namespace

Status ForEachMember(std::string_view text, const MemberVisitor& visit) {
  if (auto valid = CheckValid(text); !valid) return valid;
  detail::Reader in(text);
  if (in.peek() != detail::Reader::Token::Object) {
    Object ignored;
    return DecodeChecked(text, ignored);
  }
  try {
    in.beginObject();
    std::string key;
    while (in.nextMember(key)) {
      in.peek();
      const size_t start = in.position();
      in.skipValue();
      if (auto visited = visit(std::move(key), text.substr(start, in.position() - start)); !visited) {
        return visited;
      }
    }
  } catch (const std::exception& e) {
    return fail(std::string("json: ") + e.what());
  }
  return ok();
}

bool SurvivesValueTrip(std::string_view text) {
  std::vector<OpenContainer> open;
  std::vector<std::string_view> keys;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '{' || c == '[') {
      open.push_back({c == '{', c == '{', keys.size()});
      ++pos;
    } else if (c == '}' || c == ']') {
      const auto first = keys.begin() + static_cast<std::ptrdiff_t>(open.back().firstKey);
      if (hasRepeatedKey(first, keys.end())) return false;
      keys.erase(first, keys.end());
      open.pop_back();
      ++pos;
    } else if (c == '"') {
      const size_t end = detail::stringEnd(text, pos);
      if (!open.empty() && open.back().isObject && open.back().expectKey) {
        const std::string_view key = text.substr(pos + 1, end - pos - 2);
        if (!isPlainKey(key)) return false;
        keys.push_back(key);
        open.back().expectKey = false;
      }
      pos = end;
    } else if (c == ',') {
      if (open.back().isObject) open.back().expectKey = true;
      ++pos;
    } else if (c == '-' || isDigit(c)) {
      const size_t start = pos;
      while (pos < text.size() && isNumberByte(text[pos])) ++pos;
      if (!isPlainInteger(text.substr(start, pos - start))) return false;
    } else {
      ++pos;  // spaces, colons and the letters of true, false and null
    }
  }
  return true;
}

void KeepIntegers(Value& root) {
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53
  std::vector<Value*> pending{&root};
  while (!pending.empty()) {
    Value* value = pending.back();
    pending.pop_back();
    if (value->is_structured()) {
      for (auto& child : *value) pending.push_back(&child);
    } else if (value->is_number_float()) {
      const double number = value->get<double>();
      if (std::trunc(number) == number && std::fabs(number) <= kExactLimit) {
        *value = static_cast<int64_t>(number);
      }
    }
  }
}

}  // namespace base::json
