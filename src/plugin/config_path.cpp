/*
 * Turns a path text into a list of elements and walks a JSON value with it, to copy a value out or
 * to write one in. parsePath cuts the text and parsePart appends zero, one or two elements for
 * each piece. doGet and doSet then look at the current value's type and hand over to the map or
 * list helpers, which use up the front element and call back with the rest. A name met at a list
 * stays in front and is applied to the list's elements. Errors travel back unchanged through every
 * level.
 */
#include "plugin/config_path.h"

#include <charconv>
#include <limits>
#include <optional>

namespace plugin::configpath {
namespace {

// A decimal integer with an optional sign, as strconv.Atoi reads it.
std::optional<int64_t> parseIndex(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // At least one digit must follow the sign, and nothing but digits: "", "-", "+-1" and "1a" are
  // no index.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // Unsigned, because the magnitude of the smallest int64_t, 9223372036854775808, does not fit in
  // the signed type. from_chars reports anything beyond 64 bits as an error.
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    // The smallest value is returned directly, as its magnitude cannot be converted to int64_t and
    // then negated.
    return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min()
                                 : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

// White space in the path syntax: \t \n \f \r and space.
bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Both fields are views into the path text and must not outlive it.
struct PartSyntax {
  std::string_view name;
  std::optional<std::string_view> bracketed;  // the text between [ and ]
};

// A name that starts with no digit, white space or "[" and holds no white
// space or "[", then an optional bracketed text of at least one character
// and no line break. Read by hand: a regular expression recurses once per
// character and overflows the stack on a long part.
std::optional<PartSyntax> splitPart(std::string_view part) {
  // For "list[1]" the scan stops at 4: the name is "list", the rest "[1]" and the inner text "1".
  size_t nameEnd = 0;
  while (nameEnd < part.size() && part[nameEnd] != '[' && !isBlank(part[nameEnd])) ++nameEnd;
  const std::string_view name = part.substr(0, nameEnd);
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') return std::nullopt;
  const std::string_view rest = part.substr(nameEnd);
  if (rest.empty()) return PartSyntax{name, std::nullopt};
  // Three characters are the least for a non-empty bracket, so "[]" fails. A blank after the name
  // also ends up here, as the rest then does not start with "[". "a[1][2]" passes with the inner
  // text "1][2", which parsePart refuses.
  if (rest.size() < 3 || rest.front() != '[' || rest.back() != ']') return std::nullopt;
  const std::string_view inner = rest.substr(1, rest.size() - 2);
  if (inner.find_first_of("\n\r") != std::string_view::npos) return std::nullopt;
  return PartSyntax{name, inner};
}

// Whole numbers are tried first, so "1" becomes an index and never a name. "list[1]" appends a
// name and an index, "[1]" only the index. An empty part appends nothing, so "a..b" reads like
// "a.b".
base::Status parsePart(std::string_view part, PathElements& elements) {
  if (auto index = parseIndex(part)) {
    elements.emplace_back(*index);
    return base::ok();
  }
  // Adds no element: "list.*.name" walks like "list.name", where the name reaches the elements by
  // itself.
  if (part == "*") return base::ok();
  const auto syntax = splitPart(part);
  if (!syntax) return std::unexpected(InvalidPathErr);
  if (!syntax->name.empty()) elements.emplace_back(std::string(syntax->name));
  if (!syntax->bracketed) return base::ok();
  if (auto index = parseIndex(*syntax->bracketed)) {
    elements.emplace_back(*index);
  } else if (*syntax->bracketed == "*") {
    elements.emplace_back(std::make_shared<const SelectAll>());
  } else {
    return std::unexpected(InvalidPathErr);
  }
  return base::ok();
}

// Binary and discarded values are refused. Only the value at the end of the path is asked, not
// what it contains.
bool isReadable(const ConfigValue& value) {
  switch (value.type()) {
    case ConfigValue::value_t::null:
    case ConfigValue::value_t::boolean:
    case ConfigValue::value_t::number_float:
    case ConfigValue::value_t::number_integer:
    case ConfigValue::value_t::number_unsigned:
    case ConfigValue::value_t::string:
    case ConfigValue::value_t::array:
    case ConfigValue::value_t::object:
      return true;
    default:
      return false;
  }
}

// The list position of an index, or nullopt when it lies outside the list.
std::optional<size_t> position(const ConfigValue& list, int64_t index) {
  // Negative indexes do not count from the end; a list of three takes 0 to 2.
  if (index < 0 || static_cast<uint64_t>(index) >= list.size()) return std::nullopt;
  return static_cast<size_t>(index);
}

base::Result<ConfigValue> getFromMap(const ConfigValue& map, std::span<const PathElement> elements) {
  const auto* name = std::get_if<std::string>(&elements.front());
  // An index does not match a map, so a key made of digits alone cannot be reached by a path.
  if (name == nullptr) return std::unexpected(PathTypeNotMatchedErr);
  auto found = map.find(*name);
  if (found == map.end()) return std::unexpected(PathNotFoundErr);
  return doGet(*found, elements.subspan(1));
}

// The elements arrive with the name still in front, for each member to resolve. Null results are
// left out, so [{"a":1},{"a":null},{"a":3}] read with "a" gives [1,3] and positions may shift. One
// member without the name fails the whole read; an empty list gives an empty list.
base::Result<ConfigValue> getFromEach(const ConfigValue& list, std::span<const PathElement> elements) {
  ConfigValue results = ConfigValue::array();
  for (const auto& element : list) {
    auto result = doGet(element, elements);
    if (!result) return result;
    if (!result->is_null()) results.push_back(std::move(*result));
  }
  return results;
}

base::Result<ConfigValue> getFromList(const ConfigValue& list, std::span<const PathElement> elements) {
  const PathElement& first = elements.front();
  if (std::holds_alternative<std::string>(first)) return getFromEach(list, elements);
  if (const auto* index = std::get_if<int64_t>(&first)) {
    auto at = position(list, *index);
    if (!at) return std::unexpected(PathNotFoundErr);
    return doGet(list[*at], elements.subspan(1));
  }
  // The name and the index are ruled out above, so this get cannot throw.
  const auto& expression = std::get<std::shared_ptr<const Expression>>(first);
  return doGet(expression->Evaluate(list), elements.subspan(1));
}

base::Status setInMap(ConfigValue& map, std::span<const PathElement> elements,
                      const ConfigValue& newValue) {
  const auto* name = std::get_if<std::string>(&elements.front());
  if (name == nullptr) return std::unexpected(PathTypeNotMatchedErr);
  if (elements.size() == 1) {
    // The only place where a key can be created; on the way there, find() makes a missing key an
    // error.
    map[*name] = copyValue<ConfigValue>(newValue);
    return base::ok();
  }
  auto found = map.find(*name);
  if (found == map.end()) return std::unexpected(PathNotFoundErr);
  return doSet(*found, elements.subspan(1), newValue);
}

base::Status setInEach(ConfigValue& list, std::span<const PathElement> elements,
                       const ConfigValue& newValue) {
  // An empty list succeeds with nothing changed.
  for (auto& element : list) SORVANE_TRY(doSet(element, elements, newValue));
  return base::ok();
}

base::Status setThroughExpression(ConfigValue& list, const Expression& expression,
                                  std::span<const PathElement> rest, const ConfigValue& newValue) {
  // This must stay a reference: the writes below go through it into the caller's value.
  ConfigValue& evaluated = expression.Evaluate(list);
  if (evaluated.is_null()) return base::ok();
  if (!evaluated.is_array()) return std::unexpected(PathTypeNotMatchedErr);
  return setInEach(evaluated, rest, newValue);
}

base::Status setInList(ConfigValue& list, std::span<const PathElement> elements,
                       const ConfigValue& newValue) {
  const PathElement& first = elements.front();
  if (const auto* index = std::get_if<int64_t>(&first)) {
    auto at = position(list, *index);
    if (!at) return std::unexpected(PathNotFoundErr);
    if (elements.size() == 1) {
      list[*at] = copyValue<ConfigValue>(newValue);
      return base::ok();
    }
    return doSet(list[*at], elements.subspan(1), newValue);
  }
  // A write cannot end at a list with a name or an expression: setting "list.field" fails here,
  // while "list[*].field" goes on and sets the field in each element.
  if (elements.size() == 1) return std::unexpected(PathTypeNotMatchedErr);
  if (std::holds_alternative<std::string>(first)) return setInEach(list, elements, newValue);
  const auto& expression = std::get<std::shared_ptr<const Expression>>(first);
  return setThroughExpression(list, *expression, elements.subspan(1), newValue);
}

}  // namespace

base::Result<PathElements> parsePath(std::string_view path, std::string_view separator) {
  PathElements elements;
  // No elements means the value itself: Get returns a copy of all of it, and doSet refuses with
  // InvalidPathErr.
  if (path.empty()) return elements;
  for (size_t start = 0;;) {
    // An empty separator makes the whole path one part. Searched for, it would be found at start
    // again and again, and the loop would not end.
    const size_t end = separator.empty() ? std::string_view::npos : path.find(separator, start);
    // For "list.1" the parts are [0, 4) and from 5 on. In the last round end is npos, and substr
    // cuts the oversized count to what is left. After a trailing separator start equals the size,
    // which gives an empty part.
    SORVANE_TRY(parsePart(path.substr(start, end - start), elements));
    if (end == std::string_view::npos) break;
    start = end + separator.size();
  }
  return elements;
}

// Each round either uses up an element or goes one level deeper into a list, so the recursion
// ends.
base::Result<ConfigValue> doGet(const ConfigValue& value, std::span<const PathElement> elements) {
  if (elements.empty()) {
    if (!isReadable(value)) return std::unexpected(PathTypeNotMatchedErr);
    return copyValue<ConfigValue>(value);
  }
  if (value.is_object()) return getFromMap(value, elements);
  if (value.is_array()) return getFromList(value, elements);
  return std::unexpected(PathTypeNotMatchedErr);
}

base::Status doSet(ConfigValue& value, std::span<const PathElement> elements,
                   const ConfigValue& newValue) {
  // Reached with a path that yields no elements, such as "" or "*"; the helpers handle the last
  // element themselves.
  if (elements.empty()) return std::unexpected(InvalidPathErr);
  if (value.is_object()) return setInMap(value, elements, newValue);
  if (value.is_array()) return setInList(value, elements, newValue);
  return std::unexpected(PathTypeNotMatchedErr);
}

base::Result<ConfigValue> Get(const ConfigValue& value, std::string_view path) {
  auto elements = parsePath(path, ".");
  if (!elements) return std::unexpected(elements.error());
  return doGet(value, *elements);
}

base::Status Set(ConfigValue& value, std::string_view path, const ConfigValue& newValue) {
  // The whole path is parsed before the value is touched, so a malformed one changes nothing.
  auto elements = parsePath(path, ".");
  if (!elements) return std::unexpected(elements.error());
  return doSet(value, *elements, newValue);
}

}  // namespace plugin::configpath
